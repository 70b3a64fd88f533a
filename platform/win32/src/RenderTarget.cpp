// The render targets of both worlds.
#include "RenderTarget.h"

#include "murmel/MurmelCards.h"
#include "usbsim/Bus.h"

namespace win32 {
namespace detail {

namespace {

// Card ids are kept apart from the bus's device ids, which count up from 1.
constexpr usbsim::DeviceId kCardIdBase = 0x80000000u;

// Every status other than Ok becomes Gone, so callers cannot tell the kinds of speaker failure
// apart.
RenderTarget::Result FromStatus(usbsim::Status s)
{
    return s == usbsim::Status::Ok ? RenderTarget::Result::Ok : RenderTarget::Result::Gone;
}

// Forwards each call to the bus speaker it shares ownership of; id and endpoint name come from the
// speaker itself.
class SimulatedSpeaker : public RenderTarget
{
public:
    explicit SimulatedSpeaker(std::shared_ptr<usbsim::Speaker> speaker) : m_speaker(std::move(speaker)) {}
    usbsim::DeviceId id() const override { return m_speaker->id(); }
    std::string endpoint() const override { return m_speaker->endpoint(); }
    bool plugged() const override { return m_speaker->plugged(); }
    Result getVolume(int32_t& percent) const override { return FromStatus(m_speaker->getVolume(percent)); }
    Result setVolume(int32_t percent) override { return FromStatus(m_speaker->setVolume(percent)); }
    Result getMute(bool& mute) const override { return FromStatus(m_speaker->getMute(mute)); }
    Result setMute(bool mute) override { return FromStatus(m_speaker->setMute(mute)); }

private:
    std::shared_ptr<usbsim::Speaker> m_speaker;
};

// The mixer's volume element is the level; its mute switch is not driven.
class SoundCard : public RenderTarget
{
public:
    explicit SoundCard(murmel::RealCard card) : m_card(std::move(card)) {}
    // Card index 2, for example, gets id 0x80000002, so a card's kept level is keyed apart from
    // the low bus ids.
    usbsim::DeviceId id() const override { return kCardIdBase + static_cast<usbsim::DeviceId>(m_card.index); }
    std::string endpoint() const override { return m_card.name; }
    // Checked against a fresh listing on each call: the card counts as plugged only while a card
    // with both the same index and the same name is still listed, so another card taking the index
    // reads as unplugged.
    bool plugged() const override
    {
        for (const auto& c : murmel::RealPlaybackCards()) {
            if (c.index == m_card.index && c.name == m_card.name) {
                return true;
            }
        }
        return false;
    }
    Result getVolume(int32_t& percent) const override
    {
        int p = 0;
        // A failed read leaves percent untouched and reports Gone.
        if (!murmel::GetRealCardVolume(m_card.index, p)) {
            return Result::Gone;
        }
        percent = p;
        return Result::Ok;
    }
    Result setVolume(int32_t percent) override
    {
        return murmel::SetRealCardVolume(m_card.index, percent) ? Result::Ok : Result::Gone;
    }
    // Mute on a card is Unsupported in both directions, so callers must handle a third result
    // besides Ok and Gone.
    Result getMute(bool&) const override { return Result::Unsupported; }
    Result setMute(bool) override { return Result::Unsupported; }

private:
    murmel::RealCard m_card;
};

} // namespace

std::vector<std::shared_ptr<RenderTarget>> ActiveRenderTargets()
{
    std::vector<std::shared_ptr<RenderTarget>> out;
    // In the real world only sound cards are listed and the simulated bus is not consulted at all.
    if (murmel::UsesRealCards()) {
        for (auto& card : murmel::RealPlaybackCards()) {
            out.push_back(std::make_shared<SoundCard>(std::move(card)));
        }
        return out;
    }
    // Only speakers plugged at the moment of listing become targets; the bus's order is kept.
    for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Speaker)) {
        if (device->plugged()) {
            out.push_back(
                std::make_shared<SimulatedSpeaker>(std::static_pointer_cast<usbsim::Speaker>(device)));
        }
    }
    return out;
}

} // namespace detail
} // namespace win32
