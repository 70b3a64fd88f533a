// The dialog library as the C test program binds it, built from the tests' copy: the same three
// exports, and one more that shortens the bound on a display that shows nothing
// (PemberlyTestControl.h), so that a row with a server that never lets the dialog show ends in
// seconds.
#include "PemberlyTestControl.h"
#include "pemberly.h"

// Keeps the exports' object in the library: nothing else here refers to it.
__attribute__((used)) static const void* const kExports[] = {reinterpret_cast<const void*>(&ShowTestDlg),
                                                             reinterpret_cast<const void*>(&ShowVideoDevDlg),
                                                             reinterpret_cast<const void*>(&ShowAudioDevDlg)};

extern "C" __attribute__((visibility("default"))) void pemberly_test_shown_bound(int milliseconds)
{
    pemberly::test::SetShownBound(std::chrono::milliseconds(milliseconds));
}
