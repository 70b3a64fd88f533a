#pragma once
// A repeating timer that runs on Keelson's clock instead of the wall clock, so that a 3 s tip or a
// 10 s poll passes at once on the virtual clock of the tests. It behaves like a QTimer: ticks that
// fall due while the event loop is busy are coalesced into one. GUI thread (or the thread that owns
// it) only.
#include <QObject>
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

    // How often the virtual clock is looked at; a real clock is waited on exactly.
    static const int kVirtualPollMs = 5;

signals:
    void timeout();

private:
    void onPoll();
    void armPoll();

    QTimer* m_pPoll = nullptr;
    int m_iInterval = 0;
    int64_t m_iDeadline = 0;
    int64_t m_iLastLook = 0;
    bool m_bActive = false;
};

} // namespace camwise
