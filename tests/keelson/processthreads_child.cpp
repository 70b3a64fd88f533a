// Ends in the order that once freed the stoppers' list before its last user: a static made before
// the list first exists registers a stopper, and unregisters it only from its destructor, which runs
// after main has returned and after every static made later (as the audio library's does). Exits 0;
// under AddressSanitizer a list destroyed with the statics ends it with a report.
#include "keelson/ProcessThreads.h"

namespace {

struct LateUser
{
    int stopper = 0;
    ~LateUser() { keelson::UnregisterThreadStopper(stopper); }
};

LateUser late; // made before main, so destroyed after anything main makes

} // namespace

int main()
{
    late.stopper = keelson::RegisterThreadStopper([] {});
    return 0;
}
