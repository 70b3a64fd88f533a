/*
 * A floating message bar: a rounded panel with a coloured stripe, a state icon, wrapped text and
 * an optional close button. A bar the user cannot close hides itself kSelfHideMs after being shown
 * or given new text. A 100 ms timer compares TimeUtil::TickMs with the deadline, so a test can
 * drive it through the virtual clock.
 */
#include "quillet/CNomalMessage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "Painting.h"
#include "keelson/TimeUtil.h"

namespace quillet {

namespace {
const int kMessageShadow = 6;
}

CNomalMessage::CNomalMessage(QWidget* parent) : QFrame(parent)
{
    detail::MakeFloatingNotice(this);
    // Spread and radius match the panel painted in paintEvent.
    FitShadowedWindow(this, kMessageShadow, 6);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMessageShadow + 14, kMessageShadow, kMessageShadow + 8, kMessageShadow);
    row->setSpacing(10);
    m_pIcon = new QLabel(this);
    m_pIcon->setFixedSize(20, 20);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("quilletMessageText"));
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setWordWrap(true);
    m_pCloseBtn = new QToolButton(this);
    m_pCloseBtn->setObjectName(QStringLiteral("quilletCloseButton"));
    m_pCloseBtn->setFixedSize(22, 22);
    m_pCloseBtn->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_pIcon);
    row->addWidget(m_pText, 1);
    row->addWidget(m_pCloseBtn);
    connect(m_pCloseBtn, &QToolButton::clicked, this, &QWidget::hide);

    m_pTick = new QTimer(this);
    m_pTick->setInterval(100);
    connect(m_pTick, &QTimer::timeout, this, &CNomalMessage::onTick);

    // The 320×48 size includes the 6-pixel shadow band on each side.
    resize(320, 48);
    setState(AlertInformation);
}

CNomalMessage::~CNomalMessage() = default;

void CNomalMessage::setCloseEable(bool enable)
{
    m_bCloseEnable = enable;
    m_pCloseBtn->setVisible(enable);
    // Switching the close button on stops the timer; switching it off on a visible bar starts a
    // fresh deadline.
    if (isVisible()) {
        armSelfHide();
    }
}

void CNomalMessage::setState(int state)
{
    m_iState = (state >= AlertSuccess && state <= AlertInformation) ? state : AlertInformation;
    // the icon table is shared with the modal tip, where 3 is the question
    const int icon = m_iState == AlertInformation ? 4 : m_iState;
    m_pIcon->setPixmap(QIcon(detail::StateIcon(icon)).pixmap(20, 20));
    // Repaints so the stripe takes the new state's colour.
    update();
}

void CNomalMessage::setMsgText(const QString& text)
{
    m_pText->setText(text);
    m_pText->setToolTip(text);
    // the bar is reused: a new message on a visible bar gets its full time (show() sends no event)
    if (isVisible()) {
        armSelfHide();
    }
}

QString CNomalMessage::msgText() const
{
    return m_pText->text();
}

void CNomalMessage::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    armSelfHide();
}

void CNomalMessage::armSelfHide()
{
    if (!m_bCloseEnable) {
        // a bar the user cannot close must not stay forever
        m_iDeadline = TimeUtil::TickMs() + kSelfHideMs;
        m_pTick->start();
    } else {
        m_pTick->stop();
    }
}

void CNomalMessage::onTick()
{
    // A bar that became closable or was hidden, e.g. by its close button, stops ticking; the next
    // show arms the deadline again.
    if (m_bCloseEnable || !isVisible()) {
        m_pTick->stop();
        return;
    }
    if (TimeUtil::TickMs() >= m_iDeadline) {
        m_pTick->stop();
        hide();
    }
}

void CNomalMessage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect panel = rect().adjusted(kMessageShadow, kMessageShadow, -kMessageShadow, -kMessageShadow);
    detail::PaintPanel(p, panel, 6, kMessageShadow);
    // a stripe of the state's colour on the left edge
    static const char* const colours[] = {"#27b06e", "#e0303a", "#f5a623", "#3a7bf0"};
    QPainterPath clip;
    clip.addRoundedRect(QRectF(panel), 6, 6);
    // Clipping to the rounded panel keeps the 4-pixel stripe inside its left corners.
    p.setClipPath(clip);
    p.fillRect(QRect(panel.left(), panel.top(), 4, panel.height()), QColor(colours[m_iState]));
}

} // namespace quillet
