#pragma once
// A repeating timer that runs on Keelson's clock instead of the wall clock, so that a 3 s tip or a
// 10 s poll passes at once on the virtual clock of the tests. It behaves like a QTimer: ticks that
// fall due while the event loop is busy are coalesced into one. GUI thread (or the thread that owns
// it) only.
//
// It waits on a precise real timer for the time left until the next tick, and looks at the clock
// again whenever the clock is moved (keelson/ClockWatch.h), which only the virtual clock is.
#include <QObject>
#include <atomic>
#include <cstdint>

class QTimer;

namespace camwise {

class ClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    // (Re)starts with the given period; periods below 1 ms count as 1 ms.
    void start(int intervalMs);
    void stop();
    bool isActive() const { return m_bActive; }
    int interval() const { return m_iInterval; }
    // The clock reading when the timer last looked at it: a test that moves the virtual clock waits
    // for this to catch up before it checks what the tick did.
    int64_t lastLookMs() const { return m_iLastLook; }

signals:
    void timeout();

private:
    void onPoll();
    void armPoll();

    QTimer* m_pPoll = nullptr;
    int m_watcher = 0;
    // A look posted by the clock's watcher and not yet run: moves in a row post one look.
    std::atomic<bool> m_bLookPosted{false};
    int m_iInterval = 0;
    int64_t m_iDeadline = 0;
    int64_t m_iLastLook = 0;
    bool m_bActive = false;
};

} // namespace camwise
