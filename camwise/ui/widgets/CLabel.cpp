/*
 * A QLabel whose shown text is built from two stored parts. It can paint a swatch-style colour
 * background. Plain text on one line that overflows is elided instead of clipped. Mouse and hover
 * events become signals before QLabel handles them.
 */
#include "CLabel.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace camwise {

CLabel::CLabel(QWidget* parent) : QLabel(parent) {}

CLabel::CLabel(const QString& text, QWidget* parent) : QLabel(text, parent), m_strText(text) {}

CLabel::~CLabel() = default;

void CLabel::setStrText(const QString& text)
{
    m_strText = text;
    // The tool tip is set after the shown text and carries strText without the punctuation.
    updateShownText();
    setToolTip(text);
}

void CLabel::setStrPunctuation(const QString& punctuation)
{
    m_strPunctuation = punctuation;
    updateShownText();
}

void CLabel::updateShownText()
{
    setText(m_strText + m_strPunctuation);
}

void CLabel::SetBackgroundColor(QColor color)
{
    m_iRed = color.red();
    m_iGreen = color.green();
    m_iBlue = color.blue();
    UpdateColorStyle();
}

void CLabel::UpdateColorStyle()
{
    setStyleSheet(colorStyleSheet(m_iRed, m_iGreen, m_iBlue));
}

QString CLabel::colorStyleSheet(int red, int green, int blue)
{
    // The border inverts each channel: rgb(200,50,0) gets a border of rgb(55,205,255).
    return QStringLiteral("background-color:rgb(%1,%2,%3);border-width:1px;border-style: solid;"
                          "border-color: rgb(%4,%5,%6);")
        .arg(red)
        .arg(green)
        .arg(blue)
        .arg(255 - red)
        .arg(255 - green)
        .arg(255 - blue);
}

void CLabel::paintEvent(QPaintEvent* e)
{
    const QString shown = text();
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    // A glyph that loses at most one column of its ink still reads whole; eliding it would not help.
    QRect room = contentsRect();
    // A negative indent counts as 0 here, so only a set indent adds to the margin.
    const int inset = margin() + std::max(indent(), 0);
    room.adjust(inset, inset, -inset, -inset);
    // QLabel paints unchanged in these cases: rich text, wrapping, several lines, a pixmap or
    // movie, or text whose ink fits with one column to spare.
    if (!plain || wordWrap() || shown.contains(QLatin1Char('\n')) || !pixmap(Qt::ReturnByValue).isNull() ||
        movie() || room.left() + fontMetrics().tightBoundingRect(shown).right() <= room.right() + 1) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    // QLabel's own painting is skipped on this path, so the frame has to be drawn here.
    drawFrame(&painter);
    const QString elided = fontMetrics().elidedText(shown, Qt::ElideRight, room.width());
    // visualAlignment mirrors left and right under a right-to-left layout direction.
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), elided, foregroundRole());
}

bool CLabel::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // a click is signalled on its press; the release raises nothing
        emit SignalMouseClicked();
        break;
    case QEvent::MouseButtonDblClick:
        emit SignalDoubleClicked();
        break;
    case QEvent::Enter:
        emit SignalMouseEnter();
        break;
    case QEvent::Leave:
        emit SignalMouseLeave();
        break;
    default:
        break;
    }
    // The event still goes on to QLabel, so the signals add to its handling rather than replacing
    // it.
    return QLabel::event(e);
}

} // namespace camwise
