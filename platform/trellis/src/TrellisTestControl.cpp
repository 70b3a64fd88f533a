// The SDK's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "trellis/TrellisTestControl.h"

#include "TrellisInternal.h"
#include "TrellisLog.h"
#include "usbsim/UsbSimTestControl.h"

namespace trellis {
namespace test {

void FailCall(const Fault& fault)
{
    detail::Faults().add(fault);
}

void ClearFaults()
{
    detail::Faults().clear();
}

std::vector<JournalEntry> Journal()
{
    return detail::CallLog().entries();
}

std::vector<JournalEntry> Journal(const std::string& function)
{
    return detail::CallLog().entries(function);
}

void ClearJournal()
{
    detail::CallLog().clear();
}

void Reset()
{
    detail::CleanupChannels(-1);
    detail::ResetCore();
    detail::SdkLogClose();
    detail::SetLastError(USB_NOERROR);
    usbsim::test::TakeOverWorld();
}

int LoginCount()
{
    return detail::LoginCount();
}

} // namespace test
} // namespace trellis
