/*
 * Turns chunks of source PCM into MP3 packets for a recording's AVI stream. write() first pads any
 * lag behind the chunk's stamp with silence, then joins carried bytes with the chunk, widens
 * 24-bit samples, and hands whole samples to feed(). feed() resamples into the FIFO, and
 * encodeFrames() cuts the FIFO into encoder frames; writeEncoded() moves each resulting packet
 * into the m_ready list. writeReady(), on the thread that owns the file, swaps that list out under
 * the mutex and muxes it. write() and finish() rely on the encoder, resampler and FIFO that a
 * successful open() built.
 */
#include "AudioTrack.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>

namespace morphex {

namespace {

// Rates an MPEG audio stream can carry.
bool mp3Rate(uint32_t rate)
{
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (r == rate)
            return true;
    return false;
}

// Maps source bits to the packed sample format the resampler reads. The default is right for 24
// only because write() widens those samples to 32 before feeding, and checkSource admits no other
// widths.
AVSampleFormat inputFormat(int bits)
{
    switch (bits) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 16:
        return AV_SAMPLE_FMT_S16;
    default:
        return AV_SAMPLE_FMT_S32; // 32, and 24 widened to 32
    }
}

} // namespace

AudioTrack::~AudioTrack()
{
    // Packets encoded but never passed to writeReady() are freed here without being written.
    for (AVPacket* packet : m_ready)
        av_packet_free(&packet);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    av_audio_fifo_free(m_fifo);
    swr_free(&m_swr);
    avcodec_free_context(&m_encoder);
}

int AudioTrack::checkSource(const MX_MEDIA_INFO_STRU& m)
{
    if (m.audioCodec != MX_AUDIO_PCM)
        return MX_ERR_UNSUPPORTED;
    const int bits = m.bitsPerSample;
    if (m.channels < 1 || m.channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        m.sampleRate < 1000 || m.sampleRate > 384000)
        return MX_ERR_PARAM;
    return MX_OK;
}

int AudioTrack::checkTarget(const MX_MEDIA_INFO_STRU& t)
{
    if (t.audioCodec != MX_AUDIO_MP3)
        return MX_ERR_UNSUPPORTED;
    // The sample format the encoder actually uses is chosen in open(), so bitsPerSample 16 is only
    // a constraint on the request.
    if (t.channels < 1 || t.channels > 2 || t.bitsPerSample != 16 || !mp3Rate(t.sampleRate) ||
        t.bitRate < 8000 || t.bitRate > 320000)
        return MX_ERR_PARAM;
    return MX_OK;
}

int AudioTrack::open(AVFormatContext* fmt, AviFile* file, const MX_MEDIA_INFO_STRU& source,
                     const MX_MEDIA_INFO_STRU& target)
{
    m_fmt = fmt;
    m_file = file;
    m_inRate = int(source.sampleRate);
    m_inChannels = source.channels;
    m_inBits = source.bitsPerSample;
    // For example, stereo 24-bit gives 2 * 24 / 8 = 6 bytes, with 3 bytes per value as the samples
    // arrive.
    m_inBlock = m_inChannels * m_inBits / 8;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec)
        return MX_ERR_UNSUPPORTED;
    m_encoder = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_stream = avformat_new_stream(fmt, nullptr);
    if (!m_encoder || !m_frame || !m_packet || !m_stream)
        return MX_ERR_MEMORY;
    m_encoder->sample_rate = int(target.sampleRate);
    av_channel_layout_default(&m_encoder->ch_layout, target.channels);
    // The resampler and FIFO both take this format, so they follow whatever the encoder lists
    // first.
    m_encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    m_encoder->bit_rate = target.bitRate;
    // One tick per target sample, so pts counts samples: at 48,000 Hz each 1152-sample frame
    // advances it by 1152.
    m_encoder->time_base = AVRational{1, int(target.sampleRate)};
    if (avcodec_open2(m_encoder, codec, nullptr) < 0)
        return MX_ERR_UNSUPPORTED;
    if (avcodec_parameters_from_context(m_stream->codecpar, m_encoder) < 0)
        return MX_ERR_MEMORY;
    m_stream->time_base = m_encoder->time_base;

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, m_inChannels);
    const int rc =
        swr_alloc_set_opts2(&m_swr, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                            &inLayout, inputFormat(m_inBits), m_inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (rc < 0 || swr_init(m_swr) < 0)
        return MX_ERR_UNSUPPORTED;
    m_fifo = av_audio_fifo_alloc(m_encoder->sample_fmt, m_encoder->ch_layout.nb_channels,
                                 std::max(m_encoder->frame_size, 1) * 4);
    return m_fifo ? MX_OK : MX_ERR_MEMORY;
}

int AudioTrack::write(const uint8_t* data, uint32_t size, int64_t ms)
{
    // Silence for what was lost before this chunk, when the count is clearly behind its stamp.
    const int64_t due = av_rescale(std::max<int64_t>(ms, 0), m_inRate, 1000);
    const int64_t tolerance = av_rescale(kGapToleranceMs, m_inRate, 1000);
    if (due - m_inPos > tolerance) {
        const int64_t gap = due - m_inPos;
        m_silence += gap;
        // 8-bit PCM is unsigned, so its silence is mid-scale; the wider formats are signed and
        // silent at 0.
        const int fill = m_inBits == 8 ? 0x80 : 0;
        const int64_t step = 4096;
        // Silence bypasses the widening below, so 24-bit silence is laid out directly as 4-byte
        // values. The gap is fed in steps of at most 4096 samples, and feed() advances m_inPos by
        // the same amount.
        m_silenceBuffer.assign(size_t(step) * size_t(m_inChannels) * (m_inBits == 24 ? 4 : m_inBits / 8),
                               uint8_t(fill));
        for (int64_t done = 0; done < gap; done += step) {
            const uint8_t* planes[1] = {m_silenceBuffer.data()};
            if (const int rc = feed(planes, int(std::min(step, gap - done))))
                return rc;
        }
    }

    // Whole samples only; the bytes of a split sample wait for the next chunk.
    m_joined.assign(m_carry.begin(), m_carry.end());
    m_joined.insert(m_joined.end(), data, data + size);
    const size_t whole = m_joined.size() / size_t(m_inBlock);
    m_carry.assign(m_joined.begin() + long(whole * size_t(m_inBlock)), m_joined.end());
    if (whole == 0)
        return MX_OK;
    // The carry was already copied out, so its bytes may be overwritten. Walking down from the
    // last value means value i writes only bytes 4i..4i+3, all at or past its own source at 3i;
    // those positions were already read or belong to values that were moved earlier. The zero low
    // byte scales each value by 256 as little-endian S32.
    if (m_inBits == 24) { // widen in place from the end: 3 bytes become the top of 4
        const size_t values = whole * size_t(m_inChannels);
        m_joined.resize(std::max(m_joined.size(), values * 4));
        for (size_t i = values; i-- > 0;) {
            const uint8_t b0 = m_joined[i * 3], b1 = m_joined[i * 3 + 1], b2 = m_joined[i * 3 + 2];
            m_joined[i * 4] = 0;
            m_joined[i * 4 + 1] = b0;
            m_joined[i * 4 + 2] = b1;
            m_joined[i * 4 + 3] = b2;
        }
    }
    const uint8_t* planes[1] = {m_joined.data()};
    return feed(planes, int(whole));
}

int AudioTrack::feed(const uint8_t* const* planes, int samples)
{
    // Counting silence here too is what lets write() compare the stamp against everything already
    // placed.
    m_inPos += samples;
    // swr_get_out_samples bounds the output for this input plus what the resampler buffers, so one
    // swr_convert call takes everything available now.
    const int room = swr_get_out_samples(m_swr, samples);
    if (room < 0)
        return MX_ERR_UNSUPPORTED;
    const int channels = m_encoder->ch_layout.nb_channels;
    const int planeBytes = room * av_get_bytes_per_sample(m_encoder->sample_fmt);
    m_converted.resize(size_t(planeBytes) * size_t(channels) + 64);
    uint8_t* out[8] = {};
    for (int c = 0; c < channels; ++c)
        out[c] = m_converted.data() + size_t(c) * size_t(planeBytes);
    const int got = swr_convert(m_swr, out, room, const_cast<const uint8_t**>(planes), samples);
    if (got < 0)
        return MX_ERR_UNSUPPORTED;
    if (got > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out), got) < got)
        return MX_ERR_MEMORY;
    return encodeFrames(false);
}

int AudioTrack::encodeFrames(bool last)
{
    // A short FIFO stays there unless `last` is set; with `last`, the loop flushes the FIFO down
    // to empty.
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1152;
    for (;;) {
        const int available = av_audio_fifo_size(m_fifo);
        if (available == 0 || (available < frameSize && !last))
            break;
        // Each frame gets a fresh buffer, so data already sent to the encoder is not overwritten.
        av_frame_unref(m_frame);
        m_frame->nb_samples = frameSize;
        m_frame->format = m_encoder->sample_fmt;
        m_frame->sample_rate = m_encoder->sample_rate;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0 ||
            av_frame_get_buffer(m_frame, 0) < 0)
            return MX_ERR_MEMORY;
        // The last frame is padded with silence unless the encoder takes a short one.
        const int n = std::min(available, frameSize);
        // Example: 500 samples left with frameSize 1152 gives 500 read and 652 silent, and
        // nb_samples stays 1152 unless the codec accepts a small last frame.
        av_samples_set_silence(m_frame->data, 0, frameSize, m_frame->ch_layout.nb_channels,
                               m_encoder->sample_fmt);
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), n) < n)
            return MX_ERR_MEMORY;
        if (n < frameSize && (m_encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            m_frame->nb_samples = n;
        m_frame->pts = m_outPts;
        // m_outPts advances by nb_samples, so it includes the padding of a full-size last frame.
        m_outPts += m_frame->nb_samples;
        if (avcodec_send_frame(m_encoder, m_frame) < 0)
            return MX_ERR_UNSUPPORTED;
        for (;;) {
            const int rc = avcodec_receive_packet(m_encoder, m_packet);
            // EAGAIN means the encoder wants more input; EOF occurs only after draining.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return MX_ERR_UNSUPPORTED;
            if (const int written = writeEncoded())
                return written;
        }
    }
    return MX_OK;
}

int AudioTrack::finish()
{
    // An unopened track has nothing to drain.
    if (!m_encoder)
        return MX_OK;
    // What the resampler still holds, then the partial last frame, then the encoder's delay.
    const int channels = m_encoder->ch_layout.nb_channels;
    const int room = 4096;
    const int planeBytes = room * av_get_bytes_per_sample(m_encoder->sample_fmt);
    m_converted.resize(size_t(planeBytes) * size_t(channels));
    uint8_t* out[8] = {};
    for (int c = 0; c < channels; ++c)
        out[c] = m_converted.data() + size_t(c) * size_t(planeBytes);
    int got;
    // With no input, swr_convert returns what the resampler still holds; the loop repeats until it
    // returns 0.
    while ((got = swr_convert(m_swr, out, room, nullptr, 0)) > 0)
        av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out), got);
    if (const int rc = encodeFrames(true))
        return rc;
    // A null frame starts draining, and the loop below ends at EOF or at any error without
    // reporting it.
    avcodec_send_frame(m_encoder, nullptr);
    for (;;) {
        const int rc = avcodec_receive_packet(m_encoder, m_packet);
        if (rc < 0)
            break;
        if (const int wrc = writeEncoded())
            return wrc;
    }
    return MX_OK;
}

int AudioTrack::writeEncoded()
{
    // The encoder stamps its first packet before 0 by its priming delay. An AVI cannot say so, and a
    // negative stamp would make the muxer shift every stream, the video by a whole frame; so the
    // audio starts at 0 and plays that delay (about 24 ms) late.
    m_packet->pts += m_encoder->initial_padding;
    m_packet->dts += m_encoder->initial_padding;
    av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
    m_packet->stream_index = m_stream->index;
    // Moving the data leaves m_packet empty for the next receive, and only the push happens under
    // the lock.
    AVPacket* ready = av_packet_alloc();
    if (!ready) {
        av_packet_unref(m_packet);
        return MX_ERR_MEMORY;
    }
    av_packet_move_ref(ready, m_packet);
    std::lock_guard<std::mutex> lock(m_readyMutex);
    m_ready.push_back(ready);
    return MX_OK;
}

int AudioTrack::writeReady()
{
    // The lock covers only the swap, so the encoding thread never waits on disk writes. After the
    // first mux error, the rest of the list is freed unwritten and that first error is returned.
    std::deque<AVPacket*> ready;
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        ready.swap(m_ready);
    }
    int rc = MX_OK;
    for (AVPacket* packet : ready) {
        if (rc == MX_OK)
            rc = m_file->mux(m_fmt, packet);
        av_packet_free(&packet);
    }
    return rc;
}

} // namespace morphex
