#pragma once
// A scripted machine for the library's tests: cameras whose extension unit answers per selector,
// update drives (folders), serial ports, USB devices and HID nodes, and a virtual clock that every
// wait of the library advances instead of sleeping.
#include "Backend.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexlo {
namespace fake {

struct XuRequest
{
    int selector = 0;
    bool set = false;
    std::vector<uint8_t> data; // what was written, or what was answered
};

// Selector 2 works as the camera firmware does: the answer to a read depends on the last command
// written (0x55 the identification, "VERSI" the version). Other selectors read back `registers`.
class FakeCamera : public VexloCamera
{
public:
    // The caller owns the one reference the camera starts with.
    static FakeCamera* create(std::string name, std::string identity = {});

    XuResult xuQuery(uint8_t selector, uint8_t* data, uint16_t length, bool set) override;
    std::string friendlyName() const override { return m_name; }
    std::string identity() const override { return m_identity; }

    std::vector<uint8_t> identifyAnswer = {'K', 'o', 'r', 'v', 'a', 't', 'h', 0};
    std::vector<uint8_t> versionAnswer;
    std::map<int, std::vector<uint8_t>> registers; // read answers of selectors other than 2
    bool noUnit = false;                           // every request: "not found"
    std::function<void()> onQuery;                 // runs at the start of every request
    // The next n requests to a selector fail with the given result.
    void failNext(int selector, int n, XuResult how = XuResult::Failed);

    std::vector<XuRequest> journal;
    // Requests of one selector only.
    std::vector<XuRequest> requests(int selector) const;

    static int liveCount(); // cameras not yet freed

protected:
    ~FakeCamera() override;

private:
    FakeCamera(std::string name, std::string identity);
    std::string m_name;
    std::string m_identity;
    std::vector<uint8_t> m_lastCommand;
    std::map<int, std::pair<int, XuResult>> m_failures;
};

struct FakeHid
{
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string node;
    std::vector<uint8_t> descriptor;
    bool openable = true;
    // As hidraw reads: a device that numbers its reports (its descriptor has Report ID items) gives
    // this id before the data; 0, a device without numbers, gives the data from byte 0.
    int inputReportId = 0;
};

// A report descriptor with one output value of the given id (0: none declared) and count.
std::vector<uint8_t> outputReportDescriptor(int reportId, int reportCount);

class FakeBackend : public DeviceBackend
{
public:
    FakeBackend() = default;
    ~FakeBackend() override;

    // The backend keeps its own reference of each camera.
    void addCamera(FakeCamera* camera);
    void removeCameras();
    // A folder that stands for the drive, taken as the drive's root as it is; with a device, a real
    // mount of that device, checked as the Linux back end checks it.
    void addDrive(uint16_t vid, uint16_t pid, std::string mountPoint, dev_t device = 0);
    void addSerial(uint16_t vid, uint16_t pid, std::string node);
    void addUsb(uint16_t vid, uint16_t pid);
    void addHid(FakeHid hid);

    std::vector<VexloCamera*> cameras() override;
    UpdateDrive findUpdateDrive(const UsbId& id) override;
    bool isDriveRoot(int folderFd, const UpdateDrive& drive) override;
    std::string findSerialPort(const UsbId& id) override;
    bool usbDevicePresent(const UsbId& id) override;
    std::vector<std::string> findHid(const UsbId& id) override;
    int openHid(const std::string& path) override;
    bool hidReportDescriptor(int handle, std::vector<uint8_t>& out) override;
    void closeHandle(int handle) override;
    long hidWrite(int handle, const uint8_t* report, size_t length) override;
    long hidRead(int handle, uint8_t* report, size_t length, int timeoutMs) override;
    void sleepMs(int ms) override;
    uint32_t tickMs() override { return uint32_t(now); }

    bool hasCameras() const { return !m_cameras.empty(); }
    void clearSerials() { m_serials.clear(); }
    void clearDrives() { m_drives.clear(); }

    uint64_t now = 0;                             // virtual milliseconds
    std::function<void()> onSleep;                // runs at every wait of the library, after the clock moved
    std::function<void()> onCameras;              // runs at every look for cameras
    std::vector<std::vector<uint8_t>> hidWrites;  // every report written
    int failHidWriteAt = -1;                      // index in hidWrites whose write comes up short
    std::vector<std::vector<uint8_t>> hidAnswers; // data of the input reports the next reads return
    std::vector<int> closedHandles;
    std::vector<int> sleeps;
    std::vector<int> openHandles; // HID handles opened and not yet closed

private:
    struct Entry
    {
        uint16_t vid, pid;
        std::string text;
    };
    std::vector<FakeCamera*> m_cameras;
    std::vector<Entry> m_serials, m_usb;
    std::vector<std::pair<Entry, dev_t>> m_drives;
    std::vector<FakeHid> m_hids;
    std::map<int, size_t> m_handleHid;
    int m_nextHandle = 100;
};

} // namespace fake
} // namespace vexlo
