/*
 * Two QLabel subclasses let QLabel paint as usual, a pixmap or a movie frame, and then draw a
 * stored text on top through one shared helper. They differ only in that CMovieLabel sets a red
 * background style sheet on itself.
 */
#include "CMovieLabel.h"

#include <QPainter>
#include <QStyle>

namespace camwise {

void paintTextOverLabel(QLabel* label, const QString& text)
{
    QStyle* style = label->style();
    if (!style) {
        return;
    }
    QPainter painter(label);
    QRect r = label->contentsRect();
    const int m = label->margin();
    r.adjust(m, m, -m, -m);
    // The direction comes from the text itself, not from the label's layout direction, and is then
    // forced so that the style does not detect it again.
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, label->alignment()));
    flags |= direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    style->drawItemText(&painter, r, flags, label->palette(), label->isEnabled(), text,
                        label->foregroundRole());
}

CMovieLabel::CMovieLabel(QWidget* parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral("CMovieLabel{background: red;}"));
}

CMovieLabel::~CMovieLabel() = default;

void CMovieLabel::setPaintedText(const QString& text)
{
    m_strText = text;
    // update only schedules a repaint, so the new text appears at the next paint event.
    update();
}

void CMovieLabel::paintEvent(QPaintEvent* event)
{
    // Base painting comes first, so the text lands over the frame rather than under it.
    QLabel::paintEvent(event);
    paintTextOverLabel(this, m_strText);
}

CMovieLabelWidget::CMovieLabelWidget(QWidget* parent) : QLabel(parent) {}

CMovieLabelWidget::~CMovieLabelWidget() = default;

void CMovieLabelWidget::setPaintedText(const QString& text)
{
    m_strText = text;
    update();
}

void CMovieLabelWidget::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    paintTextOverLabel(this, m_strText);
}

} // namespace camwise
