#pragma once
// A PCM format as a camera's microphone reports it, for the recording tests.
#include <cstdint>

#include "trellis/TrellisSdk.h"

inline UsbAudioParam pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    UsbAudioParam p{};
    p.wFormatTag = 1;
    p.nChannels = channels;
    p.nSamplesPerSec = rate;
    p.nAvgBytesPerSec = rate * channels * bits / 8;
    p.nBlockAlign = uint16_t(channels * bits / 8);
    p.wBitsPerSample = bits;
    return p;
}
