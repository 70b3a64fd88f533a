#pragma once
// Inside view of the test seam (MorphexTestControl.h): the calls consult its rules and write its
// journal; the encoder threads stop at its hold.
#include "keelson/CallRecorder.h"

namespace morphex::detail {

keelson::test::FaultInjector& Faults();
keelson::test::CallJournal& CallLog();

// One exported call: asks the rules on entry and writes its journal entry with the result.
class Call
{
public:
    explicit Call(const char* function) : m_function(function), m_injected(Faults().take(function)) {}
    ~Call() { CallLog().add({m_function, -1, -1, -1, m_result, 0, {}}); }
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
    int m_result = 0;
};

// Blocks the calling encoder thread while tests hold the encoders.
void WaitWhileHeld();
// For the seam's own functions (Morphex.cpp keeps the handles).
int LiveHandleCount();
void WaitUntilWritten(void* handle);
int QueuedVideoFrames(void* handle);

} // namespace morphex::detail
