#pragma once
// Inside view of the test seam (MorphexTestControl.h): the calls consult it for injected failures.
namespace morphex::test {

// The code injected for the next call of `function` (used up by this call), 0 when none. With
// `journal` the call is also recorded in the journal.
int injectedFailure(const char* function, bool journal);
// Blocks the calling encoder thread while tests hold the encoders.
void waitWhileHeld();

} // namespace morphex::test
