#pragma once
// The Linux back end: cameras are V4L2 capture nodes reached through the UVC driver's
// extension-unit query, update drives are mounted removable disks, serial ports are USB ttys, HID
// devices are hidraw nodes, the DFU device is looked up through libusb.
#include "Backend.h"
#include "DeviceTree.h"

#include <memory>
#include <string>

namespace vexlo {
namespace linuxdev {

// A back end over the given device tree; mount points come from the mountinfo file at that path.
std::shared_ptr<DeviceBackend> makeBackend(std::shared_ptr<DeviceTree> tree, std::string mountInfoPath);

// Whether the open folder is the root of a mount of the device's whole file system, by the folder's
// mount as the mountinfo text lists it. False where the kernel cannot tell a folder's mount (before
// Linux 5.8).
bool isDriveRootFolder(int folderFd, dev_t device, const std::string& mountinfo);

} // namespace linuxdev
} // namespace vexlo
