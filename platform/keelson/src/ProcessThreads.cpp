#include "keelson/ProcessThreads.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "keelson/Log.h"

namespace keelson {

namespace {

struct Stoppers
{
    std::mutex mutex;
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> list; // guarded by mutex, oldest first
};

// Never destroyed: the objects that register are statics of other libraries, destroyed after main
// returns in an order nobody controls, and they unregister from their destructors.
Stoppers& stoppers()
{
    static Stoppers* const s = new Stoppers;
    return *s;
}

} // namespace

int RegisterThreadStopper(std::function<void()> stop)
{
    Stoppers& s = stoppers();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int id = s.nextId++;
    s.list.emplace_back(id, std::move(stop));
    return id;
}

void UnregisterThreadStopper(int id)
{
    Stoppers& s = stoppers();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.list.begin(); it != s.list.end(); ++it) {
        if (it->first == id) {
            s.list.erase(it);
            return;
        }
    }
}

void StopProcessThreads()
{
    Stoppers& s = stoppers();
    std::vector<std::pair<int, std::function<void()>>> taken;
    {
        // Run outside the lock: a stopper takes its object's locks, under which that object registers.
        std::lock_guard<std::mutex> lock(s.mutex);
        taken.swap(s.list);
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        it->second();
    }
}

int ExitCodeWithThreadsEnded(const char* program, int code)
{
    Stoppers& s = stoppers();
    size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        left = s.list.size();
    }
    if (left == 0) {
        return code;
    }
    KLOG_ERROR("%zu thread(s) of the libraries still run as %s ends", left, program);
    std::fprintf(stderr, "%s: %zu thread(s) of its libraries still run at its end\n", program, left);
    return code == 0 ? 1 : code;
}

} // namespace keelson
