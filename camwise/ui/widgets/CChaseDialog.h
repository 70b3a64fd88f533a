#pragma once
// The small modal waiting dialog: an animation above a short text, shown while a device task runs
// on the thread pool. It ends through OnImmediatelyStopChase (the task's end), or at the next
// 500 ms tick after OnStopChaseByAccept / OnStopChaseByReject; the keyboard cannot close it.
#include "CBaseDialog.h"

class QLabel;
class QMovie;

namespace camwise {

class ClockTimer;
class CMovieLabel;

class CChaseDialog : public CBaseDialog
{
    Q_OBJECT
public:
    CChaseDialog(QWidget* parent, const QString& strGifPath, const QString& strText, bool bShowTitle);
    ~CChaseDialog() override;

    QLabel* textLabel() const { return m_pTextLabel; }
    CMovieLabel* movieLabel() const { return m_pMovieLabel; }

    static const int kTickMs = 500;

signals:
    void SignalCancel();

public slots:
    void OnStopChaseByAccept();
    void OnStopChaseByReject();
    void OnImmediatelyStopChase();
    // 0 to 100 shows the number with "%"; anything else changes nothing.
    void OnSetProgressValue(int iValue);
    void OnTimeOut();

private:
    enum StopState
    {
        StopReject = 0,
        StopAccept = 1,
        StopRunning = 2
    };

    ClockTimer* m_pTimer = nullptr;
    int m_iStopState = StopRunning;
    CMovieLabel* m_pMovieLabel = nullptr;
    QLabel* m_pTextLabel = nullptr;
};

} // namespace camwise
