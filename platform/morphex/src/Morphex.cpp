#include "morphex/Morphex.h"
#include "morphex/MorphexTestControl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Muxer
{
    std::mutex mutex;
    MX_MEDIA_INFO_STRU source{};
    MX_MEDIA_INFO_STRU target{};
    MX_EXTEND_INFO_STRU extend{};
    bool haveSource = false;
    bool haveTarget = false;
    bool useTimeStamps = true;

    // While writing.
    AVFormatContext* fmt = nullptr;
    AVPacket* pkt = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    bool started = false;
    bool firstVideo = true;
    int64_t firstStamp = 0;
    int64_t lastVideoPts = -1;
    int64_t videoCount = 0;
    int64_t audioSamples = 0;
    int audioBlock = 0;

    ~Muxer() { closeOutput(false); }

    void closeOutput(bool writeTrailer, int* result = nullptr)
    {
        if (!fmt)
            return;
        int rc = 0;
        if (writeTrailer)
            rc = av_write_trailer(fmt);
        if (fmt->pb) {
            avio_flush(fmt->pb);
            if (fmt->pb->error < 0 && rc >= 0)
                rc = fmt->pb->error;
            avio_closep(&fmt->pb);
        }
        avformat_free_context(fmt);
        fmt = nullptr;
        av_packet_free(&pkt);
        video = audio = nullptr;
        started = false;
        if (result)
            *result = rc;
    }
};

// Handles are looked up in a registry so that a stale or foreign pointer is refused rather than
// dereferenced, and a handle destroyed while another thread is inside a call stays alive until
// that call returns.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<Muxer>> live;

    // Test seam.
    bool journalOn = false;
    std::vector<std::string> journal;
    std::map<std::string, std::pair<int, int>> failures; // function -> (code, remaining)
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Journals the call and returns an injected failure code, or MX_OK.
int enter(const char* function)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.journalOn)
        r.journal.emplace_back(function);
    auto it = r.failures.find(function);
    if (it == r.failures.end())
        return MX_OK;
    const int code = it->second.first;
    if (--it->second.second <= 0)
        r.failures.erase(it);
    return code;
}

std::shared_ptr<Muxer> lookup(void* handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second;
}

bool isVideoCodec(uint32_t c)
{
    return c == MX_VIDEO_MJPEG || c == MX_VIDEO_H264 || c == MX_VIDEO_YV12 || c == MX_VIDEO_I420;
}

bool isPlanar(uint32_t c)
{
    return c == MX_VIDEO_YV12 || c == MX_VIDEO_I420;
}

bool hasAudio(const MX_MEDIA_INFO_STRU& m)
{
    return m.hasAudio && m.audioCodec != MX_AUDIO_NONE;
}

int checkSource(const MX_MEDIA_INFO_STRU& m)
{
    if (m.systemFormat != MX_SYSTEM_RAW || !m.hasVideo)
        return MX_ERR_UNSUPPORTED;
    if (!isVideoCodec(m.videoCodec))
        return MX_ERR_UNSUPPORTED;
    if (m.width == 0 || m.height == 0 || !std::isfinite(m.frameRate) || m.frameRate <= 0.f ||
        m.frameRate > 1000.f)
        return MX_ERR_PARAM;
    if (isPlanar(m.videoCodec) && ((m.width & 1) || (m.height & 1)))
        return MX_ERR_PARAM;
    if (hasAudio(m)) {
        if (m.audioCodec != MX_AUDIO_PCM)
            return MX_ERR_UNSUPPORTED;
        const int bits = m.bitsPerSample;
        if (m.channels < 1 || m.channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
            m.sampleRate < 1000 || m.sampleRate > 384000)
            return MX_ERR_PARAM;
    }
    return MX_OK;
}

AVCodecID pcmCodec(int bits)
{
    switch (bits) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_PCM_S16LE;
    }
}

// An H.264 access unit in Annex B form starts a GOP when it carries an IDR slice.
bool h264IsKey(const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            const int type = p[i + 3] & 0x1f;
            if (type == 5)
                return true;
            if (type == 1)
                return false;
            i += 2;
        }
    }
    return false;
}

int openOutput(Muxer& m, const char* path)
{
    const MX_MEDIA_INFO_STRU& src = m.source;
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "avi", path) < 0 || !fmt)
        return MX_ERR_MEMORY;
    m.fmt = fmt;
    m.pkt = av_packet_alloc();
    if (!m.pkt)
        return MX_ERR_MEMORY;

    AVStream* vs = avformat_new_stream(fmt, nullptr);
    if (!vs)
        return MX_ERR_MEMORY;
    AVCodecParameters* vp = vs->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->width = src.width;
    vp->height = src.height;
    switch (src.videoCodec) {
    case MX_VIDEO_MJPEG: vp->codec_id = AV_CODEC_ID_MJPEG; break;
    case MX_VIDEO_H264: vp->codec_id = AV_CODEC_ID_H264; break;
    default:
        vp->codec_id = AV_CODEC_ID_RAWVIDEO;
        vp->format = AV_PIX_FMT_YUV420P;
        vp->bits_per_coded_sample = 12;
        vp->codec_tag = src.videoCodec == MX_VIDEO_YV12 ? MKTAG('Y', 'V', '1', '2') : MKTAG('I', '4', '2', '0');
        break;
    }
    const AVRational rate = av_d2q(src.frameRate, 1001000);
    vs->avg_frame_rate = rate;
    vs->r_frame_rate = rate;
    vs->time_base = av_inv_q(rate);
    m.video = vs;

    if (hasAudio(src)) {
        AVStream* as = avformat_new_stream(fmt, nullptr);
        if (!as)
            return MX_ERR_MEMORY;
        AVCodecParameters* ap = as->codecpar;
        ap->codec_type = AVMEDIA_TYPE_AUDIO;
        ap->codec_id = pcmCodec(src.bitsPerSample);
        ap->sample_rate = static_cast<int>(src.sampleRate);
        av_channel_layout_default(&ap->ch_layout, src.channels);
        ap->bits_per_coded_sample = src.bitsPerSample;
        ap->block_align = src.channels * src.bitsPerSample / 8;
        ap->bit_rate = int64_t(ap->block_align) * 8 * src.sampleRate;
        as->time_base = AVRational{1, static_cast<int>(src.sampleRate)};
        m.audio = as;
        m.audioBlock = ap->block_align;
    }

    if (avio_open(&fmt->pb, path, AVIO_FLAG_WRITE) < 0)
        return MX_ERR_FILE;
    // The AVI muxer switches to OpenDML (AVIX parts and a super index) by itself once the first
    // RIFF part reaches 1 GiB; it needs a seekable file, which a local path always is.
    if (avformat_write_header(fmt, nullptr) < 0)
        return MX_ERR_FILE;
    return MX_OK;
}

int writePacket(Muxer& m, AVStream* st, const uint8_t* data, uint32_t len, int64_t pts, int64_t duration,
                bool key)
{
    AVPacket* pkt = m.pkt;
    av_packet_unref(pkt);
    pkt->data = const_cast<uint8_t*>(data);
    pkt->size = static_cast<int>(len);
    pkt->stream_index = st->index;
    pkt->pts = pts;
    pkt->dts = pts;
    pkt->duration = duration;
    pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int rc = av_write_frame(m.fmt, pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    return rc < 0 ? MX_ERR_FILE : MX_OK;
}

int inputVideo(Muxer& m, const uint8_t* data, uint32_t len, int32_t stamp, bool key)
{
    int64_t pts;
    if (m.useTimeStamps) {
        if (m.firstVideo) {
            m.firstStamp = stamp;
            m.firstVideo = false;
        }
        pts = av_rescale_q(int64_t(stamp) - m.firstStamp, AVRational{1, 1000}, m.video->time_base);
    } else {
        pts = m.videoCount;
    }
    // Stamps that arrive closer together than the frame rate still get their own slot.
    if (pts <= m.lastVideoPts)
        pts = m.lastVideoPts + 1;
    const int rc = writePacket(m, m.video, data, len, pts, 1, key);
    if (rc == MX_OK) {
        m.lastVideoPts = pts;
        ++m.videoCount;
    }
    return rc;
}

// The frame of the set-up calls: journal, a live handle, a record that `check` accepts, then, under
// the handle's lock and only before the file is started, `apply`.
template <typename Record, typename Check, typename Apply>
int configure(const char* function, void* handle, const Record* info, Check check, Apply apply)
{
    if (const int rc = enter(function))
        return rc;
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    if (!info)
        return MX_ERR_PARAM;
    if (const int rc = check(*info))
        return rc;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->started)
        return MX_ERR_STATE;
    return apply(*m, *info);
}

} // namespace

extern "C" {

void* MX_CreateHandle()
{
    if (enter("MX_CreateHandle") != MX_OK)
        return nullptr;
    auto m = std::make_shared<Muxer>();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.emplace(m.get(), m);
    return m.get();
}

int MX_DestroyHandle(void* handle)
{
    if (const int rc = enter("MX_DestroyHandle"))
        return rc;
    std::shared_ptr<Muxer> m;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.live.find(handle);
        if (it == r.live.end())
            return MX_ERR_HANDLE;
        m = std::move(it->second);
        r.live.erase(it);
    }
    std::lock_guard<std::mutex> lock(m->mutex);
    int rc = 0;
    m->closeOutput(true, &rc);
    return rc < 0 ? MX_ERR_FILE : MX_OK;
}

int MX_SetSourceSessionInfo(void* handle, int sessionIndex, const MX_SESSION_INFO_STRU* info)
{
    return configure(
        "MX_SetSourceSessionInfo", handle, info,
        [sessionIndex](const MX_SESSION_INFO_STRU& s) {
            if (sessionIndex != 0 || !s.mediaInfo || s.mediaInfoLen != sizeof(MX_MEDIA_INFO_STRU))
                return MX_ERR_PARAM;
            return s.sessionType == MX_SESSION_LIVE ? MX_OK : MX_ERR_UNSUPPORTED;
        },
        [](Muxer& m, const MX_SESSION_INFO_STRU& s) {
            if (const int rc = checkSource(*s.mediaInfo))
                return rc;
            m.source = *s.mediaInfo;
            m.haveSource = true;
            return MX_OK;
        });
}

int MX_SetExtendInfo(void* handle, const MX_EXTEND_INFO_STRU* info)
{
    return configure(
        "MX_SetExtendInfo", handle, info, [](const MX_EXTEND_INFO_STRU&) { return MX_OK; },
        [](Muxer& m, const MX_EXTEND_INFO_STRU& e) {
            m.extend = e;
            m.useTimeStamps = e.useTimeStamps != 0;
            return MX_OK;
        });
}

int MX_SetTargetMediaInfo(void* handle, const MX_MEDIA_INFO_STRU* info)
{
    return configure(
        "MX_SetTargetMediaInfo", handle, info,
        [](const MX_MEDIA_INFO_STRU& t) {
            if (t.systemFormat != MX_SYSTEM_AVI)
                return MX_ERR_UNSUPPORTED;
            if (t.videoCodec != MX_VIDEO_MJPEG && t.videoCodec != MX_VIDEO_H264)
                return MX_ERR_UNSUPPORTED;
            return MX_OK;
        },
        [](Muxer& m, const MX_MEDIA_INFO_STRU& t) {
            m.target = t;
            m.haveTarget = true;
            return MX_OK;
        });
}

int MX_Start(void* handle, const char* sourcePath, const char* targetPath)
{
    if (const int rc = enter("MX_Start"))
        return rc;
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    if (sourcePath || !targetPath || !*targetPath)
        return MX_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->started || !m->haveSource || !m->haveTarget)
        return MX_ERR_STATE;
    // Packets are copied, never transcoded: a compressed source must already be what the target asks.
    const uint32_t sv = m->source.videoCodec;
    if ((sv == MX_VIDEO_MJPEG || sv == MX_VIDEO_H264) && sv != m->target.videoCodec)
        return MX_ERR_UNSUPPORTED;
    const int rc = openOutput(*m, targetPath);
    if (rc != MX_OK) {
        const bool created = m->fmt && m->fmt->pb;
        m->closeOutput(false);
        if (created)
            std::remove(targetPath); // nothing half-made is left behind
        return rc;
    }
    m->started = true;
    m->firstVideo = true;
    m->firstStamp = 0;
    m->lastVideoPts = -1;
    m->videoCount = 0;
    m->audioSamples = 0;
    return MX_OK;
}

int MX_InputSourceData(void* handle, MX_DataType type, const unsigned char* record, unsigned int recordLen)
{
    if (const int rc = enter("MX_InputSourceData"))
        return rc;
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    if (!record || recordLen < sizeof(MX_FRAME_DATA_STRU))
        return MX_ERR_PARAM;
    MX_FRAME_DATA_STRU frame;
    memcpy(&frame, record, sizeof frame);
    if (!frame.pData || frame.dataLen == 0 || frame.dataLen > INT32_MAX)
        return MX_ERR_PARAM;

    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->started)
        return MX_ERR_STATE;
    const MX_MEDIA_INFO_STRU& src = m->source;
    switch (type) {
    case MX_DATA_VIDEO_PACKET: {
        if (recordLen < sizeof(MX_PACKET_DATA_STRU))
            return MX_ERR_PARAM;
        if (isPlanar(src.videoCodec))
            return MX_ERR_UNSUPPORTED;
        const bool key = src.videoCodec == MX_VIDEO_MJPEG || h264IsKey(frame.pData, frame.dataLen);
        return inputVideo(*m, frame.pData, frame.dataLen, frame.timeStamp, key);
    }
    case MX_DATA_VIDEO_PLANAR: {
        if (!isPlanar(src.videoCodec))
            return MX_ERR_UNSUPPORTED;
        if (frame.dataLen != uint32_t(src.width) * src.height * 3 / 2)
            return MX_ERR_PARAM;
        return inputVideo(*m, frame.pData, frame.dataLen, frame.timeStamp, true);
    }
    case MX_DATA_AUDIO: {
        if (!m->audio)
            return MX_ERR_UNSUPPORTED;
        const uint32_t len = frame.dataLen - frame.dataLen % m->audioBlock; // whole samples only
        if (len == 0)
            return MX_ERR_PARAM;
        const int64_t samples = len / m->audioBlock;
        const int rc = writePacket(*m, m->audio, frame.pData, len, m->audioSamples, samples, true);
        if (rc == MX_OK)
            m->audioSamples += samples;
        return rc;
    }
    default: return MX_ERR_PARAM;
    }
}

int MX_Stop(void* handle)
{
    if (const int rc = enter("MX_Stop"))
        return rc;
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->started)
        return MX_OK;
    int rc = 0;
    m->closeOutput(true, &rc);
    return rc < 0 ? MX_ERR_FILE : MX_OK;
}

} // extern "C"

namespace morphex::test {

void FailNext(const std::string& function, int code, int count)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.journalOn = true;
    r.failures[function] = {code, count};
}

std::vector<std::string> Journal()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.journal;
}

int LiveHandleCount()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.live.size());
}

void Reset()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.journalOn = true;
    r.journal.clear();
    r.failures.clear();
}

} // namespace morphex::test
