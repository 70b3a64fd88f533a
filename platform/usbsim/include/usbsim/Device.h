#pragma once
// The base of every simulated device: its id, the description it was plugged with, and whether it is
// still plugged.
//
// Devices are shared (std::shared_ptr): a caller may keep one after an unplug; it then reports
// plugged() == false and every operation of it answers Status::Unplugged. All operations are
// thread-safe: each holds the device's mutex while it reads or changes state.
#include "usbsim/UsbSimExport.h"
#include <mutex>

#include "usbsim/Types.h"

namespace usbsim {

class USBSIM_API Device
{
public:
    virtual ~Device();
    DeviceId id() const { return m_id; }
    DeviceKind kind() const { return m_desc.kind; }
    // The description the device was plugged with (never changes).
    const DeviceDesc& desc() const { return m_desc; }
    bool plugged() const;

protected:
    Device(DeviceId id, DeviceDesc desc);
    friend class Bus;
    void markUnplugged();

    // Runs `op` under the device's mutex, or answers Unplugged without running it when the device
    // is gone: the first step of every operation that needs the device present.
    template <typename Op> Status whilePlugged(Op&& op) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_plugged) {
            return Status::Unplugged;
        }
        return op();
    }

    mutable std::mutex m_mutex;
    bool m_plugged = true;

private:
    DeviceId m_id;
    DeviceDesc m_desc;
};

} // namespace usbsim
