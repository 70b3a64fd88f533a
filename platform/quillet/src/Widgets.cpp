// The small widgets: buttons, edits, tree view, progress bar, tool tip.
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include "quillet/CIconTextProgressBar.h"
#include "quillet/CLineEdit.h"
#include "quillet/CPushButton.h"
#include "quillet/CToolTip.h"
#include "quillet/CTreeView.h"
#include "quillet/QuilletSkin.h"

namespace quillet {

namespace {
// Style sheets read dynamic properties only while polishing.
void setStyleProperty(QWidget* w, const char* name, const char* value)
{
    // Setting the property alone leaves the old rule in force; unpolish followed by polish makes
    // the style sheet read it again, and update repaints with the new look.
    w->setProperty(name, value);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}
} // namespace

CPushButton::CPushButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

CPushButton::CPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

CPushButton::~CPushButton() = default;

void CPushButton::setPrimary(bool primary)
{
    // Stored as the literal strings "true" or "false", which is what style-sheet selectors on this
    // property must match.
    setStyleProperty(this, "primary", primary ? "true" : "false");
}

CIconPushButton::CIconPushButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // NoFocus means neither clicking nor tabbing gives this flat button the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

CIconPushButton::CIconPushButton(const QIcon& icon, QWidget* parent) : CIconPushButton(parent)
{
    setIcon(icon);
}

CIconPushButton::~CIconPushButton() = default;

CLineEdit::CLineEdit(QWidget* parent) : QLineEdit(parent) {}

CLineEdit::CLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

CLineEdit::~CLineEdit() = default;

void CLineEdit::setParamValid(bool valid)
{
    setStyleProperty(this, "paramvalid", valid ? "true" : "false");
}

CTreeView::CTreeView(QWidget* parent) : QTreeView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setUniformRowHeights(false);
}

CTreeView::~CTreeView() = default;

CIconTextProgressBar::CIconTextProgressBar(QWidget* parent) : QProgressBar(parent)
{
    // A 0..100 range with the built-in text off; paintEvent draws its own percentage label.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

CIconTextProgressBar::~CIconTextProgressBar() = default;

void CIconTextProgressBar::setPercentage(float percentage)
{
    // Clamped to 0..100 and mapped onto the current range in 64-bit arithmetic so a wide range
    // cannot overflow; with range 0..200, 37.5 gives value 75.
    const float p = qBound(0.0f, percentage, 100.0f);
    const qint64 span = qint64(maximum()) - minimum();
    setValue(minimum() + int(qRound64(span * p / 100.0)));
}

float CIconTextProgressBar::percentage() const
{
    // An empty or inverted range reads as 0, which also avoids dividing by zero.
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0) {
        return 0.0f;
    }
    return float(100.0 * (value() - minimum()) / span);
}

void CIconTextProgressBar::setUrgent(bool urgent)
{
    m_bUrgent = urgent;
    update();
}

void CIconTextProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRectF bar = rect();
    // Below 14 pixels of height the label is dropped and the bar fills the whole widget.
    const bool withText = height() >= 14;
    const QString text = QString::number(int(percentage())) + QLatin1Char('%');
    if (withText) {
        // The label column is sized for the widest text, "100%", plus 8 pixels, so the bar keeps
        // its length as the number changes.
        const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8;
        p.setPen(SkinColor(QStringLiteral("secondaryText")));
        p.drawText(QRectF(width() - textWidth, 0, textWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                   text);
        // The bar gives up the label column and is cut to at most 8 pixels tall, centred
        // vertically.
        bar.setRight(bar.right() - textWidth);
        const qreal h = qMin<qreal>(8, bar.height());
        bar = QRectF(bar.left(), (height() - h) / 2, bar.width(), h);
    }
    const qreal radius = bar.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(SkinColor(QStringLiteral("groove")));
    p.drawRoundedRect(bar, radius, radius);
    // 40% of a 200-pixel bar fills 80 pixels.
    const qreal filled = bar.width() * percentage() / 100.0;
    if (filled > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bar, radius, radius);
        p.setClipPath(clip);
        p.setBrush(m_bUrgent ? SkinColor(QStringLiteral("accent")) : SkinColor(QStringLiteral("success")));
        // The fill is at least as wide as the bar is tall, so a small value still shows a whole
        // rounded cap; the clip keeps it inside the groove's outline.
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), qMax(filled, bar.height()), bar.height()), radius,
                          radius);
    }
}

void CToolTip::showText(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    // An empty text hides any visible tip instead of showing an empty one.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(globalPos, text, widget);
}

void CToolTip::hideText()
{
    QToolTip::hideText();
}

QString CToolTip::text()
{
    // Only a visible tip's text is reported; otherwise an empty string.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace quillet
