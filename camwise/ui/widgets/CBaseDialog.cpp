/*
 * Builds the frameless dialog from its designer form and sets up the title widget with margins, a
 * row for extra widgets and the close button, which starts hidden and closes the dialog when
 * clicked. The other methods forward to the form's widgets. Key handling swallows the keys that
 * would accept or reject the dialog. If resizing is enabled, each show nudges the dialog's size.
 */
#include "CBaseDialog.h"

#include <QDebug>
#include <QKeyEvent>

#include "CHBoxLayout.h"
#include "CTitleWidget.h"
#include "ui_CBaseDialog.h"

namespace camwise {

CBaseDialog::CBaseDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_pUi(new Ui::CBaseDialogClass)
{
    m_pUi->setupUi(this);

    CTitleWidget* title = m_pUi->m_pTitleWidget;
    title->SetContentsMargins(20, 8, 8, 0);
    title->SetSpacing(1);
    title->SetTitleAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The row for extra widgets is added to the title before the close button, which is what
    // places widgets from AddTitleWidget ahead of it.
    m_pTitleBtnLayout = new QHBoxLayout;
    m_pTitleBtnLayout->setSpacing(1);
    title->AddLayout(m_pTitleBtnLayout);

    title->AddWidget(m_pUi->m_pDialogCloseBtn);
    // The button stays hidden until SetCloseBtnVisible(true). The connection below is made whether
    // or not it is visible.
    m_pUi->m_pDialogCloseBtn->hide();

    connect(m_pUi->m_pDialogCloseBtn, &QToolButton::clicked, this, &QDialog::close);
}

CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::SetTitle(const QString& title)
{
    m_pUi->m_pTitleWidget->SetTitle(title);
}

QString CBaseDialog::GetTitle() const
{
    return m_pUi->m_pTitleWidget->GetTitle();
}

void CBaseDialog::HideTitleWidget()
{
    m_pUi->m_pTitleWidget->hide();
}

void CBaseDialog::SetTitleAlignment(Qt::Alignment alignment)
{
    m_pUi->m_pTitleWidget->SetTitleAlignment(alignment);
}

void CBaseDialog::SetContentWnd(QWidget* widget)
{
    if (!widget) {
        qWarning("CBaseDialog::SetContentWnd: Attempt to insert null QWidget");
        return;
    }
    // The new grid layout is owned by the content frame. Zero margins let the given widget fill
    // the whole frame.
    auto* layout = new QGridLayout(m_pUi->m_pContentFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
}

QFrame* CBaseDialog::GetContentFrame() const
{
    return m_pUi->m_pContentFrame;
}

void CBaseDialog::AddTitleWidget(QWidget* widget)
{
    m_pTitleBtnLayout->addWidget(widget, 0, Qt::Alignment());
}

QToolButton* CBaseDialog::GetCloseBtn() const
{
    return m_pUi->m_pDialogCloseBtn;
}

void CBaseDialog::SetCloseBtnVisible(bool visible)
{
    m_pUi->m_pDialogCloseBtn->setVisible(visible);
}

void CBaseDialog::SetBackgroundColor(const QString& color)
{
    // The selector names the widget by its object name inside a CBaseDialog, so the colour goes to
    // that one widget. For example, "#202020" yields "camwise--CBaseDialog
    // QWidget#<name>{background-color: #202020;}".
    const QString sheet = QStringLiteral("camwise--CBaseDialog QWidget#%1{background-color: %2;}")
                              .arg(m_pUi->m_pNoBottomWidget->objectName(), color);
    m_pUi->m_pNoBottomWidget->setStyleSheet(sheet);
    qDebug() << "CBaseDialog::SetBackgroundColor: " << sheet;
}

void CBaseDialog::SetResizeDlgEnabled(bool enabled)
{
    m_bResizeDlg = enabled;
}

CTitleWidget* CBaseDialog::titleWidget() const
{
    return m_pUi->m_pTitleWidget;
}

void CBaseDialog::onResizeDlg()
{
    // Resizing is off by default, so a show changes nothing until SetResizeDlgEnabled(true).
    if (!m_bResizeDlg) {
        return;
    }
    const int w = width();
    const int h = height();
    // Growing by one pixel and going back forces a real resize, because setting the current size
    // alone would change nothing. setFixedSize also pins the minimum and maximum, so after this
    // the user cannot resize the dialog.
    setFixedSize(w + 1, h + 1);
    setFixedSize(w, h);
}

void CBaseDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // These keys return here without reaching QDialog::keyPressEvent, which would reject on
        // Escape and press the default button on Return or Enter.
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CBaseDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

void CBaseDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs after the base show handling, so width() and height() are the shown size.
    onResizeDlg();
}

} // namespace camwise
