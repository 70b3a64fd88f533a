// A recording cut by a kill: a child process records a simulated camera with its microphone and is
// killed (SIGKILL) three seconds in. What it leaves is completed the way the program does it at its
// next start, and then plays with its duration, both streams, and seeks to its middle.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "morphex/Morphex.h"

namespace {

QJsonObject probe(const QString& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The time of the first video packet read after seeking to `seconds`; -1 when the seek fails.
double firstPacketAfterSeek(const QString& path, double seconds)
{
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v", "-read_intervals", QString("%1%+#1").arg(seconds),
             "-show_entries", "packet=dts_time", "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput().trimmed();
    return p.exitCode() == 0 && !out.isEmpty() ? out.toDouble() : -1;
}

} // namespace

class TestKilledRecording : public QObject
{
    Q_OBJECT
private slots:
    void killedRecordingIsCompletedAtTheNextStart()
    {
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationDirPath() + "/rec_child", {dir.path()});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        // The child reports its own recording time; it is killed once that reaches three seconds.
        const int recordedMs = 3000;
        int elapsed = 0;
        while (elapsed < recordedMs) {
            QVERIFY2(child.canReadLine() || child.waitForReadyRead(30000), "the child stopped reporting");
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("elapsed "))
                    elapsed = line.mid(8).toInt();
            }
        }
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList avis = QDir(dir.path()).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(avis.size(), 1);
        const QString file = dir.filePath(avis.first());
        QVERIFY(QFile::exists(file + ".unfinished"));

        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(file + ".unfinished"));

        const QJsonObject info = probe(file);
        int video = 0, audio = 0;
        for (const QJsonValue& s : info.value("streams").toArray()) {
            const QString type = s.toObject().value("codec_type").toString();
            video += type == "video";
            audio += type == "audio";
        }
        QCOMPARE(video, 1);
        QCOMPARE(audio, 1);
        const double duration = info.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(duration - recordedMs / 1000.0) <= 1.0, qPrintable(QString::number(duration)));
        // Keyframes are at most two seconds apart: a seek lands on the one at or before its target.
        const double middle = duration / 2;
        const double found = firstPacketAfterSeek(file, middle);
        QVERIFY2(found >= 0 && found >= middle - 2.0 && found <= middle + 0.1,
                 qPrintable(QString("seek to %1 found %2").arg(middle).arg(found)));
    }
};

QTEST_GUILESS_MAIN(TestKilledRecording)
#include "tst_killedrecording.moc"
