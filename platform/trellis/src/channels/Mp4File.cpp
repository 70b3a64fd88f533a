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
#include <unistd.h>

namespace trellis {
namespace channels {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// A fragment at least every second, at a key frame from half a second on: a kill costs at most the
// last second, and a stream of key frames only (MJPEG) does not get a fragment per frame.
constexpr const char* kMaxFragmentUs = "1000000";
constexpr const char* kMinFragmentUs = "500000";

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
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
    const int r = av_write_frame(m_ctx, pkt);
    av_packet_free(&pkt);
    if (r < 0 || m_io->error < 0) {
        endAfterFailure("writing a frame", r < 0 ? r : m_io->error);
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
int Mp4File::writeChunk(void* opaque, const uint8_t* data, int size, AVIODataMarkerType type, int64_t time)
#else
int Mp4File::writeChunk(void* opaque, uint8_t* data, int size, AVIODataMarkerType type, int64_t time)
#endif
{
    auto* self = static_cast<Mp4File*>(opaque);
    // A fragment or the closing index begins: whatever came before is complete.
    const bool fragment = type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT;
    if (fragment || type == AVIO_DATA_MARKER_TRAILER) {
        self->m_completeEnd = self->m_size;
        self->m_fragmentsComplete = self->m_fragmentsStarted;
        if (type == AVIO_DATA_MARKER_TRAILER) {
            self->m_completeUs = self->m_writtenUs;
        } else if (time != AV_NOPTS_VALUE) {
            self->m_completeUs = time;
        }
        self->m_fragmentsStarted += fragment ? 1 : 0;
    }
    return self->writeAll(data, size);
}

int Mp4File::writeAll(const uint8_t* data, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_writeErrno = n < 0 ? errno : EIO;
            return AVERROR(m_writeErrno);
        }
        done += int(n);
        m_size += n;
    }
    return size;
}

void Mp4File::endAfterFailure(const char* what, int error)
{
    m_open = false;
    m_failed = true;
    m_fullDisk = IsNoRoom(m_writeErrno);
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
        const int r = av_write_trailer(m_ctx);
        if (r >= 0) {
            avio_flush(m_io);
        }
        completed = r >= 0 && m_io->error >= 0;
        if (!completed) {
            endAfterFailure("completing the file", r < 0 ? r : m_io->error);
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
