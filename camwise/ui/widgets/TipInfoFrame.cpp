#include "TipInfoFrame.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "quillet/WindowShadow.h"
#include "ui_TipInfoFrame.h"

namespace camwise {

TipInfoFrame::TipInfoFrame(QWidget* parent) : QFrame(parent), m_pUi(new Ui::TipInfoFrame)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    m_pUi->setupUi(this);
}

TipInfoFrame::~TipInfoFrame() = default;

QLabel* TipInfoFrame::textLabel() const
{
    return m_pUi->m_pTipInfoLabel;
}

void TipInfoFrame::setTipText(const QString& strText)
{
    QLabel* label = m_pUi->m_pTipInfoLabel;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft);
    label->setMargin(15);
    label->setText(strText);
    label->adjustSize();
    label->setFixedWidth(kTextWidth);
    // a wrapped label's natural height is for its natural width; take the height for the fixed one.
    // Without text the balloon is only its margins.
    const int height =
        strText.isEmpty() ? 2 * label->margin() : std::max(0, label->heightForWidth(kTextWidth));
    label->setFixedHeight(height);
    setFixedSize(label->width(), label->height());
}

void TipInfoFrame::retranslate()
{
    m_pUi->retranslateUi(this);
    m_pUi->m_pTipInfoLabel->clear();
}

QPainterPath TipInfoFrame::outline(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    QPainterPath path;
    path.moveTo(10, 5);
    path.arcTo(QRectF(5, 5, 10, 10), 90, 90);
    path.lineTo(5, h - 10);
    path.arcTo(QRectF(5, h - 15, 10, 10), 180, 90);
    path.lineTo(w - 10, h - 5);
    path.arcTo(QRectF(w - 15, h - 15, 10, 10), 270, 90);
    path.lineTo(w - 5, 10);
    path.arcTo(QRectF(w - 15, 5, 10, 10), 0, 90);
    // The pointer sits on the whole-pixel half of an odd width, so w / 2 stays an integer division.
    path.lineTo(w / 2 + 5, 5); // NOLINT(bugprone-integer-division)
    path.lineTo(w / 2, 0);     // NOLINT(bugprone-integer-division): the pointer's tip
    path.lineTo(w / 2 - 5, 5); // NOLINT(bugprone-integer-division)
    path.closeSubpath();
    return path;
}

QRegion TipInfoFrame::outlineRegion(const QSize& size)
{
    // Rasterised as the painter fills it, not through a polygon of whole points, which loses the
    // narrow rows of the pointer.
    QBitmap bits(size);
    bits.fill(Qt::color0);
    QPainter painter(&bits);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawPath(outline(size));
    painter.end();
    return QRegion(bits);
}

void TipInfoFrame::fitToScreen()
{
    if (quillet::WindowShadowsShown()) {
        clearMask();
    } else {
        setMask(outlineRegion(size()));
    }
}

void TipInfoFrame::showEvent(QShowEvent* event)
{
    fitToScreen();
    QFrame::showEvent(event);
}

void TipInfoFrame::resizeEvent(QResizeEvent* event)
{
    fitToScreen();
    QFrame::resizeEvent(event);
}

void TipInfoFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill(245, 245, 244, 255);
    const QRegion shape = mask();
    if (!shape.isEmpty()) {
        // Without a compositor every shown pixel is drawn opaque: a softened edge would mix the fill
        // with the clear window, which such a screen shows as black.
        painter.setClipRegion(shape);
        painter.fillRect(rect(), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(fill);
    painter.drawPath(outline(size()));
}

} // namespace camwise
