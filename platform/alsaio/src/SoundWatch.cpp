// Sound cards on udev: the USB function a card is, and the watch of cards coming and going.
#include "alsaio/SoundWatch.h"
#include "keelson/UdevAttribute.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
    // Parents are owned by the child.
    udev_device* intf = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    udev_device* dev = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!intf || !dev) {
        return false;
    }
    UsbFunction f;
    f.vid = keelson::UdevHexAttribute(dev, "idVendor");
    f.pid = keelson::UdevHexAttribute(dev, "idProduct");
    f.bcd = keelson::UdevHexAttribute(dev, "bcdDevice");
    f.serial = keelson::UdevAttribute(dev, "serial", 47);
    f.product = keelson::UdevAttribute(dev, "product", 31);
    f.manufacturer = keelson::UdevAttribute(dev, "manufacturer", 31);
    const char* devName = udev_device_get_sysname(dev);
    const char* intfName = udev_device_get_sysname(intf);
    f.device = devName ? std::string(devName, strnlen(devName, 64)) : std::string();
    f.interfaceName = intfName ? std::string(intfName, strnlen(intfName, 64)) : std::string();
    f.interfaceNumber = keelson::UdevHexAttribute(intf, "bInterfaceNumber");
    if (f.vid == 0 || f.interfaceName.empty()) {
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
    m_stop = eventfd(0, EFD_CLOEXEC);
    m_udev = udev_new();
    m_monitor = m_udev ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
    if (!m_monitor || m_stop < 0) {
        return;
    }
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        return;
    }
    // The nodes present now, so that a card's later removal is told with what it arrived with.
    if (udev_enumerate* e = udev_enumerate_new(m_udev)) {
        udev_enumerate_add_match_subsystem(e, "sound");
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it; it = udev_list_entry_get_next(it)) {
            if (udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(it))) {
                node(dev, true, false);
                udev_device_unref(dev);
            }
        }
        udev_enumerate_unref(e);
    }
    m_thread = std::thread([this] { run(); });
}

SoundWatch::~SoundWatch()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    if (m_monitor) {
        udev_monitor_unref(m_monitor);
    }
    if (m_udev) {
        udev_unref(m_udev);
    }
    if (m_stop >= 0) {
        ::close(m_stop);
    }
}

void SoundWatch::run()
{
    pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            continue; // EINTR
        }
        if (fds[1].revents) {
            return;
        }
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev) {
            continue;
        }
        const char* action = udev_device_get_action(dev);
        if (action && std::strcmp(action, "add") == 0) {
            node(dev, true, true);
        } else if (action && std::strcmp(action, "remove") == 0) {
            node(dev, false, true);
        }
        udev_device_unref(dev);
    }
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
            UsbFunctionOf(device, &side.usb);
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
