// Vistro's first run, end to end: the real program on the default simulated world with a fresh user
// configuration, on a private X server. The agent loaded into the program (agent/E2eAgent) registers
// the first account through the real sign-in dialog, which logs in; then the main page shows four
// tiles, choosing camera 1 on the preview page puts its live picture into tile 1 (read back from the
// X server), a snapshot lands in the storage folder as a JPEG, a five-second recording is an AVI with
// video and audio that FFmpeg reads, and the program ends cleanly.
#include <QStandardPaths>
#include <QTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "E2eSupport.h"
#include "MediaProbe.h"
#include "TestMain.h"

using e2e::binDir;
using e2e::field;

namespace {

const QString kAccount = "firstuser";
const QString kPassword = "Quartz#Lantern42";
const QString kCamera1 = "Vistro N200";

// Files of the storage folder by name.
QSet<QString> storageFiles(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

class FirstRunTest : public QObject
{
    Q_OBJECT

    e2e::PrivateXServer xserver;
    e2e::AgentProgram vistro;
    std::unique_ptr<QTemporaryDir> config;
    QStringList createdFiles;

    QString ask(const QString& command) { return vistro.ask(command); }
    template <typename Check> QString askUntil(const QString& command, Check check, int timeoutMs)
    {
        return vistro.askUntil(command, check, timeoutMs);
    }

    QString newFile(const QString& folder, const QSet<QString>& before, const QString& pattern)
    {
        const QSet<QString> now = storageFiles(folder, pattern);
        for (const QString& name : now) {
            if (!before.contains(name)) {
                return folder + "/" + name;
            }
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        E2E_SKIP_UNLESS_VISTRO_RUNS();
        QVERIFY2(xserver.start("1440x960"), qPrintable(xserver.errors()));

        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        QVERIFY(vistro.start(binDir() + "/Vistro",
                             e2e::isolatedEnvironment(config->path(), xserver.display()), binDir()));
    }

    void cleanupTestCase()
    {
        vistro.kill();
        xserver.stop();
        for (const QString& file : createdFiles) {
            QFile::remove(file);
        }
    }

    void registrationAndFirstLogin()
    {
        // A fresh install has no account: the dialog opens on registration.
        QCOMPARE(askUntil(
                     "signin-page", [](const QString& a) { return a == "1"; }, e2e::AgentProgram::kAnswerMs),
                 QString("1"));
        QCOMPARE(ask("register " + kAccount + " " + kPassword), QString("started"));
        const QString windows = askUntil(
            "windows", [](const QString& a) { return a.contains("commontoolsfw::CommonToolsMainPage"); },
            60000);
        QVERIFY2(windows.contains("commontoolsfw::CommonToolsMainPage"), qPrintable(windows));
        QVERIFY(!windows.contains("LoginMainPage"));

        // The fresh configuration got the program's storage folder.
        const QSettings settings(config->filePath("config/Vistro/Settings.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value("base/fileStoragePath").toString(), binDir() + "/storage");
    }

    void fourTiles()
    {
        // The area starts with window 1 alone; the split bar's last button shows all four.
        QCOMPARE(ask("split allBtn"), QString("pressed"));
        const QString tiles = askUntil(
            "tiles", [](const QString& a) { return a.startsWith("4"); }, e2e::AgentProgram::kAnswerMs);
        QVERIFY2(tiles.startsWith("4 "), qPrintable(tiles));
    }

    void cameraOneLiveInTileOne()
    {
        const QString before = ask("grab 1");
        QVERIFY2(field(before, "colours") >= 0, qPrintable(before));
        QCOMPARE(ask("camera " + kCamera1), QString("started"));

        // A picture: many colours where the empty tile had a flat background.
        const QString picture = askUntil(
            "grab 1", [](const QString& a) { return field(a, "colours") > 20; }, 30000);
        QVERIFY2(field(picture, "colours") > 20, qPrintable(before + " / " + picture));
        // Live: what the X server shows keeps changing.
        const QString later = askUntil(
            "grab 1", [&](const QString& a) { return field(a, "checksum") != field(picture, "checksum"); },
            5000);
        QVERIFY2(field(later, "checksum") != field(picture, "checksum"), qPrintable(later));
    }

    void snapshotFile()
    {
        const QString storage = binDir() + "/storage";
        const QSet<QString> before = storageFiles(storage, "*.jpg");
        QCOMPARE(ask("snap 1"), QString("pressed"));
        QString file;
        // The program reserves the name first and writes the picture after: both waits are only ended
        // by a stuck program, not by a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!(file = newFile(storage, before, "*.jpg")).isEmpty(), 30000);
        createdFiles << file;
        QImage image;
        QTRY_VERIFY_WITH_TIMEOUT(image.load(file, "JPEG"), 30000);
        QVERIFY(image.width() > 0 && image.height() > 0);
    }

    // The program records in real time, and a loaded machine may take seconds before the first frames
    // reach the file. So the recording runs until the file itself holds five seconds (the program makes
    // what it wrote readable every half second of recording), not for five seconds of the test's clock;
    // the completed file then holds at least that and never more than the time the recording ran (give
    // or take its last frames).
    void fiveSecondRecording()
    {
        const QString storage = binDir() + "/storage";
        const QSet<QString> before = storageFiles(storage, "*.avi");
        QElapsedTimer running;
        running.start();
        QCOMPARE(ask("record 1"), QString("pressed"));
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(!(file = newFile(storage, before, "*.avi")).isEmpty(), 30000);
        createdFiles << file;
        QVERIFY(QFile::exists(file + ".unfinished"));
        mediaprobe::Probe sofar;
        QTRY_VERIFY_WITH_TIMEOUT((sofar = mediaprobe::probe(file)).ok && sofar.duration >= 5.0, 90000);
        // The tile's clock runs, and never ahead of the recording's own time.
        const QString clock = ask("clock 1");
        const QTime shown = QTime::fromString(clock, "mm:ss");
        QVERIFY2(shown.isValid(), qPrintable(clock));
        QVERIFY2(QTime(0, 0).secsTo(shown) * 1000 <= running.elapsed(), qPrintable(clock));
        QCOMPARE(ask("record 1"), QString("pressed"));
        const double ranFor = running.elapsed() / 1000.0;

        // The program completes the file and takes its marker away.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file + ".unfinished"), 30000);
        const mediaprobe::Probe done = mediaprobe::probe(file);
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(done.videoStreams, 1);
        QCOMPARE(done.audioStreams, 1);
        // The pictures are stamped at the camera's own rate and each counts for its whole frame time: with
        // a frame just after the press and one just before the stop, they run one frame time past the
        // recording's time, wherever the press fell between two frames. The sound ends on a whole encoded
        // frame.
        const QStringList rate = done.videoFrameRate.split('/');
        QCOMPARE(rate.size(), 2);
        const double frameTime = rate.at(1).toDouble() / rate.at(0).toDouble();
        QVERIFY2(frameTime > 0 && frameTime <= 1, qPrintable(done.videoFrameRate));
        QVERIFY(done.audioPackets > 0);
        const double soundFrame = done.audioDuration / done.audioPackets;
        const QString figures = QString("%1 s in the file (pictures %2 s in %3 s frames, sound %4 s in %5 s "
                                        "frames), %6 s before the stop, %7 s of recording")
                                    .arg(done.duration)
                                    .arg(done.videoDuration)
                                    .arg(frameTime)
                                    .arg(done.audioDuration)
                                    .arg(soundFrame)
                                    .arg(sofar.duration)
                                    .arg(ranFor);
        QVERIFY2(done.duration >= sofar.duration, qPrintable(figures));
        QVERIFY2(done.videoDuration <= ranFor + frameTime, qPrintable(figures));
        QVERIFY2(done.duration <= ranFor + frameTime + soundFrame, qPrintable(figures));
    }

    // The plug-in object outlives the application object; the program must still end cleanly.
    void cleanExit()
    {
        QCOMPARE(ask("quit"), QString("bye"));
        QVERIFY(vistro.waitForExit(20000));
        QCOMPARE(vistro.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(vistro.process().exitCode(), 0);
    }
};

VISTRO_TEST_GUILESS_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
