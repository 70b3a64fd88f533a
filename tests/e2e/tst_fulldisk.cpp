// A recording that the disk cannot hold, end to end: the real Vistro on a simulated camera that
// streams 1280x720 MJPEG at 30 fps, with its microphone, records into a storage folder on a
// 20 MB file system of the test's own (tmpfs; root only, skipped elsewhere). The recording is left to
// run for up to 30 s, far more than fits: the full disk ends it by itself, the tile's record button
// and clock go idle, the user is told how much was saved, and the AVI that stays plays with both
// streams for that long. The program records in real time, so this takes as long as the disk takes
// to fill (about 16 s).
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>
#include <memory>

#include "E2eSupport.h"
#include "MediaProbe.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

using e2e::binDir;
using e2e::field;

namespace fulldisk {

const QString kAccount = "fulldiskuser";
const QString kPassword = "Quartz#Lantern42";
const QString kCamera = "Desk Cam";
// One camera that streams 1280x720 MJPEG at 30 fps, and its microphone on the same USB parent.
const char kDevices[] = R"({"devices": [
  {"kind": "camera", "vid": 11802, "pid": 19457, "serial": "80000000_A1_1", "name": "Desk Cam",
   "path": "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&3c4d5e6f&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
   "parent": "hub-1", "formats": [{"type": "MJPEG", "width": 1280, "height": 720, "fps": [30]}]},
  {"kind": "microphone", "vid": 11802, "pid": 19457, "serial": "MIC1", "name": "Desk Cam Audio",
   "path": "\\\\?\\usb#vid_2e1a&pid_4c01&mi_02#7&3c4d5e6f&0&0002#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave",
   "parent": "hub-1", "audioFormats": [{"channels": 1, "rate": 16000, "bits": 16}]}
]})";

// The saved length of a full-disk tip in seconds, -1 when the text is another.
int savedSeconds(const QString& tips)
{
    static const QRegularExpression text(
        "link=1 The disk is full: recording of Desk Cam stopped, (\\d\\d):(\\d\\d):(\\d\\d) saved\\.");
    const QRegularExpressionMatch m = text.match(tips);
    return m.hasMatch() ? (m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()
                        : -1;
}

} // namespace fulldisk

class FullDiskTest : public QObject
{
    Q_OBJECT

    e2e::PrivateXServer xserver;
    e2e::AgentProgram vistro;
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<vistro::test::SmallFileSystem> disk;

    QString ask(const QString& command) { return vistro.ask(command); }
    template <typename Check> QString askUntil(const QString& command, Check check, int timeoutMs)
    {
        return vistro.askUntil(command, check, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        E2E_SKIP_UNLESS_VISTRO_RUNS();
        disk = std::make_unique<vistro::test::SmallFileSystem>(20 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(*disk);
        QVERIFY2(xserver.start("1440x960"), qPrintable(xserver.errors()));
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        {
            // The user chose the small file system as the storage folder.
            QSettings settings(config->filePath("config/Vistro/Settings.ini"), QSettings::IniFormat);
            settings.setValue("base/fileStoragePath", disk->path());
        }
        QFile devices(config->filePath("devices.json"));
        QVERIFY(devices.open(QIODevice::WriteOnly) && devices.write(fulldisk::kDevices) > 0);
        devices.close();
        QProcessEnvironment env = e2e::isolatedEnvironment(config->path(), xserver.display());
        env.insert("VISTRO_DEVICES", devices.fileName());
        QVERIFY(vistro.start(binDir() + "/Vistro", env, binDir()));
        QCOMPARE(askUntil(
                     "signin-page", [](const QString& a) { return a == "1"; }, e2e::AgentProgram::kAnswerMs),
                 QString("1"));
        QCOMPARE(ask("register " + fulldisk::kAccount + " " + fulldisk::kPassword), QString("started"));
        const QString windows = askUntil(
            "windows", [](const QString& a) { return a.contains("commontoolsfw::CommonToolsMainPage"); },
            60000);
        QVERIFY2(windows.contains("commontoolsfw::CommonToolsMainPage"), qPrintable(windows));
        QCOMPARE(ask("camera " + fulldisk::kCamera), QString("started"));
        const QString picture = askUntil(
            "grab 1", [](const QString& a) { return field(a, "colours") > 20; }, 30000);
        QVERIFY2(field(picture, "colours") > 20, qPrintable(picture));
    }

    void cleanupTestCase()
    {
        if (vistro.process().state() != QProcess::NotRunning) {
            ask("quit");
            vistro.waitForExit(20000);
        }
        xserver.stop();
        disk.reset();
    }

    void recordingTheDiskCannotHold()
    {
        QCOMPARE(ask("record 1"), QString("pressed"));
        QVERIFY2(ask("recording 1").startsWith("checked=1 clock=00:"), qPrintable(ask("recording 1")));

        // The disk ends it long before 30 s have passed; the tip is up for three seconds.
        const QString tips = askUntil(
            "tips", [](const QString& a) { return a.contains("The disk is full"); }, 60000);
        const int saved = fulldisk::savedSeconds(tips);
        QVERIFY2(saved >= 0, qPrintable(tips));
        QCOMPARE(ask("recording 1"), QString("checked=0 clock=-"));

        const QStringList avis = QDir(disk->path()).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(avis.size(), 1);
        const QString file = QDir(disk->path()).filePath(avis.first());
        QVERIFY(!QFile::exists(file + ".unfinished"));
        const mediaprobe::Probe done = mediaprobe::probe(file);
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(done.videoStreams, 1);
        QCOMPARE(done.audioStreams, 1);
        QCOMPARE(done.width, 1280);
        QCOMPARE(done.height, 720);
        // The tip leaves out the part of a second; the last picture counts for its whole frame time.
        QVERIFY2(done.duration >= saved - 0.1 && done.duration < saved + 1.5,
                 qPrintable(QString("%1 s in the file, the tip says %2 s").arg(done.duration).arg(saved)));
        // About 16 s of this camera fit.
        QVERIFY2(saved >= 8 && saved < 30, qPrintable(tips));
    }
};

VISTRO_TEST_GUILESS_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
