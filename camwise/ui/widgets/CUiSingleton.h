#pragma once
// Base of the plug-in's process-wide UI helpers: Instance() creates the one T on first use (under a
// mutex, so two threads asking at once still get one object) and the holder deletes it at exit.
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <memory>

namespace camwise {

template <class T> class CUiSingleton
{
public:
    virtual ~CUiSingleton() = default;

    // Never null.
    static T* Instance()
    {
        static std::unique_ptr<T> holder;
        static std::atomic<T*> instance{nullptr};
        static QMutex mutex;
        T* current = instance.load(std::memory_order_acquire);
        if (!current) {
            QMutexLocker locker(&mutex);
            current = instance.load(std::memory_order_relaxed);
            if (!current) {
                holder.reset(new T);
                current = holder.get();
                instance.store(current, std::memory_order_release);
            }
        }
        return current;
    }
};

} // namespace camwise
