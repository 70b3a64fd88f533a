#pragma once
// Device discovery: the device table that KT_UVC_EnumDevice rebuilds, the look-ups the updaters use
// while a camera reboots into an update mode, and QueryMagic, the updaters' verify callback.
#include "Backend.h"

#include <string>

namespace vexlo {

// Fixed identities of the maker's update modes.
extern const char16_t kUpdateDriveId[]; // "USB\VID_0EFF&PID_0666"
extern const char16_t kSerialModeId[];  // "USB\VID_0EFF&PID_9999"
extern const char16_t kDfuDeviceId[];   // "USB\VID_0955&PID_701A"
extern const char16_t kHidModeId[];     // "HID\VID_0955&PID_6789"
extern const char16_t kDfuDeviceName[]; // "DFU Device"

constexpr int kNotFound = 259;
// One record stays free so that the 8-bit count never wraps to 0.
constexpr int kMaxRecords = 255;

void enumerateDevices();

// The update drive, an empty mount point when none.
UpdateDrive findUpdateDrive(std::u16string_view idPrefix);
// 0 and the port's node in out, else kNotFound.
int findComPort(std::u16string_view idPrefix, std::u16string& out);
// 2 with the port, 4 with "DFU Device", or 0.
int findUpdateModeDevice(std::u16string& out);
// 0 and the node in out, else kNotFound.
int findHidPath(std::u16string_view text, std::u16string& out);
// An open descriptor of a HID device whose first output value has the report id and count, and its
// node in out; -1 when there is none.
int findHidUpdateDevice(std::u16string_view text, std::u16string& out, int reportId, int reportSize);

int QueryMagic(int token);

} // namespace vexlo
