// The two kinds of play stream behind a play handle.
#include "PlayStream.h"

#include <cerrno>

#include "alsaio/AlsaPcm.h"
#include "murmel/Murmel.h"

namespace murmel {
namespace detail {

namespace {

// Passes each call straight to the usbsim::SpeakerStream it owns, with no state of its own.
class Simulated : public PlayStream
{
public:
    Simulated(std::shared_ptr<usbsim::Speaker> speaker, const usbsim::AudioFormat& format, size_t capacity)
        : m_stream(std::move(speaker), format, capacity)
    {
    }
    void setRenderHook(RenderHook hook) override { m_stream.setRenderHook(std::move(hook)); }
    usbsim::Status start() override { return m_stream.start(); }
    void stop() override { m_stream.stop(); }
    void setPaused(bool paused) override { m_stream.setPaused(paused); }
    bool stopped() const override { return m_stream.stopped(); }
    Write write(const void* data, size_t length) override { return m_stream.write(data, length); }
    void drain() override { m_stream.drain(); }
    void setVolume(float volume) override { m_stream.setVolume(volume); }
    uint64_t renderedBytes() const override { return m_stream.renderedBytes(); }
    uint64_t renderedHash() const override { return m_stream.renderedHash(); }

private:
    usbsim::SpeakerStream m_stream;
};

// A card's playback; its queue is the one the simulated speakers play from.
class Alsa : public PlayStream
{
public:
    // Construction and opening are separate so that AlsaStream can turn open's negative errno into
    // a library error code.
    Alsa(alsa::Access& access, size_t capacity) : m_play(access, capacity) {}
    int open(const std::string& device, const usbsim::AudioFormat& f)
    {
        // Only channels and rate reach the card; AlsaStream has already required 16-bit samples.
        return m_play.open(device, alsa::PcmFormat{f.channels, f.sampleRate});
    }
    void setRenderHook(RenderHook hook) override { m_play.setRenderHook(std::move(hook)); }
    usbsim::Status start() override
    {
        // Any nonzero start result becomes Unplugged, which MURMEL_StartPlay reports as
        // DEVICE_LOST.
        return m_play.start() == 0 ? usbsim::Status::Ok : usbsim::Status::Unplugged;
    }
    void stop() override { m_play.stop(); }
    void setPaused(bool paused) override { m_play.setPaused(paused); }
    bool stopped() const override { return m_play.stopped(); }
    Write write(const void* data, size_t length) override { return m_play.write(data, length); }
    void drain() override { m_play.drain(); }
    void setVolume(float volume) override { m_play.setVolume(volume); }
    uint64_t renderedBytes() const override { return m_play.renderedBytes(); }
    uint64_t renderedHash() const override { return m_play.renderedHash(); }

private:
    alsa::Playback m_play;
};

} // namespace

std::shared_ptr<PlayStream> SimulatedStream(std::shared_ptr<usbsim::Speaker> speaker,
                                            const usbsim::AudioFormat& format, size_t capacity)
{
    // Building a simulated stream has no failure path; a missing speaker is caught earlier by the
    // caller.
    return std::make_shared<Simulated>(std::move(speaker), format, capacity);
}

int AlsaStream(alsa::Access& access, const std::string& device, const usbsim::AudioFormat& format,
               size_t capacity, std::shared_ptr<PlayStream>& out)
{
    // Cards take whole 16-bit samples here; the plug layer converts rates and channels.
    if (format.bitsPerSample != 16) {
        // A format with other than 16 bits, e.g. 24, is refused here before the card is touched,
        // even when the speaker-format check accepted it.
        return MURMEL_ERR_BAD_FORMAT;
    }
    auto stream = std::make_shared<Alsa>(access, capacity);
    const int r = stream->open(device, format);
    // -EINVAL means the card refused the format. Any other negative result is treated as the
    // device being gone.
    if (r == -EINVAL) {
        return MURMEL_ERR_BAD_FORMAT;
    }
    if (r < 0) {
        return MURMEL_ERR_DEVICE_LOST;
    }
    // out is written only on success, so after a failure the caller's stream stays as it was.
    out = std::move(stream);
    return MURMEL_ERR_OK;
}

} // namespace detail
} // namespace murmel
