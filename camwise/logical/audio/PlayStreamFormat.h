#pragma once
// Stream format of a speaker test, handed to the audio library when a play stream is opened.
#include <cstdint>

namespace camwise {

struct PlayStreamFormat
{
    uint16_t nChannels = 0;      // the audio page writes 1
    uint16_t wBitsPerSample = 0; // 16
    uint32_t nSamplesPerSec = 0; // 8000, 16000 or 32000
    uint32_t dwFormatInfo = 0;   // the field at offset 8 of the microphone's format entry, unchanged
    uint32_t dwReserved = 0;
};

static_assert(sizeof(PlayStreamFormat) == 16, "play stream format is 16 bytes");

// The audio page's name for the same record.
using AudioPlayFormat = PlayStreamFormat;

} // namespace camwise
