// The real cards for the render endpoints, over the library's ALSA access.
#include "murmel/MurmelCards.h"

#include <map>
#include <mutex>

#include "alsa/MurmelAlsa.h"
#include "alsaio/AlsaPcm.h"

namespace murmel {

namespace {

// The percent last set on each card and the element value it gave: an element has fewer steps than
// 0..100, so while the element keeps that value the percent set is what reads back.
struct Kept
{
    int percent = 0;
    long raw = 0;
};
std::mutex g_keptMutex; // guards g_kept
std::map<int, Kept> g_kept;

} // namespace

bool UsesRealCards()
{
    return detail::RealAudio() != nullptr;
}

std::vector<RealCard> RealPlaybackCards()
{
    std::vector<RealCard> out;
    if (alsa::Access* real = detail::RealAudio()) {
        for (const auto& card : detail::RealCards(*real, true)) {
            RealCard c;
            c.index = card.index;
            c.name = card.name;
            out.push_back(std::move(c));
        }
    }
    return out;
}

bool GetRealCardVolume(int card, int& percent)
{
    alsa::Access* real = detail::RealAudio();
    if (!real) {
        return false;
    }
    alsa::VolumeRange range;
    if (real->volumeRange(card, false, range) < 0) {
        percent = 100;
        return true;
    }
    long raw = 0;
    if (real->getVolume(card, false, raw) < 0) {
        return false;
    }
    percent = alsa::PercentFromRaw(raw, range);
    std::lock_guard<std::mutex> lock(g_keptMutex);
    const auto it = g_kept.find(card);
    if (it != g_kept.end() && it->second.raw == raw) {
        percent = it->second.percent;
    }
    return true;
}

bool SetRealCardVolume(int card, int percent)
{
    alsa::Access* real = detail::RealAudio();
    alsa::VolumeRange range;
    if (!real || real->volumeRange(card, false, range) < 0) {
        return false;
    }
    const long raw = alsa::RawFromPercent(percent, range);
    if (real->setVolume(card, false, raw) < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept[card] = Kept{percent < 0 ? 0 : (percent > 100 ? 100 : percent), raw};
    return true;
}

} // namespace murmel
