/*
 * A frameless, translucent modal dialog that the tip dialogs build on: a rounded panel inset by
 * kShadowWidth, holding a title row with a close button, an icon beside a text column, and cancel
 * and confirm buttons. Confirm accepts, while cancel and close reject. The top strip drags the
 * window, and execCentred opens it over the parent's window.
 */
#include "quillet/CFramelessTipDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "quillet/CPushButton.h"
#include "quillet/QuilletPaint.h"
#include "quillet/WindowShadow.h"

namespace quillet {

CFramelessTipDialog::CFramelessTipDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setModal(true);
    // Spread and radius match the panel painted in paintEvent, so without a compositor the mask
    // cuts the window to exactly that panel.
    FitShadowedWindow(this, kShadowWidth, 8);

    auto* outer = new QVBoxLayout(this);
    // Each margin includes the shadow band, so the content stays on the panel.
    outer->setContentsMargins(kShadowWidth + 20, kShadowWidth + 12, kShadowWidth + 20, kShadowWidth + 18);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName(QStringLiteral("quilletTipTitle"));
    m_pCloseBtn = new QToolButton(this);
    m_pCloseBtn->setObjectName(QStringLiteral("quilletCloseButton"));
    m_pCloseBtn->setFixedSize(24, 24);
    m_pCloseBtn->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_pTitle, 1);
    header->addWidget(m_pCloseBtn, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    m_pIcon = new QLabel(this);
    m_pIcon->setFixedSize(24, 24);
    body->addWidget(m_pIcon, 0, Qt::AlignTop);
    m_pTextColumn = new QVBoxLayout;
    m_pTextColumn->setSpacing(6);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("quilletTipText"));
    m_pText->setWordWrap(true);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pTextColumn->addWidget(m_pText, 1);
    body->addLayout(m_pTextColumn, 1);
    outer->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new CPushButton(this);
    cancel->setMinimumWidth(88);
    auto* confirm = new CPushButton(this);
    confirm->setPrimary(true);
    confirm->setMinimumWidth(88);
    confirm->setDefault(true);
    m_pCancelBtn = cancel;
    m_pConfirmBtn = confirm;
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pConfirmBtn);
    outer->addLayout(buttons);

    connect(m_pConfirmBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pCloseBtn, &QToolButton::clicked, this, &QDialog::reject);
}

CFramelessTipDialog::~CFramelessTipDialog() = default;

int CFramelessTipDialog::execCentred()
{
    if (QWidget* p = parentWidget()) {
        // The dialog's centre is put on the centre of the parent's top-level window; e.g. a window
        // centred at (960, 540) and a 480×300 dialog, whose rect centre is (239, 149), give a
        // position of (721, 391). Without a parent the position is left as it is.
        move(p->window()->geometry().center() - rect().center());
    }
    return QDialog::exec();
}

void CFramelessTipDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintPanel(p, rect().adjusted(kShadowWidth, kShadowWidth, -kShadowWidth, -kShadowWidth), 8, kShadowWidth);
}

void CFramelessTipDialog::mousePressEvent(QMouseEvent* event)
{
    // Only a press in the shadow band or header strip can start a drag; press returns false for
    // other buttons, which then reach QDialog.
    if (event->pos().y() < kShadowWidth + kHeaderHeight && m_drag.press(this, event)) {
        return;
    }
    QDialog::mousePressEvent(event);
}

void CFramelessTipDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(this, event)) {
        QDialog::mouseMoveEvent(event);
    }
}

void CFramelessTipDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(event);
}

} // namespace quillet
