// The two kinds of play stream behind a play handle.
#include "PlayStream.h"

#include <cerrno>
#include <mutex>

#include "alsaio/AlsaPcm.h"
#include "murmel/Murmel.h"

namespace murmel {
namespace detail {

namespace {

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

// The hash is kept beside the playback: its writer hands every played piece to the hook here first.
class Alsa : public PlayStream
{
public:
    Alsa(alsa::Access& access, size_t capacity)
        : m_play(access, capacity), m_hashed(std::make_shared<Hashed>())
    {
        installHook(nullptr);
    }
    int open(const std::string& device, const usbsim::AudioFormat& f)
    {
        return m_play.open(device, alsa::PcmFormat{f.channels, f.sampleRate});
    }
    void setRenderHook(RenderHook hook) override { installHook(std::move(hook)); }
    usbsim::Status start() override
    {
        return m_play.start() == 0 ? usbsim::Status::Ok : usbsim::Status::Unplugged;
    }
    void stop() override { m_play.stop(); }
    void setPaused(bool paused) override { m_play.setPaused(paused); }
    bool stopped() const override { return m_play.stopped(); }
    Write write(const void* data, size_t length) override
    {
        switch (m_play.write(data, length)) {
        case alsa::Playback::Write::Accepted:
            return Write::Accepted;
        case alsa::Playback::Write::Full:
            return Write::Full;
        case alsa::Playback::Write::TooLarge:
            return Write::TooLarge;
        case alsa::Playback::Write::Stopped:
            return Write::Stopped;
        case alsa::Playback::Write::Unplugged:
            break;
        }
        return Write::Unplugged;
    }
    void drain() override { m_play.drain(); }
    void setVolume(float volume) override { m_play.setVolume(volume); }
    uint64_t renderedBytes() const override { return m_play.renderedBytes(); }
    uint64_t renderedHash() const override
    {
        std::lock_guard<std::mutex> lock(m_hashed->mutex);
        return m_hashed->hash;
    }

private:
    struct Hashed
    {
        std::mutex mutex;
        uint64_t hash = usbsim::SpeakerStream::Hash(nullptr, 0);
    };
    void installHook(RenderHook hook)
    {
        // The hook holds the hash by its own reference: it may run after the stream is gone.
        std::shared_ptr<Hashed> hashed = m_hashed;
        m_play.setRenderHook([hashed, hook](const uint8_t* data, size_t length) {
            {
                std::lock_guard<std::mutex> lock(hashed->mutex);
                hashed->hash = usbsim::SpeakerStream::Hash(data, length, hashed->hash);
            }
            if (hook) {
                hook(data, length);
            }
        });
    }

    alsa::Playback m_play;
    std::shared_ptr<Hashed> m_hashed;
};

} // namespace

std::shared_ptr<PlayStream> SimulatedStream(std::shared_ptr<usbsim::Speaker> speaker,
                                            const usbsim::AudioFormat& format, size_t capacity)
{
    return std::make_shared<Simulated>(std::move(speaker), format, capacity);
}

int AlsaStream(alsa::Access& access, const std::string& device, const usbsim::AudioFormat& format,
               size_t capacity, std::shared_ptr<PlayStream>& out)
{
    // Cards take whole 16-bit samples here; the plug layer converts rates and channels.
    if (format.bitsPerSample != 16) {
        return MURMEL_ERR_BAD_FORMAT;
    }
    auto stream = std::make_shared<Alsa>(access, capacity);
    const int r = stream->open(device, format);
    if (r == -EINVAL) {
        return MURMEL_ERR_BAD_FORMAT;
    }
    if (r < 0) {
        return MURMEL_ERR_DEVICE_LOST;
    }
    out = std::move(stream);
    return MURMEL_ERR_OK;
}

} // namespace detail
} // namespace murmel
