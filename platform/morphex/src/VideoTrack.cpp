#include "VideoTrack.h"

#include "keelson/Log.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

namespace morphex {

namespace {

// See Morphex.h: libx264's mostly unwritten buffers would each hold a 2 MB huge page. The setting
// belongs to the process, so it is made once, before the first encoder allocates anything.
void noHugePagesForEncoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
            KLOG_WARN("Morphex: transparent huge pages stay on (errno %d); the encoder takes more memory",
                      errno);
    });
}

} // namespace

VideoTrack::~VideoTrack()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_encoder);
}

int VideoTrack::open(AVFormatContext* fmt, AviFile* file, const MX_MEDIA_INFO_STRU& source)
{
    m_fmt = fmt;
    m_file = file;
    m_width = source.width;
    m_height = source.height;
    m_yvu = source.videoCodec == MX_VIDEO_YV12;
    const AVRational rate = av_d2q(source.frameRate, 1001000);
    m_timeBase = av_inv_q(rate);
    m_packet = av_packet_alloc();
    m_stream = avformat_new_stream(fmt, nullptr);
    if (!m_packet || !m_stream)
        return MX_ERR_MEMORY;
    m_stream->avg_frame_rate = rate;
    m_stream->r_frame_rate = rate;
    m_stream->time_base = m_timeBase;

    if (source.videoCodec == MX_VIDEO_MJPEG || source.videoCodec == MX_VIDEO_H264) {
        AVCodecParameters* par = m_stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = source.videoCodec == MX_VIDEO_MJPEG ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264;
        par->width = m_width;
        par->height = m_height;
        return MX_OK;
    }

    noHugePagesForEncoders();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return MX_ERR_UNSUPPORTED;
    m_encoder = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    if (!m_encoder || !m_frame)
        return MX_ERR_MEMORY;
    m_encoder->width = m_width;
    m_encoder->height = m_height;
    m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    m_encoder->time_base = m_timeBase;
    m_encoder->framerate = rate;
    m_encoder->max_b_frames = 0;
    // Four cameras share the machine: a few threads each keep up better than every encoder starting
    // one per core. Slice threads (the tuning) work on one frame together, so no frame waits per
    // thread: less memory, and less to lose when the recording is cut.
    m_encoder->thread_count = MX_H264_THREADS;
    // At most two seconds between keyframes, counted in frames at the nominal rate.
    m_encoder->gop_size = std::max(1, int(std::floor(2.0 * av_q2d(rate))));
    av_opt_set(m_encoder->priv_data, "preset", MX_H264_PRESET, 0);
    av_opt_set(m_encoder->priv_data, "tune", MX_H264_TUNE, 0);
    av_opt_set(m_encoder->priv_data, "crf", MX_H264_CRF, 0);
    av_opt_set(m_encoder->priv_data, "forced-idr", "1", 0);
    if (avcodec_open2(m_encoder, codec, nullptr) < 0)
        return MX_ERR_UNSUPPORTED;
    if (avcodec_parameters_from_context(m_stream->codecpar, m_encoder) < 0)
        return MX_ERR_MEMORY;
    return MX_OK;
}

int64_t VideoTrack::slotFor(int64_t ms)
{
    int64_t slot = av_rescale_q(ms, AVRational{1, 1000}, m_timeBase);
    if (slot <= m_lastSlot)
        slot = m_lastSlot + 1;
    m_lastSlot = slot;
    m_lastMs = ms;
    return slot;
}

int VideoTrack::writePacket(const uint8_t* data, int size, int64_t ms, bool key)
{
    AVPacket* pkt = m_packet;
    av_packet_unref(pkt);
    pkt->data = const_cast<uint8_t*>(data);
    pkt->size = size;
    pkt->stream_index = m_stream->index;
    pkt->pts = pkt->dts = av_rescale_q(slotFor(ms), m_timeBase, m_stream->time_base);
    pkt->duration = av_rescale_q(1, m_timeBase, m_stream->time_base);
    pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int rc = m_file->mux(m_fmt, pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    return rc;
}

int VideoTrack::encodeFrame(AVBufferRef* planar, int64_t ms)
{
    m_frame->buf[0] = av_buffer_ref(planar);
    if (!m_frame->buf[0])
        return MX_ERR_MEMORY;
    uint8_t* y = planar->data;
    const int q = m_width * m_height / 4;
    uint8_t* first = y + m_width * m_height;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_width;
    m_frame->height = m_height;
    m_frame->data[0] = y;
    m_frame->data[1] = m_yvu ? first + q : first; // U
    m_frame->data[2] = m_yvu ? first : first + q; // V
    m_frame->linesize[0] = m_width;
    m_frame->linesize[1] = m_frame->linesize[2] = m_width / 2;
    m_frame->pts = slotFor(ms);
    // The encoder counts frames; a camera that delivers fewer than its rate would stretch its groups,
    // so a keyframe is also forced by time.
    const int64_t halfFrameMs = int64_t(500 * av_q2d(m_timeBase));
    if (m_lastKeyMs < 0 || ms - m_lastKeyMs >= kMaxKeyIntervalMs - halfFrameMs) {
        m_frame->pict_type = AV_PICTURE_TYPE_I;
        m_lastKeyMs = ms;
    } else {
        m_frame->pict_type = AV_PICTURE_TYPE_NONE;
    }
    // The encoder has taken the picture once the call returns (libx264 copies it in), so the queued
    // buffer goes back to its pool now instead of waiting for the next frame.
    const int rc = avcodec_send_frame(m_encoder, m_frame);
    av_frame_unref(m_frame);
    if (rc < 0)
        return MX_ERR_UNSUPPORTED;
    return drain();
}

int VideoTrack::drain()
{
    for (;;) {
        const int rc = avcodec_receive_packet(m_encoder, m_packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return MX_OK;
        if (rc < 0)
            return MX_ERR_UNSUPPORTED;
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        // One slot each; left at 0, the muxer would take H.264's two fields per frame for two slots.
        m_packet->duration = av_rescale_q(1, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        const int wrc = m_file->mux(m_fmt, m_packet);
        av_packet_unref(m_packet);
        if (wrc != MX_OK)
            return wrc;
    }
}

int VideoTrack::finish()
{
    if (!m_encoder)
        return MX_OK;
    avcodec_send_frame(m_encoder, nullptr);
    return drain();
}

} // namespace morphex
