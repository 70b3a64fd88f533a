#pragma once
// USB Device Firmware Upgrade 1.1, download side: the search for the update device's DFU
// interface, DFU_DNLOAD in blocks of the device's transfer size with DFU_GETSTATUS polling between
// them, and the manifestation phase. Every text goes to the caller's message sink as 8-bit text.
//
// Each status wait is bounded: the poll time-outs a device asks for are summed per block and during
// manifestation, and a device past its bound ends the download as a failure.
#include "Backend.h"
#include "DfuUsb.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace vexlo {

enum DfuState : uint8_t
{
    AppIdle = 0,
    AppDetach = 1,
    DfuIdle = 2,
    DfuDnloadSync = 3,
    DfuDnbusy = 4,
    DfuDnloadIdle = 5,
    DfuManifestSync = 6,
    DfuManifest = 7,
    DfuManifestWaitReset = 8,
    DfuUploadIdle = 9,
    DfuError = 10,
};

enum DfuRequest : uint8_t
{
    DfuDnload = 1,
    DfuGetStatus = 3,
    DfuClrStatus = 4,
    DfuAbort = 6,
};

constexpr uint8_t kDfuOut = 0x21; // class request to the interface, host to device
constexpr uint8_t kDfuIn = 0xA1;  // class request to the interface, device to host
constexpr uint8_t kDfuFunctionalType = 0x21;
constexpr uint8_t kDfuClass = 0xFE;
constexpr uint8_t kDfuSubClass = 1;
constexpr unsigned kDfuRequestTimeoutMs = 5000;
// Linux usbfs takes at most this many bytes in one control transfer.
constexpr uint16_t kMaxTransferSize = 4096;

enum DfuQuirk : unsigned
{
    QuirkPollTimeout = 1u << 0, // every status asks for 5 ms
    QuirkForceDfu11 = 1u << 1,  // the device speaks DFU 1.1 (0x0110) whatever it says
};
constexpr uint32_t kQuirkPollMs = 5;

unsigned dfuQuirks(uint16_t vid, uint16_t pid, uint16_t bcdDevice);
// Whether a DFU interface (class 0xFE, subclass 1) is in DFU mode rather than run-time mode.
bool dfuModeInterface(uint16_t vid, uint16_t pid, uint16_t dfuVersion, uint8_t protocol);

const char* dfuStateName(unsigned state);   // "INVALID" past dfuERROR
const char* dfuStatusText(unsigned status); // "INVALID" past 15

// The DFU functional descriptor among a list of class descriptors: its first bytes (at most 9)
// copied into out and their count; 0 when there is none; -1 when the list is malformed (a length
// of 0 or 1, or one that runs past the list).
int findFunctionalDescriptor(const std::vector<uint8_t>& list, uint8_t out[9]);

struct DfuInterface
{
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t bcdDevice = 0;
    unsigned quirks = 0;
    uint8_t configuration = 0;
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint8_t bus = 0;
    uint8_t address = 0;
    bool dfuMode = false;
    uint16_t dfuVersion = 0;
    uint16_t transferSize = 0; // as the device gave it
    std::string name = "UNKNOWN";
    std::string serial = "UNKNOWN";
    size_t device = 0; // index in the device list
};

struct DfuStatus
{
    uint8_t bStatus = 0;
    uint32_t pollTimeoutMs = 0;
    uint8_t bState = 0;
    std::string text;
};

struct DfuLimits
{
    uint32_t busyMs = 60000;      // status waits of one block
    uint32_t manifestMs = 120000; // status waits of the manifestation phase
};

enum DfuOutcome
{
    DfuFailed = 0,
    DfuDone = 1,
    // The device left during manifestation: the image is only in when the device comes back
    // running it.
    DfuDeviceGone = 2,
};

struct DfuEnv
{
    DfuUsb* usb = nullptr;
    std::function<void(int)> sleepMs;
    std::function<uint32_t()> tickMs;
    std::function<void(const std::string&)> message; // every text of the download
    UsbId match;                                     // the update device's identity
    DfuLimits limits;
};

class DfuDownloader
{
public:
    explicit DfuDownloader(DfuEnv env) : m_env(std::move(env)) {}

    // The DFU interfaces of the matching device, the last one found first. Needs an initialised
    // session.
    std::list<DfuInterface> search();
    // The whole download of an image: the session is opened and closed inside.
    DfuOutcome download(const uint8_t* image, size_t size);
    // DFU_GETSTATUS; on any answer but 6 bytes: false, bStatus 14, no poll time-out, dfuERROR.
    bool getStatus(int handle, const DfuInterface& dif, DfuStatus& out);

private:
    void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void progress(uint64_t sent, uint64_t total);
    bool startIdle(int handle, const DfuInterface& dif);
    DfuOutcome run(int handle, const DfuInterface& dif, uint16_t transferSize, const uint8_t* image,
                   size_t size);
    DfuOutcome manifest(int handle, const DfuInterface& dif);
    void sayState(const DfuStatus& st);

    DfuEnv m_env;
    int m_barLength = -1;
    uint32_t m_barSecond = 0;
};

} // namespace vexlo
