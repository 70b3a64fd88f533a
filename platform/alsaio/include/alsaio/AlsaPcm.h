#pragma once
// What the suite does over ALSA (AlsaAccess.h): microphones captured at the device's own rate and
// channels and handed over in the caller's format, speakers played from a bounded input queue, and a
// card's volume as 0..100.
//
// Locks: a Playback's queue (usbsim/PlayQueue.h) guards itself; its render thread calls the device and
// the render hook without its lock, so a hook may call back into the stream, release it included. A
// Playback's own calls come from one thread at a time (its owner's).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alsaio/AlsaAccess.h"
#include "usbsim/PlayQueue.h"

namespace alsaio {

// 0..100 against the element's own range, rounded to the nearest step; out-of-range input is clamped.
int PercentFromRaw(long raw, const VolumeRange& range);
long RawFromPercent(int percent, const VolumeRange& range);

// After a failed transfer or wait: an xrun (-EPIPE), a suspend (-ESTRPIPE) or a card that stopped
// moving frames (-EIO, the kernel's time-out) is recovered with prepare and gives 0 (try again);
// -EAGAIN and -EINTR give 0; a device that is gone, or that prepare cannot bring back, gives -ENODEV;
// anything else comes back as it was.
int Recover(Access& access, Access::Pcm pcm, long error);

// Interleaved 16-bit sound from one format to another: channels down-mixed (average) or spread
// (the first channel copied), the rate changed by linear interpolation. Keeps its place across
// chunks, so a stream converted in pieces equals the stream converted whole.
// The formats a capture device takes as they are, 16-bit: one or two channels at the usual rates,
// mono first, each by rate. 0 or a negative errno (the device does not open: -EBUSY while another
// program captures from it).
int CaptureFormats(Access& access, const std::string& device, std::vector<PcmFormat>& formats);

class Converter
{
public:
    Converter(const PcmFormat& from, const PcmFormat& to);
    [[nodiscard]] bool identity() const { return m_from == m_to; }
    void convert(const int16_t* in, size_t frames, std::vector<int16_t>& out);

private:
    PcmFormat m_from;
    PcmFormat m_to;
    uint64_t m_pos = 0;          // next output frame's place after the last kept frame, in 1/to.rate frames
    std::vector<int16_t> m_last; // the previous chunk's last frame, in the output's channels
};

class Capture
{
public:
    explicit Capture(Access& access);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Opens the microphone at its own rate and channels: `wanted` is asked for and what the device
    // reads back is kept. 0 or a negative errno (the device refused every format: -EINVAL).
    int open(const std::string& device, const PcmFormat& wanted);
    void close();
    const PcmFormat& deviceFormat() const { return m_device; }
    const PcmFormat& callerFormat() const { return m_caller; }

    // Reads up to `frames` frames of the device, never waiting for the card, and appends them to
    // `out` in the caller's format. An xrun, a suspend or a stall is recovered and the read goes on;
    // returns the device frames read (fewer, or 0, when the card has no more now), or -ENODEV once the
    // microphone is gone.
    long read(size_t frames, std::vector<int16_t>& out);
    // Device frames captured and not read yet, which a read takes without waiting. An overrun is
    // recovered (what it lost is gone) and gives 0; -ENODEV once the microphone is gone.
    long available();
    // Waits up to timeoutMs for the card to have frames, starting the capture first when it is not
    // running (after open, or after a recovery). 1 when it has, 0 when none came in time, the wait
    // was interrupted or an error was recovered (the caller tries again later); -ENODEV once gone.
    int wait(int timeoutMs);
    uint64_t recoveries() const { return m_recoveries; }

private:
    // Recovers from a failed call (Recover); a capture that was running is started again.
    int recover(long error);

    Access& m_access;
    Access::Pcm m_pcm = nullptr;
    PcmFormat m_device;
    PcmFormat m_caller;
    unsigned long m_period = 0;
    Converter m_convert{PcmFormat{}, PcmFormat{}};
    std::vector<int16_t> m_buffer;
    bool m_lost = false;
    bool m_running = false; // started (by a wait or a read), and not prepared again since
    uint64_t m_recoveries = 0;
};

// A card's playback on the queue the simulated speakers share (usbsim/PlayQueue.h): the queue's render
// thread writes each piece to the device, at the stream's volume, recovering xruns and suspends.
class Playback
{
public:
    using Write = usbsim::PlayQueue::Write;
    using RenderHook = usbsim::PlayQueue::RenderHook;

    // capacity: bytes the input queue holds at most.
    Playback(Access& access, size_t capacity);
    ~Playback(); // stops; the device closes once its last piece is written
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Opens the speaker in the caller's format (ALSA's plug layer converts). 0 or a negative errno.
    int open(const std::string& device, const PcmFormat& format);
    void setRenderHook(RenderHook hook);
    // Starts the writer (again after a stop); -ENODEV when the speaker is not open or gone.
    int start();
    // Ends playing and drops what is queued; joins the writer unless called from it.
    void stop();
    void setPaused(bool paused);
    [[nodiscard]] bool stopped() const;
    [[nodiscard]] bool lost() const;
    // Unplugged until the speaker is open.
    Write write(const void* data, size_t length);
    // Until everything queued is played, or the stream stops, pauses or loses its device.
    void drain();
    // 0.0 to 1.0, applied to the samples.
    void setVolume(float volume);
    uint64_t renderedBytes() const;
    // FNV-1a of every byte written, in order (usbsim::PlayQueue::Hash).
    uint64_t renderedHash() const;
    uint64_t recoveries() const;

private:
    // The open device: the queue's sink holds it too, and its last holder closes it, so a stream
    // destroyed from its own render hook is never written to after its close.
    struct Device;

    Access& m_access;
    const size_t m_capacity;
    std::shared_ptr<Device> m_device;
    std::unique_ptr<usbsim::PlayQueue> m_queue; // made by a successful open
    RenderHook m_hook;
    float m_volume = 1.0f;
};

} // namespace alsaio
