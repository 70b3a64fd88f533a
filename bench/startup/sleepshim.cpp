// Loaded into Vistro by the start-up benchmark (LD_PRELOAD): counts the milliseconds the GUI thread
// spends in Keelson's fixed waits (TimeUtil::SleepMs) and then sleeps as asked, so the benchmark can
// report those waits apart from the rest of the start-up. Other threads (the simulated streams pace
// their frames with the same call) are not counted: only the GUI thread's waits hold the start-up.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "keelson/TimeUtil.h"

namespace {
std::atomic<long long> g_sleptMs{0};
using SleepFn = void (*)(int64_t);
} // namespace

extern "C" __attribute__((visibility("default"))) long long bench_sleep_total_ms()
{
    return g_sleptMs.load();
}

void keelson::TimeUtil::SleepMs(int64_t ms)
{
    static const SleepFn real = reinterpret_cast<SleepFn>(dlsym(RTLD_NEXT, "_ZN7keelson8TimeUtil7SleepMsEl"));
    // The GUI thread is the process's main thread.
    if (ms > 0 && syscall(SYS_gettid) == getpid()) {
        g_sleptMs += ms;
    }
    if (real) {
        real(ms);
    }
}
