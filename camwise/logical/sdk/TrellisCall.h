#pragma once
// The plug-in's one door to the camera SDK: a stateless object, one method per SDK function, reached
// through CSingleton<TrellisCall>::Instance(). Status functions come back as bool (nonzero is true);
// ids, counts and handles pass through unchanged (0 is a valid id, negative is a failure).
#include <cstdint>

#include "keelson/Singleton.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class TrellisCall
{
public:
    [[nodiscard]] bool usbSDKInit();
    [[nodiscard]] bool usbSetLogToFile(int level, const char* logDir, int autoDelete);
    int usbGetDeviceCountEx(uint8_t* flag);
    [[nodiscard]] bool usbEnumDevices(int count, tagUSB_DEVICE_INFO* devices);
    int usbLogin(UsbLoginRequest* request, UsbLoginResult* result);
    [[nodiscard]] bool usbGetDeviceConfig(int loginId, int command, void* input, void* output);
    [[nodiscard]] bool usbSetDeviceConfig(int loginId, int command, void* input, void* output);
    int usbStartPreview(int loginId, UsbPreviewParam* param);
    int usbGetPlayerPort(int loginId, int previewHandle);
    int usbStartStreamCallback(int loginId, UsbStreamCallbackParam* param);
    int usbStartRecord(int loginId, UsbRecordParam* param);
    [[nodiscard]] bool usbCapture(int loginId, UsbCaptureParam* param);
    [[nodiscard]] bool usbStopChannel(int loginId, int handle);
    [[nodiscard]] bool usbGetRecordState(int loginId, int recordHandle, UsbRecordState* state);
    int usbGetLastError();
    int usbGetDeviceCount();
    [[nodiscard]] bool usbLogout(int loginId);
    [[nodiscard]] bool usbCleanup();
};

// The one TrellisCall every caller shares.
inline TrellisCall* trellisCall()
{
    return CSingleton<TrellisCall>::Instance();
}

} // namespace camwise
