/*
 * Scales a microphone's PCM samples in place by the microphone's volume, read as a percent. The
 * buffer is left as it is when the volume cannot be read, when it is 100 or more, or when the
 * sample width is not 1 to 4 whole bytes.
 */
#include "usbsim/MicrophoneGain.h"

#include <cmath>

#include "usbsim/AudioDevices.h"

namespace usbsim {

void ApplyMicrophoneGain(const Microphone& mic, const AudioFormat& format, std::vector<uint8_t>& pcm)
{
    int32_t volume = 0;
    if (mic.getVolume(volume) != Status::Ok || volume >= 100) {
        return;
    }
    const double gain = volume <= 0 ? 0.0 : volume / 100.0;
    const size_t width = format.bitsPerSample / 8u;
    if (format.bitsPerSample % 8 != 0 || width < 1 || width > 4) {
        return;
    }
    for (size_t at = 0; at + width <= pcm.size(); at += width) {
        if (width == 1) {
            // 8-bit samples are unsigned around 128. For example, a byte of 200 at volume 50
            // becomes 128 + lround(72 * 0.5) = 164.
            const long s = std::lround((int(pcm[at]) - 128) * gain);
            pcm[at] = uint8_t(128 + s);
            continue;
        }
        uint32_t raw = 0;
        for (size_t b = 0; b < width; ++b) {
            raw |= uint32_t(pcm[at + b]) << (8 * b);
        }
        const unsigned shift = unsigned(32 - width * 8);
        // Shifting the sample to the top of 32 bits and back sign-extends it. With width 2 the
        // shift is 16, so the bytes FF FF become -1.
        const int32_t sample = int32_t(raw << shift) >> shift;
        const uint32_t scaled = uint32_t(int32_t(std::lround(sample * gain)));
        for (size_t b = 0; b < width; ++b) {
            pcm[at + b] = uint8_t(scaled >> (8 * b));
        }
    }
}

} // namespace usbsim
