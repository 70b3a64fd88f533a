#pragma once
// What the stream threads share with their test seam: each thread's state, every live thread, and the
// switch to manual pacing.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "usbsim/UsbStream.h"

namespace usbsim {

struct StreamThread::Shared
{
    std::mutex mutex;
    std::condition_variable cond;
    Producer producer;
    int fps = 30;
    bool stop = false;
    bool ended = false;
    int tokens = 0;
    int64_t done = 0;
    std::thread::id threadId;
};

// On: stream threads produce frames only when pumped.
std::atomic<bool>& ManualPacing();
// Every live stream thread, so that a test can pump them all and a mode change wakes them.
std::mutex& registryMutex();
std::set<std::shared_ptr<StreamThread::Shared>>& registry();

} // namespace usbsim
