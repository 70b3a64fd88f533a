#pragma once
// Test seam of the DFU updater: a scripted USB side in place of libusb, and the bounds of its
// status waits. Product code never includes this header.
#include "Dfu.h"
#include "DfuUsb.h"

#include <memory>

namespace vexlo {
namespace test {

// The USB side of every following DFU download; null returns to libusb.
void InstallDfuUsb(std::shared_ptr<DfuUsb> usb);

// The bounds of the DFU status waits of the following upgrades.
void SetDfuLimits(const DfuLimits& limits);

} // namespace test
} // namespace vexlo
