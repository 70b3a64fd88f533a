// Sound cards on udev: the USB function a card is, and the watch of cards coming and going.
#include "alsaio/SoundWatch.h"
#include "keelson/UdevAttribute.h"
#include "keelson/UdevWatch.h"

#include <libudev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace alsaio {

namespace {

// "pcmC1D0c" -> card 1, capture; false for any other sound device (the card, its control, timers).
bool PcmNode(const char* sysname, int* card, bool* capture)
{
    int c = -1;
    int d = -1;
    char direction = 0;
    int used = 0;
    if (!sysname || std::sscanf(sysname, "pcmC%dD%d%c%n", &c, &d, &direction, &used) != 3 ||
        sysname[used] != '\0' || c < 0 || d < 0 || (direction != 'c' && direction != 'p')) {
        return false;
    }
    *card = c;
    *capture = direction == 'c';
    return true;
}

} // namespace

bool UsbFunctionOf(udev_device* device, UsbFunction* usb)
{
    UsbFunction f;
    if (!keelson::UdevUsbFunctionOf(device, &f) || f.vid == 0 || f.interfaceName.empty()) {
        return false;
    }
    *usb = std::move(f);
    return true;
}

std::string MicrophonePath(const UsbFunction& usb)
{
    if (usb.vid == 0 || usb.interfaceName.empty()) {
        return {};
    }
    std::string name = usb.interfaceName.substr(0, 64);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    char head[64];
    std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x&mi_%02x#", usb.vid & 0xFFFF,
                  usb.pid & 0xFFFF, usb.interfaceNumber & 0xFF);
    return head + name + "#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave";
}

SoundWatch::SoundWatch(Sink sink) : m_sink(std::move(sink))
{
    // The nodes present now are known, so that a card's later removal is told with what it arrived with.
    m_watch =
        std::make_unique<keelson::UdevWatch>("sound", [this](udev_device* dev, keelson::UdevWatch::Change c) {
            node(dev, c != keelson::UdevWatch::Change::Removed, c != keelson::UdevWatch::Change::Present);
        });
}

SoundWatch::~SoundWatch() = default;

bool SoundWatch::watching() const
{
    return m_watch->watching();
}

void SoundWatch::node(udev_device* device, bool added, bool report)
{
    int card = -1;
    bool capture = false;
    if (!PcmNode(udev_device_get_sysname(device), &card, &capture)) {
        return;
    }
    const char* syspathText = udev_device_get_syspath(device);
    if (!syspathText) {
        return;
    }
    const std::string syspath(syspathText);
    Side& side = m_sides[{card, capture}];
    const bool wasEmpty = side.nodes.empty();
    if (added) {
        if (!side.nodes.insert(syspath).second) {
            return;
        }
        if (wasEmpty) {
            side.usb = UsbFunction();
            (void)UsbFunctionOf(device, &side.usb); // a card not on USB keeps an empty function
        }
    } else if (side.nodes.erase(syspath) == 0) {
        return;
    }
    if (!report || (added ? !wasEmpty : !side.nodes.empty())) {
        return;
    }
    SoundEvent event;
    event.arrival = added;
    event.capture = capture;
    event.card = card;
    // A removed node's attributes are gone with it: the card is told as it arrived.
    event.usb = side.usb;
    if (!added) {
        m_sides.erase({card, capture});
    }
    m_sink(event);
}

} // namespace alsaio
