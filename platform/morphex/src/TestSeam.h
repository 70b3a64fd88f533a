#pragma once
// Inside view of the test seam (MorphexTestControl.h): the calls consult its rules and write its
// journal; the encoder threads stop at its hold.
#include "keelson/CallRecorder.h"
#include "morphex/Morphex.h"

#include <cstddef>
#include <new>

namespace morphex::detail {

// The rules, the journal and the hold live in the tests' copy only (TestSeam.cpp); the product copy
// asks inert stand-ins and never holds.
#ifdef VISTRO_TEST_CONTROL
keelson::test::FaultInjector& Faults();
keelson::test::CallJournal& CallLog();
#else
inline keelson::test::FaultInjector& Faults()
{
    static keelson::test::FaultInjector none;
    return none;
}
inline keelson::test::CallJournal& CallLog()
{
    static keelson::test::CallJournal none;
    return none;
}
#endif

// One exported call: asks the rules on entry and writes its journal entry with the result.
class Call
{
public:
    explicit Call(const char* function) : m_function(function), m_injected(Faults().take(function)) {}
    ~Call() { KEELSON_JOURNAL(CallLog().add({m_function, -1, -1, -1, m_result, 0, {}})); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // The injected code, 0 when the call goes through.
    int injected() const { return m_injected; }
    int done(int result)
    {
        m_result = result;
        return result;
    }

private:
    const char* m_function;
    int m_injected;
    int m_result = MX_ERR_MEMORY; // what cBarrier answers for a call left by an exception
};

// Where a rule for `point` says so, an allocation fails here: std::bad_alloc is thrown.
#ifdef VISTRO_TEST_CONTROL
inline void MayFailAllocation(const char* point)
{
    if (Faults().take(point))
        throw std::bad_alloc();
}
#else
inline void MayFailAllocation(const char*) {}
#endif

// Blocks the calling encoder thread while tests hold the encoders (and for a stall they asked for).
#ifdef VISTRO_TEST_CONTROL
void WaitWhileHeld();
bool EncodersHeld();
#else
inline void WaitWhileHeld() {}
inline bool EncodersHeld()
{
    return false;
}
#endif
// Blocks a repair while tests hold repairs, until they let go or `cancel` (may be null) is set.
#ifdef VISTRO_TEST_CONTROL
void WaitWhileRepairsHeld(const int* cancel);
#else
inline void WaitWhileRepairsHeld(const int*) {}
#endif
// Called by an encoder thread each time it takes a video frame from its queue, so that feeders of the
// tests and benchmarks can wait for room instead of polling (MorphexTestControl.h).
#ifdef VISTRO_TEST_CONTROL
void VideoFrameTaken();
#else
inline void VideoFrameTaken() {}
#endif
// Called when a recording file grew past the room reserved for it (AviFile::close).
#ifdef VISTRO_TEST_CONTROL
void GrewPastReservation();
#else
inline void GrewPastReservation() {}
#endif
// For the seam's own functions (Morphex.cpp keeps the handles).
int LiveHandleCount();
void WaitUntilWritten(void* handle);
int QueuedVideoFrames(void* handle);

// Called by a repair's completion before each read of the file, of at most `bytes` (where tests slow it
// down, and may raise a cancel), and for each write ('w'), data sync ('s') and truncation ('t') it makes.
#ifdef VISTRO_TEST_CONTROL
void RepairRead(size_t bytes);
void RepairWrote(char kind, int64_t at, int64_t bytes);
#else
inline void RepairRead(size_t) {}
inline void RepairWrote(char, int64_t, int64_t) {}
#endif

} // namespace morphex::detail
