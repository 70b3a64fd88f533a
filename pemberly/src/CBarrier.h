#pragma once
// No exception leaves Pemberly. Its callers are C programs: an exception that unwound into one
// (std::bad_alloc while Qt builds the application or the dialog, one thrown by a device listing)
// would end the caller. Every export runs its body inside cBarrier, which turns any exception into
// the export's failure value and a line on Qt's log.
#include <QtGlobal>

#include <exception>

namespace pemberly {

inline void barrierLog(const char* function, const char* what) noexcept
{
    try {
        qWarning("Pemberly: %s failed: %s; nothing chosen", function, what);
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

} // namespace pemberly
