#pragma once
// Test seam of Morphex: injected failures, a journal of calls, and hooks on the encoder threads.
// Tests and benchmarks only (keelson/TestControl.h).
#include "morphex/MorphexExport.h"
#include <cstdint>
#include <string>
#include <vector>

#include "keelson/TestControl.h"

namespace morphex::test {

using keelson::test::Fault;
using JournalEntry = keelson::test::CallRecord;

// Injected failures of the MX_* calls ("MX_Start", "MX_InputSourceData", ...), checked before the
// call does anything; the call returns the rule's code (MX_CreateHandle returns null). A rule for
// "AviFile::write" makes writes into recording files fail with the rule's code as errno (ENOSPC:
// a full disk on a file system that cannot reserve room). A rule for "AviFile::reserve" makes the
// reservation of a recording's room (fallocate) fail with the rule's code as errno: ENOSPC is a full
// disk, EOPNOTSUPP a file system that cannot reserve. A rule for "Recording::start" makes an
// allocation fail as a recording starts (std::bad_alloc inside MX_Start). Rules for
// "AviCompleter::read", "AviCompleter::write" and "AviCompleter::sync" make a repair's reads, writes
// (the index is its first write, the header fields come after it) and data syncs of a cut recording
// fail with the rule's code as errno. A rule for "Repair::kept" adds its code to the damaged bytes a
// repair's completion kept without losing a frame (MX_REPAIR_KEPT), one completion per time it
// holds. Rules add up; the first matching one is used.
MORPHEX_API void FailCall(const Fault& fault);
MORPHEX_API void ClearFaults();

// One entry per MX_* call: the function and its result.
MORPHEX_API std::vector<JournalEntry> Journal();
MORPHEX_API std::vector<JournalEntry> Journal(const std::string& function);
MORPHEX_API void ClearJournal();

// Forgets failures, journal, a stall not yet taken and the count below, and releases held encoders.
MORPHEX_API void Reset();

// Recording files that grew past the room reserved for them (logged as "grew to ... past its
// reservation"), since the last Reset(): on a full disk such a file's trailer may find no room.
MORPHEX_API int FilesPastReservation();

// While held, a repair (MX_RepairUnfinished*) waits before it looks at its folder, until it is
// released or cancelled; RepairsWaiting() counts the repairs waiting there. Reset() releases.
MORPHEX_API void HoldRepairs(bool hold);
MORPHEX_API int RepairsWaiting();

// Handles created and not yet destroyed.
MORPHEX_API int LiveHandleCount();
// While held, the encoder threads take no job: what is fed waits in (and is capped by) the queue; a
// video frame that finds it full is dropped at once, since nothing can make room.
MORPHEX_API void HoldEncoders(bool hold);
// The next job an encoder thread takes waits `ms` first: a stall the encoder comes out of by itself.
MORPHEX_API void StallEncoders(int ms);
// Waits until everything fed to the handle's running recording is written (the encoder is idle);
// a null handle waits for every live handle. Returns at once for a handle that is not recording.
MORPHEX_API void WaitUntilWritten(void* handle);
// Video frames waiting in the handle's queue (a null handle: the longest queue of the live handles),
// so a feeder can keep the encoder busy without ever filling the queue.
MORPHEX_API int QueuedVideoFrames(void* handle);
// Video frames that the encoder threads of all handles have taken from their queues so far, and a
// wait until that count has passed `seen` or `timeoutMs` have gone by: a feeder that must not fill
// the queue sleeps until the encoder makes room instead of polling for it.
MORPHEX_API uint64_t VideoFramesTaken();
MORPHEX_API void WaitForVideoFrameTaken(uint64_t seen, int timeoutMs);
// Buffers of queued compressed frames, all recordings of the process: mapped now, and mapped since
// the process started (a buffer reused for the next frame is not mapped again).
MORPHEX_API int64_t PacketBuffersMapped();
MORPHEX_API int64_t PacketBuffersMappedSoFar();

// Each read a repair's completion makes of a file waits `ms` first (0: none): a slow disk. Until set
// again; Reset() does not clear it.
MORPHEX_API void SlowRepairReads(int ms);
// What repairs' completions did to their files since ClearRepairIo(): the reads made, and the writes,
// data syncs and truncations in their order.
struct RepairIo
{
    char kind; // 'w' a write of `bytes` at `at`, 's' a data sync, 't' the file cut to `at` bytes
    int64_t at;
    int64_t bytes;
};
MORPHEX_API int64_t RepairReads();
// The most bytes one of those reads asked for.
MORPHEX_API int64_t RepairLargestRead();
// Sets `*flag` (a repair's cancel flag) once repairs have made `reads` reads since ClearRepairIo(), as
// the read after them is asked for; ClearRepairIo() forgets it.
MORPHEX_API void CancelRepairsAfterReads(int* flag, int64_t reads);
MORPHEX_API std::vector<RepairIo> RepairJournal();
MORPHEX_API void ClearRepairIo();

} // namespace morphex::test
