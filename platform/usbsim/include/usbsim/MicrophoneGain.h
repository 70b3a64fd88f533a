#pragma once
// A simulated microphone's gain: the tone it hears reaches its stream scaled by its volume (0 to 100,
// commands 3053 / 3054), so a volume of 0 records silence and 100 the tone at full strength.
#include "usbsim/UsbSimExport.h"
#include <cstdint>
#include <vector>

#include "usbsim/Types.h"

namespace usbsim {

class Microphone;

// Scales the PCM (format's sample width; 8-bit unsigned, wider signed little-endian) by the
// microphone's volume. An unplugged microphone leaves it as it is.
USBSIM_API void ApplyMicrophoneGain(const Microphone& mic, const AudioFormat& format,
                                    std::vector<uint8_t>& pcm);

} // namespace usbsim
