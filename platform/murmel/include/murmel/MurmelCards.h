#pragma once
// The machine's sound cards as the audio library sees them on the real world, for the Windows
// Core Audio layer's render endpoints (platform/win32): each playback card is one endpoint, named
// as the card is, with the card's mixer volume as its level.
#include "murmel/MurmelExport.h"
#include <string>
#include <vector>

namespace murmel {

struct MURMEL_API RealCard
{
    int index = -1;   // ALSA's card number
    std::string name; // as MURMEL_GetOneSoundCardInfo gives szEndpointName
};

// True when the process runs on the machine's own devices (usbsim::ChosenDeviceWorld).
[[nodiscard]] MURMEL_API bool UsesRealCards();
MURMEL_API std::vector<RealCard> RealPlaybackCards();
// 0..100 against the card's playback volume element. Reading a card without one gives 100 (it plays
// at full level); setting it fails. False also when the card is gone.
[[nodiscard]] MURMEL_API bool GetRealCardVolume(int card, int& percent);
[[nodiscard]] MURMEL_API bool SetRealCardVolume(int card, int percent);

} // namespace murmel
