#pragma once
// The record of one logged-in camera. Created by UsbDevManage with the enumeration record the camera
// was logged in with; pages, pool tasks and recorders hold plain pointers to it. A record that a
// removal pass drops is retired, never freed while the manager lives, so a pointer taken before the
// removal never dangles (the removal event tells its holder to let go). A retired record says so
// (isRetired, and its login reads -1, so nothing sent through it reaches a device); only the same
// camera plugged back (same VID, PID, serial and path) brings it back to life, so a held pointer never
// starts to describe another camera.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "devices/DevPrivateCap.h"
#include "keelson/BoundedText.h"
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
    return keelson::readBounded(field);
}

// Identity text of a device: decimal VID '#' decimal PID '#' serial.
std::string devIdentity(const tagUSB_DEVICE_INFO& info);
// The pieces of an identity text split at '#' (runs count once); false unless there are exactly three.
// An id that is not a decimal number of at most 32 bits reads 0.
[[nodiscard]] bool parseDevIdentity(const std::string& id, uint32_t& vid, uint32_t& pid, std::string& serial);

// Matching rules the camera and microphone records share: equal VID and PID, and the serial too.
[[nodiscard]] bool sameVidPid(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b);
[[nodiscard]] bool sameVidPidSerial(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b);

namespace test {
struct DevRecordAccess;
}

// Record lock: every field below is read and written under m_mutex, and the accessors hand out copies,
// so a reader on any thread never sees a block half-written. Each field has one writer, said beside it:
// "manager" fields change only inside UsbDevManage (its refresh pass, configuration, preview and stream
// operations); "GUI thread" fields only through the public setters, on the GUI thread.
class UsbDev
{
public:
    // Number of cached property values and their read commands, in the order of m_propertyValues.
    static constexpr int kPropertyValueCount = 13;
    static const uint32_t kPropertyReadCommands[kPropertyValueCount];

    explicit UsbDev(const tagUSB_DEVICE_INFO& info);
    UsbDev(const UsbDev&) = delete;
    UsbDev& operator=(const UsbDev&) = delete;

    // Same camera: VID, PID, serial and all 260 bytes of the device path equal.
    [[nodiscard]] bool isSameDevice(const tagUSB_DEVICE_INFO& info) const;
    [[nodiscard]] bool isSameVidPid(const tagUSB_DEVICE_INFO& info) const;
    [[nodiscard]] bool isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const;
    // Retired by a removal pass: the camera is gone (until the same camera is plugged back).
    [[nodiscard]] bool isRetired() const;

    // Index in m_propertyValues of a property read or write command (3015/3016, ...), -1 for others.
    static int propertyIndex(uint32_t command);

    // ---- Readers (any thread)
    tagUSB_DEVICE_INFO devInfo() const;
    std::string deviceName() const;
    std::string serialNumber() const;
    std::string devicePath() const;
    std::string identity() const;
    std::string altSerial() const;
    [[nodiscard]] bool hasAltSerial() const;
    UsbVideoParam videoParam() const;
    // Number of valid capability entries (0: not read yet) and one entry (zero outside the table).
    int videoCapCount() const;
    UsbVideoCap videoCap(int index) const;
    [[nodiscard]] bool propertyCapsRead() const;
    UsbPropertyCap propertyCaps() const;
    // One entry of the property-capability record (zero outside it).
    tagUSB_PROPERTY propertyCap(int index) const;
    // The cached value of a property read or write command, zero for other commands.
    tagUSB_VIDEO_PROPERTY propertyValue(uint32_t command) const;
    UsbOsdConfig osdParam() const;
    DevPrivateCap privateCap() const;
    WindowIndex windowIndex() const;
    // The SDK's login id; -1 for a retired record.
    int32_t loginId() const;
    int32_t streamHandle() const;
    int32_t previewHandle() const;
    int32_t recordHandle() const;
    [[nodiscard]] bool isPreviewing() const;
    [[nodiscard]] bool hasAudio() const;
    int32_t playerPort() const;

    // ---- GUI thread only
    // The preview area: a microphone shares the camera's USB parent (set when a recording starts).
    void setHasAudio(bool hasAudio);
    // The on-screen-text page, after a successful write: the text of one overlay line.
    void setOsdLineText(int line, const char* text, size_t size);

private:
    friend class UsbDevManage;
    friend struct test::DevRecordAccess;
    friend bool readPrivateValue(UsbDev& dev, int command, int type);
    friend bool writePrivateValue(UsbDev& dev, int type, int value, bool wait);

    // Makes the record exactly what the constructor makes of info: nothing of an earlier camera (its
    // capabilities, private flags, alternative serial, handles or login) survives. Caller holds m_mutex.
    void resetAsNewLocked(const tagUSB_DEVICE_INFO& info);
    // Sets the private support flags from the capability field of the serial ("hex8_..."); the
    // alternative serial is used instead when the camera has one. Caller holds m_mutex.
    void parsePrivateCapLocked(const std::string& serial);
    tagUSB_VIDEO_PROPERTY* propertyValueLocked(uint32_t command);

    mutable std::mutex m_mutex;
    tagUSB_DEVICE_INFO m_devInfo;                 // manager (login)
    UsbVideoParam m_videoParam;                   // manager (3003 read, or the page's 3004 write it stores)
    UsbLoginResult m_loginResult;                 // manager (login)
    UsbVideoCap m_videoCaps[USB_VIDEO_CAP_COUNT]; // manager (3001 read)
    int32_t m_iVideoCapCount = 0;                 // manager (3001 read)
    bool m_bPropertyCapsRead = false;             // manager (3014 read)
    UsbPropertyCap m_propertyCaps;                // manager (3014 read)
    // 3029, 3015, 3017, 3023, 3021, 3043, 3049, 3045, 3051, 3037, 3039, 3035, 3053.
    tagUSB_VIDEO_PROPERTY m_propertyValues[kPropertyValueCount]; // manager (reads, and values pages wrote)
    UsbOsdConfig m_osdParam;                                     // GUI thread (the on-screen-text page)
    DevPrivateCap m_privateCap;             // manager (serial parse, private reads and writes)
    WindowIndex m_windowIndex = WindowNone; // manager (preview start and stop)
    int32_t m_iLoginId = -1;                // manager (login)
    int32_t m_iStreamHandle = -1;           // manager (stream-callback start)
    int32_t m_iPreviewHandle = -1;          // manager (preview start and stop)
    int32_t m_iRecordHandle = -1;           // manager (SDK recording start and stop)
    bool m_bPreviewing = false;             // manager (preview start and stop)
    bool m_bHasAudio = false;               // GUI thread (the preview area)
    bool m_bHasAltSerial = false;           // manager (refresh pass)
    char m_szAltSerial[49];                 // manager (refresh pass)
    int32_t m_iPlayerPort = -1;             // manager (preview start and stop)
    bool m_bRetired = false;                // manager (removal pass, and reuse for the same camera)
};

} // namespace camwise
