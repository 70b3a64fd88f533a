#pragma once
// Sound cards coming and going, from udev's events on the sound subsystem, and the USB function a
// card is. The audio library turns the events into its device-state notifications, the device-change
// service into WM_DEVICECHANGE for a camera's microphone.
//
// A card's capture (or playback) side arrives with its first PCM node of that direction and leaves
// with its last one, so a card with several PCM devices is one arrival and one removal per side.
// Locking: the watch's maps belong to its thread; the sink runs on that thread with no lock held.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "alsaio/AlsaAccess.h"

struct udev_device;

namespace keelson {
class UdevWatch;
}

namespace alsaio {

// The USB device and audio interface above a sound device (a card or one of its PCM nodes); false
// when it is not on USB. Texts from the device are bounded.
[[nodiscard]] bool UsbFunctionOf(udev_device* device, UsbFunction* usb);

// The device-interface path the suite reports for a USB card's capture function, in the form of a
// camera's path with the audio class:
// "\\?\usb#vid_046d&pid_0825&mi_02#1-3:1.2#{2eef81be-33fa-4800-9670-1cd474972c3f}\wave". Its device
// instance id ("USB\VID_046D&PID_0825&MI_02\1-3:1.2") names the card's USB interface, whose parent is
// the USB device the camera's interface also hangs from. Empty when the card is not on USB.
std::string MicrophonePath(const UsbFunction& usb);

struct SoundEvent
{
    bool arrival = false;
    bool capture = false; // else playback
    int card = -1;        // ALSA's card number
    UsbFunction usb;      // as the card had it when it arrived
};

class SoundWatch
{
public:
    using Sink = std::function<void(const SoundEvent&)>;

    // Starts watching; the cards present now are known but not reported.
    explicit SoundWatch(Sink sink);
    // Stops and joins the watch's thread.
    ~SoundWatch();
    SoundWatch(const SoundWatch&) = delete;
    SoundWatch& operator=(const SoundWatch&) = delete;

    // False when udev could not be watched (no events will come).
    [[nodiscard]] bool watching() const;

private:
    struct Side
    {
        std::set<std::string> nodes; // syspaths of the PCM nodes of this direction
        UsbFunction usb;
    };
    // A PCM node appeared or went; reports a side's first arrival or last removal when `report`.
    void node(udev_device* device, bool added, bool report);

    Sink m_sink;
    std::map<std::pair<int, bool>, Side> m_sides; // (card, capture) -> its nodes
    // Last: its thread ends before the maps it writes go.
    std::unique_ptr<keelson::UdevWatch> m_watch;
};

} // namespace alsaio
