#pragma once
// Threads that a library's process-wide object runs for the life of the process (a device-file
// watcher, a device-state thread). Such an object is destroyed only after main returns, with the
// statics, and a thread still running then races the exit: the leak checker's tracer among others.
// So each such object says here how its threads end, and the program ends them all before main
// returns: StopProcessThreads(), once the windows and the plug-in's objects are gone.
//
// A stopper may take its own object's locks; none of ours is held while it runs, so an object may
// register from under its own lock.
#include "keelson/KeelsonExport.h"

#include <functional>

namespace keelson {

// Adds `stop`, which ends and joins the caller's threads. Returns an id for UnregisterThreadStopper
// (an object destroyed before the program's end). Threads started again after their stopper ran
// register again.
KEELSON_API int RegisterThreadStopper(std::function<void()> stop);
KEELSON_API void UnregisterThreadStopper(int id);
// Runs each stopper registered so far once, the newest first, and forgets it.
KEELSON_API void StopProcessThreads();
// For the end of main, after StopProcessThreads: a stopper left then is a thread that outlives main
// and races the exit. Says so (log and stderr, naming `program`) and turns a clean exit code of 0
// into 1; returns `code` as it is otherwise.
KEELSON_API int ExitCodeWithThreadsEnded(const char* program, int code);

} // namespace keelson
