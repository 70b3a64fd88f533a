#pragma once
// Test seam of the audio library: injected failures, play-handle statistics, the device-state thread
// and a reset between tests. Tests and benchmarks only (keelson/TestControl.h).
#include "murmel/MurmelExport.h"
#include <cstddef>
#include <cstdint>

#include "keelson/TestControl.h"

namespace murmel {
namespace test {

using keelson::test::Fault;

// Input-queue size of handles created afterwards; 0 restores the default.
MURMEL_API void SetQueueCapacity(size_t bytes);
MURMEL_API size_t DefaultQueueCapacity();

// What a play handle did; kept after the handle's release.
struct MURMEL_API PlayStats
{
    bool opened = false;
    bool started = false;
    bool stopped = false;
    bool released = false;
    uint64_t acceptedBytes = 0;
    uint64_t refusedFull = 0;   // chunks refused because the queue was full
    uint64_t renderedBytes = 0; // reached the speaker
    uint64_t renderedHash = 0;  // FNV-1a of the rendered bytes, in order
    float volume = 1.0f;
};
MURMEL_API bool GetPlayStats(int handle, PlayStats& stats);
MURMEL_API uint64_t Hash(const void* data, size_t length);

// Raises a raw device-state callback on the library's thread, as a device change would.
MURMEL_API void FireDevState(int32_t result, int32_t event, int32_t device);
// True on the library's device-state thread.
MURMEL_API bool IsDevStateThread();
// Waits until every device-state callback raised so far has returned; false when that takes more
// than limitMs of real time (a callback hangs).
MURMEL_API bool WaitDevStateIdle(int limitMs = 10000);

// Injected failures of the MURMEL_ functions (e.g. "MURMEL_GetOneSoundCardInfo"), checked by the
// device-list, registration and play-handle calls; a failing call returns 0 with the rule's code as the
// last error. Rules add up; Reset clears them.
MURMEL_API void FailCall(const Fault& fault);
MURMEL_API void ClearFaults();

// Forgets the registration, every handle (released ones included) and every injected failure.
MURMEL_API void Reset();

} // namespace test
} // namespace murmel
