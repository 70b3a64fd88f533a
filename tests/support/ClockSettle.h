#pragma once
// Waits until every running ClockTimer below owner has looked at the (virtual) clock since it was
// last moved, so that a test checks the tick it caused and two moves are never merged into one tick.
// A move posts each timer's look to its thread: processing the pending events first usually settles the
// timers of the test's own thread at the first check, without a wait.
#include <QDeadlineTimer>
#include <QTest>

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

// Returns at the first check that finds every timer settled. QTRY_VERIFY would check once more after
// its loop, and a worker thread's virtual sleep may move the clock between the two checks.
inline bool waitClockSettled(QObject* owner, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!clockSettled(owner)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(1);
    }
    return true;
}

#define SETTLE(owner)                                                                                        \
    QVERIFY2(waitClockSettled(owner, 10000), "a clock timer never looked at the moved clock")
