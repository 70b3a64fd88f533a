// A recording cut by a kill: a child process records a simulated camera with its microphone and is
// killed (SIGKILL) three seconds in. What it leaves is completed the way the program does it at its
// next start, and then plays with its duration, both streams, and seeks to its middle.
#include <QTest>

#include <QTemporaryDir>

#include "E2eSupport.h"
#include "MediaProbe.h"
#include "TestMain.h"
#include "morphex/Morphex.h"

class TestKilledRecording : public QObject
{
    Q_OBJECT
private slots:
    void killedRecordingIsCompletedAtTheNextStart()
    {
        QTemporaryDir dir;
        const int recordedMs = 3000;
        const QString failed = e2e::recordAndKill(dir.path(), recordedMs);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QStringList avis = QDir(dir.path()).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(avis.size(), 1);
        const QString file = dir.filePath(avis.first());
        QVERIFY(QFile::exists(file + ".unfinished"));

        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(file + ".unfinished"));

        const mediaprobe::Probe info = mediaprobe::probe(file);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
        QCOMPARE(info.audioStreams, 1);
        const double duration = info.duration;
        QVERIFY2(std::abs(duration - recordedMs / 1000.0) <= 1.0, qPrintable(QString::number(duration)));
        // Keyframes are at most two seconds apart: a seek lands on the one at or before its target.
        const double middle = duration / 2;
        const auto found = mediaprobe::videoPacketAfterSeek(file, middle);
        QVERIFY2(found.ok, qPrintable(found.error));
        QVERIFY2(found.value >= 0 && found.value >= middle - 2.0 && found.value <= middle + 0.1,
                 qPrintable(QString("seek to %1 found %2").arg(middle).arg(found.value)));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestKilledRecording)
#include "tst_killedrecording.moc"
