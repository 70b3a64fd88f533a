/*
 * Keeps the process-wide list of plugged devices and tells subscribers when one is added or
 * removed. plug builds a Camera, Microphone or Speaker by the description's kind under m_mutex and
 * appends it, and unplug removes it and marks it unplugged. Both notify observers only after
 * releasing that lock, so an observer may query the bus from inside its call. Lookups hand out
 * shared pointers, so a device removed from the bus lives on while anyone still holds it. Also
 * defines the format equality operators and SameIdentity.
 */
#include "usbsim/Bus.h"

#include <algorithm>

namespace usbsim {

bool operator==(const VideoFormat& a, const VideoFormat& b)
{
    return a.streamType == b.streamType && a.width == b.width && a.height == b.height &&
           a.frameRates == b.frameRates;
}

bool operator==(const VideoMode& a, const VideoMode& b)
{
    return a.streamType == b.streamType && a.width == b.width && a.height == b.height &&
           a.frameRate == b.frameRate;
}

bool operator==(const AudioFormat& a, const AudioFormat& b)
{
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample;
}

// Name, manufacturer, model and the other fields are left out, so a renamed device on the same
// port counts as the same device.
bool SameIdentity(const DeviceDesc& a, const DeviceDesc& b)
{
    return a.kind == b.kind && a.vid == b.vid && a.pid == b.pid && a.serial == b.serial && a.path == b.path;
}

Device::Device(DeviceId id, DeviceDesc desc) : m_id(id), m_desc(std::move(desc)) {}

Device::~Device() = default;

bool Device::plugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugged;
}

void Device::markUnplugged()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plugged = false;
}

struct BusHolder
{
    Bus bus;
};

// The holder is a function-local static, built on the first call; C++ makes that construction
// happen once even when threads race to it.
Bus* Bus::Instance()
{
    static BusHolder holder;
    return &holder.bus;
}

Bus::Bus() = default;
Bus::~Bus() = default;

// Ids come from a counter that only grows, so an id is not given out again after its device is
// unplugged. No identity check is made: plugging the same description twice gives two devices, and
// findSame then returns the earlier one.
DeviceId Bus::plug(const DeviceDesc& desc)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const DeviceId id = m_nextId++;
        switch (desc.kind) {
        case DeviceKind::Camera:
            device = std::make_shared<Camera>(id, desc);
            break;
        case DeviceKind::Microphone:
            device = std::make_shared<Microphone>(id, desc);
            break;
        case DeviceKind::Speaker:
            device = std::make_shared<Speaker>(id, desc);
            break;
        }
        m_devices.push_back(device);
    }
    BusEvent event;
    event.type = BusEvent::Plugged;
    event.id = device->id();
    event.desc = device->desc();
    // Observers run after the device is in the list, so find on the new id already succeeds inside
    // their call.
    notifyObservers(event);
    return device->id();
}

bool Bus::unplug(DeviceId id)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_devices.begin(), m_devices.end(),
                               [id](const std::shared_ptr<Device>& d) { return d->id() == id; });
        // An unknown or already removed id returns false and sends no event.
        if (it == m_devices.end()) {
            return false;
        }
        device = *it;
        m_devices.erase(it);
    }
    // Marked after leaving the list, so code still holding the pointer sees plugged() turn false
    // while the object itself stays alive.
    device->markUnplugged();
    BusEvent event;
    event.type = BusEvent::Unplugged;
    event.id = id;
    event.desc = device->desc();
    notifyObservers(event);
    return true;
}

void Bus::unplugAll()
{
    // Works on a snapshot; an id another thread removed meanwhile makes unplug return false and is
    // passed over.
    for (const auto& device : devices()) {
        unplug(device->id());
    }
}

std::vector<std::shared_ptr<Device>> Bus::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

std::vector<std::shared_ptr<Device>> Bus::devices(DeviceKind kind) const
{
    std::vector<std::shared_ptr<Device>> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_devices) {
        if (d->kind() == kind) {
            out.push_back(d);
        }
    }
    return out;
}

std::shared_ptr<Device> Bus::find(DeviceId id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_devices) {
        if (d->id() == id) {
            return d;
        }
    }
    return nullptr;
}

std::shared_ptr<Device> Bus::findSame(const DeviceDesc& desc) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_devices) {
        if (SameIdentity(d->desc(), desc)) {
            return d;
        }
    }
    return nullptr;
}

std::shared_ptr<Camera> Bus::camera(DeviceId id) const
{
    // Null both for an unknown id and for a device of another kind.
    return std::dynamic_pointer_cast<Camera>(find(id));
}

std::shared_ptr<Microphone> Bus::microphone(DeviceId id) const
{
    return std::dynamic_pointer_cast<Microphone>(find(id));
}

std::shared_ptr<Speaker> Bus::speaker(DeviceId id) const
{
    return std::dynamic_pointer_cast<Speaker>(find(id));
}

int Bus::subscribe(Observer observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    // Tokens rise by one per subscription, so each is distinct; unsubscribe with a token not in
    // the list changes nothing.
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void Bus::unsubscribe(int token)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [token](const std::pair<int, Observer>& o) { return o.first == token; }),
                      m_observers.end());
}

void Bus::notifyObservers(const BusEvent& event)
{
    // Copy so that an observer may subscribe or unsubscribe from inside its call.
    std::vector<std::pair<int, Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(m_observerMutex);
        observers = m_observers;
    }
    // An observer removed during this notification still receives the current event, since the
    // copy was taken before the calls; empty functions are skipped.
    for (const auto& o : observers) {
        if (o.second) {
            o.second(event);
        }
    }
}

} // namespace usbsim
