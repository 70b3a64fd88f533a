#include "UnInstallCompletedPage.h"

#include "config/UninstallConfig.h"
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

    // The header band is a picture of the edition, as on the progress page; without one the title
    // bar would show the skin's plain title colour above the header.
    const int edition = UninstallConfig::instance()->getVersionType();
    const char* picture = edition == 0 ? "img3_lg.png" : edition == 1 ? "NeturalImage.png" : nullptr;
    if (picture) {
        m_ui->m_pTopTitleWidget->setStyleSheet(
            QStringLiteral("QWidget#m_pTitleWidget{background-image:url(:/Uninstall/Images/%1);}")
                .arg(QLatin1String(picture)));
    }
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
