#include "WorkerThreads.h"

namespace commontoolsfw {

WorkerThreads::~WorkerThreads()
{
    wait();
}

void WorkerThreads::start(std::function<void()> job)
{
    reapEnded();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared, not owned by the list entry: the thread sets it as its very last step.
    std::thread thread([job = std::move(job), done] {
        job();
        done->store(true, std::memory_order_release);
    });
    m_workers.push_back(Worker{std::move(thread), std::move(done)});
}

void WorkerThreads::wait()
{
    for (Worker& worker : m_workers) {
        worker.thread.join();
    }
    m_workers.clear();
}

int WorkerThreads::running() const
{
    int count = 0;
    for (const Worker& worker : m_workers) {
        if (!worker.done->load(std::memory_order_acquire)) {
            ++count;
        }
    }
    return count;
}

void WorkerThreads::reapEnded()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace commontoolsfw
