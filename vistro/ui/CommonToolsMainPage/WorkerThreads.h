#pragma once
// Threads that run one job each and that their owner waits for when it goes. start returns at once and
// any number of jobs may run together, as with a detached thread; unlike one, a job never outlives its
// owner, so it cannot run on into process-wide objects that static destruction has already freed.
// Owner thread only (start, wait and the destructor); the jobs run on their own threads.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace commontoolsfw {

class WorkerThreads
{
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs job on a thread of its own and returns at once.
    void start(std::function<void()> job);
    // Returns once every job started so far has ended.
    void wait();
    // Jobs started and not yet ended.
    int running() const;

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the workers whose job has ended, so that a long run of checks keeps no dead threads.
    void reapEnded();

    std::list<Worker> m_workers;
};

} // namespace commontoolsfw
