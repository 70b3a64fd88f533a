#pragma once
// What the world of a running program keeps: whether it started, whether tests took it over, the
// devices it plugged and the watcher of its device file. Shared by the world and its test seam.
#include <mutex>
#include <utility>
#include <vector>

#include "usbsim/Types.h"
#include "world/FileWatcher.h"

namespace usbsim {

struct WorldState
{
    std::mutex mutex;
    bool started = false;
    bool takenOver = false;
    std::vector<std::pair<DeviceDesc, DeviceId>> managed;
    FileWatcher* watcher = nullptr;

    ~WorldState() { StopWatcher(watcher); }

    // Stops a watcher taken out of the state; called without the mutex, which its reload takes.
    static void StopWatcher(FileWatcher*& w)
    {
        delete w;
        w = nullptr;
    }
};

// The one state of the process.
WorldState& State();

} // namespace usbsim
