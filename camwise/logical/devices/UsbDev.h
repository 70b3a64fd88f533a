#pragma once
// The record of one logged-in camera. Created by UsbDevManage with the enumeration record the camera
// was logged in with; pages, pool tasks and recorders hold plain pointers to it. A record that a
// removal pass drops is never freed while the process runs, so a pointer taken before the removal
// never dangles (the removal event tells its holder to let go); the manager hands retired records to
// cameras plugged later, reset as new, so that their number stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/DevPrivateCap.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

// Preview window showing a camera: 1 to 4, 0 when none.
enum WindowIndex : int32_t
{
    WindowNone = 0,
    Window1 = 1,
    Window2 = 2,
    Window3 = 3,
    Window4 = 4
};

// Text of a fixed-size field that a device filled: up to the first NUL, never past the field.
template <size_t N> inline std::string devText(const char (&field)[N])
{
    const void* end = std::memchr(field, '\0', N);
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N;
    return std::string(field, length);
}

// Identity text of a device: decimal VID '#' decimal PID '#' serial.
std::string devIdentity(const tagUSB_DEVICE_INFO& info);
// The pieces of an identity text split at '#' (runs count once); false unless there are exactly three.
// An id that is not a decimal number of at most 32 bits reads 0.
bool parseDevIdentity(const std::string& id, uint32_t& vid, uint32_t& pid, std::string& serial);

// Matching rules the camera and microphone records share: equal VID and PID, and the serial too.
bool sameVidPid(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b);
bool sameVidPidSerial(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b);

class UsbDev
{
public:
    // Number of cached property values and their read commands, in the order of m_propertyValues.
    static constexpr int kPropertyValueCount = 13;
    static const uint32_t kPropertyReadCommands[kPropertyValueCount];

    explicit UsbDev(const tagUSB_DEVICE_INFO& info);
    UsbDev(const UsbDev&) = delete;
    UsbDev& operator=(const UsbDev&) = delete;

    // Makes the record exactly what the constructor makes of info: nothing of an earlier camera (its
    // capabilities, private flags, alternative serial, handles or login) survives. The manager uses it to
    // give a retired record to a newly plugged camera.
    void resetAsNew(const tagUSB_DEVICE_INFO& info);

    // Same camera: VID, PID, serial and all 260 bytes of the device path equal.
    bool isSameDevice(const tagUSB_DEVICE_INFO& info) const;
    bool isSameVidPid(const tagUSB_DEVICE_INFO& info) const;
    bool isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const;

    // Sets the private support flags from the capability field of the serial ("hex8_..."); the
    // alternative serial is used instead when the camera has one.
    void parsePrivateCap(const std::string& serial);

    // Index in m_propertyValues of a property read or write command (3015/3016, ...), -1 for others.
    static int propertyIndex(uint32_t command);
    // The cached value of a property read or write command, null for other commands.
    tagUSB_VIDEO_PROPERTY* propertyValue(uint32_t command);

    std::string deviceName() const { return devText(m_devInfo.szDeviceName); }
    std::string serialNumber() const { return devText(m_devInfo.szSerialNumber); }
    std::string devicePath() const { return devText(m_devInfo.szDevicePath); }
    std::string identity() const { return devIdentity(m_devInfo); }
    std::string altSerial() const { return devText(m_szAltSerial); }

    tagUSB_DEVICE_INFO m_devInfo;
    UsbVideoParam m_videoParam;
    UsbLoginResult m_loginResult;
    UsbVideoCap m_videoCaps[USB_VIDEO_CAP_COUNT];
    int32_t m_iVideoCapCount = 0;
    bool m_bPropertyCapsRead = false;
    UsbPropertyCap m_propertyCaps;
    // 3029, 3015, 3017, 3023, 3021, 3043, 3049, 3045, 3051, 3037, 3039, 3035, 3053.
    tagUSB_VIDEO_PROPERTY m_propertyValues[kPropertyValueCount];
    UsbOsdConfig m_osdParam;
    DevPrivateCap m_privateCap;
    WindowIndex m_windowIndex = WindowNone;
    int32_t m_iLoginId = -1;
    int32_t m_iStreamHandle = -1;
    int32_t m_iPreviewHandle = -1;
    int32_t m_iRecordHandle = -1;
    bool m_bPreviewing = false;
    bool m_bHasAudio = false;
    bool m_bHasAltSerial = false;
    char m_szAltSerial[49];
    int32_t m_iPlayerPort = -1;
};

} // namespace camwise
