#pragma once
// Wake-ups for timers that wait on Keelson's clock. Such a timer arms a real timer for the time left
// until its deadline (TimeUtil::TickMs). The tests' virtual clock moves without real time passing, so
// every move of it calls the watchers, and a watcher makes its timer look at the clock again. On the
// real clock no watcher is ever called: the real timer alone wakes the timer, exactly when due.
//
// A watcher runs on the thread that moved the clock, under a lock that RemoveClockWatcher also takes:
// once RemoveClockWatcher returns, the watcher is not running and never runs again. A watcher must not
// add or remove watchers or move the clock; it posts the look to its timer's own thread.
#include "keelson/KeelsonExport.h"
#include <functional>

namespace keelson {

// Returns an id for RemoveClockWatcher.
KEELSON_API int AddClockWatcher(std::function<void()> watcher);
KEELSON_API void RemoveClockWatcher(int id);

} // namespace keelson
