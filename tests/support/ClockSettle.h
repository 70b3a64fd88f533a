#pragma once
// Waits until every running ClockTimer below owner has looked at the (virtual) clock since it was
// last moved, so that a test checks the tick it caused and two moves are never merged into one tick.
// A move posts each timer's look to its thread: processing the pending events first usually settles the
// timers of the test's own thread at the first check, without a wait.
#include <QtTest>

#include "ClockTimer.h"
#include "keelson/TimeUtil.h"

inline bool clockSettled(QObject* owner)
{
    QCoreApplication::processEvents();
    const int64_t now = TimeUtil::TickMs();
    auto timers = owner->findChildren<camwise::ClockTimer*>();
    if (auto* self = qobject_cast<camwise::ClockTimer*>(owner)) {
        timers << self;
    }
    for (const camwise::ClockTimer* timer : qAsConst(timers)) {
        if (timer->isActive() && timer->lastLookMs() < now) {
            return false;
        }
    }
    return true;
}

#define SETTLE(owner) QTRY_VERIFY_WITH_TIMEOUT(clockSettled(owner), 10000)
