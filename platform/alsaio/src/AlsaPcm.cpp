// Capture, playback, recovery, conversion and volume mapping over the ALSA access.
#include "alsaio/AlsaPcm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "keelson/Log.h"

namespace alsaio {

namespace {

// A device that keeps answering "no frames moved" is given up after this many tries in a row.
constexpr int kMaxEmptyTransfers = 8;

long Clamp16(long v)
{
    return std::min(32767L, std::max(-32768L, v));
}

} // namespace

int PercentFromRaw(long raw, const VolumeRange& range)
{
    if (range.max <= range.min) {
        return 0;
    }
    const long v = std::min(range.max, std::max(range.min, raw));
    const double span = static_cast<double>(range.max - range.min);
    return static_cast<int>(std::lround(static_cast<double>(v - range.min) * 100.0 / span));
}

long RawFromPercent(int percent, const VolumeRange& range)
{
    if (range.max <= range.min) {
        return range.min;
    }
    const int p = std::min(100, std::max(0, percent));
    const double span = static_cast<double>(range.max - range.min);
    return range.min + std::lround(span * p / 100.0);
}

int Recover(Access& access, Access::Pcm pcm, long error)
{
    switch (error) {
    case -EAGAIN:
        return 0;
    case -EPIPE:
    case -ESTRPIPE:
        // A suspended device that cannot be prepared again has gone with its card.
        return access.prepare(pcm) < 0 ? -ENODEV : 0;
    case -ENODEV:
    case -EBADFD:
    case -EIO:
        return -ENODEV;
    default:
        return static_cast<int>(error);
    }
}

int CaptureFormats(Access& access, const std::string& device, std::vector<PcmFormat>& formats)
{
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
    if (len == 0) {
        return;
    }
    // Places are counted in 1/to.rate of an input frame, so pieces add up exactly to the whole.
    const uint64_t den = m_to.rate;
    uint64_t pos = m_pos;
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
    if (r < 0 || got.channels == 0 || got.rate == 0) {
        KLOG_ERROR("Microphone %s refuses 16-bit capture near %u Hz x %u: %s", device.c_str(), wanted.rate,
                   wanted.channels, std::strerror(r < 0 ? -r : EINVAL));
        close();
        return r < 0 ? r : -EINVAL;
    }
    m_device = got;
    m_caller = wanted;
    m_period = period ? period : got.rate / 50;
    m_convert = Converter(m_device, m_caller);
    m_lost = false;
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
    int empty = 0;
    while (got < frames && empty < kMaxEmptyTransfers) {
        const long n = m_access.readi(m_pcm, m_buffer.data() + got * m_device.channels, frames - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            empty = 0;
            continue;
        }
        if (n == 0) {
            ++empty;
            continue;
        }
        const int r = Recover(m_access, m_pcm, n);
        if (r < 0) {
            if (r == -ENODEV) {
                m_lost = true;
                KLOG_ERROR("Microphone gone while capturing");
            }
            return r;
        }
        ++m_recoveries;
    }
    m_convert.convert(m_buffer.data(), got, out);
    return static_cast<long>(got);
}

// ---- Playback

struct Playback::State
{
    explicit State(Access& a) : access(a) {}
    ~State()
    {
        if (pcm) {
            access.close(pcm);
        }
    }
    Access& access;
    Access::Pcm pcm = nullptr;
    PcmFormat format;
    unsigned long period = 0;
    size_t capacity = 0;

    std::mutex mutex;
    std::condition_variable cond;
    std::deque<uint8_t> queue;
    RenderHook hook;
    std::thread thread;
    bool started = false;
    bool stopped = false;
    bool paused = false;
    bool lost = false;
    bool busy = false; // the writer holds a chunk taken from the queue
    float volume = 1.0f;
    uint64_t rendered = 0;
    uint64_t recoveries = 0;

    size_t frameBytes() const { return format.channels * sizeof(int16_t); }
};

Playback::Playback(Access& access, size_t capacity) : m_state(std::make_shared<State>(access))
{
    m_state->capacity = capacity;
}

Playback::~Playback()
{
    stop();
}

int Playback::open(const std::string& device, const PcmFormat& format)
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.pcm || format.channels == 0 || format.rate == 0) {
        return -EINVAL;
    }
    int r = s.access.open(device, false, s.pcm);
    if (r < 0) {
        s.pcm = nullptr;
        KLOG_ERROR("Speaker %s does not open: %s", device.c_str(), std::strerror(-r));
        return r;
    }
    PcmFormat got = format;
    r = s.access.setHwParams(s.pcm, got, s.period);
    if (r == 0 && got != format) {
        r = -EINVAL;
    }
    if (r < 0) {
        KLOG_ERROR("Speaker %s refuses 16-bit %u Hz x %u: %s", device.c_str(), format.rate, format.channels,
                   std::strerror(-r));
        s.access.close(s.pcm);
        s.pcm = nullptr;
        return r;
    }
    s.format = format;
    if (s.period == 0) {
        s.period = format.rate / 50;
    }
    return 0;
}

void Playback::setRenderHook(RenderHook hook)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->hook = std::move(hook);
}

int Playback::start()
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.pcm || s.lost) {
        return -ENODEV;
    }
    if (s.stopped) {
        return -EBADFD;
    }
    if (!s.started) {
        s.started = true;
        s.thread = std::thread(WriterLoop, m_state);
    }
    return 0;
}

void Playback::stop()
{
    State& s = *m_state;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopped = true;
        s.queue.clear();
        s.cond.notify_all();
        std::swap(thread, s.thread);
    }
    if (thread.joinable()) {
        // From the render hook the writer ends by itself, holding the state until it does.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void Playback::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->paused = paused;
    m_state->cond.notify_all();
}

bool Playback::stopped() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->stopped;
}

bool Playback::lost() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lost;
}

Playback::Write Playback::write(const void* data, size_t length)
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lost) {
        return Write::Unplugged;
    }
    if (s.stopped) {
        return Write::Stopped;
    }
    if (length > s.capacity) {
        return Write::TooLarge;
    }
    if (s.queue.size() + length > s.capacity) {
        return Write::Full;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    s.queue.insert(s.queue.end(), bytes, bytes + length);
    s.cond.notify_all();
    return Write::Accepted;
}

void Playback::drain()
{
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    // A stream never started plays nothing: there is nothing to wait for.
    s.cond.wait(lock, [&] {
        return !s.started || s.stopped || s.paused || s.lost || (s.queue.size() < s.frameBytes() && !s.busy);
    });
}

void Playback::setVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->volume = std::min(1.0f, std::max(0.0f, std::isfinite(volume) ? volume : 1.0f));
}

uint64_t Playback::renderedBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->rendered;
}

uint64_t Playback::recoveries() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->recoveries;
}

void Playback::WriterLoop(std::shared_ptr<State> state)
{
    State& s = *state;
    const size_t frameBytes = s.frameBytes();
    std::vector<uint8_t> chunk;
    std::vector<int16_t> samples;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.cond.wait(lock, [&] { return s.stopped || (!s.paused && s.queue.size() >= frameBytes); });
        if (s.stopped) {
            break;
        }
        const size_t bytes = std::min(s.queue.size(), s.period * frameBytes) / frameBytes * frameBytes;
        chunk.assign(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(bytes));
        s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(bytes));
        s.busy = true;
        const float volume = s.volume;
        RenderHook hook = s.hook;
        // The queue has room again.
        s.cond.notify_all();
        lock.unlock();

        samples.resize(bytes / sizeof(int16_t));
        std::memcpy(samples.data(), chunk.data(), bytes);
        if (volume < 1.0f) {
            for (int16_t& v : samples) {
                v = static_cast<int16_t>(std::lround(v * volume));
            }
        }
        const size_t frames = bytes / frameBytes;
        size_t done = 0;
        bool gone = false;
        uint64_t recovered = 0;
        int empty = 0;
        while (done < frames && !gone) {
            const long n = s.access.writei(s.pcm, samples.data() + done * s.format.channels, frames - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                empty = 0;
                continue;
            }
            const int r = n == 0 ? (++empty < kMaxEmptyTransfers ? 0 : -EIO) : Recover(s.access, s.pcm, n);
            if (r < 0) {
                gone = true;
                KLOG_ERROR("Speaker gone while playing: %s", std::strerror(-r));
            } else if (n < 0) {
                ++recovered;
            }
        }
        if (!gone && hook) {
            hook(chunk.data(), chunk.size());
        }
        lock.lock();
        s.busy = false;
        s.recoveries += recovered;
        if (gone) {
            s.lost = true;
            s.queue.clear();
            s.cond.notify_all();
            break;
        }
        s.rendered += bytes;
        s.cond.notify_all();
    }
}

} // namespace alsaio
