#include "UnInstallCompletedPage.h"

#include "ui_UnInstallCompletedPage.h"

namespace appinstaller {

UnInstallCompletedPage::UnInstallCompletedPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::UnInstallCompletedUI>())
{
    m_ui->setupUi(this);
    connect(m_ui->m_pTitleWidget, &CustomTitleWidget::signalClose, this,
            &UnInstallCompletedPage::signalClose);
    connect(m_ui->m_pCompleteBtn, &QPushButton::clicked, this,
            &UnInstallCompletedPage::onCompletedBtnClicked);
}

UnInstallCompletedPage::~UnInstallCompletedPage() = default;

void UnInstallCompletedPage::showFailure(const QString& text)
{
    m_ui->m_pUnInstallLabel->setText(text);
    m_ui->m_pLogLabel->setStyleSheet(
        QStringLiteral("QLabel#m_pLogLabel{image:url(:/Uninstall/Images/common_feedback_warning_lg.svg);}"));
}

void UnInstallCompletedPage::onCompletedBtnClicked()
{
    emit signalClose();
}

} // namespace appinstaller
