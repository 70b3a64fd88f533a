// Which ALSA access the audio library uses, and how it lists the machine's cards.
#include "alsa/MurmelAlsa.h"

#include "murmel/Murmel.h"
#include "usbsim/DeviceWorld.h"

namespace murmel {
namespace detail {

#ifdef VISTRO_TEST_CONTROL
alsa::Access*& AlsaOverride()
{
    static alsa::Access* access = nullptr;
    return access;
}
#endif

alsa::Access* RealAudio()
{
#ifdef VISTRO_TEST_CONTROL
    if (alsa::Access* scripted = AlsaOverride()) {
        return scripted;
    }
#endif
    return usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real ? &alsa::System() : nullptr;
}

std::vector<alsa::Card> RealCards(alsa::Access& access, bool playback)
{
    std::vector<alsa::Card> out;
    for (auto& card : access.cards()) {
        if (playback ? card.playback : card.capture) {
            out.push_back(std::move(card));
        }
    }
    return out;
}

std::string RealCardName(const alsa::Card& card)
{
    return MURMEL_CARD_PREFIX + card.name;
}

} // namespace detail
} // namespace murmel
