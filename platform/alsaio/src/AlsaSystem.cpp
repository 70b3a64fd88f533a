// The audio layer's ALSA access over libasound, and udev for the USB device a card belongs to.
#include <alsa/asoundlib.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "alsaio/AlsaAccess.h"
#include "alsaio/SoundWatch.h"

namespace alsaio {

namespace {

// Enough for any machine; ALSA itself numbers at most 32 cards.
constexpr int kMaxCards = 32;
// Caps the device walk in HasStream at 32 steps, even if snd_ctl_pcm_next_device keeps returning
// devices.
constexpr int kMaxPcmDevices = 32;

// The USB device and interface a card hangs from; false for a card that is not on USB.
bool CardUsbFunction(udev* u, int index, std::string* usbParent, UsbFunction* usb)
{
    // The sound subsystem names a card by its number, so index 3 is looked up as "card3".
    const std::string sysname = "card" + std::to_string(index);
    udev_device* dev = udev_device_new_from_subsystem_sysname(u, "sound", sysname.c_str());
    if (!dev) {
        return false;
    }
    // UsbFunctionOf refuses a device with vendor id 0 or no interface name; usb and usbParent stay
    // as they were when it returns false.
    const bool found = UsbFunctionOf(dev, usb);
    if (found) {
        // The parent is owned by the child.
        usbParent->assign(
            udev_device_get_syspath(udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")));
    }
    // Released only after the parent's path has been copied into usbParent, because the parent is
    // owned by dev.
    udev_device_unref(dev);
    return found;
}

// The cards udev lists ("card<N>" of the sound subsystem), in number order. Asked of udev rather than
// probed with snd_card_next, which opens every possible control node, present or not.
std::vector<int> CardIndices(udev* u)
{
    std::vector<int> out;
    // A null udev gives an empty list, so cards() then reports no cards.
    udev_enumerate* e = u ? udev_enumerate_new(u) : nullptr;
    if (!e) {
        return out;
    }
    udev_enumerate_add_match_subsystem(e, "sound");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it; it = udev_list_entry_get_next(it)) {
        const char* path = udev_list_entry_get_name(it);
        // Points at the last path segment with its slash, so ".../sound/card1" gives "/card1".
        const char* name = path ? std::strrchr(path, '/') : nullptr;
        int index = -1;
        int used = 0;
        // %n and the end check accept only an exact "/cardN": "/card1" gives index 1 with used 6.
        // Names such as "/controlC1" fail the scan. Repeated numbers and numbers outside 0 to 31
        // are dropped.
        if (name && std::sscanf(name, "/card%d%n", &index, &used) == 1 && name[used] == '\0' && index >= 0 &&
            index < kMaxCards && std::find(out.begin(), out.end(), index) == out.end()) {
            out.push_back(index);
        }
    }
    udev_enumerate_unref(e);
    // Sorting gives number order whatever order udev enumerated the devices in.
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the card has a PCM device for the direction.
bool HasStream(snd_ctl_t* ctl, snd_pcm_stream_t stream)
{
    snd_pcm_info_t* info = nullptr;
    // Stack storage that is freed when the function returns, so it needs no free call.
    snd_pcm_info_alloca(&info);
    // Starting at -1 asks for the first device; ALSA sets device to -1 when no more are left,
    // which ends the loop.
    int device = -1;
    for (int n = 0; n < kMaxPcmDevices && snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0; ++n) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        // Only subdevice 0 of each device is asked about.
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, stream);
        // The info query fails for a device that lacks this stream direction, so the first success
        // is enough to answer yes.
        if (snd_ctl_pcm_info(ctl, info) == 0) {
            return true;
        }
    }
    return false;
}

// An open mixer on one card and its playback volume element; closes itself.
class CardMixer
{
public:
    // m_error keeps the first failing step's code. After a failure that follows a successful open,
    // m_mixer stays set so the destructor still closes it, and m_elem stays null.
    CardMixer(int card, bool capture) : m_capture(capture)
    {
        const std::string name = "hw:" + std::to_string(card);
        if ((m_error = snd_mixer_open(&m_mixer, 0)) < 0) {
            // Cleared so that the destructor does not close a mixer that never opened.
            m_mixer = nullptr;
            return;
        }
        if ((m_error = snd_mixer_attach(m_mixer, name.c_str())) < 0 ||
            (m_error = snd_mixer_selem_register(m_mixer, nullptr, nullptr)) < 0 ||
            (m_error = snd_mixer_load(m_mixer)) < 0) {
            return;
        }
        m_elem = find();
        // -ENOENT when the card has no element with a volume for this direction.
        m_error = m_elem ? 0 : -ENOENT;
    }
    ~CardMixer()
    {
        if (m_mixer) {
            snd_mixer_close(m_mixer);
        }
    }
    // Copying is deleted because two copies would close the same mixer twice.
    CardMixer(const CardMixer&) = delete;
    CardMixer& operator=(const CardMixer&) = delete;

    int error() const { return m_error; }
    snd_mixer_elem_t* elem() const { return m_elem; }

private:
    bool hasVolume(snd_mixer_elem_t* e) const
    {
        return m_capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
    }
    snd_mixer_elem_t* find() const
    {
        // Names are tried in this order, so a card with both "PCM" and "Master" gets "Master".
        static const char* const kPlayback[] = {"Master", "PCM", "Speaker"};
        static const char* const kCapture[] = {"Mic", "Capture"};
        const auto preferred = m_capture ? std::make_pair(std::begin(kCapture), std::end(kCapture))
                                         : std::make_pair(std::begin(kPlayback), std::end(kPlayback));
        for (auto name = preferred.first; name != preferred.second; ++name) {
            for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
                if (hasVolume(e) && std::strcmp(snd_mixer_selem_get_name(e), *name) == 0) {
                    return e;
                }
            }
        }
        // Fallback when no preferred name matches: the first element with a volume in this
        // direction.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
            if (hasVolume(e)) {
                return e;
            }
        }
        return nullptr;
    }

    bool m_capture = false;
    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_elem = nullptr;
    int m_error = 0;
};

// Pcm is an opaque handle that each method casts back to snd_pcm_t*.
class Libasound : public Access
{
public:
    std::vector<Card> cards() override
    {
        std::vector<Card> out;
        udev* u = udev_new();
        for (int index : CardIndices(u)) {
            snd_ctl_t* ctl = nullptr;
            const std::string name = "hw:" + std::to_string(index);
            // A card whose control cannot be opened is skipped without error.
            if (snd_ctl_open(&ctl, name.c_str(), 0) < 0) {
                continue;
            }
            snd_ctl_card_info_t* info = nullptr;
            snd_ctl_card_info_alloca(&info);
            if (snd_ctl_card_info(ctl, info) == 0) {
                Card c;
                c.index = index;
                c.id = snd_ctl_card_info_get_id(info);
                c.name = snd_ctl_card_info_get_name(info);
                c.playback = HasStream(ctl, SND_PCM_STREAM_PLAYBACK);
                c.capture = HasStream(ctl, SND_PCM_STREAM_CAPTURE);
                if (u) {
                    // The result is ignored; a card not on USB keeps the usb and usbParent values
                    // it was created with.
                    CardUsbFunction(u, index, &c.usbParent, &c.usb);
                }
                out.push_back(std::move(c));
            }
            snd_ctl_close(ctl);
        }
        if (u) {
            udev_unref(u);
        }
        return out;
    }

    int open(const std::string& device, bool capture, Pcm& pcm) override
    {
        snd_pcm_t* p = nullptr;
        // A capture is read without blocking and waited for with a time-out (wait), so that a card
        // that stops delivering never holds its reader past the time-out.
        const int r =
            snd_pcm_open(&p, device.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         capture ? SND_PCM_NONBLOCK : 0);
        // On failure the caller's handle is set to null and the negative ALSA code is returned.
        pcm = r < 0 ? nullptr : p;
        return r < 0 ? r : 0;
    }

    // format and periodFrames go in as requests and come out as what the device granted. For
    // example, 44100 Hz with 20 ms periods gives about 882 frames per period.
    int setHwParams(Pcm pcm, PcmFormat& format, unsigned long& periodFrames) override
    {
        auto* p = static_cast<snd_pcm_t*>(pcm);
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        unsigned channels = format.channels;
        unsigned rate = format.rate;
        // Periods of about 20 ms in a buffer of about 200 ms: short enough that a stop ends a write
        // soon, long enough that a busy machine does not overrun.
        unsigned periodUs = 20000;
        unsigned bufferUs = 200000;
        int r = 0;
        // The first failing step's negative code is returned, leaving format and periodFrames
        // untouched. The buffer time is set before the period time.
        if ((r = snd_pcm_hw_params_any(p, hw)) < 0 ||
            (r = snd_pcm_hw_params_set_access(p, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
            (r = snd_pcm_hw_params_set_format(p, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
            (r = snd_pcm_hw_params_set_channels_near(p, hw, &channels)) < 0 ||
            (r = snd_pcm_hw_params_set_rate_near(p, hw, &rate, nullptr)) < 0 ||
            (r = snd_pcm_hw_params_set_buffer_time_near(p, hw, &bufferUs, nullptr)) < 0 ||
            (r = snd_pcm_hw_params_set_period_time_near(p, hw, &periodUs, nullptr)) < 0 ||
            (r = snd_pcm_hw_params(p, hw)) < 0) {
            return r;
        }
        // Read back from hw because each "near" setter may have moved the value to one the device
        // supports.
        snd_pcm_uframes_t period = 0;
        snd_pcm_hw_params_get_channels(hw, &channels);
        snd_pcm_hw_params_get_rate(hw, &rate, nullptr);
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        format.channels = channels;
        format.rate = rate;
        periodFrames = period;
        return 0;
    }

    int start(Pcm pcm) override { return snd_pcm_start(static_cast<snd_pcm_t*>(pcm)); }

    // Positive when the stream is ready, 0 on time-out, negative on error.
    int wait(Pcm pcm, int timeoutMs) override
    {
        return snd_pcm_wait(static_cast<snd_pcm_t*>(pcm), timeoutMs);
    }

    // Returns the number of frames read or a negative code. On a capture opened without blocking,
    // -EAGAIN means no frames were ready yet.
    long readi(Pcm pcm, int16_t* frames, unsigned long count) override
    {
        return snd_pcm_readi(static_cast<snd_pcm_t*>(pcm), frames, count);
    }

    long avail(Pcm pcm) override { return snd_pcm_avail(static_cast<snd_pcm_t*>(pcm)); }

    long writei(Pcm pcm, const int16_t* frames, unsigned long count) override
    {
        return snd_pcm_writei(static_cast<snd_pcm_t*>(pcm), frames, count);
    }

    // Returns the stream to the prepared state, for example after an overrun or underrun has
    // stopped it.
    int prepare(Pcm pcm) override { return snd_pcm_prepare(static_cast<snd_pcm_t*>(pcm)); }

    void close(Pcm pcm) override
    {
        // A null handle is ignored, so closing after a failed open does nothing.
        if (pcm) {
            snd_pcm_close(static_cast<snd_pcm_t*>(pcm));
        }
    }

    int volumeRange(int card, bool capture, VolumeRange& range) override
    {
        // Each call opens and closes its own mixer, so it sees the card's current controls and no
        // mixer stays open between calls.
        CardMixer m(card, capture);
        if (m.error() < 0) {
            return m.error();
        }
        return capture ? snd_mixer_selem_get_capture_volume_range(m.elem(), &range.min, &range.max)
                       : snd_mixer_selem_get_playback_volume_range(m.elem(), &range.min, &range.max);
    }

    int getVolume(int card, bool capture, long& raw) override
    {
        CardMixer m(card, capture);
        if (m.error() < 0) {
            return m.error();
        }
        // Only the front-left channel is read, while setVolume writes every channel.
        return capture ? snd_mixer_selem_get_capture_volume(m.elem(), SND_MIXER_SCHN_FRONT_LEFT, &raw)
                       : snd_mixer_selem_get_playback_volume(m.elem(), SND_MIXER_SCHN_FRONT_LEFT, &raw);
    }

    int setVolume(int card, bool capture, long raw) override
    {
        CardMixer m(card, capture);
        if (m.error() < 0) {
            return m.error();
        }
        return capture ? snd_mixer_selem_set_capture_volume_all(m.elem(), raw)
                       : snd_mixer_selem_set_playback_volume_all(m.elem(), raw);
    }
};

} // namespace

Access& System()
{
    // A function-local static: it is built on the first call and shared by all callers after that.
    static Libasound system;
    return system;
}

std::string CaptureDevice(const Card& card)
{
    // Capture opens the hardware device directly, with no plug-in conversion, so the card must
    // offer the requested format itself. For a card id "Usb" this gives "hw:CARD=Usb,DEV=0".
    return "hw:CARD=" + card.id + ",DEV=0";
}

std::string PlaybackDevice(const Card& card)
{
    // Playback goes through plughw, which converts format, rate and channels when the card does
    // not support them directly.
    return "plughw:CARD=" + card.id + ",DEV=0";
}

} // namespace alsaio
