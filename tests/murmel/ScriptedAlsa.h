#pragma once
// A scripted ALSA device for the audio layer's tests: cards, PCM devices with the formats they take,
// answers queued per call (an xrun, a suspend, an unplug), a capture that stalls, a mixer element, and
// a journal of calls.
//
// A capture reads as a non-blocking one does (-EAGAIN when the card has nothing) and is started by
// start() or by a read; a wait on a capture that is not running, or stalled, waits for its time-out
// (Keelson's clock) or until the test changes the card (an answer queued, the stall ended, an unplug).
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "alsaio/AlsaAccess.h"
#include "keelson/TimeUtil.h"

class ScriptedAlsa : public alsaio::Access
{
public:
    struct Device
    {
        std::vector<unsigned> rates;    // empty: the device refuses every format
        std::vector<unsigned> channels; // the counts it takes
        unsigned long period = 160;
        std::deque<long> answers; // queued results of readi/writei before the normal ones (errors)
        bool prepareFails = false;
        bool unplugged = false;
        bool opened = false;          // a device opens once at a time (-EBUSY), as hw devices do
        bool running = false;         // capture: started, and not prepared again since
        bool stalled = false;         // capture: the card delivers nothing (stall / endStall)
        unsigned stalledCalls = 0;    // capture: reads, waits and avails that found the card stalled
        int16_t next = 0;             // capture: the next frame's first sample (a ramp)
        unsigned taken = 0;           // the channels hw params took last
        std::vector<int16_t> written; // playback: every sample written
        // A capture on its own clock (setClocked): the test advances what the card has captured, a
        // read takes only that, and a buffer left to fill past `buffer` frames overruns (-EPIPE),
        // losing what it held as a card does. The ramp then follows the card's frame count.
        bool clocked = false;
        unsigned long buffer = 0;
        uint64_t captured = 0; // frames captured since the stream started
        uint64_t read = 0;     // frames read
        unsigned overruns = 0;
    };

    std::vector<alsaio::Card> cardList;
    std::map<std::string, Device> devices;
    alsaio::VolumeRange range{0, 31};
    long raw = 20;
    std::vector<int> noMixer; // cards without a playback volume element
    alsaio::VolumeRange captureRange{0, 16};
    long captureRaw = 8;
    std::vector<int> noCaptureMixer; // cards without a capture volume element

    QStringList journal() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_journal;
    }
    Device device(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return devices.at(name);
    }
    void unplug(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        devices[name].unplugged = true;
        m_changed.notify_all();
    }
    // The card stops delivering without going away: it captures nothing, reads find nothing and
    // waits time out, until endStall.
    void stall(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        devices[name].stalled = true;
    }
    // The card delivers again; a nonzero `error` is what the next wait or read gets first, as the
    // kernel's time-out gives -EIO to the call it held.
    void endStall(const std::string& name, long error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = devices[name];
        d.stalled = false;
        if (error != 0) {
            d.answers.push_front(error);
        }
        m_changed.notify_all();
    }
    // Calls that found the card stalled.
    unsigned stalledCalls(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return devices.at(name).stalledCalls;
    }
    // The card list and a device's formats, changed while other threads may ask for them.
    void setCards(std::vector<alsaio::Card> cards)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cardList = std::move(cards);
    }
    void setFormats(const std::string& name, std::vector<unsigned> rates, std::vector<unsigned> channels)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        devices[name].rates = std::move(rates);
        devices[name].channels = std::move(channels);
        devices[name].unplugged = false;
    }
    // Puts a capture device on its own clock with a buffer of that many frames.
    void setClocked(const std::string& name, unsigned long buffer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = devices[name];
        d.clocked = true;
        d.buffer = buffer;
        d.captured = d.read = 0;
        d.overruns = 0;
    }
    // The card's clock moves on by that many frames (a stalled card captures nothing).
    void capture(const std::string& name, uint64_t frames)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = devices[name];
        if (!d.stalled) {
            d.captured += frames;
        }
        m_changed.notify_all();
    }
    // A waiting call gets it at once.
    void queueAnswer(const std::string& name, long answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        devices[name].answers.push_back(answer);
        m_changed.notify_all();
    }

    std::vector<alsaio::Card> cards() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal << "cards";
        return cardList;
    }
    int open(const std::string& name, bool capture, Pcm& pcm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal
            << QString("open %1 %2").arg(QString::fromStdString(name), capture ? "capture" : "playback");
        auto it = devices.find(name);
        if (it == devices.end() || it->second.unplugged) {
            return -ENOENT;
        }
        if (it->second.opened) {
            return -EBUSY;
        }
        it->second.opened = true;
        it->second.running = false;
        pcm = &it->second;
        return 0;
    }
    int setHwParams(Pcm pcm, alsaio::PcmFormat& format, unsigned long& period) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        m_journal << QString("hw %1x%2").arg(format.rate).arg(format.channels);
        if (d.rates.empty() || d.channels.empty()) {
            return -EINVAL;
        }
        format.rate = nearest(d.rates, format.rate);
        format.channels = nearest(d.channels, format.channels);
        period = d.period;
        d.taken = format.channels;
        m_journal << QString("took %1x%2").arg(format.rate).arg(format.channels);
        return 0;
    }
    int start(Pcm pcm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        m_journal << "start";
        if (d.unplugged) {
            return -ENODEV;
        }
        if (d.running) {
            return -EBADFD;
        }
        d.running = true;
        return 0;
    }
    int wait(Pcm pcm, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        const auto ready = [&d] {
            return d.unplugged || !d.answers.empty() ||
                   (d.running && !d.stalled && (!d.clocked || d.captured > d.read));
        };
        d.stalledCalls += d.stalled ? 1 : 0;
        // A card on the test's clock captures nothing while the reader waits: that wait times out
        // at once. Any other waits for the test, or its time-out (on the virtual clock, at once).
        if (!ready() && (d.stalled || !d.running || !d.clocked)) {
            if (keelson::TimeUtil::IsVirtual()) {
                lock.unlock();
                keelson::TimeUtil::SleepMs(timeoutMs);
                lock.lock();
            } else {
                m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
            }
        }
        if (long a = answer(d, "wait")) {
            return a;
        }
        return ready() ? 1 : 0;
    }
    long readi(Pcm pcm, int16_t* frames, unsigned long count) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        if (long a = answer(d, "readi")) {
            return a;
        }
        d.running = true; // a read starts a prepared capture
        d.stalledCalls += d.stalled ? 1 : 0;
        if (d.stalled && !d.clocked) {
            return -EAGAIN;
        }
        if (d.clocked) {
            return clockedRead(d, frames, count);
        }
        const unsigned long n = std::min(count, d.period);
        const unsigned ch = d.taken ? d.taken : d.channels.front();
        // A ramp, each channel 1000 above the one before.
        for (unsigned long f = 0; f < n; ++f, ++d.next) {
            for (unsigned c = 0; c < ch; ++c) {
                frames[f * ch + c] = static_cast<int16_t>(d.next + 1000 * c);
            }
        }
        return static_cast<long>(n);
    }
    long avail(Pcm pcm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        if (d.unplugged) {
            m_journal << "avail -ENODEV";
            return -ENODEV;
        }
        if (!d.running) {
            return 0; // a capture not started has captured nothing
        }
        d.stalledCalls += d.stalled ? 1 : 0;
        if (!d.clocked) {
            return d.stalled ? 0 : long(d.period); // a period is always there
        }
        return overrun(d) ? -EPIPE : long(d.captured - d.read);
    }
    long writei(Pcm pcm, const int16_t* frames, unsigned long count) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        if (long a = answer(d, "writei")) {
            return a;
        }
        const unsigned long n = std::min(count, d.period);
        d.written.insert(d.written.end(), frames, frames + n * m_channels);
        return static_cast<long>(n);
    }
    int prepare(Pcm pcm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Device*>(pcm);
        m_journal << "prepare";
        if (d.unplugged || d.prepareFails) {
            return -ENODEV;
        }
        d.running = false;
        return 0;
    }
    void close(Pcm pcm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        static_cast<Device*>(pcm)->opened = false;
        m_journal << "close";
    }
    // The journal names the capture element's calls "capture range", "capture get", "capture set".
    int volumeRange(int card, bool capture, alsaio::VolumeRange& r) override
    {
        log(QString("%1range %2").arg(capture ? "capture " : "").arg(card));
        const std::vector<int>& none = capture ? noCaptureMixer : noMixer;
        if (std::find(none.begin(), none.end(), card) != none.end()) {
            return -ENOENT;
        }
        r = capture ? captureRange : range;
        return 0;
    }
    int getVolume(int card, bool capture, long& v) override
    {
        log(QString("%1get %2").arg(capture ? "capture " : "").arg(card));
        std::lock_guard<std::mutex> lock(m_mutex);
        v = capture ? captureRaw : raw;
        return 0;
    }
    int setVolume(int card, bool capture, long v) override
    {
        log(QString("%1set %2 %3").arg(capture ? "capture " : "").arg(card).arg(v));
        std::lock_guard<std::mutex> lock(m_mutex);
        (capture ? captureRaw : raw) = v;
        return 0;
    }

    // Samples a playback device writes per frame (the tests play one format at a time).
    void setPlaybackChannels(unsigned channels) { m_channels = channels; }

private:
    static unsigned nearest(const std::vector<unsigned>& values, unsigned wanted)
    {
        unsigned best = values.front();
        for (unsigned v : values) {
            if (std::labs(long(v) - long(wanted)) < std::labs(long(best) - long(wanted))) {
                best = v;
            }
        }
        return best;
    }
    // Called with the mutex held: a buffer filled past its size drops what it held.
    static bool overrun(Device& d)
    {
        if (d.captured - d.read <= d.buffer) {
            return false;
        }
        ++d.overruns;
        d.read = d.captured;
        return true;
    }
    // Called with the mutex held: what the card has captured, up to count; -EAGAIN when nothing is.
    static long clockedRead(Device& d, int16_t* frames, unsigned long count)
    {
        if (overrun(d)) {
            return -EPIPE;
        }
        const unsigned ch = d.taken ? d.taken : d.channels.front();
        const auto n = static_cast<unsigned long>(std::min<uint64_t>(count, d.captured - d.read));
        if (n == 0) {
            return -EAGAIN;
        }
        for (unsigned long f = 0; f < n; ++f, ++d.read) {
            for (unsigned c = 0; c < ch; ++c) {
                frames[f * ch + c] = static_cast<int16_t>(d.read + 1000 * c);
            }
        }
        return static_cast<long>(n);
    }
    // Called with the mutex held: a queued answer, or -ENODEV once unplugged, else 0.
    long answer(Device& d, const char* call)
    {
        if (d.unplugged) {
            m_journal << QString("%1 -ENODEV").arg(call);
            return -ENODEV;
        }
        if (!d.answers.empty()) {
            const long a = d.answers.front();
            d.answers.pop_front();
            m_journal << QString("%1 %2").arg(call).arg(a);
            if (a == -ENODEV) {
                d.unplugged = true;
            }
            return a;
        }
        return 0;
    }
    void log(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal << line;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // the test changed a card: a blocked wait looks again
    QStringList m_journal;
    unsigned m_channels = 2;
};
