#include "ClockTimer.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "keelson/ClockWatch.h"
#include "keelson/TimeUtil.h"

namespace camwise {

ClockTimer::ClockTimer(QObject* parent) : QObject(parent), m_pPoll(new QTimer(this))
{
    m_pPoll->setSingleShot(true);
    // Qt's default coarse timer may fire up to 5 % late: a 60 s limit would end up to 3 s after it.
    m_pPoll->setTimerType(Qt::PreciseTimer);
    connect(m_pPoll, &QTimer::timeout, this, &ClockTimer::onPoll);
    // Runs on the thread that moved the clock; the look itself runs on this timer's thread.
    m_watcher = keelson::AddClockWatcher([this] {
        if (!m_bLookPosted.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_bLookPosted = false;
                    onPoll();
                },
                Qt::QueuedConnection);
        }
    });
}

ClockTimer::~ClockTimer()
{
    // Waits for a watcher call still running; a look it posted is dropped with this object.
    keelson::RemoveClockWatcher(m_watcher);
}

void ClockTimer::start(int intervalMs)
{
    m_iInterval = std::max(1, intervalMs);
    m_iLastLook = TimeUtil::TickMs();
    m_iDeadline = m_iLastLook + m_iInterval;
    m_bActive = true;
    armPoll();
}

void ClockTimer::stop()
{
    m_bActive = false;
    m_pPoll->stop();
}

void ClockTimer::armPoll()
{
    if (!m_bActive) {
        return;
    }
    // The deadline may lie far off when the clock was switched between real and virtual time.
    const int64_t left =
        std::clamp<int64_t>(m_iDeadline - TimeUtil::TickMs(), 0, std::numeric_limits<int>::max());
    m_pPoll->start(static_cast<int>(left));
}

void ClockTimer::onPoll()
{
    if (!m_bActive) {
        return;
    }
    const int64_t now = TimeUtil::TickMs();
    m_iLastLook = now;
    if (now >= m_iDeadline) {
        m_iDeadline += m_iInterval;
        if (m_iDeadline <= now) {
            // missed ticks are dropped, as QTimer does
            m_iDeadline = now + m_iInterval;
        }
        // a receiver may stop, restart or delete this timer
        QPointer<ClockTimer> self(this);
        emit timeout();
        if (!self) {
            return;
        }
    }
    armPoll();
}

} // namespace camwise
