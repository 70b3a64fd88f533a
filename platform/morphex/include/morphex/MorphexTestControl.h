#pragma once
// Test seam of Morphex: injected failures and a journal of calls. Product code never includes it.
#include <string>
#include <vector>

namespace morphex::test {

// The next `count` calls of `function` ("MX_Start", "MX_InputSourceData", ...) return `code`
// without doing anything (MX_CreateHandle returns null for any code). "AviFile::write" makes the
// next `count` writes into recording files fail with the errno `code` (ENOSPC: a full disk).
void FailNext(const std::string& function, int code, int count = 1);
// Names of the MX_* calls made since the last Reset, in order.
std::vector<std::string> Journal();
// Handles created and not yet destroyed.
int LiveHandleCount();
// While held, the encoder threads take no job: what is fed waits in (and is capped by) the queue.
void HoldEncoders(bool hold);
// Waits until everything fed to the handle's running recording is written (the encoder is idle);
// a null handle waits for every live handle. Returns at once for a handle that is not recording.
void WaitUntilWritten(void* handle);
// Clears the journal and every injected failure, and releases held encoders.
void Reset();

} // namespace morphex::test
