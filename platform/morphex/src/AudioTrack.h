#pragma once
// The audio stream of a recording: the microphone's PCM, resampled with libswresample to the
// target's channels and rate (2 channels, 48,000 Hz) and encoded as MPEG-1 Layer III (libmp3lame)
// at the target's bit rate. MP3 is the compressed audio that AVI players have read for decades;
// AAC has no settled way into an AVI and several players refuse it there.
//
// Placement: audio runs on by its sample count as long as that count keeps up with the chunks'
// time stamps. The stamps are coarse (a chunk carries the stamp of the video frame before it), so
// the count usually runs a little ahead of them and nothing is done. When audio was lost upstream
// the count falls behind the stamps; once it is more than kGapToleranceMs behind, the gap is filled
// with silence so that later audio sits at its own time. Audio is never cut or overlapped to follow
// a stamp.
//
// A chunk need not hold whole samples (11,025 Hz mono 16-bit gives 441-byte chunks): the bytes of
// a split sample are carried to the next chunk, never dropped.
//
// Encoding and muxing are apart, so that the audio can be encoded beside the video: write() and
// finish() resample and encode into packets that wait in a list, and writeReady() puts the waiting
// packets into the file. One thread at a time encodes (a recording's audio thread) and one thread
// writes (its encoder thread, which owns the file); m_readyMutex guards the list between them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "AviFile.h"
#include "morphex/Morphex.h"

namespace morphex {

class AudioTrack
{
public:
    static constexpr int64_t kGapToleranceMs = 60;

    AudioTrack() = default;
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // Checks a source and a target format without opening anything. MX_* codes.
    static int checkSource(const MX_MEDIA_INFO_STRU& source);
    static int checkTarget(const MX_MEDIA_INFO_STRU& target);

    // Adds the stream to the file (before its header is written); its packets go in through `file`.
    // An MX_* code.
    int open(AVFormatContext* fmt, AviFile* file, const MX_MEDIA_INFO_STRU& source,
             const MX_MEDIA_INFO_STRU& target);
    // A chunk of source PCM stamped `ms` after the recording's first video frame.
    int write(const uint8_t* data, uint32_t size, int64_t ms);
    // Drains the resampler and the encoder at the end of the recording.
    int finish();
    // Writes the packets that write() and finish() encoded, in order (the thread that owns the file).
    int writeReady();

    // Samples of silence put in so far (source rate), for the log.
    int64_t silenceSamples() const { return m_silence; }

private:
    int feed(const uint8_t* const* planes, int samples);
    int encodeFrames(bool last);
    int writeEncoded();

    AVFormatContext* m_fmt = nullptr;
    AviFile* m_file = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_encoder = nullptr;
    SwrContext* m_swr = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;

    int m_inRate = 0;
    int m_inChannels = 0;
    int m_inBits = 0;
    int m_inBlock = 0;             // bytes of one sample of all channels, as it comes
    std::vector<uint8_t> m_carry;  // bytes of a split sample waiting for the next chunk
    std::vector<uint8_t> m_joined; // carry + chunk, and 24-bit samples widened to 32
    std::vector<uint8_t> m_silenceBuffer;
    std::vector<uint8_t> m_converted; // resampler output, before the FIFO
    int64_t m_inPos = 0;              // source samples handed to the resampler, silence included
    int64_t m_silence = 0;
    int64_t m_outPts = 0; // target samples handed to the encoder

    std::mutex m_readyMutex;
    std::deque<AVPacket*> m_ready; // encoded, not yet written
};

} // namespace morphex
