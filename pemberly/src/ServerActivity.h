#pragma once
// Whether a local display server is at work: a server that has not answered yet may be busy (an X
// server in its reset frees everything and compiles its keymap again in a process it starts, which
// takes seconds on a loaded machine) or may never answer (hung, stopped, or a program that only
// listens). Told apart by what /proc shows of the server and the processes it started.
#include <sys/types.h>

#include <cstdint>

namespace pemberly {

struct Activity
{
    bool known = false;   // the server process was found
    uint64_t ticks = 0;   // CPU time used by it and its descendants, living and ended
    bool running = false; // one of them runs, waits for a processor, or waits on a device
};

Activity activityOf(pid_t server);

// True when the server worked between the two readings.
inline bool workedBetween(const Activity& before, const Activity& after)
{
    return after.known && (after.running || after.ticks != before.ticks);
}

} // namespace pemberly
