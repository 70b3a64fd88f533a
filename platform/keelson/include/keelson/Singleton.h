#pragma once
// Process-wide single instances: CSingleton<T>::Instance() creates T on first use, under a creation
// mutex (two racing threads get the same object), and deletes it at process exit.
#include "keelson/KeelsonExport.h"
#include <atomic>
#include <memory>
#include <mutex>

namespace keelson {

template <typename T> class KEELSON_API CSingleton
{
public:
    // Never null. The object lives until static destruction at exit.
    static T* Instance()
    {
        static std::atomic<T*> instance{nullptr};
        static std::mutex creation;
        static Holder holder;
        T* p = instance.load(std::memory_order_acquire);
        if (p) {
            return p;
        }
        std::lock_guard<std::mutex> lock(creation);
        p = instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            holder.object.reset(p);
            instance.store(p, std::memory_order_release);
        }
        return p;
    }

protected:
    CSingleton() = default;
    ~CSingleton() = default;

private:
    struct Holder
    {
        std::unique_ptr<T> object;
    };
};

} // namespace keelson

using keelson::CSingleton;
namespace Base {
using keelson::CSingleton;
}
