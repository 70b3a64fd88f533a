#include "UnInstallCompletedPage.h"

#include <QEvent>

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
    keepOnOneLine();
    // The window's edition style sheet, set after the page is made, gives the message its larger
    // bold font: the width is measured again with every font the label takes.
    m_ui->m_pUnInstallLabel->installEventFilter(this);
}

UnInstallCompletedPage::~UnInstallCompletedPage() = default;

bool UnInstallCompletedPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->m_pUnInstallLabel && event->type() == QEvent::FontChange) {
        keepOnOneLine();
    }
    return QWidget::eventFilter(watched, event);
}

void UnInstallCompletedPage::showFailure(const QString& text)
{
    m_ui->m_pUnInstallLabel->setText(text);
    m_ui->m_pLogLabel->setStyleSheet(
        QStringLiteral("QLabel#m_pLogLabel{image:url(:/Uninstall/Images/common_feedback_warning_lg.svg);}"));
    keepOnOneLine();
}

void UnInstallCompletedPage::keepOnOneLine()
{
    // A word-wrapped label asks for less width than its text needs and the spacers beside it would
    // take the rest, breaking a short message in two: it asks for one line's width, as far as the
    // row has room; a longer text wraps there.
    ensurePolished();
    QLabel* label = m_ui->m_pUnInstallLabel;
    const QMargins margins = m_ui->gridLayoutBottom->contentsMargins();
    const int room = m_ui->m_pButtomWidget->minimumWidth() - margins.left() - margins.right() -
                     m_ui->m_pLogLabel->maximumWidth() - 2 * m_ui->horizontalLayoutResult->spacing();
    const int oneLine = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                        label->contentsMargins().left() + label->contentsMargins().right() + 1;
    label->setMinimumWidth(qMin(oneLine, room));
}

void UnInstallCompletedPage::onCompletedBtnClicked()
{
    emit signalClose();
}

} // namespace appinstaller
