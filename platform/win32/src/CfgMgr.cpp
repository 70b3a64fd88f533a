#include "win32/CfgMgr.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "CfgMgrUdev.h"
#include "usbsim/Bus.h"
#include "usbsim/DeviceWorld.h"

namespace win32 {

std::string DeviceInstanceIdFromPath(const std::string& path)
{
    size_t start = path.find("USB");
    if (start == std::string::npos) {
        start = path.find("usb");
    }
    if (start == std::string::npos) {
        return std::string();
    }
    std::string id = path.substr(start, 260);
    for (char& c : id) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const size_t classSuffix = id.find("#{");
    if (classSuffix != std::string::npos) {
        id.resize(classSuffix);
    }
    std::replace(id.begin(), id.end(), '#', '\\');
    return id;
}

} // namespace win32

namespace {

std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Node numbers handed out so far: node n is ids[n - 1], kept in capitals. Only distinct ids get a
// node, so the table grows with the devices the process has seen, not with the lookups.
std::mutex g_nodesMutex;
std::vector<std::string> g_nodeIds;

DEVINST nodeOfLocked(const std::string& upperId)
{
    const auto it = std::find(g_nodeIds.begin(), g_nodeIds.end(), upperId);
    if (it != g_nodeIds.end()) {
        return static_cast<DEVINST>(it - g_nodeIds.begin() + 1);
    }
    g_nodeIds.push_back(upperId);
    return static_cast<DEVINST>(g_nodeIds.size());
}

bool idOfLocked(DEVINST node, std::string& id)
{
    if (node == 0 || node > g_nodeIds.size()) {
        return false;
    }
    id = g_nodeIds[node - 1];
    return true;
}

enum class Presence
{
    None,
    Device, // a plugged device has this instance id
    Parent  // a plugged device has this parent
};

// What the present devices say about an instance id (capitals); parentId gets the device's parent.
Presence lookUp(const std::string& upperId, std::string* parentId)
{
    Presence found = Presence::None;
    for (const auto& device : usbsim::Bus::Instance()->devices()) {
        const usbsim::DeviceDesc& desc = device->desc();
        if (win32::DeviceInstanceIdFromPath(desc.path) == upperId) {
            if (parentId) {
                *parentId = upper(desc.parentId);
            }
            return Presence::Device;
        }
        if (!desc.parentId.empty() && upper(desc.parentId) == upperId) {
            found = Presence::Parent;
        }
    }
    // On the machine's own devices the tree is udev's: a camera's or microphone's USB interface and
    // the USB device above it.
    if (found == Presence::None && usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real) {
        switch (win32::detail::LookUpUsbInstance(upperId, parentId)) {
        case win32::detail::UdevPresence::Interface:
            return Presence::Device;
        case win32::detail::UdevPresence::Device:
            return Presence::Parent;
        case win32::detail::UdevPresence::None:
            break;
        }
    }
    return found;
}

} // namespace

CONFIGRET CM_Locate_DevNodeA(DEVINST* pdnDevInst, const char* pDeviceID, ULONG ulFlags)
{
    if (!pdnDevInst || !pDeviceID) {
        return CR_INVALID_POINTER;
    }
    *pdnDevInst = 0;
    if (ulFlags != 0) {
        return CR_INVALID_FLAG;
    }
    const size_t length = strnlen(pDeviceID, MAX_DEVICE_ID_LEN + 1);
    if (length == 0 || length > MAX_DEVICE_ID_LEN) {
        return CR_INVALID_DEVICE_ID;
    }
    const std::string id = upper(std::string(pDeviceID, length));
    if (lookUp(id, nullptr) == Presence::None) {
        return CR_NO_SUCH_DEVNODE;
    }
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    *pdnDevInst = nodeOfLocked(id);
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(DEVINST* pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    if (!pdnDevInst) {
        return CR_INVALID_POINTER;
    }
    *pdnDevInst = 0;
    if (ulFlags != 0) {
        return CR_INVALID_FLAG;
    }
    std::string id;
    {
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        if (!idOfLocked(dnDevInst, id)) {
            return CR_INVALID_DEVNODE;
        }
    }
    std::string parentId;
    if (lookUp(id, &parentId) != Presence::Device || parentId.empty() ||
        parentId.size() > MAX_DEVICE_ID_LEN) {
        return CR_NO_SUCH_DEVNODE;
    }
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    *pdnDevInst = nodeOfLocked(parentId);
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_Size(ULONG* pulLen, DEVINST dnDevInst, ULONG ulFlags)
{
    if (!pulLen) {
        return CR_INVALID_POINTER;
    }
    *pulLen = 0;
    if (ulFlags != 0) {
        return CR_INVALID_FLAG;
    }
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    std::string id;
    if (!idOfLocked(dnDevInst, id)) {
        return CR_INVALID_DEVNODE;
    }
    *pulLen = static_cast<ULONG>(id.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, char16_t* Buffer, ULONG BufferLen, ULONG ulFlags)
{
    if (!Buffer) {
        return CR_INVALID_POINTER;
    }
    if (ulFlags != 0) {
        return CR_INVALID_FLAG;
    }
    std::string id;
    {
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        if (!idOfLocked(dnDevInst, id)) {
            return CR_INVALID_DEVNODE;
        }
    }
    if (BufferLen <= id.size()) {
        return CR_BUFFER_SMALL;
    }
    // Instance ids are ASCII (the simulated world's paths and parent ids); other bytes pass as they are.
    for (size_t i = 0; i < id.size(); ++i) {
        Buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(id[i]));
    }
    Buffer[id.size()] = u'\0';
    return CR_SUCCESS;
}
