/*
 * Rebuilds the module's device table under its list lock and looks up update-mode devices by
 * turning an id string into a UsbId and asking the backend. enumerateDevices keeps each camera
 * that answers the identification request, then adds one update-mode record, or, when there is
 * none, a serial or HID audio update record chosen by the settings' priorities. QueryMagic reads
 * that table together with the enumerated flag, which enumerateDevices sets once the table is
 * complete.
 */
#include "Discovery.h"

#include "HidDescriptor.h"
#include "Module.h"
#include "Text.h"
#include "XuControl.h"

namespace vexlo {

const char16_t kUpdateDriveId[] = u"USB\\VID_0EFF&PID_0666";
const char16_t kSerialModeId[] = u"USB\\VID_0EFF&PID_9999";
const char16_t kDfuDeviceId[] = u"USB\\VID_0955&PID_701A";
const char16_t kHidModeId[] = u"HID\\VID_0955&PID_6789";
const char16_t kDfuDeviceName[] = u"DFU Device";

namespace {

// The caller holds listLock and has checked that count is below kMaxRecords; check is
// cameraCheck(camera) for a camera, 0 for a mode record, or the open HID handle.
void appendLocked(Module& m, uintptr_t check, VexloCamera* camera, int devType, const char16_t* name)
{
    m.table[m.count++] = UvcDevInst{check, camera, devType, name};
}

// Each listed camera is either kept in the table or released at once, so no camera stays open
// without a record; once the table is full, the remaining cameras are released without being
// identified.
void enumCamerasLocked(Module& m)
{
    for (VexloCamera* camera : backend().cameras()) {
        debugLine("video device: %s\n", camera->friendlyName().c_str());
        if (m.count < kMaxRecords && identifyCamera(camera))
            appendLocked(m, cameraCheck(camera), camera, UvcDevCamera, nullptr);
        else
            camera->release();
    }
}

} // namespace

UpdateDrive findUpdateDrive(std::u16string_view idPrefix)
{
    const UpdateDrive drive = backend().findUpdateDrive(parseUsbId(idPrefix));
    if (!drive.mountPoint.empty())
        debugLine("Get %s, disk = %s\n", toUtf8(idPrefix).c_str(), drive.mountPoint.c_str());
    return drive;
}

int findComPort(std::u16string_view idPrefix, std::u16string& out)
{
    const std::string port = backend().findSerialPort(parseUsbId(idPrefix));
    if (port.empty())
        return kNotFound;
    debugLine("Get Com id = %s, port = %s\n", toUtf8(idPrefix).c_str(), port.c_str());
    out = fromUtf8(port);
    return 0;
}

// The serial update mode is looked for before the DFU device, so the serial port wins when both
// are present.
int findUpdateModeDevice(std::u16string& out)
{
    const std::string port = backend().findSerialPort(parseUsbId(kSerialModeId));
    if (!port.empty()) {
        out = fromUtf8(port);
        return UvcDevSerialMode;
    }
    if (backend().usbDevicePresent(parseUsbId(kDfuDeviceId))) {
        out = kDfuDeviceName;
        return UvcDevDfu;
    }
    return 0;
}

int findHidPath(std::u16string_view text, std::u16string& out)
{
    const std::vector<std::string> nodes = backend().findHid(parseUsbId(text));
    if (nodes.empty())
        return kNotFound;
    debugLine("get hid dev:%s\n", nodes.front().c_str());
    out = fromUtf8(nodes.front());
    return 0;
}

// The returned handle belongs to the caller, and a handle of 0 counts as found; each node that
// does not match is closed before the next one is tried.
int findHidUpdateDevice(std::u16string_view text, std::u16string& out, int reportId, int reportSize)
{
    DeviceBackend& b = backend();
    for (const std::string& node : b.findHid(parseUsbId(text))) {
        const int handle = b.openHid(node);
        if (handle < 0)
            continue;
        std::vector<uint8_t> descriptor;
        if (b.hidReportDescriptor(handle, descriptor)) {
            const HidOutputLayout layout = firstOutputValue(descriptor.data(), descriptor.size());
            if (layout.found && layout.reportId == reportId && layout.reportCount == reportSize) {
                out = fromUtf8(node);
                return handle;
            }
        }
        b.closeHandle(handle);
    }
    return -1;
}

void enumerateDevices()
{
    Module& m = module();
    debugLine("Enum device\n");
    std::lock_guard<std::mutex> lock(m.listLock);
    m.enumerated = false;
    m.clearTableLocked();

    enumCamerasLocked(m);

    std::u16string name;
    int modeType = 0;
    // Update modes are tried in the order drive, then serial mode or DFU, then HID mode; the first
    // one found gives the single mode record.
    name = fromUtf8(findUpdateDrive(kUpdateDriveId).mountPoint);
    if (!name.empty())
        modeType = UvcDevDrive;
    else if (const int t = findUpdateModeDevice(name))
        modeType = t;
    else if (findHidPath(kHidModeId, name) == 0)
        modeType = UvcDevHidMode;

    if (modeType != 0) {
        copyBounded(m.nameBuffer, kNameChars, name);
        if (m.count < kMaxRecords)
            appendLocked(m, 0, nullptr, modeType, m.nameBuffer);
    } else {
        const Settings& s = m.settings;
        bool serialAudio = false;
        // The serial audio device is looked for only when no camera was recorded, so count is 0
        // here.
        if (s.cdcPriority > 0 && m.count == 0 && findComPort(s.cdcUsbId, name) == 0) {
            copyBounded(m.nameBuffer, kNameChars, name);
            appendLocked(m, 0, nullptr, UvcDevSerialAudio, m.nameBuffer);
            serialAudio = true;
        }
        // Example: with cdcPriority 1, hidPriority 2 and both devices present, the serial record
        // is appended, the HID device is found, count drops back to 0, and the HID record takes
        // its slot and the shared name buffer. With cdcPriority 2 and hidPriority 1, HID is not
        // searched once serial is found.
        if (s.hidPriority > 0 && (s.hidPriority > s.cdcPriority || !serialAudio)) {
            const int handle = findHidUpdateDevice(s.hidUsbId, name, s.hidReportId, s.hidReportSize);
            if (handle >= 0) {
                if (serialAudio)
                    m.count = 0;
                if (m.count < kMaxRecords) {
                    copyBounded(m.nameBuffer, kNameChars, name);
                    appendLocked(m, uintptr_t(handle), nullptr, UvcDevHidAudio, m.nameBuffer);
                } else {
                    // A full table cannot take the record, so the handle is closed rather than
                    // left open with no owner.
                    backend().closeHandle(handle);
                }
            }
        }
        if (m.count == 0)
            m.nameBuffer[0] = 0;
    }
    m.enumerated = true;
    debugLine("get dev num=%d\n", m.count);
}

// Token 0 clears the enumerated flag and answers 0. An audio update device being upgraded counts
// as soon as its id is visible. Otherwise the answer is 1 only when a completed table holds a
// camera or an audio update record; mode records have no pDev and are not counted.
int QueryMagic(int token)
{
    Module& m = module();
    if (token == 0) {
        m.enumerated = false;
        return 0;
    }
    std::u16string found;
    const int devType = m.upgradingDevType;
    if (devType == UvcDevHidAudio && findHidPath(m.settings.hidUsbId, found) == 0)
        return 1;
    if (devType == UvcDevSerialAudio && findComPort(m.settings.cdcUsbId, found) == 0)
        return 1;
    if (!m.enumerated)
        return 0;
    int num = 0;
    {
        std::lock_guard<std::mutex> lock(m.listLock);
        for (int i = 0; i < m.count; ++i)
            if (m.table[i].pDev || m.table[i].devType == UvcDevHidAudio ||
                m.table[i].devType == UvcDevSerialAudio)
                ++num;
    }
    if (num == 0)
        return 0;
    debugLine("QueryMagic ok, num=%d\n", num);
    return 1;
}

} // namespace vexlo
