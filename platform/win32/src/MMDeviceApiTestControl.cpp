/*
 * Test controls over the shared endpoint state: queue faults for later endpoint calls, read back
 * the call journal and the live-object count, and reset faults, journal and kept levels between
 * tests.
 */
#include "win32/MMDeviceApiTestControl.h"

#include "MMDeviceDetail.h"

namespace win32 {
namespace test {

using detail::EndpointState;

void FailEndpointCall(const keelson::test::Fault& fault)
{
    EndpointState::Get().faults.add(fault);
}

std::vector<keelson::test::CallRecord> EndpointJournal()
{
    return EndpointState::Get().journal.entries();
}

int LiveEndpointObjects()
{
    return EndpointState::Get().liveObjects.load();
}

void ResetEndpoints()
{
    EndpointState& state = EndpointState::Get();
    state.faults.clear();
    state.journal.clear();
    // The kept levels are guarded by levelMutex, so clearing them takes that lock; faults and
    // journal are cleared without it.
    std::lock_guard<std::mutex> lock(state.levelMutex);
    state.levels.clear();
}

} // namespace test
} // namespace win32
