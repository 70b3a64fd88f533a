#include "gantry/TipDialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Panel.h"
#include "gantry/GantryTestControl.h"

namespace gantry {

namespace {
struct ScriptState
{
    int owners = 0;
    QList<int> answers;
    QList<ShownTip> shown;
};
ScriptState& script()
{
    static ScriptState s;
    return s;
}

QString pictureOf(int picture)
{
    switch (picture) {
    case TipPictureSuccess: return QStringLiteral(":/Gantry/tip_success.svg");
    case TipPictureError: return QStringLiteral(":/Gantry/tip_error.svg");
    case TipPictureWarning: return QStringLiteral(":/Gantry/tip_warning.svg");
    case TipPictureHint: return QStringLiteral(":/Gantry/tip_hint.svg");
    default: return QString();
    }
}
} // namespace

TipScript::TipScript()
{
    if (script().owners++ == 0) {
        script().answers.clear();
        script().shown.clear();
    }
}

TipScript::~TipScript()
{
    if (--script().owners == 0) {
        script().answers.clear();
    }
}

void TipScript::answer(int result)
{
    script().answers.append(result);
}

QList<ShownTip> TipScript::shown() const
{
    return script().shown;
}

TipDialog::TipDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setModal(true);
    setObjectName(QStringLiteral("gantryTipDialog"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowWidth + 20, kShadowWidth + 12, kShadowWidth + 20, kShadowWidth + 18);
    outer->setSpacing(14);

    auto* header = new QHBoxLayout;
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName(QStringLiteral("gantryTipTitle"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("gantryCloseButton"));
    close->setFixedSize(24, 24);
    close->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_pTitle, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    m_pPicture = new QLabel(this);
    m_pPicture->setFixedSize(24, 24);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("gantryTipText"));
    m_pText->setWordWrap(true);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setMinimumWidth(280);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(m_pPicture, 0, Qt::AlignTop);
    body->addWidget(m_pText, 1);
    outer->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setMinimumWidth(88);
    m_pOkBtn = new QPushButton(this);
    m_pOkBtn->setMinimumWidth(88);
    m_pOkBtn->setProperty("primary", true);
    m_pOkBtn->setDefault(true);
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pOkBtn);
    outer->addLayout(buttons);

    connect(m_pOkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    setPicture(TipPictureHint);
    setButtons(tr("OK"), QString());
    setMinimumSize(400 + 2 * kShadowWidth, 180 + 2 * kShadowWidth);
}

TipDialog::~TipDialog() = default;

void TipDialog::setPicture(int picture)
{
    m_iPicture = picture;
    const QString path = pictureOf(picture);
    m_pPicture->setVisible(!path.isEmpty());
    if (!path.isEmpty()) {
        m_pPicture->setPixmap(QIcon(path).pixmap(24, 24));
    }
}

void TipDialog::setTitle(const QString& title)
{
    m_pTitle->setText(title);
}

void TipDialog::setText(const QString& text)
{
    m_pText->setText(text);
}

void TipDialog::setButtons(const QString& okText, const QString& cancelText)
{
    m_pOkBtn->setText(okText.isEmpty() ? tr("OK") : okText);
    m_pCancelBtn->setText(cancelText);
    m_pCancelBtn->setVisible(!cancelText.isEmpty());
}

QString TipDialog::title() const
{
    return m_pTitle->text();
}

QString TipDialog::text() const
{
    return m_pText->text();
}

int TipDialog::exec()
{
    ScriptState& s = script();
    if (s.owners > 0) {
        ShownTip shown;
        shown.picture = m_iPicture;
        shown.title = title();
        shown.text = text();
        shown.okText = m_pOkBtn->text();
        shown.cancelText = m_pCancelBtn->isVisibleTo(this) ? m_pCancelBtn->text() : QString();
        s.shown.append(shown);
        const int answer = s.answers.isEmpty() ? 0 : s.answers.takeFirst();
        setResult(answer);
        return answer;
    }
    adjustSize();
    if (QWidget* p = parentWidget()) {
        move(p->window()->geometry().center() - rect().center());
    }
    return QDialog::exec();
}

int TipDialog::showMessageInfo(int picture, const QString& title, const QString& text, QWidget* parent)
{
    TipDialog dialog(parent);
    dialog.setPicture(picture);
    dialog.setTitle(title);
    dialog.setText(text);
    return dialog.exec();
}

int TipDialog::showMessageInfoOkAndCancelBtn(int picture, const QString& title, const QString& text,
                                             const QString& okText, const QString& cancelText, QWidget* parent)
{
    TipDialog dialog(parent);
    dialog.setPicture(picture);
    dialog.setTitle(title);
    dialog.setText(text);
    dialog.setButtons(okText, cancelText.isEmpty() ? tr("Cancel") : cancelText);
    return dialog.exec();
}

void TipDialog::paintEvent(QPaintEvent*)
{
    detail::PaintShadowedPanel(this, rect().adjusted(kShadowWidth, kShadowWidth, -kShadowWidth, -kShadowWidth),
                               kShadowWidth);
}

void TipDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() < kShadowWidth + 48) {
        m_ptPressOffset = event->globalPos() - pos();
        m_bPressed = true;
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TipDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPressed && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_ptPressOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void TipDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace gantry
