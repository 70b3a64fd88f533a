#pragma once
// No exception leaves Morphex. Its MX_* functions are a C interface: an exception that unwound into a
// caller (std::bad_alloc, a std::system_error from a thread that could not start) would end it. Every
// one runs its body inside cBarrier, which turns any exception into the function's failure value and
// a log line.
#include <exception>

#include "keelson/Log.h"

namespace morphex::detail {

inline void barrierLog(const char* function, const char* what) noexcept
{
    try {
        KLOG_ERROR("Morphex: %s failed: %s", function, what);
    } catch (...) {
        // Nothing more can be said; the call still fails.
    }
}

template <typename R, typename Fn> R cBarrier(const char* function, R failValue, Fn&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        barrierLog(function, e.what());
    } catch (...) {
        barrierLog(function, "unknown exception");
    }
    return failValue;
}

} // namespace morphex::detail
