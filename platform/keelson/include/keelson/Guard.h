#pragma once
// One-line guards for the "nothing to work on" checks at the top of an operation. The log text is
// given by the caller and written as it stands, so the lines that tools and tests look for keep
// their exact wording:
//
//     KGUARD_NOT_NULL(dev, false, "logIn error, usbDev is nullptr");
//
// expands to: if dev is null, log the text at error level (printf-style) and return false.
#include "keelson/Log.h"

#define KGUARD_NOT_NULL(ptr, result, ...)                                                                    \
    do {                                                                                                     \
        if (!(ptr)) {                                                                                        \
            KLOG_ERROR(__VA_ARGS__);                                                                         \
            return result;                                                                                   \
        }                                                                                                    \
    } while (0)
