// The SDK's own MP4 recording when the disk fills up or the program is killed: the file on the disk
// plays at every moment up to its last second, a full disk ends the recording and keeps what fitted,
// and the state query tells the caller so.
#include "ChannelWorld.h"
#include "MediaProbe.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <map>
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

// A recording's writes as they reached its file, in order.
struct FileWrite
{
    int64_t offset = 0;
    QByteArray bytes;
};

class WriteLog
{
public:
    WriteLog()
    {
        trellis::test::TapRecordingWrites([this](int64_t offset, const QByteArray& bytes) {
            QMutexLocker lock(&m_mutex);
            m_writes.push_back({offset, bytes});
        });
    }
    ~WriteLog() { trellis::test::TapRecordingWrites({}); }
    WriteLog(const WriteLog&) = delete;
    WriteLog& operator=(const WriteLog&) = delete;

    std::vector<FileWrite> writes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_writes;
    }

private:
    mutable QMutex m_mutex;
    std::vector<FileWrite> m_writes; // guarded by m_mutex
};

// `file` with the first `part` bytes of `w` in it: what a kill in the middle of that write leaves.
QByteArray WithPartOf(const QByteArray& file, const FileWrite& w, int part)
{
    QByteArray cut = file;
    const int end = int(w.offset) + part;
    if (cut.size() < end) {
        cut.resize(end);
    }
    memcpy(cut.data() + w.offset, w.bytes.constData(), size_t(part));
    return cut;
}

// Offsets of the file's top-level boxes of a type.
std::vector<int> BoxesOf(const QByteArray& file, const char* type)
{
    std::vector<int> found;
    for (int at = 0; at + 8 <= file.size();) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + at);
        const int size = int(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        if (memcmp(p + 4, type, 4) == 0) {
            found.push_back(at);
        }
        if (size < 8) {
            break;
        }
        at += size;
    }
    return found;
}

// The video packets a reader gets from a file held in memory, as the demuxer hands them out; read
// as mediaprobe reads (any error FFmpeg logs fails it), without decoding: a sweep reads thousands.
class MemoryFile
{
public:
    explicit MemoryFile(const QByteArray& bytes) : m_bytes(bytes) {}

    mediaprobe::Read<std::vector<QByteArray>> videoPackets()
    {
        std::lock_guard<std::mutex> reading(mediaprobe::detail::probeLog().reading);
        mediaprobe::detail::takeErrors();
        av_log_set_callback(mediaprobe::detail::collectErrors);
        mediaprobe::Read<std::vector<QByteArray>> r;
        QString error = readPackets(&r.value);
        av_log_set_callback(av_log_default_callback);
        const QString logged = mediaprobe::detail::takeErrors();
        r.error = error.isEmpty() ? logged : error + "\n" + logged;
        r.ok = r.error.isEmpty();
        return r;
    }

private:
    QString readPackets(std::vector<QByteArray>* out)
    {
        constexpr int kBuffer = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        AVIOContext* io =
            avio_alloc_context(buffer, kBuffer, 0, this, &MemoryFile::read, nullptr, &MemoryFile::seek);
        AVFormatContext* format = avformat_alloc_context();
        QString error;
        if (!io || !format) {
            error = "no memory";
        } else {
            format->pb = io;
            int rc = avformat_open_input(&format, nullptr, nullptr, nullptr); // frees `format` on failure
            if (rc < 0) {
                error = "it cannot be opened: " + mediaprobe::detail::describe(rc);
            } else {
                AVPacket* packet = av_packet_alloc();
                while ((rc = av_read_frame(format, packet)) >= 0) {
                    if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                        out->emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
                    }
                    av_packet_unref(packet);
                }
                if (rc != AVERROR_EOF) {
                    error = "reading the packets failed: " + mediaprobe::detail::describe(rc);
                }
                av_packet_free(&packet);
                avformat_close_input(&format);
            }
        }
        avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        } else {
            av_free(buffer);
        }
        return error;
    }

    static int read(void* opaque, uint8_t* to, int size)
    {
        auto* self = static_cast<MemoryFile*>(opaque);
        const int n = int(std::min<int64_t>(size, self->m_bytes.size() - self->m_at));
        if (n <= 0) {
            return AVERROR_EOF;
        }
        memcpy(to, self->m_bytes.constData() + self->m_at, size_t(n));
        self->m_at += n;
        return n;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<MemoryFile*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->m_bytes.size();
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->m_at;
            break;
        case SEEK_END:
            offset += self->m_bytes.size();
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0) {
            return AVERROR(EINVAL);
        }
        self->m_at = offset;
        return offset;
    }

    const QByteArray& m_bytes;
    int64_t m_at = 0;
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
    void everyCutOfTheLastFragmentsReadsClean();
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

// A kill stops the file at any byte of the write in progress. For every write and every byte of the
// last two fragments and the index, the file such a cut leaves reads without an error, its packets are
// the first ones of the stopped file, they decode, and it loses at most the last second.
void tst_Mp4Recording::everyCutOfTheLastFragmentsReadsClean()
{
    // A small picture keeps the fragments, and so the sweep, short.
    usbsim::DeviceDesc small = cameraDesc("Small Cam", "usb-small-cam");
    small.serial = "80000000_S_1";
    small.videoFormats = {{usbsim::StreamH264, 160, 90, {kFps}}};
    usbsim::Bus::Instance()->plug(small);
    const int camera = trellistest::LoginByPath("usb-small-cam");
    QVERIFY(camera >= 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.mp4");
    WriteLog log;
    const int handle = StartRecording(camera, path);
    QVERIFY(handle >= 0);
    // After frame n was handed over, the writes that had reached the file.
    std::vector<size_t> writesAfterFrame;
    constexpr int kFrames = 3 * kFps + 7;
    for (int n = 0; n < kFrames; ++n) {
        QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
        writesAfterFrame.push_back(log.writes().size());
    }
    QCOMPARE(USB_StopChannel(camera, handle), 1);
    const std::vector<FileWrite> writes = log.writes();

    // The writes make the stopped file.
    QFile stopped(path);
    QVERIFY(stopped.open(QIODevice::ReadOnly));
    const QByteArray whole = stopped.readAll();
    QByteArray replayed;
    for (const FileWrite& w : writes) {
        replayed = WithPartOf(replayed, w, w.bytes.size());
    }
    QVERIFY(replayed == whole);
    const mediaprobe::Probe info = mediaprobe::probe(path, mediaprobe::CountFrames::Yes);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoPackets, kFrames);
    QCOMPARE(info.videoFrames, kFrames);
    const mediaprobe::Read<std::vector<QByteArray>> all = MemoryFile(whole).videoPackets();
    QVERIFY2(all.ok, qPrintable(all.error));
    QCOMPARE(int(all.value.size()), kFrames);

    const std::vector<int> fragments = BoxesOf(whole, "moof");
    QVERIFY(fragments.size() >= 3);
    const int64_t sweepFrom = fragments[fragments.size() - 2];
    const int headerEnd = fragments.front();
    std::map<size_t, bool> decodes; // by the number of packets kept
    QByteArray file;
    int cuts = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        const FileWrite& w = writes[i];
        // Frames handed over before this write began.
        const int given = int(std::upper_bound(writesAfterFrame.begin(), writesAfterFrame.end(), i) -
                              writesAfterFrame.begin());
        const bool everyByte = w.offset + w.bytes.size() > sweepFrom;
        for (int part = 0; part <= w.bytes.size(); part += everyByte ? 1 : w.bytes.size()) {
            const QByteArray cut = WithPartOf(file, w, part);
            if (cut.isEmpty()) {
                continue; // killed before the file had a byte
            }
            ++cuts;
            const QString where = QString("write %1 (at %2), %3 of its %4 bytes")
                                      .arg(i)
                                      .arg(w.offset)
                                      .arg(part)
                                      .arg(w.bytes.size());
            const mediaprobe::Read<std::vector<QByteArray>> got = MemoryFile(cut).videoPackets();
            if (cut.size() < headerEnd) {
                continue; // no moov yet, and so no frame: nothing to read
            }
            QVERIFY2(got.ok, qPrintable(where + ": " + got.error));
            const size_t kept = got.value.size();
            QVERIFY2(kept <= all.value.size() &&
                         std::equal(got.value.begin(), got.value.end(), all.value.begin()),
                     qPrintable(where + ": its packets are not the first ones of the stopped file"));
            QVERIFY2(int(kept) >= given - kFps,
                     qPrintable(QString("%1: %2 frames kept of %3").arg(where).arg(kept).arg(given)));
            if (!decodes.count(kept)) {
                const QString copy = dir.filePath(QString("kept %1.mp4").arg(kept));
                QFile out(copy);
                QVERIFY(out.open(QIODevice::WriteOnly) && out.write(cut) == cut.size());
                out.close();
                const mediaprobe::Probe p = mediaprobe::probe(copy, mediaprobe::CountFrames::Yes);
                QVERIFY2(p.ok, qPrintable(where + ": " + p.error));
                QCOMPARE(p.videoFrames, int(kept));
                decodes[kept] = true;
            }
        }
        file = WithPartOf(file, w, w.bytes.size());
    }
    qInfo("%d cuts of %d writes, %d bytes", cuts, int(writes.size()), int(whole.size()));
}

VISTRO_TEST_MAIN(tst_Mp4Recording)
#include "tst_mp4recording.moc"
