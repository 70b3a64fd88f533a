// The SDK's own MP4 recording when the disk fills up or the program is killed: the file on the disk
// plays at every moment up to its last second, a full disk ends the recording and keeps what fitted,
// and the state query tells the caller so.
#include "ChannelWorld.h"
#include "MediaProbe.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

using namespace channeltest;

namespace {

constexpr int kFps = 30;

int StartRecording(int login, const QString& path)
{
    UsbRecordParam r{};
    r.dwSize = sizeof r;
    r.dwStreamType = USB_STREAM_MP4;
    r.byChannel = 1;
    qstrncpy(r.szFilePath, QFile::encodeName(path).constData(), sizeof r.szFilePath);
    return USB_StartRecord(login, &r);
}

// The recording's state; dwSize 0 when the SDK refused the query.
UsbRecordState StateOf(int login, int handle)
{
    UsbRecordState s{};
    s.dwSize = sizeof s;
    if (!USB_GetRecordState(login, handle, &s)) {
        s.dwSize = 0;
    }
    return s;
}

// Files of this process may not grow past `bytes` while it lives: a write beyond fails with EFBIG, as
// on a file system whose largest file is that size (SIGXFSZ ignored meanwhile, so that the write fails
// instead of ending the process).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

class tst_Mp4Recording : public QObject, private ChannelWorld
{
    Q_OBJECT

private slots:
    void init()
    {
        setUpWorld();
        if (!usbsim::HasH264Encoder()) {
            QSKIP("libavcodec has no H.264 encoder");
        }
    }
    void cleanup() { tearDownWorld(); }

    void fullDiskKeepsWhatFitted_data();
    void fullDiskKeepsWhatFitted();
    void fullDiskBeforeTheFirstSecondLeavesNoFile();
    void stateQueryRefusesWhatIsNoRecording();
    void killedRecordingPlays();
};

void tst_Mp4Recording::fullDiskKeepsWhatFitted_data()
{
    QTest::addColumn<qint64>("diskBytes");
    QTest::addColumn<qint64>("fileLimit"); // 0: none
    QTest::addColumn<bool>("fullAtStop");
    QTest::newRow("the disk fills up while recording") << qint64(256 << 10) << qint64(0) << false;
    QTest::newRow("the file reaches the largest size allowed")
        << qint64(4 << 20) << qint64(256 << 10) << false;
    QTest::newRow("no byte free at the stop") << qint64(4 << 20) << qint64(0) << true;
}

void tst_Mp4Recording::fullDiskKeepsWhatFitted()
{
    QFETCH(qint64, diskBytes);
    QFETCH(qint64, fileLimit);
    QFETCH(bool, fullAtStop);
    vistro::test::SmallFileSystem disk(diskBytes);
    VISTRO_SKIP_UNLESS_MOUNTED(disk);
    std::optional<FileSizeLimit> limit;
    if (fileLimit) {
        limit.emplace(rlim_t(fileLimit));
    }
    const QString path = disk.filePath("2024-03-04 09.05.03.mp4");
    const int handle = StartRecording(m_camera, path);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));

    // Frames that went in before the write that found the disk full.
    int fitted = 0;
    if (fullAtStop) {
        QCOMPARE(trellis::test::PumpChannel(handle, 3 * kFps), 3 * kFps);
        fitted = 3 * kFps;
        QVERIFY(disk.fill());
    } else {
        for (; fitted < 60 * kFps; ++fitted) {
            trellis::test::PumpChannel(handle, 1);
            if (StateOf(m_camera, handle).byFullDisk) {
                break;
            }
        }
        QVERIFY2(fitted >= 2 * kFps, "the disk filled before two seconds: make it larger");
        const UsbRecordState state = StateOf(m_camera, handle);
        QCOMPARE(int(state.dwSize), int(sizeof state));
        QCOMPARE(int(state.byFullDisk), 1);
        // It ended: no frame more is written.
        QCOMPARE(trellis::test::PumpChannel(handle, kFps), 0);
        QCOMPARE(StateOf(m_camera, handle).llRecordedMs, state.llRecordedMs);
    }
    const UsbRecordState ended = StateOf(m_camera, handle);
    // The file is whole: its stop keeps it and says so.
    QCOMPARE(USB_StopChannel(m_camera, handle), 1);

    QVERIFY(QFile::exists(path));
    const mediaprobe::Probe info = mediaprobe::probe(path, mediaprobe::CountFrames::Yes);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoStreams, 1);
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    const double fittedSeconds = double(fitted) / kFps;
    QVERIFY2(info.duration >= fittedSeconds - 1 && info.duration <= fittedSeconds,
             qPrintable(QString("%1 s kept of %2 s").arg(info.duration).arg(fittedSeconds)));
    QCOMPARE(info.videoFrames, info.videoPackets);
    if (!fullAtStop) {
        // What the query said is what the file holds.
        QVERIFY2(qAbs(ended.llRecordedMs - info.duration * 1000) <= 1000.0 / kFps,
                 qPrintable(QString("%1 ms said, %2 s kept").arg(ended.llRecordedMs).arg(info.duration)));
    }

    // With room again, the next recording into the folder works.
    disk.release();
    limit.reset();
    const QString next = disk.filePath("2024-03-04 09.06.00.mp4");
    QVERIFY(QFile::remove(path));
    const int again = StartRecording(m_camera, next);
    QVERIFY2(again >= 0, qPrintable(QString::number(USB_GetLastError())));
    QCOMPARE(trellis::test::PumpChannel(again, kFps), kFps);
    QCOMPARE(int(StateOf(m_camera, again).byFullDisk), 0);
    QCOMPARE(USB_StopChannel(m_camera, again), 1);
    const mediaprobe::Probe nextInfo = mediaprobe::probe(next);
    QVERIFY2(nextInfo.ok, qPrintable(nextInfo.error));
    QVERIFY2(qAbs(nextInfo.duration - 1.0) < 0.02, qPrintable(QString::number(nextInfo.duration)));
}

// Nothing of the recording reached the disk, at most its header: the stop (or the start) fails, and no
// empty file claims to be a recording.
void tst_Mp4Recording::fullDiskBeforeTheFirstSecondLeavesNoFile()
{
    vistro::test::SmallFileSystem disk(1 << 20);
    VISTRO_SKIP_UNLESS_MOUNTED(disk);
    const QString path = disk.filePath("early.mp4");
    const int handle = StartRecording(m_camera, path);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, kFps / 2), kFps / 2);
    QVERIFY(disk.fill());
    trellis::test::PumpChannel(handle, 2 * kFps);
    const UsbRecordState state = StateOf(m_camera, handle);
    QCOMPARE(int(state.byFullDisk), 1);
    QCOMPARE(state.llRecordedMs, int64_t(0));
    QCOMPARE(USB_StopChannel(m_camera, handle), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_FILE));
    QVERIFY(!QFile::exists(path));

    // Not even the header fits: the recording does not start.
    QVERIFY(disk.fill()); // the room the removed file gave back
    const QString next = disk.filePath("no room.mp4");
    QCOMPARE(StartRecording(m_camera, next), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_FILE));
    QVERIFY(!QFile::exists(next));
}

void tst_Mp4Recording::stateQueryRefusesWhatIsNoRecording()
{
    QTemporaryDir dir;
    const int handle = StartRecording(m_camera, dir.filePath("a.mp4"));
    QVERIFY(handle >= 0);
    Sink sink;
    const int stream = startStream(m_camera, USB_STREAM_MJPEG, &sink);
    QVERIFY(stream >= 0);
    UsbRecordState state{};
    state.dwSize = sizeof state;
    QCOMPARE(USB_GetRecordState(m_camera, stream, &state), 0); // a stream, not a recording
    QCOMPARE(USB_GetLastError(), int(USB_ERR_CHANNEL));
    QCOMPARE(USB_GetRecordState(m_otherCamera, handle, &state), 0); // another login's
    QCOMPARE(USB_GetLastError(), int(USB_ERR_CHANNEL));
    QCOMPARE(USB_GetRecordState(m_camera, handle, nullptr), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_PARAMETER));
    state.dwSize = 0;
    QCOMPARE(USB_GetRecordState(m_camera, handle, &state), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_PARAMETER));
    state.dwSize = sizeof state;
    QCOMPARE(trellis::test::PumpChannel(handle, 45), 45);
    QCOMPARE(USB_GetRecordState(m_camera, handle, &state), 1);
    QCOMPARE(int(state.byFullDisk), 0);
    QCOMPARE(state.llRecordedMs, int64_t(1500));
    QVERIFY(USB_StopChannel(m_camera, stream));
    QVERIFY(USB_StopChannel(m_camera, handle));
    QCOMPARE(USB_GetRecordState(m_camera, handle, &state), 0); // stopped: gone
    QCOMPARE(USB_GetLastError(), int(USB_ERR_CHANNEL));
}

// A child process records the simulated camera on its clock and is killed (SIGKILL) three seconds in:
// the file it leaves plays, all but its last second.
void tst_Mp4Recording::killedRecordingPlays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.mp4");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/trellis_record_kill_helper", {path});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    // The child reports the time it recorded; it is killed once that reaches three seconds.
    const int64_t recordedMs = 3000;
    int64_t recorded = 0;
    while (recorded < recordedMs) {
        QVERIFY2(child.canReadLine() || child.waitForReadyRead(60000), "the child stopped reporting");
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("recorded ")) {
                recorded = line.mid(9).toLongLong();
            }
        }
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const mediaprobe::Probe info = mediaprobe::probe(path, mediaprobe::CountFrames::Yes);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoStreams, 1);
    QVERIFY2(info.duration >= 2.0 - 0.001, qPrintable(QString::number(info.duration)));
    QVERIFY(info.videoPackets >= 2 * kFps);
    QCOMPARE(info.videoFrames, info.videoPackets);
}

VISTRO_TEST_MAIN(tst_Mp4Recording)
#include "tst_mp4recording.moc"
