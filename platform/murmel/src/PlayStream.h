#pragma once
// A play handle's stream: the simulated speaker's render stream, or a real card's ALSA playback.
// Both answer as the simulated one does, so the play-handle calls do not tell them apart.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "usbsim/SpeakerStream.h"

namespace alsaio {
class Access;
}

namespace murmel {
namespace alsa = ::alsaio;

namespace detail {

class PlayStream
{
public:
    using Write = usbsim::SpeakerStream::Write;
    using RenderHook = usbsim::SpeakerStream::RenderHook;

    virtual ~PlayStream() = default;
    virtual void setRenderHook(RenderHook hook) = 0;
    // Unplugged when the device is gone.
    virtual usbsim::Status start() = 0;
    // Joins the render thread unless called from it.
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool stopped() const = 0;
    virtual Write write(const void* data, size_t length) = 0;
    virtual void drain() = 0;
    virtual void setVolume(float volume) = 0;
    virtual uint64_t renderedBytes() const = 0;
    // FNV-1a of every byte rendered, in order (usbsim::SpeakerStream::Hash).
    virtual uint64_t renderedHash() const = 0;
};

std::shared_ptr<PlayStream> SimulatedStream(std::shared_ptr<usbsim::Speaker> speaker,
                                            const usbsim::AudioFormat& format, size_t capacity);

// A stream on an ALSA playback device; MURMEL_ERR_OK with the stream, else MURMEL_ERR_BAD_FORMAT
// (the card refuses the format) or MURMEL_ERR_DEVICE_LOST (the card does not open).
int AlsaStream(alsa::Access& access, const std::string& device, const usbsim::AudioFormat& format,
               size_t capacity, std::shared_ptr<PlayStream>& out);

} // namespace detail
} // namespace murmel
