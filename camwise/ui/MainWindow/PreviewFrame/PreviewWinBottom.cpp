/*
 * The record button's checked state and a one-second ClockTimer together follow a tile's
 * recording. Checking the button only asks for a start, and the clock runs once
 * onStartRecord(true) answers. Unchecking, endRecord and the time limit each uncheck the button,
 * stop the clock and emit false; recordEnded only resets the look. The rotate button emits a press
 * count that advances after each click.
 */
#include "PreviewWinBottom.h"

#include <QDebug>
#include <QEvent>

#include "ClockTimer.h"
#include "quillet/WindowShadow.h"
#include "ui_PreviewWinBottom.h"

namespace camwise {

PreviewWinBottom::PreviewWinBottom(QWidget* parent) : QFrame(parent), m_pUi(new Ui::PreviewWinBottom)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // Hover events reach event(), which tracks m_bHover.
    setAttribute(Qt::WA_Hover);
    // Qt shows tips only in the active window, and this tool window never becomes one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_pUi->setupUi(this);
    // Without a compositor the clear corners of the rounded bar would come out black.
    quillet::FitShadowedWindow(this, 0, 4);
    showRecordTime(false);
    // These filters let eventFilter show a pointing hand over the record and snap buttons.
    m_pUi->recordBtn->installEventFilter(this);
    m_pUi->snapBtn->installEventFilter(this);
    retranslate();

    // Parented to the bar, so Qt deletes it; only m_pUi is deleted by hand.
    m_pTimer = new ClockTimer(this);
    connect(m_pUi->snapBtn, &QPushButton::clicked, this, &PreviewWinBottom::signalSnapBtnClick);
    connect(m_pUi->recordBtn, &QPushButton::clicked, this, &PreviewWinBottom::onRecordBtnClick);
    connect(m_pUi->spinBtn, &QPushButton::clicked, this, &PreviewWinBottom::onSpinBtnClicked);
    connect(m_pTimer, &ClockTimer::timeout, this, &PreviewWinBottom::onTimerout);
}

PreviewWinBottom::~PreviewWinBottom()
{
    delete m_pUi;
}

void PreviewWinBottom::retranslate()
{
    setWindowTitle(QCoreApplication::translate("PreviewWinBottom", "PreviewWinBottom"));
    m_pUi->recordBtn->setToolTip(QCoreApplication::translate("PreviewWinBottom", "Record"));
    m_pUi->snapBtn->setToolTip(QCoreApplication::translate("PreviewWinBottom", "Screenshot"));
    m_pUi->spinBtn->setToolTip(QCoreApplication::translate("PreviewWinBottom", "spin"));
}

void PreviewWinBottom::onRecordBtnClick()
{
    // clicked comes after the toggle, so the checked state is already the new one.
    if (m_pUi->recordBtn->isChecked()) {
        // The clock starts only once the preview area has accepted the recording (onStartRecord).
        emit signalRecordBtnClick(true);
        return;
    }
    stopClock();
    emit signalRecordBtnClick(false);
}

void PreviewWinBottom::onStartRecord(bool bStart)
{
    if (!bStart) {
        m_pUi->recordBtn->setChecked(false);
        return;
    }
    showRecordTime(true);
    // Reset before the first tick, which then shows 00:01.
    m_iSeconds = 0;
    setRecordTime(0);
    m_pTimer->start(1000);
}

void PreviewWinBottom::onTimerout()
{
    ++m_iSeconds;
    setRecordTime(m_iSeconds);
    // On tick 181 the label briefly reads 03:01 before the clock hides and the stop is emitted.
    if (m_iSeconds > kMaxRecordSeconds) {
        m_pUi->recordBtn->setChecked(false);
        stopClock();
        emit signalRecordBtnClick(false);
    }
}

void PreviewWinBottom::endRecord()
{
    // An unchecked button means no recording runs or it was already stopped, so no second stop
    // signal goes out.
    if (!m_pUi->recordBtn->isChecked()) {
        return;
    }
    m_pUi->recordBtn->setChecked(false);
    stopClock();
    emit signalRecordBtnClick(false);
}

void PreviewWinBottom::recordEnded()
{
    // No signal: whoever calls this stops the recording itself.
    m_pUi->recordBtn->setChecked(false);
    stopClock();
}

bool PreviewWinBottom::isRecording() const
{
    // The timer, not the button: the button is checked while a start still waits to be accepted.
    return m_pTimer->isActive();
}

void PreviewWinBottom::stopClock()
{
    showRecordTime(false);
    m_pTimer->stop();
}

void PreviewWinBottom::onSpinBtnClicked()
{
    emit signalSpinBtnClick(m_iSpinPress);
    // The current number is emitted first, so the first click sends 0, then 1, 2, 3 and back to 0.
    m_iSpinPress = (m_iSpinPress + 1) % 4;
}

QString PreviewWinBottom::recordTimeText(int seconds)
{
    if (seconds <= 0) {
        return QStringLiteral("00:00");
    }
    // Minutes are not wrapped into hours: 3600 seconds shows 60:00.
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PreviewWinBottom::setRecordTime(int seconds)
{
    m_pUi->timeLabel->setText(recordTimeText(seconds));
}

void PreviewWinBottom::showRecordTime(bool show)
{
    m_pUi->redLabel->setVisible(show);
    m_pUi->timeLabel->setVisible(show);
}

bool PreviewWinBottom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pUi->recordBtn || watched == m_pUi->snapBtn) {
        if (event->type() == QEvent::Enter) {
            setCursor(Qt::PointingHandCursor);
        } else if (event->type() == QEvent::Leave) {
            setCursor(Qt::ArrowCursor);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PreviewWinBottom::event(QEvent* e)
{
    // Starts from the current state, so events other than the three hover kinds leave it
    // unchanged.
    bool hover = m_bHover;
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover = true;
        break;
    case QEvent::HoverLeave:
        hover = false;
        break;
    default:
        break;
    }
    // Logs only on a change, not on every HoverMove.
    if (hover != m_bHover) {
        m_bHover = hover;
        qDebug() << "PreviewWinBottom hover" << m_bHover;
    }
    return QFrame::event(e);
}

} // namespace camwise
