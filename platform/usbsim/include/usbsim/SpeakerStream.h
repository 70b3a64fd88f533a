#pragma once
// Playing PCM on a simulated speaker: a render stream with a bounded input queue (PlayQueue.h, the
// queue a real card's playback shares). Its render thread takes the queued sound at the format's rate
// (on Keelson's clock, so a virtual clock plays a file at once) until the stream is stopped or the
// speaker is unplugged.
#include "usbsim/UsbSimExport.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "usbsim/PlayQueue.h"
#include "usbsim/UsbSim.h"

namespace usbsim {

class USBSIM_API SpeakerStream
{
public:
    using Write = PlayQueue::Write;
    // Called on the render thread with every piece of sound it plays.
    using RenderHook = PlayQueue::RenderHook;

    // capacity: bytes the queue holds at most.
    SpeakerStream(std::shared_ptr<Speaker> speaker, const AudioFormat& format, size_t capacity);
    ~SpeakerStream(); // stops and joins the render thread
    SpeakerStream(const SpeakerStream&) = delete;
    SpeakerStream& operator=(const SpeakerStream&) = delete;

    const AudioFormat& format() const { return m_format; }
    size_t capacity() const { return m_capacity; }
    static bool ValidFormat(const AudioFormat& format);

    void setRenderHook(RenderHook hook) { m_queue.setRenderHook(std::move(hook)); }

    // Starts rendering; Unplugged when the speaker is gone, Ok when it already runs.
    Status start();
    // Ends rendering and drops what is queued. Joins the render thread unless called from it.
    void stop() { m_queue.stop(); }
    // Pauses or resumes rendering; the queue keeps what it holds.
    void setPaused(bool paused) { m_queue.setPaused(paused); }
    bool paused() const { return m_queue.paused(); }
    bool running() const { return m_queue.running(); }
    bool stopped() const { return m_queue.stopped(); }

    Write write(const void* data, size_t length) { return m_queue.write(data, length); }
    // Waits until the speaker has played everything queued, or the stream is stopped, paused or has
    // lost its speaker. Needs no time-out: each of those ends the wait.
    void drain() { m_queue.drain(); }

    size_t queuedBytes() const { return m_queue.queuedBytes(); }
    uint64_t renderedBytes() const { return m_queue.renderedBytes(); }
    // FNV-1a hash of every byte rendered, in order.
    uint64_t renderedHash() const { return m_queue.renderedHash(); }
    static uint64_t Hash(const uint8_t* data, size_t length, uint64_t seed = 14695981039346656037ULL);

    void setVolume(float volume) { m_queue.setVolume(volume); }
    float volume() const { return m_queue.volume(); }

private:
    AudioFormat m_format;
    size_t m_capacity;
    PlayQueue m_queue;
};

} // namespace usbsim
