#pragma once
// Test seam of the audio library.
#include <cstddef>
#include <cstdint>

namespace murmel {

// Input-queue size of handles created afterwards; 0 restores the default.
void SetQueueCapacityForTest(size_t bytes);
size_t DefaultQueueCapacity();

// What a play handle did; kept after the handle's release.
struct PlayStats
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
bool GetPlayStatsForTest(int handle, PlayStats& stats);
uint64_t HashForTest(const void* data, size_t length);

// Raises a raw device-state callback on the library's thread, as a device change would.
void FireDevStateForTest(int32_t result, int32_t event, int32_t device);
// True on the library's device-state thread.
bool IsDevStateThreadForTest();
// Waits until every device-state callback raised so far has returned; false when that takes more
// than limitMs of real time (a callback hangs).
bool WaitDevStateIdleForTest(int limitMs = 10000);
// Makes the named MURMEL_ function (e.g. "MURMEL_GetOneSoundCardInfo") fail with code for `times`
// calls after letting `skip` calls through. Checked by the device-list, registration and play-handle
// calls. ResetForTest clears it.
void FailCallForTest(const char* function, int skip, int times, int code);

// Forgets the registration and every handle (released ones included).
void ResetForTest();

} // namespace murmel
