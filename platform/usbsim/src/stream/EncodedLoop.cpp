/*
 * Builds and caches, per camera name and video mode, a loop of pre-encoded test-pattern frames:
 * one per frame period, at most 60, either standalone JPEGs or an H.264 sequence that opens with a
 * single IDR frame whose SPS and PPS are copied out as the loop's headers. H264Encoder wraps
 * libavcodec: open sets up a codec context, a YUV 4:2:0 frame and a swscale converter from BGRA;
 * encode converts one picture, sends it and drains every ready packet; flush ends the stream and
 * drains the rest; close frees it all. GetEncodedLoop is the entry point: it validates the mode,
 * looks in the cache and encodes under a lock on a miss.
 */
#include "usbsim/UsbStream.h"

#include "stream/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <map>
#include <mutex>
#include <tuple>

#include "keelson/Log.h"

namespace usbsim {

namespace {

// Prefers libx264, whose private options open sets, then libopenh264, then any encoder libavcodec
// registers for H.264; null when there is none.
const AVCodec* findH264Encoder()
{
    if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) {
        return c;
    }
    if (const AVCodec* c = avcodec_find_encoder_by_name("libopenh264")) {
        return c;
    }
    return avcodec_find_encoder(AV_CODEC_ID_H264);
}

// Frames per loop: the frame rate kept within 1 to 60, so 30 fps gives 30 frames (one second) and
// 120 fps gives 60 (half a second).
int loopLength(const VideoMode& f)
{
    return std::max(1, std::min(f.frameRate, 60));
}

// Copies the SPS and PPS NAL units (with their start codes) out of an Annex B key frame.
std::vector<uint8_t> extractHeaders(const std::vector<uint8_t>& au)
{
    std::vector<uint8_t> headers;
    const size_t n = au.size();
    size_t i = 0;
    // Returns the offset of the next 00 00 01 or 00 00 00 01 at or after `from`, setting its
    // length, or n when none is left.
    auto findStart = [&](size_t from, size_t* codeLen) -> size_t {
        for (size_t k = from; k + 3 <= n; ++k) {
            if (au[k] == 0 && au[k + 1] == 0) {
                if (au[k + 2] == 1) {
                    *codeLen = 3;
                    return k;
                }
                // With a zero third byte only a four-byte code counts; a bare 00 00 00 is passed
                // over.
                if (k + 4 <= n && au[k + 2] == 0 && au[k + 3] == 1) {
                    *codeLen = 4;
                    return k;
                }
            }
        }
        return n;
    };
    size_t codeLen = 0;
    i = findStart(0, &codeLen);
    while (i < n) {
        const size_t payload = i + codeLen;
        size_t nextLen = 0;
        const size_t next = findStart(payload, &nextLen);
        // A start code at the very end has no type byte to read.
        if (payload < n) {
            // The NAL unit runs up to the next start code or the end; its type is the low five
            // bits of its first byte, 7 for SPS and 8 for PPS, and each kept unit is given a
            // four-byte start code whatever it had.
            const int type = au[payload] & 0x1f;
            if (type == 7 || type == 8) {
                static const uint8_t kStart[4] = {0, 0, 0, 1};
                headers.insert(headers.end(), kStart, kStart + 4);
                headers.insert(headers.end(), au.begin() + long(payload), au.begin() + long(next));
            }
        }
        i = next;
        codeLen = nextLen;
    }
    return headers;
}

// Frame i is rendered at i*1000/frameRate ms (at 30 fps frame 3 shows 100 ms) and marked key; one
// failed JPEG drops the whole loop.
std::shared_ptr<EncodedLoop> encodeMjpeg(const QString& name, const VideoMode& f)
{
    auto loop = std::make_shared<EncodedLoop>();
    loop->format = f;
    const int count = loopLength(f);
    for (int i = 0; i < count; ++i) {
        const QImage pic =
            RenderTestPattern(name, f, int64_t(i) * 1000 / std::max(1, f.frameRate), uint32_t(i));
        EncodedFrame frame;
        frame.key = true;
        if (!EncodeJpeg(pic, 80, &frame.data)) {
            return nullptr;
        }
        loop->frames.push_back(std::move(frame));
    }
    return loop;
}

std::shared_ptr<EncodedLoop> encodeH264(const QString& name, const VideoMode& f)
{
    if (!findH264Encoder()) {
        KLOG_ERROR("no H.264 encoder in libavcodec");
        return nullptr;
    }
    const int count = loopLength(f);
    auto loop = std::make_shared<EncodedLoop>();
    loop->format = f;
    H264Encoder encoder;
    // One IDR per loop, so the loop repeats cleanly.
    bool ok = encoder.open(f.width, f.height, f.frameRate, count);
    for (int i = 0; ok && i < count; ++i) {
        const QImage pic =
            RenderTestPattern(name, f, int64_t(i) * 1000 / std::max(1, f.frameRate), uint32_t(i));
        // Timestamps are the frame positions, and only frame 0 is forced to be a key frame.
        ok = encoder.encode(pic, i, i == 0, &loop->frames);
    }
    ok = ok && encoder.flush(&loop->frames);
    // Without B-frames each picture should give one packet; a different count, or a first frame
    // that is not key, would not repeat from its start, so the loop is refused.
    ok = ok && int(loop->frames.size()) == count && loop->frames.front().key;
    if (ok) {
        loop->headers = extractHeaders(loop->frames.front().data);
        ok = !loop->headers.empty();
    }
    if (!ok) {
        KLOG_ERROR("H.264 loop for %dx%d@%d could not be encoded", f.width, f.height, f.frameRate);
    }
    return ok ? loop : nullptr;
}

} // namespace

H264Encoder::~H264Encoder()
{
    close();
}

// Each free also nulls its pointer, so close can run again: first thing in open, on a failed open
// and in the destructor.
void H264Encoder::close()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

bool H264Encoder::open(int width, int height, int framesPerSecond, int keyInterval)
{
    close();
    const AVCodec* codec = findH264Encoder();
    if (!codec) {
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    bool ok = m_ctx && m_frame && m_packet;
    if (ok) {
        m_ctx->width = width;
        m_ctx->height = height;
        m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        m_ctx->time_base = AVRational{1, std::max(1, framesPerSecond)};
        m_ctx->framerate = AVRational{std::max(1, framesPerSecond), 1};
        m_ctx->gop_size = keyInterval;
        // No B-frames keeps packets in input order, one per picture once flushed.
        m_ctx->max_b_frames = 0;
        m_ctx->thread_count = 1;
        if (m_ctx->priv_data) {
            av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
            av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
            // keyint equal to min-keyint with scenecut=0 lets x264 place IDR frames only every
            // keyInterval frames; log=-1 silences it.
            const std::string params = "keyint=" + std::to_string(keyInterval) +
                                       ":min-keyint=" + std::to_string(keyInterval) + ":scenecut=0:log=-1";
            av_opt_set(m_ctx->priv_data, "x264-params", params.c_str(), 0);
        }
        ok = avcodec_open2(m_ctx, codec, nullptr) >= 0;
    }
    if (ok) {
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = width;
        m_frame->height = height;
        ok = av_frame_get_buffer(m_frame, 0) >= 0;
        // Same size in and out; BGRA is the byte order of RGB32 pictures in memory on
        // little-endian machines.
        m_sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = ok && m_sws;
    }
    // After a failure m_ctx is null, so encode refuses every picture until a later open succeeds.
    if (!ok) {
        close();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool H264Encoder::drain(std::vector<EncodedFrame>* out)
{
    for (;;) {
        const int r = avcodec_receive_packet(m_ctx, m_packet);
        if (r < 0) {
            // EAGAIN (wants more input) and EOF (after flush) end the loop as success; any other
            // error returns false, leaving frames already pushed in `out`.
            return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
        }
        EncodedFrame frame;
        frame.key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        // The bytes are copied before the unref hands the packet's buffer back.
        frame.data.assign(m_packet->data, m_packet->data + m_packet->size);
        out->push_back(std::move(frame));
        av_packet_unref(m_packet);
    }
}

bool H264Encoder::encode(const QImage& picture, int64_t pts, bool key, std::vector<EncodedFrame>* out)
{
    if (!m_ctx || picture.width() != m_width || picture.height() != m_height ||
        (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)) {
        return false;
    }
    // The encoder may still reference the last frame's buffers; this gives a fresh buffer then
    // instead of overwriting them.
    bool ok = av_frame_make_writable(m_frame) >= 0;
    const uint8_t* src[4] = {picture.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the rows it wrote; fewer than the full height fails.
    ok = ok && sws_scale(m_sws, src, srcStride, 0, m_height, m_frame->data, m_frame->linesize) == m_height;
    m_frame->pts = pts;
    m_frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    return ok && avcodec_send_frame(m_ctx, m_frame) >= 0 && drain(out);
}

bool H264Encoder::flush(std::vector<EncodedFrame>* out)
{
    // A null frame starts draining, so drain collects the delayed packets until EOF.
    return m_ctx && avcodec_send_frame(m_ctx, nullptr) >= 0 && drain(out);
}

bool HasH264Encoder()
{
    return findH264Encoder() != nullptr;
}

std::shared_ptr<const EncodedLoop> GetEncodedLoop(const QString& cameraName, const VideoMode& format)
{
    // Sizes must be even, since 4:2:0 halves both sides for chroma.
    if ((format.streamType != StreamMjpeg && format.streamType != StreamH264) || format.width <= 0 ||
        format.height <= 0 || format.width % 2 || format.height % 2 || format.width > 8192 ||
        format.height > 8192 || format.frameRate <= 0) {
        return nullptr;
    }
    using Key = std::tuple<QString, int32_t, int, int, int>;
    // Never destroyed, like the other stream statics, so nothing at exit runs into freed memory.
    static auto* mutexPtr = new std::mutex;
    static auto* cachePtr = new std::map<Key, std::shared_ptr<const EncodedLoop>>;
    // One encoder at a time: loops are made once and the lock keeps two starts from doing it twice.
    static auto* encodeMutexPtr = new std::mutex;
    std::mutex& mutex = *mutexPtr;
    auto& cache = *cachePtr;
    std::mutex& encodeMutex = *encodeMutexPtr;
    const Key key{cameraName, format.streamType, format.width, format.height, format.frameRate};
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end()) {
            return it->second;
        }
    }
    // Encoding is serialized; the second lookup catches a loop another thread built while this one
    // waited.
    std::lock_guard<std::mutex> encodeLock(encodeMutex);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end()) {
            return it->second;
        }
    }
    std::shared_ptr<const EncodedLoop> loop =
        format.streamType == StreamMjpeg ? encodeMjpeg(cameraName, format) : encodeH264(cameraName, format);
    if (loop) {
        std::lock_guard<std::mutex> lock(mutex);
        // At 32 entries the whole cache is emptied rather than trimmed.
        if (cache.size() >= 32) {
            cache.clear(); // loops in use stay alive through their holders
        }
        cache[key] = loop;
    }
    return loop;
}

} // namespace usbsim
