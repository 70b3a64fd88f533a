// Capture, playback, recovery, conversion and volume mapping over the ALSA access.
#include "alsaio/AlsaPcm.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "keelson/Log.h"

namespace alsaio {

namespace {

// A device that keeps answering "no frames moved" is given up after this many tries in a row.
constexpr int kMaxEmptyTransfers = 8;

// Saturates to the 16-bit sample range, e.g. 40000 becomes 32767 and -40000 becomes -32768.
long Clamp16(long v)
{
    return std::min(32767L, std::max(-32768L, v));
}

// What a recovered capture error was, for the log.
const char* Trouble(long error)
{
    // Only the errors Capture::recover counts reach here: -EPIPE and -ESTRPIPE have their own
    // words, and anything else (in practice -EIO) is logged as a stall.
    switch (error) {
    case -EPIPE:
        return "overrun (what its buffer held is lost)";
    case -ESTRPIPE:
        return "suspended";
    default:
        return "stalled";
    }
}

} // namespace

int PercentFromRaw(long raw, const VolumeRange& range)
{
    // An empty or inverted range has no steps, so every raw value reads as 0%.
    if (range.max <= range.min) {
        return 0;
    }
    // Worked: range -10..20 and raw 5 give 15 * 100 / 30 = 50; raw 40 is first clamped to 20 and
    // gives 100.
    const long v = std::min(range.max, std::max(range.min, raw));
    const double span = static_cast<double>(range.max - range.min);
    return static_cast<int>(std::lround(static_cast<double>(v - range.min) * 100.0 / span));
}

long RawFromPercent(int percent, const VolumeRange& range)
{
    // An empty or inverted range maps every percent to its minimum, the one value it can hold.
    if (range.max <= range.min) {
        return range.min;
    }
    const int p = std::min(100, std::max(0, percent));
    const double span = static_cast<double>(range.max - range.min);
    // lround rounds halves away from zero: range 0..31 at 50% gives lround(15.5) = 16.
    return range.min + std::lround(span * p / 100.0);
}

int Recover(Access& access, Access::Pcm pcm, long error)
{
    // -EAGAIN and -EINTR return 0 without calling prepare. -EBADFD is reported as -ENODEV like an
    // unplug, so callers treat a stream in a bad state as gone.
    switch (error) {
    case -EAGAIN:
    case -EINTR:
        return 0;
    case -EPIPE:
    case -ESTRPIPE:
    case -EIO:
        // The kernel gives -EIO when the card moved no frames for its whole time-out: a stall that
        // prepare may end, not an unplug. A device that cannot be prepared again has gone with its
        // card.
        return access.prepare(pcm) < 0 ? -ENODEV : 0;
    case -ENODEV:
    case -EBADFD:
        return -ENODEV;
    default:
        return static_cast<int>(error);
    }
}

int CaptureFormats(Access& access, const std::string& device, std::vector<PcmFormat>& formats)
{
    // Opens the device once, tries all 16 combinations on the same handle and closes it. Formats
    // come out mono first, rates ascending. It returns 0 even when none match, leaving the list
    // empty.
    static constexpr unsigned kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
    formats.clear();
    Access::Pcm pcm = nullptr;
    const int r = access.open(device, true, pcm);
    if (r < 0) {
        return r;
    }
    for (unsigned channels = 1; channels <= 2; ++channels) {
        for (unsigned rate : kRates) {
            // The device says what it takes near the format; only an exact answer is one of its own.
            PcmFormat f{channels, rate};
            unsigned long period = 0;
            if (access.setHwParams(pcm, f, period) == 0 && f == PcmFormat{channels, rate}) {
                formats.push_back(f);
            }
        }
    }
    access.close(pcm);
    return 0;
}

// ---- Converter

Converter::Converter(const PcmFormat& from, const PcmFormat& to) : m_from(from), m_to(to) {}

void Converter::convert(const int16_t* in, size_t frames, std::vector<int16_t>& out)
{
    // The channel mix runs first, then the rate change on the mixed frames. A zero channel count
    // or rate outputs nothing, and the identity case copies the input as it is.
    const size_t inCh = m_from.channels;
    const size_t outCh = m_to.channels;
    if (identity() || inCh == 0 || outCh == 0 || m_from.rate == 0 || m_to.rate == 0) {
        if (identity()) {
            out.insert(out.end(), in, in + frames * inCh);
        }
        return;
    }
    // The chunk in the output's channels, after the previous chunk's last frame.
    std::vector<int16_t> s(m_last);
    s.reserve(s.size() + frames * outCh);
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* frame = in + f * inCh;
        // Down to mono the channels are averaged with truncation toward zero. Otherwise output
        // channel c takes input channel c, or channel 0 when the input has fewer channels, so mono
        // to stereo copies the sample.
        if (outCh == 1 && inCh > 1) {
            long sum = 0;
            for (size_t c = 0; c < inCh; ++c) {
                sum += frame[c];
            }
            s.push_back(static_cast<int16_t>(sum / static_cast<long>(inCh)));
        } else {
            for (size_t c = 0; c < outCh; ++c) {
                s.push_back(frame[c < inCh ? c : 0]);
            }
        }
    }
    const size_t len = s.size() / outCh;
    // Only when there is no carried frame and the chunk is empty; the state is left untouched
    // then.
    if (len == 0) {
        return;
    }
    // Places are counted in 1/to.rate of an input frame, so pieces add up exactly to the whole.
    const uint64_t den = m_to.rate;
    uint64_t pos = m_pos;
    // Each output frame sits at pos / den, with pos % den / den of the way to the next frame. It
    // stops before the last frame unless it lands on it exactly, because interpolating past the
    // last frame needs the next chunk. Trace 48000 to 16000 with 4 frames: pos 0 gives s[0], pos
    // 48000 gives s[3] exactly, and pos 96000 stops.
    while (pos / den < len - 1 || (pos / den == len - 1 && pos % den == 0)) {
        const size_t i = static_cast<size_t>(pos / den);
        const int64_t frac = static_cast<int64_t>(pos % den);
        const size_t j = std::min(i + 1, len - 1);
        for (size_t c = 0; c < outCh; ++c) {
            const int64_t a = s[i * outCh + c];
            const int64_t b = s[j * outCh + c];
            const int64_t num = a * (static_cast<int64_t>(den) - frac) + b * frac;
            out.push_back(static_cast<int16_t>(Clamp16(static_cast<long>(
                (num >= 0 ? num + static_cast<int64_t>(den) / 2 : num - static_cast<int64_t>(den) / 2) /
                static_cast<int64_t>(den)))));
        }
        pos += m_from.rate;
    }
    m_last.assign(s.end() - static_cast<std::ptrdiff_t>(outCh), s.end());
    // Re-bases pos so the kept last frame becomes index 0 of the next chunk. In the trace above,
    // m_pos = 96000 - 3 * 16000 = 48000, so the next chunk's first output is at s[3], which is
    // overall input frame 6.
    m_pos = pos - (len - 1) * den;
}

// ---- Capture

Capture::Capture(Access& access) : m_access(access) {}

Capture::~Capture()
{
    close();
}

int Capture::open(const std::string& device, const PcmFormat& wanted)
{
    // Reopening drops any earlier handle first. A zero channel count or rate is refused before
    // anything is opened.
    close();
    if (wanted.channels == 0 || wanted.rate == 0) {
        return -EINVAL;
    }
    int r = m_access.open(device, true, m_pcm);
    if (r < 0) {
        KLOG_ERROR("Microphone %s does not open: %s", device.c_str(), std::strerror(-r));
        m_pcm = nullptr;
        return r;
    }
    PcmFormat got = wanted;
    unsigned long period = 0;
    r = m_access.setHwParams(m_pcm, got, period);
    // A device that accepts the parameters but reports zero channels or a zero rate counts as a
    // refusal.
    if (r < 0 || got.channels == 0 || got.rate == 0) {
        KLOG_ERROR("Microphone %s refuses 16-bit capture near %u Hz x %u: %s", device.c_str(), wanted.rate,
                   wanted.channels, std::strerror(r < 0 ? -r : EINVAL));
        close();
        return r < 0 ? r : -EINVAL;
    }
    m_device = got;
    m_caller = wanted;
    // Without a period from the device it takes 20 ms of frames, e.g. 960 at 48000 Hz.
    m_period = period ? period : got.rate / 50;
    // A fresh converter starts with no carried frame and position 0, so nothing from an earlier
    // stream leaks in.
    m_convert = Converter(m_device, m_caller);
    m_lost = false;
    m_running = false;
    if (m_device != m_caller) {
        KLOG_INFO("Microphone %s captures at %u Hz x %u, handed over at %u Hz x %u", device.c_str(),
                  m_device.rate, m_device.channels, m_caller.rate, m_caller.channels);
    }
    return 0;
}

void Capture::close()
{
    if (m_pcm) {
        m_access.close(m_pcm);
        m_pcm = nullptr;
    }
}

long Capture::read(size_t frames, std::vector<int16_t>& out)
{
    if (!m_pcm || m_lost) {
        return -ENODEV;
    }
    m_buffer.resize(frames * m_device.channels);
    size_t got = 0;
    int failures = 0;
    while (got < frames) {
        const long n = m_access.readi(m_pcm, m_buffer.data() + got * m_device.channels, frames - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            m_running = true; // a read starts a prepared capture
            continue;
        }
        // The counter only rises on errors other than -EAGAIN. On the ninth such error in one call
        // the loop gives up and hands over what it has.
        if (n == 0 || n == -EAGAIN || ++failures > kMaxEmptyTransfers) {
            break; // the card has nothing more now
        }
        const int r = recover(n);
        if (r < 0) {
            return r;
        }
    }
    // Converts once per call, over only the frames actually read.
    m_convert.convert(m_buffer.data(), got, out);
    return static_cast<long>(got);
}

long Capture::available()
{
    if (!m_pcm || m_lost) {
        return -ENODEV;
    }
    const long n = m_access.avail(m_pcm);
    // A negative count is recovered; once recovered the caller sees 0 frames, since an overrun has
    // dropped what was buffered.
    if (n >= 0) {
        return n;
    }
    const int r = recover(n);
    return r < 0 ? r : 0;
}

int Capture::wait(int timeoutMs)
{
    if (!m_pcm || m_lost) {
        return -ENODEV;
    }
    if (!m_running) {
        // -EBADFD: not prepared, as a read that started the capture leaves it; the wait tells the rest.
        const int s = m_access.start(m_pcm);
        // Any other start error goes through recovery, and the call returns 0 so the caller waits
        // again later.
        if (s < 0 && s != -EBADFD) {
            const int r = recover(s);
            return r < 0 ? r : 0;
        }
        m_running = true;
    }
    const int n = m_access.wait(m_pcm, timeoutMs);
    if (n >= 0) {
        return n > 0 ? 1 : 0;
    }
    const int r = recover(n);
    return r < 0 ? r : 0;
}

int Capture::recover(long error)
{
    const int r = Recover(m_access, m_pcm, error);
    if (r < 0) {
        // Only -ENODEV marks the microphone lost; other errors are returned but later calls still
        // try the device.
        if (r == -ENODEV) {
            m_lost = true; // every later call refuses at once
            KLOG_ERROR("Microphone gone while capturing");
        } else {
            KLOG_ERROR("Microphone capture failed: %s", std::strerror(-r));
        }
        return r;
    }
    // -EAGAIN and -EINTR need no prepare, so they are neither counted nor logged.
    if (error == -EAGAIN || error == -EINTR) {
        return 0;
    }
    ++m_recoveries;
    KLOG_ERROR("Microphone %s: the capture is prepared again and goes on", Trouble(error));
    if (m_running) {
        // A prepared capture is stopped: one that was running is started again at once.
        const int s = m_access.start(m_pcm);
        if (s < 0) {
            // Left not running, so the next wait calls start itself.
            m_running = false; // the next wait tries again, and tells what it finds
        }
    }
    return 0;
}

// ---- Playback

struct Playback::Device
{
    Device(Access& a, Access::Pcm p) : access(a), pcm(p) {}
    // The pcm closes when its last holder drops it: either the Playback or the queue's sink
    // lambda, whichever goes last.
    ~Device() { access.close(pcm); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Writes one piece at the volume; false once the device is gone. Runs on the queue's render thread
    // (two, for a moment, when a stream stopped from its own hook is started again: they take turns).
    bool play(const uint8_t* data, size_t length, float volume)
    {
        std::lock_guard<std::mutex> lock(playMutex);
        // A trailing partial frame is dropped: stereo has 4-byte frames, so a 10-byte piece plays
        // 2 frames.
        const size_t frames = length / frameBytes;
        samples.resize(frames * format.channels);
        std::memcpy(samples.data(), data, frames * frameBytes);
        // Volume at or above 1.0 leaves the samples as they are; below it each sample is scaled
        // and rounded.
        if (volume < 1.0f) {
            for (int16_t& v : samples) {
                v = static_cast<int16_t>(std::lround(v * volume));
            }
        }
        size_t done = 0;
        int empty = 0;
        while (done < frames) {
            const long n = access.writei(pcm, samples.data() + done * format.channels, frames - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                empty = 0;
                continue;
            }
            // Zero-frame writes are retried; the eighth in a row is treated as -EIO and the
            // speaker as gone, without a prepare. Negative answers go through Recover.
            const int r = n == 0 ? (++empty < kMaxEmptyTransfers ? 0 : -EIO) : Recover(access, pcm, n);
            if (r < 0) {
                KLOG_ERROR("Speaker gone while playing: %s", std::strerror(-r));
                return false;
            }
            // Every negative answer that Recover turns into 0, -EAGAIN included, counts as a
            // recovery.
            if (n < 0) {
                ++recoveries;
            }
        }
        return true;
    }

    Access& access;
    const Access::Pcm pcm;
    PcmFormat format;
    size_t frameBytes = 0;
    std::mutex playMutex; // guards samples and the writes
    std::vector<int16_t> samples;
    // Atomic because the render thread adds to it while the owner's thread reads it.
    std::atomic<uint64_t> recoveries{0};
};

Playback::Playback(Access& access, size_t capacity) : m_access(access), m_capacity(capacity) {}

Playback::~Playback()
{
    stop();
}

int Playback::open(const std::string& device, const PcmFormat& format)
{
    // A Playback opens once: m_device stays set after a stop, so a second open is refused.
    if (m_device || format.channels == 0 || format.rate == 0) {
        return -EINVAL;
    }
    Access::Pcm pcm = nullptr;
    int r = m_access.open(device, false, pcm);
    if (r < 0) {
        KLOG_ERROR("Speaker %s does not open: %s", device.c_str(), std::strerror(-r));
        return r;
    }
    // Made right after the open, so every failure below closes the pcm when dev goes out of scope.
    auto dev = std::make_shared<Device>(m_access, pcm);
    PcmFormat got = format;
    unsigned long period = 0;
    r = m_access.setHwParams(pcm, got, period);
    // The plug layer should take the caller's format exactly; any difference counts as a refusal.
    if (r == 0 && got != format) {
        r = -EINVAL;
    }
    if (r < 0) {
        KLOG_ERROR("Speaker %s refuses 16-bit %u Hz x %u: %s", device.c_str(), format.rate, format.channels,
                   std::strerror(-r));
        return r; // the device closes with its last holder, here
    }
    dev->format = format;
    dev->frameBytes = format.channels * sizeof(int16_t);
    const size_t periodFrames = period ? period : format.rate / 50;
    m_device = dev;
    // The sink lambda holds its own reference to the device, so the device outlives this object
    // while the queue still writes.
    m_queue = std::make_unique<usbsim::PlayQueue>(
        m_capacity, periodFrames * dev->frameBytes, dev->frameBytes,
        [dev](const uint8_t* data, size_t length, float volume) { return dev->play(data, length, volume); });
    // Carries over a hook and volume that were set before the open.
    m_queue->setRenderHook(m_hook);
    m_queue->setVolume(m_volume);
    return 0;
}

void Playback::setRenderHook(RenderHook hook)
{
    // Kept so that a later open can hand it to the queue it makes.
    m_hook = std::move(hook);
    if (m_queue) {
        m_queue->setRenderHook(m_hook);
    }
}

int Playback::start()
{
    // -ENODEV when the speaker was never opened or the queue refuses to start.
    return m_queue && m_queue->start() ? 0 : -ENODEV;
}

void Playback::stop()
{
    // The queue and device are kept, so start can run again.
    if (m_queue) {
        m_queue->stop();
    }
}

void Playback::setPaused(bool paused)
{
    if (m_queue) {
        m_queue->setPaused(paused);
    }
}

bool Playback::stopped() const
{
    return m_queue && m_queue->stopped();
}

bool Playback::lost() const
{
    return m_queue && m_queue->lost();
}

Playback::Write Playback::write(const void* data, size_t length)
{
    // Without an open, every write is reported as Unplugged.
    return m_queue ? m_queue->write(data, length) : Write::Unplugged;
}

void Playback::drain()
{
    if (m_queue) {
        m_queue->drain();
    }
}

void Playback::setVolume(float volume)
{
    // Kept so that a later open applies it to the queue it makes.
    m_volume = volume;
    if (m_queue) {
        m_queue->setVolume(volume);
    }
}

uint64_t Playback::renderedBytes() const
{
    return m_queue ? m_queue->renderedBytes() : 0;
}

uint64_t Playback::renderedHash() const
{
    // With no queue, returns the hash of no bytes, so it equals the hash of an empty stream.
    return m_queue ? m_queue->renderedHash() : usbsim::PlayQueue::Hash(nullptr, 0);
}

uint64_t Playback::recoveries() const
{
    // 0 until a device is open; it then reads the counter kept by Device::play.
    return m_device ? m_device->recoveries.load() : 0;
}

} // namespace alsaio
