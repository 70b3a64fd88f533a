#pragma once
// What a render endpoint stands on: a simulated speaker, or one of the machine's sound cards (the
// audio library's ALSA back end, murmel/MurmelCards.h) on the real world.
#include <memory>
#include <string>
#include <vector>

#include "usbsim/Types.h"

namespace win32 {
namespace detail {

class RenderTarget
{
public:
    enum class Result
    {
        Ok,
        Gone,
        Unsupported
    };

    virtual ~RenderTarget() = default;
    // Keys the endpoint's kept level; a card's never meets a speaker's.
    virtual usbsim::DeviceId id() const = 0;
    virtual std::string endpoint() const = 0;
    virtual bool plugged() const = 0;
    virtual Result getVolume(int32_t& percent) const = 0;
    virtual Result setVolume(int32_t percent) = 0;
    virtual Result getMute(bool& mute) const = 0;
    virtual Result setMute(bool mute) = 0;
};

// The active render targets of the process's world, in listing order.
std::vector<std::shared_ptr<RenderTarget>> ActiveRenderTargets();

} // namespace detail
} // namespace win32
