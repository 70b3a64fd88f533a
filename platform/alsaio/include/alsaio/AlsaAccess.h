#pragma once
// The one narrow way the suite reaches ALSA: the card list, PCM open / hw params / start / wait /
// readi / writei / prepare / close, and a card's playback or capture volume. System() is libasound;
// tests hand the engines (AlsaPcm.h) a scripted device instead. The audio library plays and lists
// cards through it, the camera SDK captures a camera's microphone through it.
//
// Samples are always interleaved signed 16-bit little-endian. Calls return 0 (or a frame count) on
// success and a negative errno otherwise, as libasound does: -EPIPE for an xrun, -ESTRPIPE for a
// suspended stream, -EIO for a card that stopped moving frames (the kernel's time-out), -EINTR for a
// wait a signal cut short, -ENODEV once the device is gone, -EINVAL for a format the device refuses.
//
// A capture never blocks in a read: it is opened non-blocking (an open gives -EBUSY at once while
// another program holds the device), a read takes what the card has and gives -EAGAIN when it has
// nothing, and wait() is the one place a capture waits for its card, always with a time-out.
#include <cstdint>
#include <string>
#include <vector>

#include "keelson/UdevAttribute.h"

namespace alsaio {

struct PcmFormat
{
    unsigned channels = 0;
    unsigned rate = 0;
    bool operator==(const PcmFormat& o) const { return channels == o.channels && rate == o.rate; }
    bool operator!=(const PcmFormat& o) const { return !(*this == o); }
};

using UsbFunction = keelson::UsbFunction;

struct Card
{
    int index = -1;
    std::string id;   // ALSA's short id, as in "hw:CARD=<id>"
    std::string name; // the name the pages show, e.g. "USB Audio Device"
    bool playback = false;
    bool capture = false;
    // udev path of the USB device the card belongs to (shared with that device's camera); empty
    // for a card that is not on USB.
    std::string usbParent;
    // The USB function the card is: the device's identity and the audio interface the card hangs
    // from. Zero and empty for a card that is not on USB.
    UsbFunction usb;
};

struct VolumeRange
{
    long min = 0;
    long max = 0;
};

class Access
{
public:
    using Pcm = void*;
    virtual ~Access() = default;

    virtual std::vector<Card> cards() = 0;
    virtual int open(const std::string& device, bool capture, Pcm& pcm) = 0;
    // Asks for the format (rate and channels "near"), then writes back what the device took and the
    // period it chose.
    virtual int setHwParams(Pcm pcm, PcmFormat& format, unsigned long& periodFrames) = 0;
    // Starts a prepared capture (snd_pcm_start); a capture that is not running never has frames to
    // wait for. -EBADFD when it is not prepared.
    virtual int start(Pcm pcm) = 0;
    // Waits up to timeoutMs for frames to read (snd_pcm_wait): 1 when there are, 0 at the time-out,
    // else a negative errno (-EPIPE, -ESTRPIPE, -EIO, -EINTR, -ENODEV).
    virtual int wait(Pcm pcm, int timeoutMs) = 0;
    virtual long readi(Pcm pcm, int16_t* frames, unsigned long count) = 0;
    // Frames a capture can read (a playback can write) without waiting, as snd_pcm_avail: 0 before
    // a capture has started, -EPIPE after an xrun, -ENODEV once the device is gone.
    virtual long avail(Pcm pcm) = 0;
    virtual long writei(Pcm pcm, const int16_t* frames, unsigned long count) = 0;
    virtual int prepare(Pcm pcm) = 0;
    virtual void close(Pcm pcm) = 0;
    // The card's playback volume element: Master, else PCM, else Speaker, else the first one with
    // a playback volume. With `capture`, its capture volume element: Mic, else Capture, else the
    // first one with a capture volume.
    virtual int volumeRange(int card, bool capture, VolumeRange& range) = 0;
    virtual int getVolume(int card, bool capture, long& raw) = 0;
    virtual int setVolume(int card, bool capture, long raw) = 0;
};

// libasound, shared by the whole process.
Access& System();

// The device names the engines open: capture straight from the hardware (its own rate and
// channels), playback through ALSA's plug layer, which converts the caller's format.
std::string CaptureDevice(const Card& card);
std::string PlaybackDevice(const Card& card);

} // namespace alsaio
