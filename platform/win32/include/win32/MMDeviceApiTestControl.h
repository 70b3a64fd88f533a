#pragma once
// Test seam of the render endpoints: injected failures of each Core Audio step, a journal of the
// volume calls, and the objects still alive. Product code never includes this header.
#include "keelson/TestControl.h"
#include "win32/Win32Export.h"

#include <string>
#include <vector>

namespace win32 {
namespace test {

// The steps a fault can name: "CoCreateInstance", "EnumAudioEndpoints", "GetDefaultAudioEndpoint",
// "Item", "GetId", "OpenPropertyStore", "GetValue", "Activate", "SetMasterVolumeLevelScalar",
// "GetMasterVolumeLevelScalar". A failing step returns the rule's code as its HRESULT and does nothing.
WIN32_API void FailEndpointCall(const keelson::test::Fault& fault);
// Volume calls as made: function "SetMasterVolumeLevelScalar" or "GetMasterVolumeLevelScalar",
// result the HRESULT, detail "<friendly name> level=<scalar with 3 decimals>".
WIN32_API std::vector<keelson::test::CallRecord> EndpointJournal();
// Core Audio objects handed out and not yet released (a caller that leaks one shows here).
WIN32_API int LiveEndpointObjects();
// Forgets faults and journal; the endpoints' levels follow their speakers' volumes again.
WIN32_API void ResetEndpoints();

} // namespace test
} // namespace win32
