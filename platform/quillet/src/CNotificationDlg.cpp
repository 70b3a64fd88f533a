/*
 * Shows a floating, frameless stack of notes. Each row holds a caller's frame and a close button,
 * and rows go away when closed or, with auto-disappear on, when a shared timer finds that their
 * deadline has passed. addNoteWidget stamps each row with a deadline. onTick collects the expired
 * rows and passes them to removeNote, which is the one path that drops rows. When the last row
 * goes, the timer stops, the window hides and signalAllNotesClosed is emitted.
 */
#include "quillet/CNotificationDlg.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Painting.h"
#include "keelson/TimeUtil.h"

namespace quillet {

namespace {
const int kNotificationShadow = 8;
}

CNotificationDlg::CNotificationDlg(QWidget* parent) : QFrame(parent)
{
    detail::MakeFloatingNotice(this);
    FitShadowedWindow(this, kNotificationShadow, 8);

    m_pLayout = new QVBoxLayout(this);
    // The margins are the shadow width plus 4, so the rows sit inside the panel that paintEvent
    // draws in the rect inset by the same shadow width.
    m_pLayout->setContentsMargins(kNotificationShadow + 4, kNotificationShadow + 4, kNotificationShadow + 4,
                                  kNotificationShadow + 4);
    m_pLayout->setSpacing(4);
    // The window follows the layout's size, so adjustSize grows or shrinks it as rows are added or
    // removed.
    m_pLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_pTick = new QTimer(this);
    m_pTick->setInterval(kTickMs);
    connect(m_pTick, &QTimer::timeout, this, &CNotificationDlg::onTick);
}

CNotificationDlg::~CNotificationDlg() = default;

void CNotificationDlg::setAutoDisapear(bool autoDisappear)
{
    m_bAutoDisappear = autoDisappear;
    // The timer starts only when there is something to expire. Turning auto-disappear off does not
    // stop it here; the next onTick sees the flag and stops it.
    if (autoDisappear && !m_notes.isEmpty()) {
        m_pTick->start();
    }
}

void CNotificationDlg::setTimeOut(int ms)
{
    m_iTimeOutMs = qMax(0, ms);
}

void CNotificationDlg::addNoteWidget(QFrame* frame)
{
    if (!frame) {
        return;
    }
    // Each note gets its own row widget, so the close button and removeNote can treat the row as a
    // single unit.
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 6, 4, 6);
    rowLayout->setSpacing(8);
    frame->setParent(row);
    rowLayout->addWidget(frame, 1);
    auto* close = new QToolButton(row);
    close->setObjectName(QStringLiteral("quilletCloseButton"));
    close->setFixedSize(22, 22);
    close->setFocusPolicy(Qt::NoFocus);
    rowLayout->addWidget(close, 0, Qt::AlignTop);
    // The lambda captures the row rather than an index, so closing still finds the right entry
    // after other rows have been removed.
    connect(close, &QToolButton::clicked, this, [this, row] { removeNote(row); });
    frame->show();
    m_pLayout->addWidget(row);
    // The deadline is fixed when the note is added, so a later setTimeOut does not change it. With
    // a time-out of 3000 added at tick 10000, the row expires at 13000.
    m_notes.append({row, TimeUtil::TickMs() + m_iTimeOutMs});
    if (m_bAutoDisappear) {
        m_pTick->start();
    }
    adjustSize();
}

void CNotificationDlg::removeNote(QWidget* row)
{
    // Only the first entry for this row is dropped. A null row matches the first entry whose row
    // is already gone.
    for (int i = 0; i < m_notes.size(); ++i) {
        if (m_notes.at(i).row == row) {
            m_notes.removeAt(i);
            break;
        }
    }
    // The row is hidden and taken out of the layout at once, and deleteLater frees it once control
    // is back in the event loop.
    if (row) {
        row->hide();
        m_pLayout->removeWidget(row);
        row->deleteLater();
    }
    if (m_notes.isEmpty()) {
        m_pTick->stop();
        hide();
        emit signalAllNotesClosed();
    } else {
        adjustSize();
    }
}

void CNotificationDlg::onTick()
{
    if (!m_bAutoDisappear) {
        m_pTick->stop();
        return;
    }
    const qint64 now = TimeUtil::TickMs();
    QList<QWidget*> expired;
    for (const Note& note : qAsConst(m_notes)) {
        // A row destroyed elsewhere reads as null and is treated as expired, so its entry does not
        // linger.
        if (!note.row || now >= note.deadline) {
            expired << note.row.data();
        }
    }
    // Rows are collected first and removed afterwards, because removeNote edits m_notes and
    // removing during the loop would skip entries.
    for (QWidget* row : expired) {
        removeNote(row);
    }
}

void CNotificationDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    detail::PaintPanel(
        p,
        rect().adjusted(kNotificationShadow, kNotificationShadow, -kNotificationShadow, -kNotificationShadow),
        8, kNotificationShadow);
}

} // namespace quillet
