#pragma once
// The process-wide bus of simulated devices: plugging, unplugging, lookups and plug notifications.
#include "usbsim/UsbSimExport.h"
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "usbsim/AudioDevices.h"
#include "usbsim/Camera.h"

namespace usbsim {

struct USBSIM_API BusEvent
{
    enum Type
    {
        Plugged,
        Unplugged
    };
    Type type = Plugged;
    DeviceId id = 0;
    DeviceDesc desc;
};

class USBSIM_API Bus
{
public:
    static Bus* Instance();

    // Plugs a device and returns its id (ids are never reused). Observers hear of it after the call.
    DeviceId plug(const DeviceDesc& desc);
    bool unplug(DeviceId id);
    void unplugAll();

    // Plugged devices in plug order; kind filter optional.
    std::vector<std::shared_ptr<Device>> devices() const;
    std::vector<std::shared_ptr<Device>> devices(DeviceKind kind) const;
    std::shared_ptr<Device> find(DeviceId id) const;
    // The plugged device with that identity, null when none.
    std::shared_ptr<Device> findSame(const DeviceDesc& desc) const;
    std::shared_ptr<Camera> camera(DeviceId id) const;
    std::shared_ptr<Microphone> microphone(DeviceId id) const;
    std::shared_ptr<Speaker> speaker(DeviceId id) const;

    // Plug/unplug notifications, called on the thread that plugged or unplugged, without the bus lock.
    using Observer = std::function<void(const BusEvent&)>;
    int subscribe(Observer observer);
    void unsubscribe(int token);

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

private:
    Bus();
    ~Bus();
    friend struct BusHolder;
    void notifyObservers(const BusEvent& event);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Device>> m_devices;
    DeviceId m_nextId = 1;
    std::mutex m_observerMutex;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextToken = 1;
};

} // namespace usbsim
