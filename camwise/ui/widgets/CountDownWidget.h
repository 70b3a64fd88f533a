#pragma once
// The application-modal square shown over a preview window while the white balance is calibrated.
//
// Counting: "5S" down to "1S", one step a second; the fifth tick shows "Calibrating..." and emits
// signalStartExecTask, on which the owner starts its calibration task. The owner calls
// onTaskFinished when the task has ended; the widget then polls once a second, up to ten times,
// emitting signalUpdateWhiteBalance(false) while it is told to keep waiting, and hides itself when
// told to stop (setKeepWaiting(false), no signal) or at the tenth tick
// (signalUpdateWhiteBalance(true)).
//
// The widget blocks the whole application, so it must not wait for a report that never comes (the
// camera went away and the owner started no task): from the fifth tick a silent poll of ten ticks
// runs, and when it ends without a report the widget hides and emits signalUpdateWhiteBalance(true).
// The report restarts the poll at ten ticks; a report after the poll has ended is ignored.
//
// Ticks run on Keelson's clock. GUI thread only.
#include <memory>

#include <QFrame>

#include "basalt/ITranslationSupport.h"

class QLabel;

namespace Ui {
class CountDownWidget;
}

namespace camwise {

class ClockTimer;

class CountDownWidget : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    // pCenterOn: the widget to cover, as a square of half its height in its middle; null keeps the
    // form's size and position.
    explicit CountDownWidget(QWidget* pCenterOn, QWidget* parent = nullptr);
    ~CountDownWidget() override;

    // false ends the poll at its next tick, without a signal.
    void setKeepWaiting(bool bKeepWaiting);

    // Texts are set as they are shown.
    void retranslate() override;

    QLabel* timeLabel() const;

    static const int kCountFrom = 5;
    static const int kPollTicks = 10;
    static const int kTickMs = 1000;

signals:
    void signalStartExecTask();
    void signalUpdateWhiteBalance(bool bTimeOut);

public slots:
    void onTaskFinished();

protected slots:
    void onTimerout();
    void onTimerThreeout();

private:
    void setTimeText(int n);

    std::unique_ptr<Ui::CountDownWidget> m_pUi;
    ClockTimer* m_pCountTimer = nullptr;
    ClockTimer* m_pPollTimer = nullptr;
    int m_iCount = kCountFrom;
    bool m_bKeepWaiting = true;
    // set by onTaskFinished; until then the poll only guards against a report that never comes
    bool m_bTaskReported = false;
    bool m_bPollEnded = false;
};

} // namespace camwise
