// Initialisation, the SDK's log, enumeration and login.
#include <cstring>

#include "TrellisInternal.h"
#include "TrellisLog.h"
#include "keelson/BoundedText.h"
#include "v4l2/AlsaMicrophones.h"
#include "v4l2/V4l2Sdk.h"

using namespace trellis::detail;

namespace {

// Longest accepted log folder text in bytes, not counting the terminator.
constexpr size_t kMaxLogDir = 4095;

// Cameras and microphones, in plug order: the devices the SDK reports.
std::vector<std::shared_ptr<usbsim::Device>> SdkDevices()
{
    std::vector<std::shared_ptr<usbsim::Device>> out;
    for (const auto& d : usbsim::Bus::Instance()->devices()) {
        if (d->kind() == usbsim::DeviceKind::Camera || d->kind() == usbsim::DeviceKind::Microphone) {
            out.push_back(d);
        }
    }
    return out;
}

void FillDeviceInfo(tagUSB_DEVICE_INFO& info, const usbsim::Device& device)
{
    const usbsim::DeviceDesc& d = device.desc();
    // The record is zeroed first, so text fields shorter than their arrays end in zero bytes and
    // fields not set here read 0.
    std::memset(&info, 0, sizeof(info));
    info.dwSize = sizeof(info);
    // dwIndex is the bus id, which USB_Login looks up through Bus::find. It is not the position in
    // the enumerated list.
    info.dwIndex = device.id();
    info.dwVID = d.vid;
    info.dwPID = d.pid;
    keelson::copyBounded(info.szManufacturer, d.manufacturer);
    keelson::copyBounded(info.szDeviceName, d.name);
    keelson::copyBounded(info.szSerialNumber, d.serial);
    info.byChannel = d.channel;
    keelson::copyBounded(info.szDevicePath, d.path);
    info.byDeviceType =
        d.kind == usbsim::DeviceKind::Camera ? USB_DEVICE_TYPE_CAMERA : USB_DEVICE_TYPE_MICROPHONE;
    info.dwBCD = d.bcd;
    keelson::copyBounded(info.szParentId, d.parentId);
}

} // namespace

extern "C" {

int USB_Init(void)
{
    // needsInit is false: this call is what marks the SDK initialised, so it cannot require that
    // state.
    Call call("USB_Init", -1, -1, false);
    if (call.refused()) {
        return 0;
    }
    usbsim::World::EnsureStarted();
    SetInitialised(true);
    SdkLog(3, "USB_Init");
    return call.ok(1);
}

int USB_Cleanup(void)
{
    Call call("USB_Cleanup");
    if (call.refused()) {
        return 0;
    }
    // Channels are stopped first, while their logins still exist. Then come logins, the init flag
    // and the simulated world, and the log is closed after its last line.
    CleanupChannels(-1);
    RemoveAllLogins();
    SetInitialised(false);
    usbsim::World::Stop();
    SdkLog(3, "USB_Cleanup");
    SdkLogClose();
    return call.ok(1);
}

int USB_SetLogToFile(int level, const char* logDir, int autoDelete)
{
    Call call("USB_SetLogToFile", -1, -1, false);
    if (call.refused()) {
        return 0;
    }
    (void)autoDelete;
    // Accepted levels are 0 to 5. autoDelete is ignored.
    if (!logDir || level < 0 || level > 5) {
        return call.fail(USB_ERR_PARAMETER, 0);
    }
    // The folder text comes from the caller: one that does not end within a path's length is refused
    // rather than cut, which would put the log into another folder.
    const size_t length = strnlen(logDir, kMaxLogDir + 1);
    // Worked example: with a bound of 4096, a 4095-byte folder gives 4095 and is accepted. A
    // longer or unterminated text gives 4096 and is refused.
    if (length > kMaxLogDir) {
        return call.fail(USB_ERR_PARAMETER, 0,
                         KEELSON_JOURNAL_TEXT("folder longer than " + std::to_string(kMaxLogDir)));
    }
    const std::string dir(logDir, length);
    if (!SdkLogOpen(level, dir)) {
        return call.fail(USB_ERR_FILE, 0, KEELSON_JOURNAL_TEXT(dir));
    }
    SdkLog(3, "log opened, level " + std::to_string(level));
    return call.ok(1, KEELSON_JOURNAL_TEXT(dir));
}

int USB_GetLastError(void)
{
    return LastError();
}

int USB_GetDeviceCount(void)
{
    Call call("USB_GetDeviceCount");
    if (call.refused()) {
        return -1;
    }
    // Unlike most calls, a refusal here returns -1, since 0 is a valid count.
    if (trellis::v4l2::Active()) {
        return trellis::v4l2::SdkDeviceCount(call);
    }
    return call.ok(static_cast<int>(SdkDevices().size()));
}

int USB_GetDeviceCountEx(uint8_t* pbyFlag)
{
    Call call("USB_GetDeviceCountEx");
    if (call.refused()) {
        return -1;
    }
    if (!pbyFlag) {
        return call.fail(USB_ERR_PARAMETER, -1);
    }
    if (trellis::v4l2::Active()) {
        return trellis::v4l2::SdkDeviceCount(call);
    }
    // The flag is only read into the journal text; it does not change the count.
    const int count = static_cast<int>(SdkDevices().size());
    SdkLog(3, "device count " + std::to_string(count));
    return call.ok(count, KEELSON_JOURNAL_TEXT("flag=" + std::to_string(*pbyFlag)));
}

int USB_EnumDevices(int count, tagUSB_DEVICE_INFO* pDevices)
{
    Call call("USB_EnumDevices");
    if (call.refused()) {
        return 0;
    }
    // The count must be positive. On success the result is 1, not the number of records filled.
    if (count <= 0 || !pDevices) {
        return call.fail(USB_ERR_PARAMETER, 0, KEELSON_JOURNAL_TEXT("count=" + std::to_string(count)));
    }
    if (trellis::v4l2::Active()) {
        return trellis::v4l2::SdkEnumDevices(call, count, pDevices);
    }
    const auto devices = SdkDevices();
    // A count above the real number leaves the extra records zeroed; one below fills only count.
    for (int i = 0; i < count; ++i) {
        if (i < static_cast<int>(devices.size())) {
            FillDeviceInfo(pDevices[i], *devices[i]);
        } else {
            std::memset(&pDevices[i], 0, sizeof(tagUSB_DEVICE_INFO));
        }
    }
    return call.ok(1, KEELSON_JOURNAL_TEXT("count=" + std::to_string(count) +
                                           " present=" + std::to_string(devices.size())));
}

int USB_Login(UsbLoginRequest* pRequest, UsbLoginResult* pResult)
{
    Call call("USB_Login");
    if (call.refused()) {
        return -1;
    }
    // A size field that differs from this SDK's struct size is a parameter error. It is checked
    // before any other field is read.
    if (!pRequest || !pResult || pRequest->dwSize != sizeof(UsbLoginRequest) ||
        pResult->dwSize != sizeof(UsbLoginResult)) {
        return call.fail(USB_ERR_PARAMETER, -1);
    }
    if (trellis::v4l2::Active()) {
        if (trellis::v4l2::IsMicrophoneIndex(pRequest->dwDevIndex)) {
            return trellis::v4l2::MicrophoneLogin(call, *pRequest, pResult);
        }
        return trellis::v4l2::SdkLogin(call, *pRequest, pResult);
    }
    const std::string serial = keelson::readBounded(pRequest->szSerialNumber);
    const std::string detail = "index=" + std::to_string(pRequest->dwDevIndex) +
                               " vid=" + std::to_string(pRequest->dwVID) +
                               " pid=" + std::to_string(pRequest->dwPID) + " serial=" + serial;
    std::shared_ptr<usbsim::Device> device = usbsim::Bus::Instance()->find(pRequest->dwDevIndex);
    // A device matches only when the bus id, VID, PID and serial all agree and it is plugged; a
    // speaker is never logged into. The device serial is read through the same bound as the
    // request's field before the two are compared.
    if (!device || device->kind() == usbsim::DeviceKind::Speaker || !device->plugged() ||
        device->desc().vid != pRequest->dwVID || device->desc().pid != pRequest->dwPID ||
        keelson::readBounded(device->desc().serial.c_str(), sizeof(pRequest->szSerialNumber) - 1) != serial) {
        return call.fail(USB_ERR_DEVICE_NOT_FOUND, -1, KEELSON_JOURNAL_TEXT(detail));
    }
    const usbsim::DeviceDesc& d = device->desc();
    // The result is zeroed but its size field is restored, so the caller's dwSize survives.
    const uint32_t size = pResult->dwSize;
    std::memset(pResult, 0, sizeof(*pResult));
    pResult->dwSize = size;
    pResult->byDeviceType =
        d.kind == usbsim::DeviceKind::Camera ? USB_DEVICE_TYPE_CAMERA : USB_DEVICE_TYPE_MICROPHONE;
    pResult->byChannel = d.channel;
    keelson::copyBounded(pResult->szDeviceName, d.name);
    pResult->dwBCD = d.bcd;
    // The login id comes from AddLogin, from 0 upward, and is returned as the call result. A
    // failure returns -1.
    const int id = AddLogin(device);
    SdkLog(3, "login " + std::to_string(id) + ": " + detail);
    return call.ok(id, KEELSON_JOURNAL_TEXT(detail));
}

int USB_Logout(int lUserID)
{
    Call call("USB_Logout", lUserID);
    if (call.refused()) {
        return 0;
    }
    // Channels of the id are stopped even when the id is unknown; the unknown id then fails with
    // USB_ERR_USER_NOT_EXIST.
    CleanupChannels(lUserID);
    if (!RemoveLogin(lUserID)) {
        return call.fail(USB_ERR_USER_NOT_EXIST, 0);
    }
    return call.ok(1);
}

} // extern "C"
