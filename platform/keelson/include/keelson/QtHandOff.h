#pragma once
// Marks work handed from one thread to another through Qt: a queued signal, QMetaObject::invokeMethod
// with Qt::QueuedConnection, QThreadPool. Qt orders such a hand-off through its own event-queue lock,
// which ThreadSanitizer cannot see in a Qt that is not built for it, so the receiver's reads of what
// the sender wrote look like a race. These marks tell the sanitizer about the ordering Qt gives;
// outside ThreadSanitizer they compile to nothing.
//
//     QMetaObject::invokeMethod(app, keelson::QtHandOff([state] { paint(state); }), Qt::QueuedConnection);
//     pool->start(std::function<void()>(keelson::QtHandOff([job] { job->run(); })));
//
// The wrapper marks a release when it is made and on every copy or move, so the last copy Qt makes
// before it queues the call is covered; it marks an acquire before the call runs and before it is
// destroyed (a call that never runs is still destroyed on the receiving side). It is for functions
// posted once per hand-off: a functor given to connect() is copied when connecting, not when the
// signal is emitted. A queued signal, or an answer read after a blocking call or a pool's
// waitForDone, takes the pair: handOffRelease(object) before emitting or answering, and
// handOffAcquire(object) first thing on the receiving side, both with the same address.
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KEELSON_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEELSON_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef KEELSON_TSAN_ANNOTATIONS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace keelson {

// Everything the calling thread did before this is visible to the thread that later calls
// handOffAcquire with the same address.
inline void handOffRelease(const void* object) noexcept
{
#ifdef KEELSON_TSAN_ANNOTATIONS
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

inline void handOffAcquire(const void* object) noexcept
{
#ifdef KEELSON_TSAN_ANNOTATIONS
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}

#ifdef KEELSON_TSAN_ANNOTATIONS

// The hand-off is named by the wrapper's own address: Qt calls and destroys the copy it made last,
// which the posting thread constructed, so reading that address needs no memory the sanitizer watches.
template <typename F> class QtHandOff
{
public:
    explicit QtHandOff(F function) : m_function(std::move(function)) { handOffRelease(this); }
    QtHandOff(const QtHandOff& other) : m_function(other.m_function) { handOffRelease(this); }
    QtHandOff(QtHandOff&& other) noexcept : m_function(std::move(other.m_function)) { handOffRelease(this); }
    QtHandOff& operator=(const QtHandOff&) = delete;
    QtHandOff& operator=(QtHandOff&&) = delete;
    ~QtHandOff() { handOffAcquire(this); }

    template <typename... Args>
    auto operator()(Args&&... args) -> decltype(std::declval<F&>()(std::forward<Args>(args)...))
    {
        handOffAcquire(this);
        return m_function(std::forward<Args>(args)...);
    }

private:
    F m_function;
};

#else

// Without the sanitizer the function itself is handed over: no wrapper, no token.
template <typename F> F QtHandOff(F function)
{
    return function;
}

#endif

} // namespace keelson
