// Room on a storage folder's disk, asked of a small file system of the test's own (tmpfs, root only):
// its free bytes, whether two paths share it, the kernel's own error once it is full, and the room a
// snapshot or recording needs to start.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "SmallFileSystem.h"
#include "TestMain.h"
#include "recording/DiskRoom.h"
#include "trellis/TrellisSdk.h"

using namespace camwise;
using vistro::test::SmallFileSystem;

namespace {

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

class TestDiskRoom : public QObject
{
    Q_OBJECT

private slots:
    void freeRoomAndTheErrorOfAFullDisk()
    {
        SmallFileSystem disk(4 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const int64_t fresh = FreeBytes(local(disk.path()));
        QVERIFY(fresh > (3 << 20) && fresh <= (4 << 20));
        QVERIFY(disk.fill(1 << 20));
        QCOMPARE(FreeBytes(local(disk.path())), int64_t(disk.freeBytes()));
        QVERIFY(FreeBytes(local(disk.path())) <= (1 << 20));
        QCOMPARE(FreeBytes(local(disk.filePath("missing"))), int64_t(-1));
        QCOMPARE(FreeBytes(std::string()), int64_t(-1));

        // What a writer gets once nothing is free counts as no room; other errors do not.
        QVERIFY(disk.fill(0));
        const int fd = ::open(local(disk.filePath("late.bin")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const char block[8192] = {};
        const ssize_t n = ::write(fd, block, sizeof block);
        const int error = errno;
        ::close(fd);
        QCOMPARE(n, ssize_t(-1));
        QVERIFY2(IsNoRoomError(error), strerror(error));
        QVERIFY(!IsNoRoomError(EIO));
        QVERIFY(!IsNoRoomError(EACCES));
    }

    void sameFileSystem()
    {
        SmallFileSystem disk(1 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QVERIFY(QDir(disk.path()).mkpath("sub/deeper"));
        QTemporaryDir elsewhere; // beside the small file system, not on it
        QVERIFY(elsewhere.isValid());
        QVERIFY(SameFileSystem(local(disk.path()), local(disk.filePath("sub/deeper"))));
        QVERIFY(!SameFileSystem(local(disk.path()), local(elsewhere.path())));
        QVERIFY(!SameFileSystem(local(disk.filePath("missing")), local(disk.path())));
        QVERIFY(!SameFileSystem(local(disk.path()), std::string()));
    }

    void startRoom_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fps");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<qint64>("least"); // the room needed is at least this
        QTest::addColumn<qint64>("most");  // and below this
        const qint64 floor = kMinStartRoomBytes;
        // A 720p MJPEG camera with its microphone writes more than the floor in five seconds, yet a
        // fresh 20 MB file system takes its recording.
        QTest::newRow("mjpeg 720p30 with sound")
            << int(USB_STREAM_MJPEG) << 1280 << 720 << 30 << true << floor + 1 << qint64(20000000);
        QTest::newRow("mjpeg 1080p30") << int(USB_STREAM_MJPEG) << 1920 << 1080 << 30 << false
                                       << qint64(5) * 1920 * 1080 * 30 / 8 << (qint64(64) << 20);
        QTest::newRow("h264 720p30 takes the floor")
            << int(USB_STREAM_H264) << 1280 << 720 << 30 << false << floor << floor + 1;
        QTest::newRow("no size takes the floor")
            << int(USB_STREAM_MJPEG) << 0 << 0 << 0 << true << floor << floor + 1;
        QTest::newRow("negative size takes the floor")
            << int(USB_STREAM_MJPEG) << -1280 << 720 << 30 << false << floor << floor + 1;
        // Sizes no camera has stay in range rather than wrapping round to a small or negative need.
        QTest::newRow("absurd size") << int(USB_STREAM_YUY2) << INT_MAX << INT_MAX << INT_MAX << true
                                     << (qint64(1) << 40) << qint64(LLONG_MAX);
    }
    void startRoom()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fps);
        QFETCH(bool, sound);
        QFETCH(qint64, least);
        QFETCH(qint64, most);
        const int64_t room = RecordingStartRoom(type, width, height, fps, sound);
        QVERIFY2(room >= least && room < most, qPrintable(QString::number(room)));
    }
};

VISTRO_TEST_MAIN(TestDiskRoom)
#include "tst_diskroom.moc"
