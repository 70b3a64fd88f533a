// The stream threads' test seam: manual pacing and frames on demand.
#include "usbsim/UsbStreamTestControl.h"

#include <vector>

#include "stream/StreamRegistry.h"

namespace usbsim {

namespace test {

void SetManualStreams(bool on)
{
    ManualPacing() = on;
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& s : registry()) {
        std::lock_guard<std::mutex> l(s->mutex);
        s->cond.notify_all();
    }
}

bool ManualStreams()
{
    return ManualPacing();
}

int PumpAllStreams(int n)
{
    std::vector<std::shared_ptr<StreamThread::Shared>> all;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        all.assign(registry().begin(), registry().end());
    }
    // Give every thread its frames first, then wait for all, so streams advance side by side.
    std::vector<int64_t> targets;
    for (const auto& s : all) {
        std::lock_guard<std::mutex> l(s->mutex);
        s->tokens += n;
        targets.push_back(s->done + s->tokens);
        s->cond.notify_all();
    }
    int pumped = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        if (s->threadId == std::this_thread::get_id()) {
            continue;
        }
        std::unique_lock<std::mutex> l(s->mutex);
        s->cond.wait(l, [&] { return s->done >= targets[i] || s->ended; });
        ++pumped;
    }
    return pumped;
}

} // namespace test

} // namespace usbsim
