#pragma once
// Playing PCM from a bounded input queue on a render thread of its own: the part that a simulated
// speaker's stream (SpeakerStream.h) and a real card's ALSA playback (platform/alsaio) share. The
// render thread takes the queue a period at a time and hands each piece to the sink, which plays it
// (in real time) and says whether the device is still there.
//
// Locking: the queue's mutex guards the queue and its flags; the sink and the render hook run on the
// render thread without it, so a hook may call back into the queue, destroy it included.
#include "usbsim/UsbSimExport.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace usbsim {

class USBSIM_API PlayQueue
{
public:
    enum class Write
    {
        Accepted,
        Full,     // the queue cannot take the chunk now: offer it again later
        TooLarge, // the chunk is larger than the whole queue
        Stopped,  // the stream was stopped
        Unplugged // the device is gone
    };

    // Called on the render thread with every piece of sound played.
    using RenderHook = std::function<void(const uint8_t* data, size_t length)>;
    // Plays one piece at the volume (0.0 to 1.0); false when the device has gone, which ends playing.
    using Sink = std::function<bool(const uint8_t* data, size_t length, float volume)>;
    // Whether the device is there; asked before each write, start and piece. Empty: always.
    using Present = std::function<bool()>;

    // capacity: bytes the queue holds at most; a piece is at most periodBytes, whole frames of
    // frameBytes. The sink is destroyed with the last holder of the queue's state (perhaps the
    // render thread), so whatever it owns lives while a piece may still be played.
    PlayQueue(size_t capacity, size_t periodBytes, size_t frameBytes, Sink sink, Present present = Present());
    ~PlayQueue(); // stops; joins the render thread unless destroyed on it
    PlayQueue(const PlayQueue&) = delete;
    PlayQueue& operator=(const PlayQueue&) = delete;

    size_t capacity() const;
    void setRenderHook(RenderHook hook);

    // Starts rendering (again after a stop); false when the device is gone. True when it already runs.
    bool start();
    // Ends rendering and drops what is queued. Joins the render thread unless called from it.
    void stop();
    // Pauses or resumes rendering; the queue keeps what it holds.
    void setPaused(bool paused);
    bool paused() const;
    bool running() const;
    bool stopped() const;
    // The sink found its device gone: nothing more can be played.
    bool lost() const;

    Write write(const void* data, size_t length);
    // Waits until everything queued has been played, or the stream is not running, stopped, paused or
    // has lost its device. Needs no time-out: each of those ends the wait.
    void drain();

    size_t queuedBytes() const;
    uint64_t renderedBytes() const;
    // FNV-1a hash of every byte rendered, in order.
    uint64_t renderedHash() const;
    static uint64_t Hash(const uint8_t* data, size_t length, uint64_t seed = 14695981039346656037ULL);

    // 0.0 to 1.0 (anything else is clamped, a value that is no number gives 1.0).
    void setVolume(float volume);
    float volume() const;

private:
    // What the render thread works on; the thread holds its own reference. Each start begins a new
    // generation and ends the loops of older ones.
    struct State;
    static void RenderLoop(std::shared_ptr<State> state, uint64_t generation);

    std::shared_ptr<State> m_state;
};

} // namespace usbsim
