#pragma once
// Playing PCM on a simulated speaker: a render stream with a bounded input queue. A render thread of
// the stream takes the queued sound at the format's rate (on Keelson's clock, so a virtual clock
// plays a file at once) until the stream is stopped or the speaker is unplugged.
#include "usbsim/UsbSimExport.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "usbsim/UsbSim.h"

namespace usbsim {

class USBSIM_API SpeakerStream
{
public:
    enum class Write
    {
        Accepted,
        Full,     // the queue cannot take the chunk now: offer it again later
        TooLarge, // the chunk is larger than the whole queue
        Stopped,  // the stream was stopped
        Unplugged // the speaker is gone
    };

    // Called on the render thread with every piece of sound it plays.
    using RenderHook = std::function<void(const uint8_t* data, size_t length)>;

    // capacity: bytes the queue holds at most.
    SpeakerStream(std::shared_ptr<Speaker> speaker, const AudioFormat& format, size_t capacity);
    ~SpeakerStream(); // stops and joins the render thread
    SpeakerStream(const SpeakerStream&) = delete;
    SpeakerStream& operator=(const SpeakerStream&) = delete;

    const AudioFormat& format() const { return m_format; }
    size_t capacity() const { return m_capacity; }
    static bool ValidFormat(const AudioFormat& format);

    void setRenderHook(RenderHook hook);

    // Starts rendering; Unplugged when the speaker is gone, Ok when it already runs.
    Status start();
    // Ends rendering and drops what is queued. Joins the render thread unless called from it.
    void stop();
    // Pauses or resumes rendering; the queue keeps what it holds.
    void setPaused(bool paused);
    bool paused() const;
    bool running() const;
    bool stopped() const;

    Write write(const void* data, size_t length);
    // Waits until the speaker has taken everything queued, or the stream is stopped, paused or has
    // lost its speaker. Needs no time-out: each of those ends the wait.
    void drain();

    size_t queuedBytes() const;
    uint64_t renderedBytes() const;
    // FNV-1a hash of every byte rendered, in order.
    uint64_t renderedHash() const;
    static uint64_t Hash(const uint8_t* data, size_t length, uint64_t seed = 14695981039346656037ULL);

    void setVolume(float volume);
    float volume() const;

private:
    // What the render thread works on. The thread holds its own reference, so a stream that is
    // destroyed on its render thread (a render hook that releases its handle) is never touched
    // after its destruction; each start begins a new generation and ends the loops of older ones.
    struct State;
    static void renderLoop(std::shared_ptr<State> state, uint64_t generation);

    AudioFormat m_format;
    size_t m_capacity;
    std::shared_ptr<State> m_state;
};

} // namespace usbsim
