#pragma once
// The one clock of the system. Every sleep, retry delay, time-out and tick goes through here, so
// that tests can switch to a virtual clock on which a 60 s wait returns at once.
#include "keelson/KeelsonExport.h"
#include <cstdint>
#include <ctime>
#include <string>

namespace keelson {

class KEELSON_API TimeUtil
{
public:
    // Local date-time as "yyyyMMdd_HHmmss": valid in a file name and sorting by time.
    static std::string TimeT2StrShortDatetime(time_t t);

    // Monotonic milliseconds (virtual while the virtual clock is on).
    static int64_t TickMs();
    // Sleeps ms milliseconds; on the virtual clock advances the clock and returns at once.
    static void SleepMs(int64_t ms);
    // Seconds since the epoch (virtual clock: a fixed start plus the virtual time passed).
    static time_t Now();

    [[nodiscard]] static bool IsVirtual();
};

} // namespace keelson

using keelson::TimeUtil;
