#pragma once
// No exception leaves the library. Its callers are C programs: an exception that unwound into one
// (std::bad_alloc, a std::system_error) would end the caller. Every export runs its body inside
// cBarrier, which turns any exception into the export's failure value and a debug line.
#include "Module.h"

#include <exception>
#include <type_traits>

namespace vexlo {

inline void barrierLine(const char* function, const char* what) noexcept
{
    try {
        debugLine("%s failed: %s\n", function, what);
    } catch (...) {
        // Nothing more can be said; the call still fails.
    }
}

template <typename R, typename Fn> R cBarrier(const char* function, R failValue, Fn&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        barrierLine(function, e.what());
    } catch (...) {
        barrierLine(function, "unknown exception");
    }
    return failValue;
}

// For an export without a result.
template <typename Fn> void cBarrier(const char* function, Fn&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        barrierLine(function, e.what());
    } catch (...) {
        barrierLine(function, "unknown exception");
    }
}

} // namespace vexlo
