#pragma once
// Subject side of the observer mechanism. Observers are called newest first, synchronously on the
// raising thread, with the observer list locked. detach() never blocks a running notification: it
// backs off in 10 ms steps until the notification has ended, so after it returns the observer gets
// no further events. An observer must not attach or detach on the same subject from its notify.
#include "keelson/KeelsonExport.h"
#include <algorithm>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace keelson {

template <typename Subject, typename Observer> class KEELSON_API CObserverableWrap
{
public:
    CObserverableWrap() = default;
    virtual ~CObserverableWrap() = default;

    bool attach(Observer* observer)
    {
        if (!observer) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_observerMutex);
        m_observers.push_front(observer);
        return true;
    }

    bool detach(Observer* observer)
    {
        for (;;) {
            std::unique_lock<std::mutex> pending(m_pendingMutex);
            std::unique_lock<std::mutex> list(m_observerMutex, std::try_to_lock);
            if (list.owns_lock()) {
                auto it = std::find(m_observers.begin(), m_observers.end(), observer);
                if (it != m_observers.end()) {
                    m_observers.erase(it);
                }
                return true;
            }
            pending.unlock();
            // A notification is running; real time on purpose: this waits for another thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    template <typename Method, typename Event> void notifyAll(Method method, Event& event)
    {
        std::lock_guard<std::mutex> list(m_observerMutex);
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            Observer* observer = *it;
            if (takePending(observer)) {
                it = m_observers.erase(it);
                continue;
            }
            (observer->*method)(event);
            ++it;
        }
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        for (Observer* p : m_pendingRemovals) {
            auto found = std::find(m_observers.begin(), m_observers.end(), p);
            if (found != m_observers.end()) {
                m_observers.erase(found);
            }
        }
        m_pendingRemovals.clear();
    }

private:
    [[nodiscard]] bool takePending(Observer* observer)
    {
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        if (m_pendingRemovals.empty()) {
            return false;
        }
        auto it = std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), observer);
        if (it == m_pendingRemovals.end()) {
            return false;
        }
        m_pendingRemovals.erase(it);
        return true;
    }

    std::list<Observer*> m_observers;
    std::mutex m_observerMutex;
    std::list<Observer*> m_pendingRemovals;
    std::mutex m_pendingMutex;
};

} // namespace keelson
