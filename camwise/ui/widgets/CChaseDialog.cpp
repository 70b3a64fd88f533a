/*
 * Builds the waiting dialog: an animation over a text in the content frame, a fixed 200 by 140
 * size and a timer ticking every kTickMs. The stop slots only record a state. OnTimeOut reads that
 * state, resets it and then accepts or rejects. The dialog therefore ends at the next tick, or at
 * once through OnImmediatelyStopChase.
 */
#include "CChaseDialog.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include "CMovieLabel.h"
#include "ClockTimer.h"

namespace camwise {

CChaseDialog::CChaseDialog(QWidget* parent, const QString& strGifPath, const QString& strText,
                           bool bShowTitle)
    : CBaseDialog(parent)
{
    m_pMovieLabel = new CMovieLabel;
    m_pTextLabel = new QLabel(strText);
    m_pTextLabel->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(GetContentFrame());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!bShowTitle) {
        HideTitleWidget();
        // With the title hidden, 32 px of space keeps the animation off the top edge.
        layout->addSpacing(32);
    }
    SetCloseBtnVisible(bShowTitle);

    // The movie's parent is the dialog, not the label. It is scaled to 54 by 54.
    auto* movie = new QMovie(strGifPath, QByteArray(), this);
    movie->setScaledSize(QSize(54, 54));
    m_pMovieLabel->setMovie(movie);
    movie->start();
    m_pMovieLabel->setAlignment(Qt::AlignCenter);

    layout->addWidget(m_pMovieLabel);
    layout->addSpacing(10);
    layout->addWidget(m_pTextLabel);
    layout->addSpacing(24);

    // Every reject() emits SignalCancel, including the one OnTimeOut makes after
    // OnStopChaseByReject.
    connect(this, &QDialog::rejected, this, &CChaseDialog::SignalCancel);

    setFixedSize(200, 140);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_pTimer = new ClockTimer(this);
    connect(m_pTimer, &ClockTimer::timeout, this, &CChaseDialog::OnTimeOut);
    m_pTimer->start(kTickMs);
}

CChaseDialog::~CChaseDialog()
{
    // Stops the timer so no tick reaches OnTimeOut while the dialog is being destroyed.
    m_pTimer->stop();
}

void CChaseDialog::OnStopChaseByAccept()
{
    // Only recorded. accept() follows at the next tick, up to kTickMs later.
    m_iStopState = StopAccept;
}

void CChaseDialog::OnStopChaseByReject()
{
    m_iStopState = StopReject;
}

void CChaseDialog::OnImmediatelyStopChase()
{
    m_iStopState = StopAccept;
    // Calls the tick handler directly instead of waiting up to kTickMs for the timer.
    OnTimeOut();
}

void CChaseDialog::OnSetProgressValue(int iValue)
{
    // For example, 42 shows "42%", while -1 or 101 leave the text as it was.
    if (iValue < 0 || iValue > 100) {
        return;
    }
    m_pTextLabel->setText(QString::number(iValue) + QLatin1Char('%'));
}

void CChaseDialog::OnTimeOut()
{
    // The state is read and reset first, so each stop request acts once: a later tick finds
    // StopRunning and does nothing.
    const int state = m_iStopState;
    m_iStopState = StopRunning;
    if (state == StopReject) {
        reject();
    } else if (state == StopAccept) {
        accept();
    }
}

} // namespace camwise
