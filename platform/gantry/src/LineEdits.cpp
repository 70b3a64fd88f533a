/*
 * Implements the left-icon line edit and its password subclass. A child label sits over the edit's
 * left text margin and shows the active picture while the edit has the focus, and the normal
 * picture otherwise. updateMargins keeps the text margins and the label's position in step with
 * the icon size, the right reserve and the height, so every setter and resize ends by calling it.
 * PasswordLineEdit reserves space at the right for a checkable button whose toggled signal drives
 * setPasswordVisible; the echo mode is the one record of visibility, and the button's picture
 * follows it.
 */
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include "gantry/LeftIconLineEdit.h"

namespace gantry {

namespace {
const int kPad = 8;
}

LeftIconLineEdit::LeftIconLineEdit(QWidget* parent) : QLineEdit(parent)
{
    m_pIcon = new QLabel(this);
    // Clicks on the icon reach the edit underneath instead of stopping at the label.
    m_pIcon->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_pIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_pIcon->hide();
    updateMargins();
}

LeftIconLineEdit::~LeftIconLineEdit() = default;

void LeftIconLineEdit::setIcon(const QString& normal, const QString& active)
{
    m_strNormal = normal;
    m_strActive = active;
    refreshIcon();
    updateMargins();
}

void LeftIconLineEdit::setIconSize(const QSize& size)
{
    // An invalid size, such as a default-constructed QSize, falls back to 20 by 20.
    m_iconSize = size.isValid() ? size : QSize(20, 20);
    refreshIcon();
    updateMargins();
}

void LeftIconLineEdit::setRightReserve(int pixels)
{
    m_iRightReserve = pixels;
    updateMargins();
}

void LeftIconLineEdit::refreshIcon()
{
    // With no active picture set, the normal picture is kept while the edit has the focus.
    const QString path = (hasFocus() && !m_strActive.isEmpty()) ? m_strActive : m_strNormal;
    if (path.isEmpty()) {
        m_pIcon->hide();
        return;
    }
    m_pIcon->setPixmap(QIcon(path).pixmap(m_iconSize));
    m_pIcon->show();
}

void LeftIconLineEdit::updateMargins()
{
    // The left margin is only kept while a normal picture is set: a 20-pixel icon gives 24. The
    // label sits at x = 6, vertically centred: a height of 30 with a 20-pixel icon gives y = 5.
    const int left = m_strNormal.isEmpty() ? 0 : m_iconSize.width() + 4;
    setTextMargins(left, 0, m_iRightReserve, 0);
    m_pIcon->setGeometry(kPad - 2, (height() - m_iconSize.height()) / 2, m_iconSize.width(),
                         m_iconSize.height());
}

void LeftIconLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    refreshIcon();
    emit signalFocusIn();
}

void LeftIconLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    refreshIcon();
    emit signalFocusOut();
}

void LeftIconLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateMargins();
}

PasswordLineEdit::PasswordLineEdit(QWidget* parent) : LeftIconLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    m_pCheckBtn = new QToolButton(this);
    m_pCheckBtn->setCheckable(true);
    m_pCheckBtn->setCursor(Qt::PointingHandCursor);
    m_pCheckBtn->setFocusPolicy(Qt::NoFocus);
    m_pCheckBtn->setStyleSheet(QStringLiteral("QToolButton{background: transparent; border: none;}"));
    m_pCheckBtn->setFixedSize(24, 24);
    m_pCheckBtn->setIconSize(QSize(20, 20));
    m_strHiddenIcon = QStringLiteral(":/Gantry/eye_closed.svg");
    m_strShownIcon = QStringLiteral(":/Gantry/eye_open.svg");
    // A click toggles the button and reaches setPasswordVisible; direct calls to
    // setPasswordVisible update the button themselves.
    connect(m_pCheckBtn, &QToolButton::toggled, this, &PasswordLineEdit::setPasswordVisible);
    // 28 covers the 24-pixel button plus the 4-pixel gap that resizeEvent leaves at the right
    // edge.
    setRightReserve(28);
    refreshCheckIcon();
}

PasswordLineEdit::~PasswordLineEdit() = default;

void PasswordLineEdit::setCheckBtnIcon(const QString& whileHidden, const QString& whileShown)
{
    m_strHiddenIcon = whileHidden;
    m_strShownIcon = whileShown;
    refreshCheckIcon();
}

void PasswordLineEdit::setPasswordVisible(bool visible)
{
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    // Signals are blocked while the button is synced, so setChecked does not re-enter this method
    // through toggled.
    if (m_pCheckBtn->isChecked() != visible) {
        const bool blocked = m_pCheckBtn->blockSignals(true);
        m_pCheckBtn->setChecked(visible);
        m_pCheckBtn->blockSignals(blocked);
    }
    refreshCheckIcon();
}

bool PasswordLineEdit::isPasswordVisible() const
{
    // Visibility is read from the echo mode, not from the button's checked state.
    return echoMode() == QLineEdit::Normal;
}

void PasswordLineEdit::refreshCheckIcon()
{
    m_pCheckBtn->setIcon(QIcon(isPasswordVisible() ? m_strShownIcon : m_strHiddenIcon));
}

void PasswordLineEdit::resizeEvent(QResizeEvent* event)
{
    LeftIconLineEdit::resizeEvent(event);
    // The button is placed 4 pixels from the right edge and centred vertically: a width of 200
    // gives x = 172.
    m_pCheckBtn->move(width() - m_pCheckBtn->width() - 4, (height() - m_pCheckBtn->height()) / 2);
}

} // namespace gantry
