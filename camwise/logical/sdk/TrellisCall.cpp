/*
 * Each method makes a single call to the matching USB_ function with its arguments passed on as
 * given. The class holds no state of its own, so anything that persists between calls, such as a
 * login or a channel, is kept by the SDK.
 */
#include "sdk/TrellisCall.h"

namespace camwise {

bool TrellisCall::usbSDKInit()
{
    // Any nonzero status counts as success, so callers cannot tell different nonzero codes apart.
    return USB_Init() != 0;
}

bool TrellisCall::usbSetLogToFile(int level, const char* logDir, int autoDelete)
{
    return USB_SetLogToFile(level, logDir, autoDelete) != 0;
}

int TrellisCall::usbGetDeviceCountEx(uint8_t* flag)
{
    return USB_GetDeviceCountEx(flag);
}

bool TrellisCall::usbEnumDevices(int count, tagUSB_DEVICE_INFO* devices)
{
    return USB_EnumDevices(count, devices) != 0;
}

// The login id is returned unconverted, because later calls take it back as loginId.
int TrellisCall::usbLogin(UsbLoginRequest* request, UsbLoginResult* result)
{
    return USB_Login(request, result);
}

bool TrellisCall::usbGetDeviceConfig(int loginId, int command, void* input, void* output)
{
    // The command is narrowed to uint32_t and the untyped pointers are cast to the SDK's config
    // structures without any check. The caller must pass buffers of the types that the command
    // expects.
    return USB_GetDeviceConfig(loginId, static_cast<uint32_t>(command),
                               static_cast<UsbConfigInputInfo*>(input),
                               static_cast<UsbConfigOutputInfo*>(output)) != 0;
}

bool TrellisCall::usbSetDeviceConfig(int loginId, int command, void* input, void* output)
{
    // The same casts as the get call apply here, so the same rule about buffer types holds.
    return USB_SetDeviceConfig(loginId, static_cast<uint32_t>(command),
                               static_cast<UsbConfigInputInfo*>(input),
                               static_cast<UsbConfigOutputInfo*>(output)) != 0;
}

int TrellisCall::usbStartPreview(int loginId, UsbPreviewParam* param)
{
    return USB_StartPreview(loginId, param);
}

int TrellisCall::usbGetPlayerPort(int loginId, int previewHandle)
{
    return USB_GetPlayerPort(loginId, previewHandle);
}

int TrellisCall::usbStartStreamCallback(int loginId, UsbStreamCallbackParam* param)
{
    return USB_StartStreamCallback(loginId, param);
}

int TrellisCall::usbStartRecord(int loginId, UsbRecordParam* param)
{
    return USB_StartRecord(loginId, param);
}

bool TrellisCall::usbCapture(int loginId, UsbCaptureParam* param)
{
    return USB_Capture(loginId, param) != 0;
}

bool TrellisCall::usbStopChannel(int loginId, int handle)
{
    return USB_StopChannel(loginId, handle) != 0;
}

bool TrellisCall::usbGetRecordState(int loginId, int recordHandle, UsbRecordState* state)
{
    return USB_GetRecordState(loginId, recordHandle, state) != 0;
}

int TrellisCall::usbGetLastError()
{
    // The SDK's own error code is passed through unchanged.
    return USB_GetLastError();
}

int TrellisCall::usbGetDeviceCount()
{
    return USB_GetDeviceCount();
}

bool TrellisCall::usbLogout(int loginId)
{
    return USB_Logout(loginId) != 0;
}

bool TrellisCall::usbCleanup()
{
    return USB_Cleanup() != 0;
}

} // namespace camwise
