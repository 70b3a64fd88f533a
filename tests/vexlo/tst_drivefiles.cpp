// What the library opens is what it expects to open: the update drive's UPD, INFO and MSG only as
// regular files of the drive, and every other file through the same checked open. Anything that
// reports the camera's id can present the drive, so its names may be FIFOs, links or device nodes.
#include "CheckedOpen.h"
#include "TestMain.h"
#include "UpgradeFixture.h"
#include "VexloTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace vexlo;

namespace {

QByteArray msgSector(const QByteArray& text)
{
    return text + QByteArray(512 - text.size(), '\0');
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

// Puts a thing of the kind at path: "fifo", "link" (to target), "folder" or "device" (a node like
// /dev/null's). False when it could not be made.
bool makeSpecial(const QString& kind, const QString& path, const QString& target)
{
    if (kind == "fifo")
        return ::mkfifo(nativeName(path).constData(), 0600) == 0;
    if (kind == "link")
        return ::symlink(nativeName(target).constData(), nativeName(path).constData()) == 0;
    if (kind == "folder")
        return QDir().mkdir(path);
    return ::mknod(nativeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// Runs call on a thread of its own; its wall-clock time, or -1 when it was still running after 10 s.
// A call stuck on a FIFO is let go by opening the FIFO for both ends, so that a regression fails
// instead of hanging the test.
qint64 timed(const std::function<void()>& call, const QString& fifo)
{
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    QElapsedTimer clock;
    clock.start();
    std::thread t([&] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const qint64 elapsed = clock.elapsed();
    while (returned.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(nativeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    t.join();
    return inTime ? elapsed : -1;
}

} // namespace

class tst_DriveFiles : public QObject
{
    Q_OBJECT

private slots:
    void notARegularFile_data();
    void notARegularFile();
    void answerFileSwapped();
    void checkedOpen_data();
    void checkedOpen();
};

void tst_DriveFiles::notARegularFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char* file : {"UPD", "INFO", "MSG"}) {
        QTest::addRow("%s a FIFO", file) << file << "fifo";
        QTest::addRow("%s a link to a file outside the drive", file) << file << "link";
        QTest::addRow("%s a folder", file) << file << "folder";
        QTest::addRow("%s a device node", file) << file << "device";
    }
}

// Whatever stands in place of a drive file, the upgrade ends at once with a text that names it,
// and nothing outside the drive is written.
void tst_DriveFiles::notARegularFile()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    const QString drive = fx.dir.filePath("drive");
    const QString outside = fx.dir.filePath("outside");
    QVERIFY(QDir().mkpath(drive));
    QVERIFY(writeFile(outside, "outside the drive"));
    const QString special = drive + "/" + file;
    QVERIFY2(makeSpecial(kind, special, outside), qPrintable(special));
    bool shown = false;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.toStdString());
            shown = true;
        }
    };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    const QString image = fx.writeImage("firmware image bytes");

    int result = -1;
    const qint64 ms = timed([&] { result = fx.upgrade(cam, image); }, kind == "fifo" ? special : QString());
    QVERIFY2(ms >= 0, "the upgrade hung");
    // The upgrade's own waits are the fixture's, not the clock's: only a blocking open or read of the
    // special file takes real time, far past this (a loaded machine takes a second or more anyway).
    QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
    QCOMPARE(result, 0);
    QCOMPARE(fileBytes(outside), QByteArray("outside the drive"));
    const QString text = lastText(fx.texts);
    QVERIFY2(text.endsWith(special + " on the update drive is not a regular file of the drive, finish!\r\n"),
             qPrintable(text));
}

// MSG turned into a link once the files are written: the board's "answer" is not read from the
// link's target, and "RESET" is not written there.
void tst_DriveFiles::answerFileSwapped()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    const QString drive = fx.dir.filePath("drive");
    const QString outside = fx.dir.filePath("outside");
    QVERIFY(QDir().mkpath(drive));
    QVERIFY(writeFile(outside, msgSector("update ok\n")));
    bool shown = false, swapped = false;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "RESET")) {
            fx.backend->addDrive(0x0EFF, 0x0666, drive.toStdString());
            shown = true;
        }
        if (!swapped && QFile::exists(drive + "/INFO")) {
            QFile::remove(drive + "/MSG");
            swapped = makeSpecial("link", drive + "/MSG", outside);
        }
    };
    fx.enumerateWhen = [&] { return swapped; };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    QCOMPARE(fx.upgrade(cam, fx.writeImage("firmware image bytes")), 0);
    QVERIFY(swapped);
    QCOMPARE(fileBytes(outside), msgSector("update ok\n"));
    const QString text = lastText(fx.texts);
    QVERIFY2(!text.contains("update ok"), qPrintable(text));
    QVERIFY2(text.endsWith("/MSG on the update drive is not a regular file of the drive, finish!\r\n"),
             qPrintable(text));
}

void tst_DriveFiles::checkedOpen_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("error"); // 0: opened
    const struct
    {
        const char* name;
        const char* thing;
        const char* rule;
        int error;
    } cases[] = {
        {"regular file", "file", "regular", 0},
        {"link to a regular file", "link", "regular", ELOOP},
        {"link to a caller's file", "link", "caller", 0},
        {"FIFO as a file, not blocking", "fifo", "regular", EINVAL},
        {"FIFO as a caller's file", "fifo", "caller", EINVAL},
        {"device node as a file", "device", "regular", EINVAL},
        {"device node as a device", "device", "device", 0},
        {"link to a device node as a device", "devicelink", "device", ELOOP},
        {"FIFO as a device", "fifo", "device", EINVAL},
        {"regular file as a device", "file", "device", EINVAL},
        {"absent, created", "absent", "create", 0},
        {"dangling link, not created through", "dangling", "create", ELOOP},
        {"file on another file system", "proc", "samefs", EXDEV},
    };
    for (const auto& c : cases) {
        QTest::newRow(c.name) << QString(c.thing) << QString(c.rule) << c.error;
    }
}

// The one open every file of the library goes through: the kind, links and the file system.
void tst_DriveFiles::checkedOpen()
{
    QFETCH(QString, thing);
    QFETCH(QString, rule);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("thing");
    const QString target = dir.filePath("target");
    QFile t(target);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.close();
    if (thing == "file")
        QVERIFY(QFile::copy(target, path));
    else if (thing == "link")
        QVERIFY(makeSpecial("link", path, target));
    else if (thing == "fifo")
        QVERIFY(makeSpecial("fifo", path, target));
    else if (thing == "device")
        QVERIFY(makeSpecial("device", path, target));
    else if (thing == "devicelink")
        QVERIFY(makeSpecial("link", path, "/dev/null"));
    else if (thing == "dangling")
        QVERIFY(makeSpecial("link", path, dir.filePath("elsewhere")));

    OpenRule r = rule == "caller" ? callerFile() : rule == "device" ? deviceNode() : OpenRule();
    int dirFd = -1;
    std::string opened = nativeName(path).toStdString();
    if (rule == "create") {
        r.create = true;
    } else if (rule == "samefs") {
        // The folder is on the test's file system, the name leads into /proc.
        dirFd = ::open(nativeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dirFd >= 0);
        r.dirFd = dirFd;
        r.sameFileSystem = true;
        opened = "/proc/self/mountinfo";
    }
    errno = 0;
    const int fd = openChecked(opened, rule == "create" ? O_WRONLY : O_RDONLY, r);
    const int why = errno;
    if (fd >= 0) {
        // Blocking again, as it was not asked for otherwise.
        QCOMPARE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
    }
    if (dirFd >= 0)
        ::close(dirFd);
    QCOMPARE(fd >= 0 ? 0 : why, error);
    QVERIFY(!QFile::exists(dir.filePath("elsewhere")));
}

VISTRO_TEST_GUILESS_MAIN(tst_DriveFiles)
#include "tst_drivefiles.moc"
