// Upgrades through the update drive, the prelude to audio update devices, and the refusals that come
// before any device is touched: on the scripted back end with a temporary folder as the drive.
#include "Crc32.h"
#include "Messages.h"
#include "TestMain.h"
#include "UpgradeFixture.h"
#include "VexloTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vexlo;
using fake::FakeHid;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sector(const QByteArray& text)
{
    return text + QByteArray(512 - text.size(), '\0');
}

QString s(std::u16string_view v)
{
    return QString::fromUtf16(v.data(), int(v.size()));
}

// Runs call on a thread of its own and tells whether it returned within 10 s. A call stuck on the
// FIFO is let go by a writer that opens and closes it, so a regression fails instead of hanging.
bool returnsInTime(const std::function<void()>& call, const QString& fifo)
{
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread t([&] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (returned.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int w = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (w >= 0)
            ::close(w);
    }
    t.join();
    return inTime;
}

bool run(const QString& program, const QStringList& args, QString& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    out = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// One more mount for as long as it lives (root only): "tmpfs" over the folder, or "bind" of a
// source folder onto it.
class ExtraMount
{
public:
    ExtraMount(const QString& kind, const QString& folder, const QString& source = {})
    {
        const QStringList args = kind == "tmpfs" ? QStringList{"-t", "tmpfs", "none", folder}
                                                 : QStringList{"--bind", source, folder};
        if (run("mount", args, error))
            m_folder = folder;
    }
    ~ExtraMount() { unmount(); }
    bool mounted() const { return !m_folder.isEmpty(); }
    void unmount()
    {
        QString out;
        if (mounted() && run("umount", {m_folder}, out))
            m_folder.clear();
    }
    QString error;

private:
    QString m_folder;
};

// A file system image of 16 MiB on a loop device, mounted: the update drive as the board sees it
// ("ramfs": a memory file system, mounted without any device). Whatever could not be set up is in
// `skipReason`; all of it is undone on destruction.
class LoopDrive
{
public:
    LoopDrive(const QString& fsType, const QString& folder)
    {
        if (::geteuid() != 0) {
            skipReason = "loop devices and mounts need root";
            return;
        }
        QString out;
        if (fsType == "ramfs") {
            mountPoint = folder + "/ramfs";
            QDir().mkpath(mountPoint);
            if (!run("mount", {"-t", "ramfs", "none", mountPoint}, out)) {
                skipReason = "cannot mount ramfs: " + out;
                mountPoint.clear();
            }
            return;
        }
        if (::access("/dev/loop-control", F_OK) != 0) {
            skipReason = "no loop devices here";
            return;
        }
        const QString mkfs = QStandardPaths::findExecutable("mkfs." + fsType, {"/usr/sbin", "/sbin"});
        if (mkfs.isEmpty()) {
            skipReason = "mkfs." + fsType + " is not installed";
            return;
        }
        m_image = folder + "/" + fsType + ".img";
        const QString& image = m_image;
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            skipReason = "cannot create the image";
            return;
        }
        f.close();
        if (!run(mkfs, fsType == "ext2" ? QStringList{"-q", "-F", image} : QStringList{image}, out) ||
            !run("losetup", {"--find", "--show", image}, out)) {
            skipReason = "cannot set up a loop device: " + out;
            return;
        }
        device = out.trimmed();
        struct stat st;
        if (::stat(QFile::encodeName(device).constData(), &st) == 0)
            number = st.st_rdev;
        mountPoint = folder + "/" + fsType;
        QDir().mkpath(mountPoint);
        if (!run("mount", {"-t", fsType == "ext2" ? "ext2" : "vfat", device, mountPoint}, out)) {
            skipReason = "cannot mount " + fsType + ": " + out;
            mountPoint.clear();
        }
    }
    ~LoopDrive()
    {
        QString out;
        if (!mountPoint.isEmpty())
            run("umount", {mountPoint}, out);
        if (!device.isEmpty())
            run("losetup", {"-d", device}, out);
    }

    // Writes one sector into the file's first block on the medium, past the mounted file system and
    // its cache, as the board does.
    bool writeBehindMount(const QString& file, const QByteArray& text)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int blockSize = 0, block = 0;
        const bool mapped =
            ::ioctl(fd, FIGETBSZ, &blockSize) == 0 && ::ioctl(fd, FIBMAP, &block) == 0 && block > 0;
        ::close(fd);
        if (!mapped)
            return false;
        // The kernel keeps writers off a mounted block device: the loop device's backing file is
        // the medium, synced so that the loop device reads the answer whatever its caching.
        const int medium = ::open(QFile::encodeName(m_image).constData(), O_WRONLY | O_CLOEXEC);
        if (medium < 0)
            return false;
        char data[512] = {};
        std::memcpy(data, text.constData(), size_t(std::min(text.size(), 512)));
        const bool ok =
            ::pwrite(medium, data, sizeof data, off_t(block) * blockSize) == ssize_t(sizeof data) &&
            ::fdatasync(medium) == 0;
        ::close(medium);
        return ok;
    }

    QString skipReason;
    QString device;
    dev_t number = 0; // the loop device's number
    QString mountPoint;

private:
    QString m_image;
};

} // namespace

class tst_UpgradeDrive : public QObject
{
    Q_OBJECT

private slots:
    void progressTexts_data();
    void progressTexts();
    void failures_data();
    void failures();
    void audioDevicePrelude();
    void refusedBeforeAnyDevice();
    void nonRegularFiles_data();
    void nonRegularFiles();
    void answerBehindTheMount_data();
    void answerBehindTheMount();
    void notTheDrivesOwnFileSystem_data();
    void notTheDrivesOwnFileSystem();
    void driveWithoutUncachedReads();
    void wholeUpgradeBounded();
};

void tst_UpgradeDrive::progressTexts_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::newRow("English") << QByteArray("en");
    QTest::newRow("Chinese") << QByteArray("cn");
}

// A whole upgrade: the camera is told "RESET", its drive shows up, the files are written, the board
// answers in MSG, an enumeration finds the camera again.
void tst_UpgradeDrive::progressTexts()
{
    QFETCH(QByteArray, lang);
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=" + lang + "\n"));
    const MessageTable& t = lang == "en" ? englishMessages() : chineseMessages();
    const QString drive = fx.dir.filePath("drive");
    QVERIFY(QDir().mkpath(drive));
    bool driveShown = false;
    // The board writes its answer once the files are there.
    const auto boardAnswer = [&] {
        QFile f(drive + "/MSG");
        if (f.open(QIODevice::ReadWrite) && f.readAll() == sector("")) {
            f.seek(0);
            f.write(sector("update ok\n"));
        }
    };
    fx.onWait = [&, boardAnswer] {
        if (!driveShown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.toStdString());
            driveShown = true;
        }
        if (QFile::exists(drive + "/INFO"))
            boardAnswer();
    };
    fx.enumerateWhen = [&] { return readAll(drive + "/MSG").startsWith("RESET"); };

    const QByteArray image = "firmware image bytes";
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    QCOMPARE(fx.upgrade(cam, fx.writeImage(image)), 1);

    const QString l1 = s(t.text(MsgDriveWaitReboot)) + "\r\n";
    const QString l2 = l1 + s(t.text(MsgDriveLoaded)) + "\r\n";
    const QString l3 = l2 + s(t.text(MsgDriveWritten)) + "\r\n";
    const QString l4 = l3 + s(t.text(MsgBoardInfo)) + "\r\n";
    const QString board = "update ok\r\n";
    const QString l6 = l4 + s(t.text(MsgFlashWritten)) + "\r\n";
    QCOMPARE(fx.texts.mid(0, 6), QStringList({l1, l2, l3, l4, l4 + board, l6 + board}));
    QCOMPARE(fx.texts.size(), 7);
    const QString done = l6 + board + "\r\n" + s(t.text(MsgUpgradeSuccess)) + s(t.text(MsgUseTime)) + ": ";
    QVERIFY2(fx.texts.last().startsWith(done), qPrintable(fx.texts.last()));
    QVERIFY(QRegularExpression("^\\d+s\\r\\n$").match(fx.texts.last().mid(done.size())).hasMatch());

    // The drive's files, byte for byte.
    QCOMPARE(readAll(drive + "/UPD"), image);
    const QByteArray info = readAll(drive + "/INFO");
    QCOMPARE(info.size(), 512);
    QCOMPARE(info.left(4), QByteArray("IMG\0", 4));
    QCOMPARE(info.mid(4, 12), QByteArray(12, '\0'));
    QCOMPARE(info.mid(16, 12), QByteArray::fromHex("00000d0000000c00") + QByteArray::fromHex("14000000"));
    const auto crc = [](const QByteArray& b) {
        const uint32_t c = jamcrc(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
        return QByteArray(reinterpret_cast<const char*>(&c), 4);
    };
    QCOMPARE(info.mid(32, 4), crc(info.left(32)));
    QCOMPARE(info.mid(36, 4), crc(image));
    QCOMPARE(info.mid(40), QByteArray(512 - 40, '\0'));
    QCOMPARE(readAll(drive + "/MSG"), sector("RESET"));
}

void tst_UpgradeDrive::failures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::newRow("read-only drive") << "readonly"
                                     << "Write upgrade data error, finish!" << 0;
    QTest::newRow("full drive") << "full"
                                << "Write upgrade data error, finish!" << 0;
    QTest::newRow("board reports an error") << "update err"
                                            << "Upgrade fail" << 0;
    QTest::newRow("both answers: the drive counts a failure") << "update ok, update err"
                                                              << "Upgrade fail" << 0;
    QTest::newRow("board never answers") << "silent"
                                         << "No answer from the board, finish!" << 0;
    QTest::newRow("drive never shows up") << "nodrive"
                                          << "The update device did not show up, finish!" << 0;
    QTest::newRow("camera never comes back") << "gone"
                                             << "The device did not come back after the upgrade" << 0;
    QTest::newRow("camera back with another version")
        << "oldversion"
        << "The device did not come back after the upgrade" << 0;
    QTest::newRow("camera back with the image's version") << "newversion"
                                                          << "Use time" << 1;
    QTest::newRow("camera not a camera any more, no drive") << "norequest"
                                                            << "Can't find camera, finish!" << 0;
}

void tst_UpgradeDrive::failures()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    QFETCH(int, result);
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    test::SetUpgradeLimits(UpgradeLimits{30, 60, 60});
    QString drive = fx.dir.filePath("drive");
    QVERIFY(QDir().mkpath(drive));
    if (situation == "readonly")
        drive = "/proc"; // no file can be created there, not even by root
    // A full drive: no file may grow past 1 KB while the upgrade writes (the signal that would end
    // the process is ignored, the write fails instead).
    rlimit savedLimit{};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    const bool full = situation == "full";
    if (full)
        std::signal(SIGXFSZ, SIG_IGN);

    // An image that carries a version word.
    QByteArray image(0xB0000, '\x5A');
    const uint32_t version = 21u | 3u << 8 | 15u << 14 | 10u << 20 | 30u << 26;
    const uint32_t complement = ~version;
    image.replace(0xAFFF0, 4, reinterpret_cast<const char*>(&version), 4);
    image.replace(0xAFFF4, 4, reinterpret_cast<const char*>(&complement), 4);
    if (situation == "newversion" || situation == "oldversion") {
        const uint32_t answer = situation == "newversion" ? version : version - 1;
        fx.camera->versionAnswer.assign(reinterpret_cast<const uint8_t*>(&answer),
                                        reinterpret_cast<const uint8_t*>(&answer) + 4);
    }

    bool driveShown = false;
    fx.onWait = [&] {
        if (!driveShown && situation != "nodrive" && situation != "norequest" &&
            wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.toStdString());
            driveShown = true;
            if (full) {
                rlimit small{1024, savedLimit.rlim_max};
                setrlimit(RLIMIT_FSIZE, &small);
            }
        }
        QFile f(drive + "/MSG");
        if (situation != "silent" && situation != "readonly" && f.open(QIODevice::ReadWrite) &&
            f.readAll() == sector("")) {
            f.seek(0);
            f.write(sector((situation.startsWith("update") ? situation : QString("update ok")).toLatin1()));
        }
    };
    fx.enumerateWhen = [&] { return situation != "gone" && readAll(drive + "/MSG").startsWith("RESET"); };

    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    if (situation == "norequest")
        fx.camera->failNext(2, 3);
    const QString imagePath = fx.writeImage(image);
    const int upgraded = fx.upgrade(cam, imagePath);
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    QCOMPARE(upgraded, result);
    QVERIFY2(lastText(fx.texts).contains(text), qPrintable(lastText(fx.texts)));
}

// A HID audio update device is told the transport in one output report, its handle then closed.
void tst_UpgradeDrive::audioDevicePrelude()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[HidForUpdate]\nReportId=3\n"));
    test::SetUpgradeLimits(UpgradeLimits{20, 20, 20});
    fx.backend->removeCameras();
    fx.backend->addHid(FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw6", fake::outputReportDescriptor(3, 4096), true});
    UvcDevInst* rec = fx.enumerate();
    QVERIFY(rec);
    QCOMPARE(rec->devType, 6);
    const int handle = int(rec->check);
    QCOMPARE(fx.upgrade(rec, fx.writeImage("image")), 0);
    QVERIFY(!fx.backend->hidWrites.empty());
    const std::vector<uint8_t>& report = fx.backend->hidWrites.front();
    QCOMPARE(report.size(), size_t(4097));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(report.data()), 12),
             QByteArray::fromHex("03990006e888756469736b00"));
    QVERIFY(std::all_of(report.begin() + 12, report.end(), [](uint8_t b) { return b == 0; }));
    QCOMPARE(fx.backend->closedHandles, std::vector<int>{handle});
    QCOMPARE(rec->check, uintptr_t(0)); // the upgrade took the handle over
    // The drive updater then waits for its drive, which never shows up.
    QVERIFY(lastText(fx.texts).contains("The update device did not show up"));
    QCOMPARE(KT_UVC_Deinit(), 1);
    QCOMPARE(fx.backend->closedHandles, std::vector<int>{handle}); // not closed twice
}

void tst_UpgradeDrive::refusedBeforeAnyDevice()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    fx.camera->journal.clear();
    QCOMPARE(fx.upgrade(cam, fx.writeImage("")), 0);
    QCOMPARE(fx.texts, QStringList{"The upgrade file is empty\r\n"});
    QCOMPARE(fx.upgrade(cam, fx.dir.filePath("absent.img")), 0);
    QCOMPARE(fx.texts, QStringList{"Can't read the upgrade file\r\n"});
    QVERIFY(fx.camera->journal.empty());
}

void tst_UpgradeDrive::nonRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("character device") << "chardev";
}

// The image and the configuration must be regular files: anything else is refused at once, and the
// updater lock is free for the next upgrade.
void tst_UpgradeDrive::nonRegularFiles()
{
    QFETCH(QString, kind);
    UpgradeFixture fx;
    QString path = fx.dir.filePath("special");
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else
        path = "/dev/zero"; // read forever, were it read
    const QString fifo = kind == "fifo" ? path : QString();
    const auto* p = reinterpret_cast<const char16_t*>(path.utf16());

    uint32_t version = 1;
    QVERIFY(returnsInTime([&] { version = KT_UVC_GetFileVersion(p); }, fifo));
    QCOMPARE(version, 0u);

    int init = 0;
    QVERIFY(returnsInTime([&] { init = KT_UVC_Deinit() == 1 ? KT_UVC_Init(0, p) : -1; }, fifo));
    QCOMPARE(init, 1);

    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    fx.camera->journal.clear();
    int result = 1;
    QVERIFY(returnsInTime([&] { result = fx.upgrade(cam, path); }, fifo));
    QCOMPARE(result, 0);
    QCOMPARE(fx.texts.size(), 1); // the configuration was refused: Chinese texts
    QVERIFY(fx.camera->journal.empty());
    // The lock was given back: the next upgrade runs.
    QVERIFY(returnsInTime([&] { result = fx.upgrade(cam, fx.dir.filePath("absent.img")); }, fifo));
    QCOMPARE(result, 0);
}

void tst_UpgradeDrive::answerBehindTheMount_data()
{
    QTest::addColumn<QString>("fsType");
    QTest::newRow("ext2") << "ext2";
    QTest::newRow("vfat") << "vfat";
}

// On a real drive the board writes its answer into MSG's sector on the medium; the mounted file
// system's cache still holds the empty sector the updater wrote. The answer is seen all the same.
void tst_UpgradeDrive::answerBehindTheMount()
{
    QFETCH(QString, fsType);
    UpgradeFixture fx;
    LoopDrive drive(fsType, fx.dir.path());
    if (!drive.skipReason.isEmpty())
        QSKIP(qPrintable(drive.skipReason));
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    const QString msg = drive.mountPoint + "/MSG";
    bool shown = false, answered = false, written = true;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.mountPoint.toStdString(), drive.number);
            shown = true;
        }
        // Once the files are there: the cache gets MSG's empty sector, the medium the answer.
        if (!answered && QFile::exists(drive.mountPoint + "/INFO") && readAll(msg) == sector("")) {
            written = drive.writeBehindMount(msg, "update ok\n");
            answered = true;
        }
    };
    fx.enumerateWhen = [&] { return readAll(msg).startsWith("RESET"); };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    const int result = fx.upgrade(cam, fx.writeImage("firmware image bytes"));
    QVERIFY(answered);
    QVERIFY(written);
    QVERIFY2(lastText(fx.texts).contains("update ok"), qPrintable(lastText(fx.texts)));
    QCOMPARE(result, 1);
    QCOMPARE(readAll(drive.mountPoint + "/UPD"), QByteArray("firmware image bytes"));
    QCOMPARE(readAll(drive.mountPoint + "/INFO").left(3), QByteArray("IMG"));
}

void tst_UpgradeDrive::notTheDrivesOwnFileSystem_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("a tmpfs mounted over the drive's mount point") << "tmpfs";
    QTest::newRow("a bind mount of a folder of the drive") << "bind";
    QTest::newRow("a tmpfs mounted over the drive once the files are written") << "tmpfs later";
    QTest::newRow("the drive itself") << "drive";
}

// The drive is the block device found for the camera: files go only to the root of its own file
// system. Whatever else its mount point shows, the upgrade ends with a text that names the folder,
// and nothing is written there or on the drive (the board's "answer" in a file system mounted over
// the drive is not taken either).
void tst_UpgradeDrive::notTheDrivesOwnFileSystem()
{
    QFETCH(QString, situation);
    UpgradeFixture fx;
    LoopDrive drive("ext2", fx.dir.path());
    if (!drive.skipReason.isEmpty())
        QSKIP(qPrintable(drive.skipReason));
    QVERIFY(drive.number != 0);
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    const QString root = drive.mountPoint;
    QString folder = root; // what the back end reports as the drive's mount point
    std::unique_ptr<ExtraMount> extra;
    if (situation == "tmpfs") {
        extra = std::make_unique<ExtraMount>("tmpfs", root);
    } else if (situation == "bind") {
        folder = fx.dir.filePath("bound");
        QVERIFY(QDir().mkpath(root + "/firmware") && QDir().mkpath(folder));
        extra = std::make_unique<ExtraMount>("bind", folder, root + "/firmware");
    }
    if (extra)
        QVERIFY2(extra->mounted(), qPrintable(extra->error));

    bool shown = false;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, folder.toStdString(), drive.number);
            shown = true;
        }
        if (!QFile::exists(folder + "/INFO"))
            return;
        if (situation == "tmpfs later") {
            // The board's "answer" in the file system over the drive.
            extra = std::make_unique<ExtraMount>("tmpfs", root);
            QFile msg(root + "/MSG");
            if (extra->mounted() && msg.open(QIODevice::WriteOnly))
                msg.write(sector("update ok\n"));
            return;
        }
        QFile msg(folder + "/MSG");
        if (msg.open(QIODevice::ReadWrite) && msg.readAll() == sector("")) {
            msg.seek(0);
            msg.write(sector("update ok\n"));
        }
    };
    fx.enumerateWhen = [&] { return readAll(folder + "/MSG").startsWith("RESET"); };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    const int result = fx.upgrade(cam, fx.writeImage("firmware image bytes"));
    const QString text = lastText(fx.texts);
    if (situation == "drive") {
        QCOMPARE(result, 1);
        QCOMPARE(readAll(root + "/UPD"), QByteArray("firmware image bytes"));
        QCOMPARE(readAll(root + "/MSG"), sector("RESET"));
        return;
    }
    QCOMPARE(result, 0);
    QVERIFY2(text.endsWith(folder + " is not the root of the update drive's own file system, finish!\r\n"),
             qPrintable(text));
    QVERIFY2(!text.contains("update ok"), qPrintable(text));
    if (situation != "tmpfs later")
        QVERIFY(!QFile::exists(folder + "/UPD"));
    QVERIFY(extra && extra->mounted());
    extra->unmount();
    QVERIFY(!extra->mounted());
    if (situation == "tmpfs later") {
        // Written before the tmpfs came, and nothing since: no "RESET" for an answer the board never gave.
        QCOMPARE(readAll(root + "/UPD"), QByteArray("firmware image bytes"));
        QCOMPARE(readAll(root + "/MSG"), sector(""));
    } else {
        const QStringList left =
            QDir(root).entryList(QDir::Files) + QDir(root + "/firmware").entryList(QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
}

// A drive whose file system has no uncached reads (ramfs here) could never show the board's answer:
// the upgrade says so once it looks for the answer instead of waiting out its bound.
void tst_UpgradeDrive::driveWithoutUncachedReads()
{
    UpgradeFixture fx;
    LoopDrive drive("ramfs", fx.dir.path());
    if (!drive.skipReason.isEmpty())
        QSKIP(qPrintable(drive.skipReason));
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 1000, 60});
    bool shown = false;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.mountPoint.toStdString());
            shown = true;
        }
    };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    QCOMPARE(fx.upgrade(cam, fx.writeImage("firmware image bytes")), 0);
    QVERIFY2(lastText(fx.texts).endsWith(
                 "The update drive cannot be read uncached, the board's answer cannot be seen, finish!\r\n"),
             qPrintable(lastText(fx.texts)));
    // The files were written all the same, through the cache.
    QCOMPARE(readAll(drive.mountPoint + "/UPD"), QByteArray("firmware image bytes"));
    QCOMPARE(readAll(drive.mountPoint + "/MSG"), sector(""));
}

// However long each wait may be, the whole upgrade ends after 30 minutes.
void tst_UpgradeDrive::wholeUpgradeBounded()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    test::SetUpgradeLimits(UpgradeLimits{1000000, 1000000, 1000000});
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    const uint64_t start = fx.backend->now;
    QCOMPARE(fx.upgrade(cam, fx.writeImage("image")), 0);
    QCOMPARE(lastText(fx.texts),
             QString("Find device, wait for reboot to load U-disk...\r\nUpgrade timed out, finish!\r\n"));
    QVERIFY(fx.backend->now - start >= 30u * 60 * 1000);
    QVERIFY(fx.backend->now - start < 31u * 60 * 1000);
}

VISTRO_TEST_GUILESS_MAIN(tst_UpgradeDrive)
#include "tst_upgradedrive.moc"
