#include "Mp4File.h"

#include "Channels.h" // the logger, with Keelson's visibility

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace trellis {
namespace channels {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// A fragment at least every second, at a key frame from half a second on: a kill costs at most the
// last second, and a stream of key frames only (MJPEG) does not get a fragment per frame.
constexpr const char* kMaxFragmentUs = "1000000";
constexpr const char* kMinFragmentUs = "500000";

// The type a held fragment's first box has until all its bytes are in the file: readers skip it.
constexpr uint8_t kHiddenType[4] = {'f', 'r', 'e', 'e'};
constexpr size_t kBoxHeader = 8; // size and type

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

uint32_t ReadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// True when `bytes` are top-level boxes, each of them whole.
bool IsWholeBoxes(const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left < kBoxHeader) {
            return false;
        }
        uint64_t size = ReadBe32(&bytes[at]);
        uint64_t header = kBoxHeader;
        if (size == 1) { // a 64-bit size after the type
            if (left < 2 * kBoxHeader) {
                return false;
            }
            size = uint64_t(ReadBe32(&bytes[at + 8])) << 32 | ReadBe32(&bytes[at + 12]);
            header = 2 * kBoxHeader;
        }
        if (size < header || size > left) { // 0 would run to the end of the file: never written here
            return false;
        }
        at += size_t(size);
    }
    return at > 0;
}

std::mutex& TapMutex()
{
    static std::mutex mutex;
    return mutex;
}

Mp4File::WriteTap& Tap() // guarded by TapMutex()
{
    static Mp4File::WriteTap tap;
    return tap;
}

std::string describe(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

} // namespace

// fdatasync of the file whenever a fragment is complete, on a thread of its own, so that the writer
// never waits for the disk.
class Mp4File::Syncer
{
public:
    explicit Syncer(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~Syncer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    void request()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (m_stop) {
                return;
            }
            m_pending = false;
            lock.unlock();
            if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
                KLOG_ERROR("recording: syncing to the disk failed: %s", std::strerror(errno));
            }
            lock.lock();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is set up
};

Mp4File::Mp4File(std::string path) : m_path(std::move(path)) {}

void Mp4File::setWriteTap(WriteTap tap)
{
    std::lock_guard<std::mutex> lock(TapMutex());
    Tap() = std::move(tap);
}

Mp4File::~Mp4File()
{
    finish();
}

bool Mp4File::open(AVCodecID codec, int width, int height, int fps, const std::vector<uint8_t>& extradata,
                   AVRational timeBase, int* error)
{
    *error = USB_ERR_ALLOC;
    if (avformat_alloc_output_context2(&m_ctx, nullptr, "mp4", nullptr) < 0 || !m_ctx) {
        return false;
    }
    AVStream* st = avformat_new_stream(m_ctx, nullptr);
    if (!st) {
        return false;
    }
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = codec;
    st->codecpar->width = width;
    st->codecpar->height = height;
    st->codecpar->format = codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV420P;
    if (!extradata.empty()) {
        st->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!st->codecpar->extradata) {
            return false;
        }
        memcpy(st->codecpar->extradata, extradata.data(), extradata.size());
        st->codecpar->extradata_size = int(extradata.size());
    }
    st->time_base = timeBase;
    st->avg_frame_rate = AVRational{fps, 1};
    m_inputBase = timeBase;
    m_frameDuration = av_rescale_q(1, AVRational{1, fps}, timeBase);

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    m_io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, nullptr, nullptr) : nullptr;
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_io->write_data_type = &Mp4File::writeChunk;
    m_ctx->pb = m_io;
    m_ctx->flags |= AVFMT_FLAG_CUSTOM_IO;

    {
        std::lock_guard<std::mutex> lock(TapMutex());
        m_tap = Tap();
    }
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        KLOG_ERROR("recording %s cannot be created: %s", m_path.c_str(), std::strerror(errno));
        *error = USB_ERR_FILE;
        return false;
    }
    // The moov comes first, empty, and each fragment carries its own index. Without extradata the
    // moov waits for the first fragment, whose first frame gives the codec's parameters.
    std::string flags = "frag_keyframe+empty_moov+default_base_moof";
    if (extradata.empty()) {
        flags += "+delay_moov";
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", flags.c_str(), 0);
    av_dict_set(&options, "frag_duration", kMaxFragmentUs, 0);
    av_dict_set(&options, "min_frag_duration", kMinFragmentUs, 0);
    const int r = avformat_write_header(m_ctx, &options);
    av_dict_free(&options);
    if (r >= 0) {
        avio_flush(m_io);
    }
    if (r < 0 || m_io->error < 0) {
        KLOG_ERROR("recording %s: the header cannot be written: %s", m_path.c_str(),
                   describe(r < 0 ? r : m_io->error).c_str());
        *error = USB_ERR_FILE;
        return false; // finish() removes the file: nothing of the recording is in it
    }
    m_timeBase = st->time_base; // the muxer may have chosen its own
    m_syncer = std::make_unique<Syncer>(m_fd);
    m_open = true;
    *error = 0;
    return true;
}

bool Mp4File::write(const uint8_t* data, size_t size, bool key, int64_t pts)
{
    if (!m_open) {
        return false;
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(size)) < 0) {
        av_packet_free(&pkt);
        return false;
    }
    memcpy(pkt->data, data, size);
    pkt->stream_index = 0;
    pkt->pts = pkt->dts = av_rescale_q(pts, m_inputBase, m_timeBase);
    pkt->duration = av_rescale_q(m_frameDuration, m_inputBase, m_timeBase);
    if (key) {
        pkt->flags |= AV_PKT_FLAG_KEY;
    }
    const int fragmentsBefore = m_fragmentsComplete;
    int r = av_write_frame(m_ctx, pkt);
    av_packet_free(&pkt);
    if (r >= 0) {
        r = handOver(false);
    }
    if (r < 0) {
        endAfterFailure("writing a frame", r);
        return false;
    }
    ++m_written;
    m_writtenUs = av_rescale_q(pts + m_frameDuration, m_inputBase, AV_TIME_BASE_Q);
    m_recordedMs = m_writtenUs / 1000;
    if (m_fragmentsComplete != fragmentsBefore) {
        m_syncer->request();
    }
    return true;
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int Mp4File::writeChunk(void* opaque, const uint8_t* data, int size, AVIODataMarkerType type,
                        int64_t /*time*/)
#else
int Mp4File::writeChunk(void* opaque, uint8_t* data, int size, AVIODataMarkerType type, int64_t /*time*/)
#endif
{
    auto* self = static_cast<Mp4File*>(opaque);
    const bool fragment = type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT;
    if (fragment || type == AVIO_DATA_MARKER_TRAILER) {
        // A fragment or the closing index begins: whatever was held before is complete.
        if (!self->writeHeldIfWhole(true)) {
            return AVERROR(self->m_writeErrno);
        }
        self->m_holding = true;
        self->m_heldFragment = fragment;
    }
    if (self->m_holding) {
        return self->hold(data, size);
    }
    return self->writeAll(data, size_t(size)) ? size : AVERROR(self->m_writeErrno);
}

int Mp4File::hold(const uint8_t* data, int size)
{
    try {
        m_held.insert(m_held.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        m_writeErrno = ENOMEM;
        return AVERROR(ENOMEM);
    }
    return size;
}

int Mp4File::handOver(bool ended)
{
    if (m_io->error < 0) {
        return m_io->error;
    }
    avio_flush(m_io);
    if (m_io->error < 0) {
        return m_io->error;
    }
    return writeHeldIfWhole(ended) ? 0 : AVERROR(m_writeErrno);
}

bool Mp4File::writeHeldIfWhole(bool ended)
{
    if (!m_holding || (!ended && !IsWholeBoxes(m_held))) {
        return true;
    }
    m_holding = false;
    if (m_held.empty()) {
        return true;
    }
    // Hidden while its bytes go in: a cut among them leaves a box that readers skip.
    const int64_t start = m_size;
    const bool hide = m_held.size() >= kBoxHeader;
    uint8_t type[4] = {};
    if (hide) {
        memcpy(type, &m_held[4], sizeof type);
        memcpy(&m_held[4], kHiddenType, sizeof type);
    }
    const bool ok =
        writeAll(m_held.data(), m_held.size()) && (!hide || writeAt(start + 4, type, sizeof type));
    m_held.clear(); // keeps its room for the next fragment
    if (!ok) {
        return false;
    }
    m_completeEnd = m_size;
    m_completeUs = m_writtenUs; // the frame being handed over begins the next fragment
    m_fragmentsComplete += m_heldFragment ? 1 : 0;
    return true;
}

// Appends at the file's end. Written with pwrite like a type patch, so that both go through one loop
// and one tap; after a failed append nothing more is written, so the size kept then matters not.
bool Mp4File::writeAll(const uint8_t* data, size_t size)
{
    if (!writeAt(m_size, data, size)) {
        return false;
    }
    m_size += int64_t(size);
    return true;
}

bool Mp4File::writeAt(int64_t offset, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_writeErrno = n < 0 ? errno : EIO;
            return false;
        }
        if (m_tap) {
            m_tap(offset + int64_t(done), data + done, size_t(n));
        }
        done += size_t(n);
    }
    return true;
}

void Mp4File::endAfterFailure(const char* what, int error)
{
    m_open = false;
    m_failed = true;
    m_fullDisk = IsNoRoom(m_writeErrno);
    m_holding = false;
    m_held.clear();
    KLOG_ERROR("recording %s: %s failed after %lld frames (%s); the file keeps %lld ms", m_path.c_str(), what,
               static_cast<long long>(m_written), describe(error).c_str(),
               static_cast<long long>(m_completeUs / 1000));
    // What follows the last complete fragment is a fragment cut short: without it the file reads
    // cleanly. Shrinking a file needs no room, not even on a full disk.
    if (::ftruncate(m_fd, m_completeEnd) != 0) {
        KLOG_ERROR("recording %s cannot be cut back to %lld bytes: %s", m_path.c_str(),
                   static_cast<long long>(m_completeEnd), std::strerror(errno));
    } else {
        m_size = m_completeEnd;
    }
    m_recordedMs = m_completeUs / 1000;
}

void Mp4File::closeMuxer()
{
    if (m_ctx) {
        m_ctx->pb = nullptr;
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
    }
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

bool Mp4File::finish()
{
    if (m_finished) {
        return m_finishedOk;
    }
    m_finished = true;
    bool completed = false;
    if (m_open && m_written > 0) {
        int r = av_write_trailer(m_ctx);
        if (r >= 0) {
            r = handOver(true); // the muxer is done: what it holds is whole
        }
        completed = r >= 0;
        if (!completed) {
            endAfterFailure("completing the file", r);
        }
    }
    m_open = false;
    closeMuxer();
    m_syncer.reset();
    // A completed file holds every frame; one that a failed write ended, its complete fragments.
    const bool holdsFrames = completed || m_fragmentsComplete > 0;
    bool whole = completed || (m_fullDisk && holdsFrames);
    if (m_fd >= 0) {
        if (::close(m_fd) != 0 && !m_failed) {
            KLOG_ERROR("recording %s: closing failed: %s", m_path.c_str(), std::strerror(errno));
            whole = false;
        }
        m_fd = -1;
        if (!holdsFrames) {
            ::unlink(m_path.c_str()); // its header at most: nothing of the recording
        }
    }
    m_finishedOk = whole && holdsFrames;
    return m_finishedOk;
}

} // namespace channels
} // namespace trellis
