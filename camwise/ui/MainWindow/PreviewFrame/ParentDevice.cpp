/*
 * Looks up the device instance id behind an interface path, steps one level up the configuration
 * manager's device tree, and reads the parent's id as UTF-16 text in the local code page. Two
 * paths match only when both give the same non-empty parent id.
 */
#include "ParentDevice.h"

#include <QString>

#include <vector>

#include "win32/CfgMgr.h"

namespace camwise {

std::string getParentDeviceId(const std::string& devicePath)
{
    const std::string instanceId = win32::DeviceInstanceIdFromPath(devicePath);
    if (instanceId.empty()) {
        return std::string();
    }
    DEVINST node = 0;
    DEVINST parent = 0;
    ULONG length = 0;
    if (CM_Locate_DevNodeA(&node, instanceId.c_str(), 0) != CR_SUCCESS ||
        CM_Get_Parent(&parent, node, 0) != CR_SUCCESS ||
        CM_Get_Device_ID_Size(&length, parent, 0) != CR_SUCCESS || length == 0 ||
        length > MAX_DEVICE_ID_LEN) {
        return std::string();
    }
    // The size leaves out the terminating NUL, so one extra char is allocated and passed, and only
    // length chars are converted.
    std::vector<char16_t> wide(length + 1, u'\0');
    if (CM_Get_Device_IDW(parent, wide.data(), length + 1, 0) != CR_SUCCESS) {
        return std::string();
    }
    const QByteArray local = QString::fromUtf16(wide.data(), static_cast<int>(length)).toLocal8Bit();
    if (local.isEmpty() || local.size() > kParentIdSize - 1) {
        return std::string();
    }
    return local.toStdString();
}

bool isSameParentDevice(const std::string& pathA, const std::string& pathB)
{
    const std::string a = getParentDeviceId(pathA);
    if (a.empty()) {
        return false;
    }
    const std::string b = getParentDeviceId(pathB);
    return !b.empty() && a == b;
}

} // namespace camwise
