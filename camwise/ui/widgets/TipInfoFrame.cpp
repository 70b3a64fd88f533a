#include "TipInfoFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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

void TipInfoFrame::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill(245, 245, 244, 255);
    painter.setBrush(fill);
    painter.setPen(fill);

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
    painter.drawPath(path);
}

} // namespace camwise
