#pragma once
// Enumeration and login on the camera SDK the way the plug-in does them, shared by the SDK's tests,
// their helper programs and the preview benchmark.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "trellis/TrellisSdk.h"

namespace trellistest {

// The records of the devices present: the SDK's count, at most the plug-in's 40 records.
inline std::vector<tagUSB_DEVICE_INFO> EnumerateDevices()
{
    uint8_t flag = 1;
    const int count = std::min(USB_GetDeviceCountEx(&flag), 40);
    if (count <= 0) {
        return {};
    }
    std::vector<tagUSB_DEVICE_INFO> infos(static_cast<size_t>(count));
    std::memset(infos.data(), 0, infos.size() * sizeof(tagUSB_DEVICE_INFO));
    if (!USB_EnumDevices(count, infos.data())) {
        return {};
    }
    return infos;
}

// The login request and the sized result block for an enumerated device.
inline void FillLogin(const tagUSB_DEVICE_INFO& info, UsbLoginRequest* request, UsbLoginResult* result)
{
    std::memset(request, 0, sizeof(*request));
    request->dwSize = sizeof(*request);
    request->dwTimeout = 5000;
    request->dwDevIndex = info.dwIndex;
    request->dwVID = info.dwVID;
    request->dwPID = info.dwPID;
    std::memcpy(request->szSerialNumber, info.szSerialNumber, sizeof(request->szSerialNumber));
    request->byLoginMode = 1;
    std::memset(result, 0, sizeof(*result));
    result->dwSize = sizeof(*result);
}

// The login id of an enumerated device, -1 on failure.
inline int LoginDevice(const tagUSB_DEVICE_INFO& info)
{
    UsbLoginRequest request;
    UsbLoginResult result;
    FillLogin(info, &request, &result);
    return USB_Login(&request, &result);
}

// Logs into the device at a device path; -1 when no such device is present.
inline int LoginByPath(const std::string& path)
{
    for (const auto& info : EnumerateDevices()) {
        if (path == info.szDevicePath) {
            return LoginDevice(info);
        }
    }
    return -1;
}

} // namespace trellistest
