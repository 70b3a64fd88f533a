#pragma once
// The seam between the library and the machine. The Linux back end (src/linux/) reaches cameras
// through V4L2 and udev, disks, serial ports and HID nodes through udev, the DFU device through
// libusb; tests install a scripted back end instead (VexloTestControl.h). The clock lives here too,
// so that every wait of the library can run on a test's virtual time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vexlo {

enum class XuResult
{
    Ok,
    NotFound, // the camera has no such extension unit or selector: retrying cannot help
    Failed,
};

// A USB identity parsed from the configuration's Windows form ("USB\VID_0EFF&PID_0666"). The bus
// prefix is not kept: on Linux the ids are compared as numbers. An id without "&PID_" matches every
// product of the vendor, as a shorter prefix did; an id without "VID_" matches nothing.
struct UsbId
{
    bool valid = false;
    bool hasPid = false;
    uint16_t vid = 0;
    uint16_t pid = 0;

    bool matches(uint16_t v, uint16_t p) const { return valid && v == vid && (!hasPid || p == pid); }
};
UsbId parseUsbId(std::u16string_view text);

// A mounted update drive: where it is mounted, and the disk or partition found for the camera there.
struct UpdateDrive
{
    std::string mountPoint; // "" when there is none
    dev_t device = 0;
};

} // namespace vexlo

// A camera's extension-unit channel: the library's own handle behind UvcDevInst.pDev. Records and a
// running upgrade each hold a reference; the last release frees it.
struct VexloCamera
{
    VexloCamera() = default;
    VexloCamera(const VexloCamera&) = delete;
    VexloCamera& operator=(const VexloCamera&) = delete;

    void addRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // One request to the unit: set writes data, else the answer is read into data.
    virtual vexlo::XuResult xuQuery(uint8_t selector, uint8_t* data, uint16_t length, bool set) = 0;
    // The name shown in the debug line of the enumeration.
    virtual std::string friendlyName() const = 0;
    // What makes two handles the same camera across a reboot: its USB serial, else its device path.
    virtual std::string identity() const = 0;

protected:
    virtual ~VexloCamera() = default;

private:
    std::atomic<int> m_refs{1};
};

namespace vexlo {

class DeviceBackend
{
public:
    virtual ~DeviceBackend() = default;

    // Capture cameras in the system's order, each carrying one reference for the caller.
    virtual std::vector<VexloCamera*> cameras() = 0;
    // The mount of a removable disk (or one of its partitions) whose USB device has the id; an empty
    // mount point when there is none.
    virtual UpdateDrive findUpdateDrive(const UsbId& id) = 0;
    // Whether the folder open at folderFd, opened through the drive's mount point, is the root of the
    // drive's own file system: the mount it is on mounts the drive's device from its root, and the
    // folder is that mount's root. Anything mounted over the mount point since, or a bind mount of a
    // folder of the drive, is not.
    virtual bool isDriveRoot(int folderFd, const UpdateDrive& drive) = 0;
    // The node of a USB serial port (ttyACM, ttyUSB) whose USB device has the id; "" when none.
    virtual std::string findSerialPort(const UsbId& id) = 0;
    // Whether a USB device with the id is attached.
    virtual bool usbDevicePresent(const UsbId& id) = 0;
    // hidraw nodes whose HID device has the id, in the system's order.
    virtual std::vector<std::string> findHid(const UsbId& id) = 0;
    // Opens a hidraw node for reading and writing; -1 on failure.
    virtual int openHid(const std::string& path) = 0;
    // The HID report descriptor of an open node.
    virtual bool hidReportDescriptor(int handle, std::vector<uint8_t>& out) = 0;
    virtual void closeHandle(int handle) = 0;
    // One whole output report; the bytes written, -1 on failure.
    virtual long hidWrite(int handle, const uint8_t* report, size_t length) = 0;
    // One input report if one arrives within timeoutMs; 0 when none did, -1 on failure.
    virtual long hidRead(int handle, uint8_t* report, size_t length, int timeoutMs) = 0;

    virtual void sleepMs(int ms) = 0;
    // Milliseconds of a monotonic clock, wrapping at 32 bits.
    virtual uint32_t tickMs() = 0;
};

// The product's back end.
std::shared_ptr<DeviceBackend> makeLinuxBackend();

} // namespace vexlo
