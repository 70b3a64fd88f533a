#pragma once
// The audio library on the machine's own sound cards: which ALSA access it uses, and the cards it
// lists, named as the pages show them.
#include <string>
#include <vector>

#include "alsaio/AlsaAccess.h"

namespace murmel {
// The engine is shared with the camera SDK; inside the library it goes by its old short name.
namespace alsa = ::alsaio;

namespace detail {

// The ALSA access when the process runs on the machine's own devices (usbsim::ChosenDeviceWorld),
// or a test's scripted device; null on the simulated world.
alsa::Access* RealAudio();

// The cards with a playback (or capture) device, in ALSA's order.
std::vector<alsa::Card> RealCards(alsa::Access& access, bool playback);
// The sound-card name a speaker is listed with: MURMEL_CARD_PREFIX and the card's name.
std::string RealCardName(const alsa::Card& card);

#ifdef VISTRO_TEST_CONTROL
// Set by the test seam (MurmelAlsaTestControl.h).
alsa::Access*& AlsaOverride();
#endif

} // namespace detail
} // namespace murmel
