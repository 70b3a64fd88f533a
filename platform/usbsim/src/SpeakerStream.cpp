/*
 * Feeds a speaker from a PlayQueue whose period is 20 ms of audio and whose frame is one sample
 * for each channel. The queue's sink records each piece's level against the speaker, then sleeps
 * for as long as the piece would play. The queue's present check follows the speaker's plug state.
 */
#include "usbsim/SpeakerStream.h"

#include <algorithm>

#include "keelson/TimeUtil.h"
#include "usbsim/SpeakerOutput.h"

namespace usbsim {

namespace {
// The render thread plays the queue in periods of this length.
constexpr int64_t kPeriodMs = 20;

size_t BytesPerSecond(const AudioFormat& f)
{
    // Example: 2 channels at 48000 Hz and 16 bits give 192000 bytes a second, so the period is
    // 3840 bytes and a frame is 4 bytes. The max keeps a zero format from giving 0, which the sink
    // divides by.
    return std::max<size_t>(1, static_cast<size_t>(f.channels) * f.sampleRate * (f.bitsPerSample / 8u));
}

size_t FrameBytes(const AudioFormat& f)
{
    return std::max<size_t>(1, static_cast<size_t>(f.channels) * (f.bitsPerSample / 8u));
}
} // namespace

SpeakerStream::SpeakerStream(std::shared_ptr<Speaker> speaker, const AudioFormat& format, size_t capacity)
    : m_format(format), m_capacity(capacity),
      m_queue(
          capacity, BytesPerSecond(format) * kPeriodMs / 1000, FrameBytes(format),
          // The speaker takes each piece in real time (on Keelson's clock, so a virtual clock plays a
          // file at once).
          [speaker, format](const uint8_t* data, size_t length, float volume) {
              NoteSpeakerOutput(*speaker, format, data, length, volume);
              // The sleep lasts for the piece's duration, at least 1 ms: 3840 bytes at 192000
              // bytes a second sleep 20 ms.
              const int64_t ms = static_cast<int64_t>(length * 1000 / BytesPerSecond(format));
              keelson::TimeUtil::SleepMs(std::max<int64_t>(1, ms));
              return true;
          },
          [speaker] { return speaker && speaker->plugged(); })
{
}

SpeakerStream::~SpeakerStream() = default;

bool SpeakerStream::ValidFormat(const AudioFormat& f)
{
    const bool bitsOk =
        f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
    return f.channels >= 1 && f.channels <= 8 && bitsOk && f.sampleRate >= 1000 && f.sampleRate <= 384000;
}

Status SpeakerStream::start()
{
    // The queue refuses to start when the device is gone or the queue is lost, and both cases are
    // reported as Unplugged.
    return m_queue.start() ? Status::Ok : Status::Unplugged;
}

uint64_t SpeakerStream::Hash(const uint8_t* data, size_t length, uint64_t seed)
{
    return PlayQueue::Hash(data, length, seed);
}

} // namespace usbsim
