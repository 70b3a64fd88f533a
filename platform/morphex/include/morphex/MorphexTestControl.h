#pragma once
// Test seam of Morphex: injected failures and a journal of calls. Product code never includes it.
#include <string>
#include <vector>

namespace morphex::test {

// The next `count` calls of `function` ("MX_Start", "MX_InputSourceData", ...) return `code`
// without doing anything (MX_CreateHandle returns null for any code).
void FailNext(const std::string& function, int code, int count = 1);
// Names of the MX_* calls made since the last Reset, in order.
std::vector<std::string> Journal();
// Handles created and not yet destroyed.
int LiveHandleCount();
// Clears the journal and every injected failure.
void Reset();

} // namespace morphex::test
