/*
 * Implements a frameless popup dialog drawn as a rounded bubble whose arrow points at its parent
 * widget, the anchor. SetContentWnd moves a caller's widget into the holder's layout.
 * releaseContent hands it back to its former parent when the dialog finishes, when new content
 * arrives or when the dialog is destroyed. exec places the bubble beside the anchor in the chosen
 * direction, clamped to the screen, unless a test script answers first. outline builds the bubble
 * shape used for painting and for cutting the window when translucency is unavailable.
 */
#include "quillet/CPopoverDialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include "ModalScriptPrivate.h"
#include "Painting.h"

namespace quillet {

CPopoverDialog::CPopoverDialog(QWidget* parent, int direction) : QDialog(parent)
{
    // Qt::Popup closes the dialog when the user clicks outside it, and done then releases the
    // content.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    m_pHolder = new QWidget(this);
    m_pHolder->setObjectName(QStringLiteral("quilletPopoverContent"));
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_pHolder, 0, 0);
    // The direction is set before the margin is applied, so the arrow's side gets its reserved
    // room.
    setPopoverDirection(direction);
    setContentMargin(m_iMargin);
    // Without a compositor the clear margins around the bubble would show black: cut to the bubble.
    FitTranslucentWindow(this, [this](const QSize& size) { return outline(size); });
}

CPopoverDialog::~CPopoverDialog()
{
    // The content is returned to its owner before the dialog's children are destroyed, so a
    // borrowed widget is not deleted with the bubble.
    releaseContent();
}

void CPopoverDialog::setPopoverDirection(int direction)
{
    // Values outside the enum range fall back to PopoverDown; for example, 7 gives PopoverDown.
    m_eDirection = (direction >= PopoverUp && direction <= PopoverRight)
                       ? static_cast<PopoverDirection>(direction)
                       : PopoverDown;
    // The margin is reapplied because the arrow's side has changed.
    setContentMargin(m_iMargin);
    update();
}

void CPopoverDialog::setContentMargin(int margin)
{
    m_iMargin = qMax(0, margin);
    // the arrow lives inside the margin on its side, so the content never covers it
    QMargins m(m_iMargin, m_iMargin, m_iMargin, m_iMargin);
    // With a margin of 2 and an arrow pointing down, the top becomes kArrowSize + 4 and the other
    // three sides stay at 2.
    const int need = kArrowSize + 4;
    switch (m_eDirection) {
    case PopoverUp:
        m.setBottom(qMax(m.bottom(), need));
        break;
    case PopoverDown:
        m.setTop(qMax(m.top(), need));
        break;
    case PopoverLeft:
        m.setRight(qMax(m.right(), need));
        break;
    case PopoverRight:
        m.setLeft(qMax(m.left(), need));
        break;
    }
    layout()->setContentsMargins(m);
}

void CPopoverDialog::SetContentWnd(QWidget* content)
{
    // Setting the same widget again is a no-op, which avoids a release and re-add that would hide
    // it and reparent it.
    if (content == m_pContent) {
        return;
    }
    releaseContent();
    m_pContent = content;
    if (!content) {
        return;
    }
    // remember where the content came from unless the caller already put it into the holder
    QWidget* owner = content->parentWidget();
    // Content that already lives inside the dialog has no outside owner, so releaseContent later
    // leaves it without a parent.
    m_pContentOwner = (owner && (owner == this || isAncestorOf(owner))) ? nullptr : owner;
    // Content made a child of the holder without being laid out (a label given the holder as its
    // parent) would sit there at its own size while the bubble, sized by the holder's layout, left
    // no room for it: it goes into the layout like content from elsewhere.
    const bool laidOut = m_pHolder->isAncestorOf(content) &&
                         (content->parentWidget() != m_pHolder ||
                          (m_pHolder->layout() && m_pHolder->layout()->indexOf(content) >= 0));
    if (!laidOut) {
        // The holder's grid is created on first need, with no margins, because the outer layout
        // already supplies them.
        if (!m_pHolder->layout()) {
            auto* grid = new QGridLayout(m_pHolder);
            grid->setContentsMargins(0, 0, 0, 0);
        }
        m_pHolder->layout()->addWidget(content);
    }
    // Shown explicitly because releaseContent hides the widget when taking it back.
    content->show();
}

void CPopoverDialog::releaseContent()
{
    if (!m_pContent) {
        return;
    }
    QWidget* content = m_pContent;
    m_pContent = nullptr;
    // Content that the caller has already moved elsewhere is left where it is; only the pointers
    // are cleared.
    if (isAncestorOf(content)) {
        content->hide();
        if (QLayout* l = m_pHolder->layout()) {
            l->removeWidget(content);
        }
        // A null owner leaves the widget parentless, and the caller must delete it.
        content->setParent(m_pContentOwner);
    }
    m_pContentOwner = nullptr;
}

void CPopoverDialog::placeBesideAnchor()
{
    // The bubble takes its layout's size, with a floor of 160 px in width.
    adjustSize();
    if (width() < 160) {
        resize(160, height());
    }
    QWidget* anchor = parentWidget();
    if (!anchor) {
        return;
    }
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint topLeft;
    switch (m_eDirection) {
    case PopoverUp:
        // For an anchor 100 px wide at x 200, the centre is 249, so a 160 px bubble goes to x 169.
        topLeft = QPoint(a.center().x() - width() / 2, a.top() - height());
        break;
    case PopoverDown:
        topLeft = QPoint(a.center().x() - width() / 2, a.bottom() + 1);
        break;
    case PopoverLeft:
        topLeft = QPoint(a.left() - width(), a.center().y() - height() / 2);
        break;
    case PopoverRight:
        topLeft = QPoint(a.right() + 1, a.center().y() - height() / 2);
        break;
    }
    if (const QScreen* screen = QGuiApplication::screenAt(a.center())) {
        const QRect area = screen->availableGeometry();
        // The qMax keeps the upper bound at or above the lower one, so a bubble wider than the
        // screen sticks to the left edge.
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width() + 1)));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height() + 1)));
    }
    move(topLeft);
}

int CPopoverDialog::exec()
{
    ShownModal shown;
    shown.kind = ModalKind::Popover;
    shown.model = m_eDirection;
    int scripted = 0;
    // A scripted answer never shows the bubble; the content is released here just as done would
    // release it.
    if (detail::TakeScriptedAnswer(ModalKind::Popover, this, shown, &scripted)) {
        setResult(scripted);
        releaseContent();
        return scripted;
    }
    placeBesideAnchor();
    return QDialog::exec();
}

void CPopoverDialog::done(int result)
{
    // The base class ends the event loop and hides the dialog before the content is taken out of
    // it.
    QDialog::done(result);
    releaseContent();
}

QPainterPath CPopoverDialog::outline(const QSize& size) const
{
    const int k = kArrowSize;
    // The 1 px inset keeps the 1 px border pen inside the widget.
    QRectF body = QRectF(QRect(QPoint(0, 0), size)).adjusted(1, 1, -1, -1);
    QPolygonF arrow;
    // the arrow points at the anchor: its centre on the side that faces it. Its base reaches 1 px
    // into the body so the union leaves no border line across the arrow's root.
    QWidget* anchor = parentWidget();
    QPointF tip = body.center();
    // Before the dialog is a window, the mapping is not used and the arrow stays at the body's
    // centre.
    if (anchor && isWindow()) {
        tip = mapFromGlobal(anchor->mapToGlobal(anchor->rect().center()));
    }
    switch (m_eDirection) {
    case PopoverDown: {
        // The body gives up k pixels on the arrow's side, and the tip x is kept at least 16 px
        // from the body's ends so the arrow clears the rounded corners. For a body from 1 to 199
        // and an anchor centre at -50, the arrow sits at x 17.
        body.setTop(body.top() + k);
        const qreal x = qBound(body.left() + 16, tip.x(), body.right() - 16);
        arrow << QPointF(x - k - 1, body.top() + 1) << QPointF(x, body.top() - k)
              << QPointF(x + k + 1, body.top() + 1);
        break;
    }
    case PopoverUp: {
        body.setBottom(body.bottom() - k);
        const qreal x = qBound(body.left() + 16, tip.x(), body.right() - 16);
        arrow << QPointF(x - k - 1, body.bottom() - 1) << QPointF(x, body.bottom() + k)
              << QPointF(x + k + 1, body.bottom() - 1);
        break;
    }
    case PopoverRight: {
        body.setLeft(body.left() + k);
        const qreal y = qBound(body.top() + 16, tip.y(), body.bottom() - 16);
        arrow << QPointF(body.left() + 1, y - k - 1) << QPointF(body.left() - k, y)
              << QPointF(body.left() + 1, y + k + 1);
        break;
    }
    case PopoverLeft: {
        body.setRight(body.right() - k);
        const qreal y = qBound(body.top() + 16, tip.y(), body.bottom() - 16);
        arrow << QPointF(body.right() - 1, y - k - 1) << QPointF(body.right() + k, y)
              << QPointF(body.right() - 1, y + k + 1);
        break;
    }
    }
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    QPainterPath point;
    point.addPolygon(arrow);
    point.closeSubpath();
    // The union merges body and arrow into one outline, so the stroke follows both as a single
    // shape.
    return path.united(point);
}

void CPopoverDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor border = SkinColor(QStringLiteral("border"));
    PaintCutUnderlay(p, border);
    p.setPen(QPen(border, 1));
    p.setBrush(SkinColor(QStringLiteral("raised")));
    p.drawPath(outline(size()));
}

} // namespace quillet
