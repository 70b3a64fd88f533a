#pragma once
// The configuration manager's device-tree lookups, answered from the simulated USB world: a device
// node is a plugged device, found by the device instance id its interface path carries
// ("\\?\usb#vid_..&pid_..&mi_00#7&..#{class}\x" gives "USB\VID_..&PID_..&MI_00\7&.."), and its
// parent is the USB parent device the device was plugged with. A parent node has no parent of its own.
//
// Device instance ids compare without regard to case, as Windows compares them. Node numbers stay
// valid for the life of the process; a node whose device is unplugged can no longer be located, but
// its id can still be read. All functions are thread-safe.
#include "win32/Win32Export.h"
#include <cstdint>
#include <string>

using CONFIGRET = uint32_t;
using DEVINST = uint32_t;
using ULONG = uint32_t;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_INVALID_DEVICE_ID = 0x1E;

// Longest device instance id, in characters without the terminating NUL.
constexpr ULONG MAX_DEVICE_ID_LEN = 200;

// The node of a present device (or of a present device's parent) with that instance id. Flags must be 0.
[[nodiscard]] WIN32_API CONFIGRET CM_Locate_DevNodeA(DEVINST* pdnDevInst, const char* pDeviceID,
                                                     ULONG ulFlags);
// The parent node of a device node; CR_NO_SUCH_DEVNODE when it has none or its device is gone.
[[nodiscard]] WIN32_API CONFIGRET CM_Get_Parent(DEVINST* pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
// Length of the node's instance id in characters, without the terminating NUL.
[[nodiscard]] WIN32_API CONFIGRET CM_Get_Device_ID_Size(ULONG* pulLen, DEVINST dnDevInst, ULONG ulFlags);
// The node's instance id, NUL-terminated, in 2-byte characters; BufferLen counts characters and must
// leave room for the NUL (CR_BUFFER_SMALL otherwise, nothing written).
[[nodiscard]] WIN32_API CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, char16_t* Buffer, ULONG BufferLen,
                                                    ULONG ulFlags);

namespace win32 {

// The device instance id an interface path carries: from the first "USB" (else "usb"), at most 260
// bytes, letters in capitals, cut before the interface class ("#{"), '#' turned into '\'. Empty when
// the path names no USB device.
WIN32_API std::string DeviceInstanceIdFromPath(const std::string& path);

} // namespace win32
