/*
 * Measures the peak level of PCM pieces sent to a speaker. For each device id it keeps the highest
 * level seen and the total byte count, in a mutex-guarded map that the query functions read and
 * ClearSpeakerOutput erases.
 */
#include "usbsim/SpeakerOutput.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "usbsim/AudioDevices.h"

namespace usbsim {

namespace {

struct Output
{
    double peak = 0.0;
    uint64_t bytes = 0;
};

std::mutex g_mutex;
std::map<DeviceId, Output> g_outputs;

} // namespace

// Returns the largest absolute sample as a fraction of full scale, capped at 1. Samples of 8 bits
// are unsigned around 128; wider ones are signed little-endian. For example, 16-bit samples of
// 0x4000 give 16384 / 32768 = 0.5, and -32768 gives 1.
double PcmPeak(const AudioFormat& format, const uint8_t* data, size_t length)
{
    const size_t width = format.bitsPerSample / 8u;
    if (!data || format.bitsPerSample % 8 != 0 || (width != 1 && width != 2 && width != 3 && width != 4)) {
        return 0.0;
    }
    double fullScale = 128.0;
    int64_t peak = 0;
    for (size_t at = 0; at + width <= length; at += width) {
        int64_t sample = 0;
        if (width == 1) {
            sample = int64_t(data[at]) - 128;
        } else {
            uint32_t raw = 0;
            for (size_t b = 0; b < width; ++b) {
                raw |= uint32_t(data[at + b]) << (8 * b);
            }
            const unsigned bits = unsigned(width * 8);
            // Sign-extend the sample from its width.
            sample = bits == 32 ? int64_t(int32_t(raw)) : int64_t(int32_t(raw << (32 - bits)) >> (32 - bits));
        }
        peak = std::max<int64_t>(peak, std::llabs(sample));
    }
    if (width > 1) {
        fullScale = double(int64_t(1) << (width * 8 - 1));
    }
    return std::min(1.0, double(peak) / fullScale);
}

void NoteSpeakerOutput(const Speaker& speaker, const AudioFormat& format, const uint8_t* data, size_t length,
                       float streamVolume)
{
    int32_t volume = 0;
    bool mute = false;
    if (speaker.getVolume(volume) != Status::Ok || speaker.getMute(mute) != Status::Ok) {
        return;
    }
    // Multiplies the peak by the stream volume, clamped to 0..1, and by the speaker volume as a
    // percent; a muted speaker gives 0. A peak of 0.5, stream volume 1 and speaker volume 60 give
    // 0.3.
    const double level =
        mute ? 0.0
             : PcmPeak(format, data, length) * std::min(1.0f, std::max(0.0f, streamVolume)) * volume / 100.0;
    std::lock_guard<std::mutex> lock(g_mutex);
    // operator[] makes a zeroed record on the first output, so a peak only grows until
    // ClearSpeakerOutput erases the record.
    Output& out = g_outputs[speaker.id()];
    out.peak = std::max(out.peak, level);
    // Bytes are counted even when the speaker is muted.
    out.bytes += length;
}

double SpeakerOutputPeak(DeviceId speaker)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_outputs.find(speaker);
    return it == g_outputs.end() ? 0.0 : it->second.peak;
}

uint64_t SpeakerOutputBytes(DeviceId speaker)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_outputs.find(speaker);
    return it == g_outputs.end() ? 0 : it->second.bytes;
}

void ClearSpeakerOutput(DeviceId speaker)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_outputs.erase(speaker);
}

} // namespace usbsim
