#pragma once
// Test seam of the clock: while a VirtualClock lives, TimeUtil runs on virtual time.
#include "keelson/KeelsonExport.h"
#include "keelson/TestControl.h"
#include <cstdint>

namespace keelson {

class KEELSON_API VirtualClock
{
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void advance(int64_t ms);
    int64_t elapsedMs() const;
    // Total virtual time slept through TimeUtil::SleepMs.
    int64_t sleptMs() const;
};

} // namespace keelson
