#pragma once
// What a simulated speaker sends into the room: the level of the sound it renders, after the play
// stream's volume and the speaker's own (render endpoint) volume and mute. The render threads of the
// speaker's streams note every piece they play; a caller reads the loudest level heard since it last
// cleared the speaker's record.
#include "usbsim/UsbSimExport.h"
#include <cstddef>
#include <cstdint>

#include "usbsim/Types.h"

namespace usbsim {

class Speaker;

// Peak of a piece of PCM as a fraction of full scale (0.0 to 1.0): 8-bit samples are unsigned, wider
// ones signed little-endian. 0 for a format it cannot read.
USBSIM_API double PcmPeak(const AudioFormat& format, const uint8_t* data, size_t length);

// Notes a piece rendered by the speaker at the play stream's volume (0.0 to 1.0).
USBSIM_API void NoteSpeakerOutput(const Speaker& speaker, const AudioFormat& format, const uint8_t* data,
                                  size_t length, float streamVolume);

// Loudest output level of the speaker since its record was last cleared; 0 when it played nothing.
USBSIM_API double SpeakerOutputPeak(DeviceId speaker);
// Bytes the speaker rendered since its record was last cleared.
USBSIM_API uint64_t SpeakerOutputBytes(DeviceId speaker);
USBSIM_API void ClearSpeakerOutput(DeviceId speaker);

} // namespace usbsim
