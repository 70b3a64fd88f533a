#include "TestSeam.h"

#include "morphex/MorphexTestControl.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace morphex::test {

namespace {

struct Seam
{
    std::mutex mutex;
    // Off until a test touches the seam, so a program's journal does not grow for ever.
    bool on = false;
    std::vector<std::string> journal;
    std::map<std::string, std::pair<int, int>> failures; // function -> (code, remaining)
    std::atomic<bool> held{false};
    std::condition_variable released;
};

Seam& seam()
{
    static Seam s;
    return s;
}

} // namespace

int injectedFailure(const char* function, bool journal)
{
    Seam& s = seam();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (journal && s.on)
        s.journal.emplace_back(function);
    if (s.failures.empty())
        return 0;
    auto it = s.failures.find(function);
    if (it == s.failures.end())
        return 0;
    const int code = it->second.first;
    if (--it->second.second <= 0)
        s.failures.erase(it);
    return code;
}

void waitWhileHeld()
{
    Seam& s = seam();
    if (!s.held)
        return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.released.wait(lock, [&s] { return !s.held; });
}

void HoldEncoders(bool hold)
{
    Seam& s = seam();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.on = true;
        s.held = hold;
    }
    s.released.notify_all();
}

void FailNext(const std::string& function, int code, int count)
{
    Seam& s = seam();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.on = true;
    s.failures[function] = {code, count};
}

std::vector<std::string> Journal()
{
    Seam& s = seam();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.journal;
}

void Reset()
{
    Seam& s = seam();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.on = true;
    s.journal.clear();
    s.failures.clear();
    s.held = false;
    s.released.notify_all();
}

} // namespace morphex::test
