// The test seams of the library. Built only into the tests' copy (Vistro::VexloTesting): the shared
// library has the hooks they set, never these functions.
#include "DfuTestControl.h"
#include "Module.h"
#include "UpdaterDfu.h"
#include "VexloTestControl.h"

namespace vexlo {
namespace test {

void InstallBackend(std::shared_ptr<DeviceBackend> backend)
{
    pendingBackend() = std::move(backend);
}

void SetUpgradeLimits(const UpgradeLimits& limits)
{
    upgradeLimits() = limits;
}

bool NamedMutexesOpen()
{
    return module().updMutex.isOpen() && module().infoMutex.isOpen();
}

void InstallDfuUsb(std::shared_ptr<DfuUsb> usb)
{
    dfuUsbOverride() = std::move(usb);
}

void SetDfuLimits(const DfuLimits& limits)
{
    dfuLimits() = limits;
}

} // namespace test
} // namespace vexlo
