#include "quillet/CModalTipDialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ModalScriptPrivate.h"
#include "Painting.h"
#include "quillet/CPushButton.h"

namespace quillet {

namespace {
const int kShadow = 10;

QStringList& constTexts()
{
    static QStringList texts{QStringLiteral("Confirm"), QStringLiteral("Cancel"),  QStringLiteral("Close"),
                             QStringLiteral("Successful"), QStringLiteral("Error"), QStringLiteral("Warning"),
                             QStringLiteral("Information")};
    return texts;
}

QSize sizeOf(int size)
{
    switch (size) {
    case ModalTipSizeSmall: return QSize(360, 180);
    case ModalTipSizeLarge: return QSize(520, 280);
    default: return QSize(420, 220);
    }
}
} // namespace

CModalTipDialog::CModalTipDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadow + 20, kShadow + 12, kShadow + 20, kShadow + 18);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName(QStringLiteral("quilletTipTitle"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("quilletCloseButton"));
    close->setFixedSize(24, 24);
    close->setFocusPolicy(Qt::NoFocus);
    m_pCloseBtn = close;
    header->addWidget(m_pTitle, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    m_pIcon = new QLabel(this);
    m_pIcon->setFixedSize(24, 24);
    body->addWidget(m_pIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_pContentTitle = new QLabel(this);
    m_pContentTitle->setObjectName(QStringLiteral("quilletTipContentTitle"));
    m_pContentTitle->setWordWrap(true);
    m_pContentTitle->hide();
    m_pContentText = new QLabel(this);
    m_pContentText->setObjectName(QStringLiteral("quilletTipText"));
    m_pContentText->setWordWrap(true);
    m_pContentText->setTextFormat(Qt::PlainText);
    m_pContentText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_pContentTitle);
    texts->addWidget(m_pContentText, 1);
    body->addLayout(texts, 1);
    outer->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_pCancelBtn = new CPushButton(this);
    m_pCancelBtn->setMinimumWidth(88);
    auto* confirm = new CPushButton(this);
    confirm->setPrimary(true);
    confirm->setMinimumWidth(88);
    confirm->setDefault(true);
    m_pConfirmBtn = confirm;
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pConfirmBtn);
    outer->addLayout(buttons);

    connect(m_pConfirmBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    setDialogSize(ModalTipSizeNormal);
    applyModel();
}

CModalTipDialog::~CModalTipDialog() = default;

void CModalTipDialog::setDialogModel(int model)
{
    m_iModel = (model >= ModalTipSuccess && model <= ModalTipInformation) ? model : ModalTipInformation;
    applyModel();
}

void CModalTipDialog::setDialogSize(int size)
{
    m_iSize = (size >= ModalTipSizeSmall && size <= ModalTipSizeLarge) ? size : ModalTipSizeNormal;
    const QSize s = sizeOf(m_iSize);
    setFixedSize(s.width() + 2 * kShadow, s.height() + 2 * kShadow);
}

void CModalTipDialog::setContentTitle(const QString& title)
{
    m_pContentTitle->setText(title);
    m_pContentTitle->setVisible(!title.isEmpty());
}

void CModalTipDialog::setContentText(const QString& text)
{
    m_pContentText->setText(text);
}

QString CModalTipDialog::contentTitle() const
{
    return m_pContentTitle->text();
}

QString CModalTipDialog::contentText() const
{
    return m_pContentText->text();
}

void CModalTipDialog::applyModel()
{
    const QStringList& t = constTexts();
    static const int titleIndex[] = {3, 4, 5, 6, 6};
    m_pTitle->setText(t.value(titleIndex[m_iModel]));
    m_pIcon->setPixmap(QIcon(detail::StateIcon(m_iModel)).pixmap(24, 24));
    m_pConfirmBtn->setText(t.value(0));
    m_pCancelBtn->setText(t.value(1));
    m_pCancelBtn->setVisible(m_iModel == ModalTipQuestion);
    m_pCloseBtn->setToolTip(t.value(2));
}

int CModalTipDialog::exec()
{
    applyModel();
    ShownModal shown;
    shown.kind = ModalKind::ModalTip;
    shown.title = contentTitle();
    shown.text = contentText();
    shown.model = m_iModel;
    shown.size = m_iSize;
    int scripted = 0;
    if (detail::TakeScriptedAnswer(ModalKind::ModalTip, this, shown, &scripted)) {
        setResult(scripted);
        return scripted;
    }
    if (QWidget* p = parentWidget()) {
        const QRect area = p->window()->geometry();
        move(area.center() - rect().center());
    }
    return QDialog::exec();
}

void CModalTipDialog::setConstStrings(const QStringList& strings)
{
    QStringList& t = constTexts();
    for (int i = 0; i < strings.size() && i < t.size(); ++i) {
        t[i] = strings.at(i);
    }
}

QStringList CModalTipDialog::constStrings()
{
    return constTexts();
}

int CModalTipDialog::ShowModalTipDialog(const QString& text, int model, int size, QWidget* parent)
{
    CModalTipDialog dialog(parent);
    dialog.setDialogModel(model);
    dialog.setDialogSize(size);
    dialog.setContentText(text);
    return dialog.exec();
}

int CModalTipDialog::ShowMessageWarn(const QString& text, int size, QWidget* parent)
{
    return ShowModalTipDialog(text, ModalTipWarning, size, parent);
}

void CModalTipDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    detail::PaintPanel(p, rect().adjusted(kShadow, kShadow, -kShadow, -kShadow), 8, kShadow);
}

void CModalTipDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() < kShadow + 48) {
        m_ptPressOffset = event->globalPos() - pos();
        m_bPressed = true;
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CModalTipDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPressed && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_ptPressOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CModalTipDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace quillet
