#pragma once
// Test seam of the library: a scripted back end in place of the machine. Product code never
// includes this header.
#include "Backend.h"
#include "UpdaterBase.h"

#include <memory>

namespace vexlo {
namespace test {

// The back end that the next KT_UVC_Init installs; null returns to the Linux back end.
void InstallBackend(std::shared_ptr<DeviceBackend> backend);

// The bounds of the waits inside an upgrade, in ticks.
void SetUpgradeLimits(const UpgradeLimits& limits);

// Whether KT_UVC_Init's two named mutexes are open.
bool NamedMutexesOpen();

} // namespace test
} // namespace vexlo
