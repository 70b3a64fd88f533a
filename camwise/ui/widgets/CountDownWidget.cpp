/*
 * Runs the count and the poll on two ClockTimers that share m_iCount: the count timer ends by
 * resetting m_iCount to kPollTicks and starting the poll timer. onTaskFinished restarts that poll,
 * unless m_bPollEnded shows the poll has already ended.
 */
#include "CountDownWidget.h"

#include "ClockTimer.h"
#include "quillet/WindowShadow.h"
#include "ui_CountDownWidget.h"

namespace camwise {

CountDownWidget::CountDownWidget(QWidget* pCenterOn, QWidget* parent)
    : QFrame(parent), m_pUi(new Ui::CountDownWidget)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setWindowModality(Qt::ApplicationModal);
    m_pUi->setupUi(this);
    // Without a compositor the clear corners of the rounded panel would come out black.
    quillet::FitShadowedWindow(this, 0, 8);

    // With an 800 x 600 pCenterOn the side is 300, so the square starts 250 px in from the left
    // and 150 px down, which centres it both ways.
    if (pCenterOn) {
        const int side = pCenterOn->height() / 2;
        const QPoint topLeft = pCenterOn->mapToGlobal(QPoint(0, 0));
        setGeometry(topLeft.x() + (pCenterOn->width() - side) / 2, topLeft.y() + side / 2, side, side);
    }

    m_pCountTimer = new ClockTimer(this);
    m_pCountTimer->start(kTickMs);
    connect(m_pCountTimer, &ClockTimer::timeout, this, &CountDownWidget::onTimerout);
    // m_iCount starts at kCountFrom, so "5S" shows before the first tick.
    setTimeText(m_iCount);

    // Only connected here; the poll timer starts when the count reaches zero.
    m_pPollTimer = new ClockTimer(this);
    connect(m_pPollTimer, &ClockTimer::timeout, this, &CountDownWidget::onTimerThreeout);
}

CountDownWidget::~CountDownWidget() = default;

QLabel* CountDownWidget::timeLabel() const
{
    return m_pUi->timeLabel;
}

void CountDownWidget::setKeepWaiting(bool bKeepWaiting)
{
    m_bKeepWaiting = bKeepWaiting;
}

void CountDownWidget::retranslate() {}

void CountDownWidget::setTimeText(int n)
{
    if (n > 0) {
        m_pUi->timeLabel->setText(QString::number(n) + QLatin1Char('S'));
    } else if (n == 0) {
        m_pUi->timeLabel->setText(tr("Calibrating..."));
    } else {
        m_pUi->timeLabel->clear();
    }
}

void CountDownWidget::onTimerout()
{
    // From 5, the ticks give 4, 3, 2 and 1 ("4S" to "1S"), and the fifth tick gives 0
    // ("Calibrating...").
    --m_iCount;
    setTimeText(m_iCount);
    if (m_iCount == 0) {
        m_pCountTimer->stop();
        // the guard poll; the owner's report restarts it
        m_iCount = kPollTicks;
        m_pPollTimer->start(kTickMs);
        emit signalStartExecTask();
    }
}

void CountDownWidget::onTaskFinished()
{
    // a late report after the poll has ended must not start a second round of signals
    if (m_bPollEnded) {
        return;
    }
    m_bTaskReported = true;
    m_iCount = kPollTicks;
    m_pPollTimer->start(kTickMs);
}

void CountDownWidget::onTimerThreeout()
{
    --m_iCount;
    // After a start at kPollTicks, the tenth tick brings m_iCount from 1 to 0.
    const bool timedOut = m_iCount <= 0;
    if (timedOut || !m_bKeepWaiting) {
        m_pPollTimer->stop();
        m_bPollEnded = true;
        hide();
    }
    if (timedOut) {
        emit signalUpdateWhiteBalance(true);
    } else if (m_bKeepWaiting && m_bTaskReported) {
        emit signalUpdateWhiteBalance(false);
    }
}

} // namespace camwise
