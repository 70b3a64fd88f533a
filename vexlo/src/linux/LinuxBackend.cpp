/*
 * Implements the device back end on Linux over a DeviceTree and a mountinfo file. Cameras are USB
 * video capture nodes whose descriptors carry the extension unit, driven through the UVC driver's
 * extension-unit ioctl. Update drives are removable USB disks located through the mount table, and
 * serial ports are ttyACM or ttyUSB nodes. HID devices are hidraw nodes used with plain write,
 * read and poll, and USB presence is checked through libusb. makeBackend takes the tree and the
 * mountinfo path as arguments; makeLinuxBackend supplies libudev and /proc/self/mountinfo.
 */
#include "LinuxBackend.h"

#include "CheckedOpen.h"

#include <fcntl.h>
#include <libusb.h>
#include <linux/hidraw.h>
#include <linux/stat.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace vexlo {
namespace linuxdev {
namespace {

// An ioctl interrupted by a signal is repeated, so EINTR never reaches the callers.
int retryEintr(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// A camera's extension unit through the UVC driver. The node is opened on the first request and
// kept open while the handle lives.
class LinuxCamera final : public VexloCamera
{
public:
    LinuxCamera(std::string devnode, uint8_t unit, std::string name, std::string identity)
        : m_devnode(std::move(devnode)), m_unit(unit), m_name(std::move(name)),
          m_identity(std::move(identity))
    {
    }

    // The lock serialises the lazy open and every ioctl on m_fd. data is written to the device for
    // SET_CUR and filled from it for GET_CUR, so it must hold `length` bytes.
    XuResult xuQuery(uint8_t selector, uint8_t* data, uint16_t length, bool set) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A failed open leaves m_fd at -1, so the next request tries again.
        if (m_fd < 0)
            m_fd = openChecked(m_devnode, O_RDWR | O_NONBLOCK, deviceNode());
        if (m_fd < 0)
            return XuResult::Failed;
        uvc_xu_control_query q{};
        q.unit = m_unit;
        q.selector = selector;
        q.query = set ? UVC_SET_CUR : UVC_GET_CUR;
        q.size = length;
        q.data = data;
        if (retryEintr(m_fd, UVCIOC_CTRL_QUERY, &q) == 0)
            return XuResult::Ok;
        // The driver's answer when the unit or the selector does not exist.
        if (errno == ENOENT)
            return XuResult::NotFound;
        // A camera that went away: the next request opens the node afresh.
        if (errno == ENODEV) {
            ::close(m_fd);
            m_fd = -1;
        }
        return XuResult::Failed;
    }

    std::string friendlyName() const override { return m_name; }
    std::string identity() const override { return m_identity; }

protected:
    ~LinuxCamera() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    const std::string m_devnode;
    const uint8_t m_unit;
    const std::string m_name;
    const std::string m_identity;
    std::mutex m_lock;
    int m_fd = -1; // guarded by m_lock
};

// A machine with thousands of mounts has a mount table of a few MiB.
constexpr size_t kMaxMountInfoBytes = 16 << 20;

// rfind from position 0 is a prefix test. "ttyACM0" and "ttyUSB1" pass, while "ttyS0" does not.
bool isSerialName(const std::string& sysname)
{
    return sysname.rfind("ttyACM", 0) == 0 || sysname.rfind("ttyUSB", 0) == 0;
}

class LinuxBackend final : public DeviceBackend
{
public:
    LinuxBackend(std::shared_ptr<DeviceTree> tree, std::string mountInfoPath)
        : m_tree(std::move(tree)), m_mountInfoPath(std::move(mountInfoPath))
    {
    }

    // Each video node that captures, belongs to a USB device and carries the extension unit yields
    // one camera. The name falls back to the sysname and the identity to the device node when the
    // USB serial is empty.
    std::vector<VexloCamera*> cameras() override
    {
        std::vector<VexloCamera*> out;
        for (const SysDevice& d : m_tree->devices("video4linux")) {
            if (!d.capture || !d.hasUsb || d.devnode.empty())
                continue;
            const int unit = findExtensionUnit(d.usbDescriptors.data(), d.usbDescriptors.size());
            if (unit < 0)
                continue;
            out.push_back(new LinuxCamera(d.devnode, uint8_t(unit), d.name.empty() ? d.sysname : d.name,
                                          d.usbSerial.empty() ? d.devnode : d.usbSerial));
        }
        return out;
    }

    // The mount table is read at most once per call, and only once a matching disk is found. Each
    // matching disk is tried with its own node and its partitions, and the first disk with a mount
    // wins.
    UpdateDrive findUpdateDrive(const UsbId& id) override
    {
        const std::vector<SysDevice> block = m_tree->devices("block");
        std::string mountInfo;
        for (const SysDevice& disk : block) {
            if (disk.devtype != "disk" || !disk.removable || !disk.hasUsb ||
                !id.matches(disk.usbVid, disk.usbPid))
                continue;
            // The disk itself or one of its partitions is mounted.
            std::vector<dev_t> nodes{disk.devnum};
            for (const SysDevice& part : block)
                if (part.devtype == "partition" && part.disk == disk.sysname)
                    nodes.push_back(part.devnum);
            if (mountInfo.empty())
                mountInfo = readMountInfo();
            UpdateDrive drive;
            drive.mountPoint = findMountPoint(mountInfo, nodes, &drive.device);
            if (!drive.mountPoint.empty())
                return drive;
        }
        return {};
    }

    bool isDriveRoot(int folderFd, const UpdateDrive& drive) override
    {
        // The table is read afresh each time, so the check uses the mounts as they are now.
        return isDriveRootFolder(folderFd, drive.device, readMountInfo());
    }

    std::string findSerialPort(const UsbId& id) override
    {
        for (const SysDevice& d : m_tree->devices("tty"))
            if (isSerialName(d.sysname) && d.hasUsb && id.matches(d.usbVid, d.usbPid) && !d.devnode.empty())
                return d.devnode;
        return {};
    }

    // Uses its own libusb context, freed before returning, independent of any DFU session. If init
    // fails, or the list is negative, the result is false.
    bool usbDevicePresent(const UsbId& id) override
    {
        libusb_context* ctx = nullptr;
        if (libusb_init(&ctx) != 0)
            return false;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx, &list);
        bool found = false;
        for (ssize_t i = 0; i < n && !found; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) == 0)
                found = id.matches(desc.idVendor, desc.idProduct);
        }
        if (n >= 0)
            libusb_free_device_list(list, 1);
        libusb_exit(ctx);
        return found;
    }

    std::vector<std::string> findHid(const UsbId& id) override
    {
        std::vector<std::string> out;
        for (const SysDevice& d : m_tree->devices("hidraw")) {
            uint16_t vid, pid;
            // A node whose HID_ID cannot be parsed is skipped.
            if (!d.devnode.empty() && parseHidId(d.hidId, vid, pid) && id.matches(vid, pid))
                out.push_back(d.devnode);
        }
        return out;
    }

    // Non-blocking, so that a read gives what hidraw has queued and returns; writes are unaffected,
    // hidraw sends an output report synchronously either way.
    int openHid(const std::string& path) override
    {
        return openChecked(path, O_RDWR | O_NONBLOCK, deviceNode());
    }

    bool hidReportDescriptor(int handle, std::vector<uint8_t>& out) override
    {
        int size = 0;
        // The size is bounded by HID_MAX_DESCRIPTOR_SIZE, the capacity of desc.value, so the
        // second ioctl fits the whole descriptor.
        if (retryEintr(handle, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
            return false;
        hidraw_report_descriptor desc{};
        desc.size = uint32_t(size);
        if (retryEintr(handle, HIDIOCGRDESC, &desc) < 0)
            return false;
        out.assign(desc.value, desc.value + size);
        return true;
    }

    void closeHandle(int handle) override
    {
        if (handle >= 0)
            ::close(handle);
    }

    long hidWrite(int handle, const uint8_t* report, size_t length) override
    {
        ssize_t r;
        do {
            r = ::write(handle, report, length);
        } while (r < 0 && errno == EINTR);
        // The number of bytes written, or -1 with errno set.
        return long(r);
    }

    long hidRead(int handle, uint8_t* report, size_t length, int timeoutMs) override
    {
        // A queued report is taken at once; only when there is none is it waited for.
        long r = readNow(handle, report, length);
        // Either a report was taken, the read failed with -1, or the caller asked not to wait.
        if (r != 0 || timeoutMs <= 0)
            return r;
        pollfd p{handle, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return -1;
        // 0 means the timeout passed with nothing queued. A readable node is read once more, and
        // that read can still return 0.
        return ready == 0 ? 0 : readNow(handle, report, length);
    }

    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    uint32_t tickMs() override
    {
        // The steady clock in milliseconds, cut to 32 bits. It wraps after 2^32 ms, about 49.7
        // days. A difference of two ticks taken in unsigned arithmetic stays right across the
        // wrap.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }

private:
    // One report from a non-blocking node: its length, 0 when none is queued, -1 on failure.
    static long readNow(int handle, uint8_t* report, size_t length)
    {
        ssize_t r;
        do {
            r = ::read(handle, report, length);
        } while (r < 0 && errno == EINTR);
        if (r < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        return long(r);
    }

    std::string readMountInfo() const
    {
        std::string text;
        // An unreadable or oversized table becomes "", so no mount is found.
        if (!readSmallFile(m_mountInfoPath, text, kMaxMountInfoBytes))
            text.clear();
        return text;
    }

    std::shared_ptr<DeviceTree> m_tree;
    std::string m_mountInfoPath;
};

} // namespace

// An empty path with AT_EMPTY_PATH makes statx describe the open folder itself. The result is
// false unless the kernel reports both the mount id and the mount-root attribute, the folder is
// the root of its mount, and that mount covers the whole file system of `device`.
bool isDriveRootFolder(int folderFd, dev_t device, const std::string& mountinfo)
{
    // The folder's own mount, not whatever the mount point shows by the time the table is read: the
    // open folder keeps its mount, and its id, alive.
    struct statx sx
    {
    };
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID) ||
        !(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return false;
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) && mountsWholeDevice(mountinfo, sx.stx_mnt_id, device);
}

std::shared_ptr<DeviceBackend> makeBackend(std::shared_ptr<DeviceTree> tree, std::string mountInfoPath)
{
    return std::make_shared<LinuxBackend>(std::move(tree), std::move(mountInfoPath));
}

} // namespace linuxdev

std::shared_ptr<DeviceBackend> makeLinuxBackend()
{
    // Wires the libudev tree and the process's own mount table into the back end.
    return linuxdev::makeBackend(linuxdev::makeUdevTree(), "/proc/self/mountinfo");
}

} // namespace vexlo
