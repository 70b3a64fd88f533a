#pragma once
// Pairs a camera with its microphone: both belong to the same USB device when their interface paths
// lead to the same parent device in the configuration manager's device tree.
#include <string>

namespace camwise {

// Longest parent id kept, terminating NUL included.
constexpr int kParentIdSize = 260;

// The device instance id of the USB parent of the device behind an interface path, in the local
// 8-bit code page; empty when the path names no USB device, the device or its parent is not present,
// or the id would not fit kParentIdSize.
std::string getParentDeviceId(const std::string& devicePath);

// True when both paths have a parent id and the ids are equal. A path without one matches nothing.
bool isSameParentDevice(const std::string& pathA, const std::string& pathB);

} // namespace camwise
