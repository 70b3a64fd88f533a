/*
 * A modal tip that fills the frameless tip dialog with a title, icon and buttons chosen by its
 * model, sized from one of three classes. Captions come from a process-wide list. exec re-reads
 * that list, grows the box for long text, records the dialog for a ModalScript, then returns the
 * scripted answer or runs centred.
 */
#include "quillet/CModalTipDialog.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ModalScriptPrivate.h"
#include "Painting.h"

namespace quillet {

namespace {
QStringList& constTexts()
{
    // Indices 0–2 are the confirm, cancel and close captions and 3–6 the titles; one list is
    // shared by every dialog.
    static QStringList texts{QStringLiteral("Confirm"),    QStringLiteral("Cancel"),
                             QStringLiteral("Close"),      QStringLiteral("Successful"),
                             QStringLiteral("Error"),      QStringLiteral("Warning"),
                             QStringLiteral("Information")};
    return texts;
}

QSize sizeOf(int size)
{
    switch (size) {
    case ModalTipSizeSmall:
        return QSize(360, 180);
    case ModalTipSizeLarge:
        return QSize(520, 280);
    default:
        return QSize(420, 220);
    }
}
} // namespace

CModalTipDialog::CModalTipDialog(QWidget* parent) : CFramelessTipDialog(parent)
{
    m_pContentTitle = new QLabel(this);
    m_pContentTitle->setObjectName(QStringLiteral("quilletTipContentTitle"));
    m_pContentTitle->setWordWrap(true);
    m_pContentTitle->hide();
    textColumn()->insertWidget(0, m_pContentTitle);

    setDialogSize(ModalTipSizeNormal);
    applyModel();
}

CModalTipDialog::~CModalTipDialog() = default;

void CModalTipDialog::setDialogModel(int model)
{
    // Out-of-range models fall back to ModalTipInformation; applyModel indexes its title table
    // with this value.
    m_iModel = (model >= ModalTipSuccess && model <= ModalTipInformation) ? model : ModalTipInformation;
    applyModel();
}

void CModalTipDialog::setDialogSize(int size)
{
    m_iSize = (size >= ModalTipSizeSmall && size <= ModalTipSizeLarge) ? size : ModalTipSizeNormal;
    const QSize s = sizeOf(m_iSize);
    // The fixed size adds the shadow band on both sides; e.g. the small class gives 360 +
    // 2·kShadowWidth by 180 + 2·kShadowWidth.
    setFixedSize(s.width() + 2 * kShadowWidth, s.height() + 2 * kShadowWidth);
}

void CModalTipDialog::setContentTitle(const QString& title)
{
    m_pContentTitle->setText(title);
    m_pContentTitle->setVisible(!title.isEmpty());
}

void CModalTipDialog::setContentText(const QString& text)
{
    textLabel()->setText(text);
}

QString CModalTipDialog::contentTitle() const
{
    return m_pContentTitle->text();
}

QString CModalTipDialog::contentText() const
{
    return textLabel()->text();
}

void CModalTipDialog::applyModel()
{
    const QStringList& t = constTexts();
    static const int titleIndex[] = {3, 4, 5, 6, 6};
    titleLabel()->setText(t.value(titleIndex[m_iModel]));
    iconLabel()->setPixmap(QIcon(detail::StateIcon(m_iModel)).pixmap(24, 24));
    confirmButton()->setText(t.value(0));
    cancelButton()->setText(t.value(1));
    // Only the question model shows a cancel button, so every other model can only be confirmed or
    // closed.
    cancelButton()->setVisible(m_iModel == ModalTipQuestion);
    closeButton()->setToolTip(t.value(2));
}

void CModalTipDialog::fitTexts()
{
    const QSize s = sizeOf(m_iSize);
    const int width = s.width() + 2 * kShadowWidth;
    int height = s.height() + 2 * kShadowWidth;
    ensurePolished(); // the skin's fonts decide the lines
    if (QLayout* l = layout(); l && l->hasHeightForWidth()) {
        height = qMax(height, l->totalHeightForWidth(width));
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The height is capped at the screen's available height, but never below the class's own
        // height; e.g. a need of 900 on a screen with 700 available gives 700.
        height = qMin(height, qMax(s.height() + 2 * kShadowWidth, screen->availableGeometry().height()));
    }
    setFixedSize(width, height);
}

int CModalTipDialog::exec()
{
    // Applied again so that captions changed by setConstStrings after construction are shown.
    applyModel();
    // A long text (a translation runs longer) makes the box taller rather than losing its last lines.
    fitTexts();
    ShownModal shown;
    shown.kind = ModalKind::ModalTip;
    shown.title = contentTitle();
    shown.text = contentText();
    shown.model = m_iModel;
    shown.size = m_iSize;
    int scripted = 0;
    if (detail::TakeScriptedAnswer(ModalKind::ModalTip, this, shown, &scripted)) {
        // Setting the result keeps result() in step with the returned answer, as a real exec
        // would.
        setResult(scripted);
        return scripted;
    }
    return execCentred();
}

void CModalTipDialog::setConstStrings(const QStringList& strings)
{
    QStringList& t = constTexts();
    // Only as many entries as both lists have are replaced; the rest keep their text.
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
    // The dialog lives on the stack only for this call; the setters clamp the model and size.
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

} // namespace quillet
