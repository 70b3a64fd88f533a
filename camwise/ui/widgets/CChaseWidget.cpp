/*
 * An overlay that stretches over its parent on each paint, centres a 54 px animation and pins the
 * cancel button to the top right corner. The button shows only while the pointer is inside. Cancel
 * emits SignalCancel and then deletes the widget later; OnStopChaseByAccept deletes it later
 * without a signal.
 */
#include "CChaseWidget.h"

#include <QMovie>

#include "CMovieLabel.h"
#include "ui_CChaseWidget.h"

namespace camwise {

// The text and the title flag are unnamed and not read.
CChaseWidget::CChaseWidget(QWidget* parent, const QString& strGifPath, const QString&, bool)
    : QWidget(parent), m_pUi(new Ui::CChaseWidget)
{
    m_pUi->setupUi(this);
    m_pMovieLabel = new CMovieLabelWidget(this);
    auto* movie = new QMovie(strGifPath, QByteArray(), this);
    movie->setScaledSize(QSize(54, 54));
    movie->start();
    m_pMovieLabel->setMovie(movie);
    m_pMovieLabel->setAlignment(Qt::AlignCenter);
    // The label is sized by hand because paintEvent places it, not a layout.
    m_pMovieLabel->resize(54, 54);
    connect(m_pUi->m_pBtn_Cancel, &QPushButton::clicked, this, &CChaseWidget::OnCancelBtnClicked);
}

CChaseWidget::~CChaseWidget() = default;

QWidget* CChaseWidget::cancelButton() const
{
    return m_pUi->m_pBtn_Cancel;
}

void CChaseWidget::OnCancelBtnClicked()
{
    emit SignalCancel();
    // deleteLater rather than delete, because this runs inside the button's click. The signal goes
    // out first, while the widget is whole.
    deleteLater();
}

void CChaseWidget::OnStopChaseByAccept()
{
    deleteLater();
}

void CChaseWidget::paintEvent(QPaintEvent* event)
{
    // follows the parent's size without an event filter on it
    if (QWidget* parent = parentWidget()) {
        const QRect cover(0, 0, parent->width(), parent->height());
        // Setting the geometry only when it differs keeps each paint from starting another resize.
        if (geometry() != cover) {
            setGeometry(cover);
        }
    }
    QRect picture = m_pMovieLabel->geometry();
    picture.moveCenter(rect().center());
    m_pMovieLabel->move(picture.topLeft());
    QPushButton* cancel = m_pUi->m_pBtn_Cancel;
    // Keeps the button 1 px inside the right and top edges.
    cancel->move(width() - cancel->width() - 1, 1);
    QWidget::paintEvent(event);
}

void CChaseWidget::enterEvent(QEvent* event)
{
    m_pUi->m_pBtn_Cancel->show();
    QWidget::enterEvent(event);
}

void CChaseWidget::leaveEvent(QEvent* event)
{
    m_pUi->m_pBtn_Cancel->hide();
    QWidget::leaveEvent(event);
}

} // namespace camwise
