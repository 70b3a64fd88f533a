// The dialog library as the C test program binds it, built from the tests' copy: the same three
// exports, and two more that shorten the display check's bound and the least time Qt's own
// connection is given (PemberlyTestControl.h), so that a row with a server that never answers Qt
// ends in seconds.
#include "PemberlyTestControl.h"
#include "pemberly.h"

// Keeps the exports' object in the library: nothing else here refers to it.
__attribute__((used)) static const void* const kExports[] = {reinterpret_cast<const void*>(&ShowTestDlg),
                                                             reinterpret_cast<const void*>(&ShowVideoDevDlg),
                                                             reinterpret_cast<const void*>(&ShowAudioDevDlg)};

extern "C" __attribute__((visibility("default"))) void pemberly_test_busy_answer_limit(int milliseconds)
{
    pemberly::test::SetBusyAnswerLimit(std::chrono::milliseconds(milliseconds));
}

extern "C" __attribute__((visibility("default"))) void pemberly_test_connect_floor(int milliseconds)
{
    pemberly::test::SetConnectFloor(std::chrono::milliseconds(milliseconds));
}
