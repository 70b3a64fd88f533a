/*
 * Follows a running update from the upgrade manager's signals: a start resets and shows the
 * window, progress fills the bar, unpacking locks the close button, and the end either offers a
 * restart or reports a failure. Two flags, finished and cancelled, decide what the close button
 * means and whether the end report is passed on. Each way out emits signalQuit with a reboot flag
 * and an error; failures without their own code use kUpgradeErrorUnknown.
 */
#include "UpgradingPage.h"

#include "basalt/UpgradeManager.h"
#include "keelson/Log.h"
#include "ui_UpgradingPage.h"

namespace commontoolsfw {

UpgradingPage::UpgradingPage(QWidget* parent) : gantry::FrameLessWidget(parent), m_pUi(new Ui::UpgradingPage)
{
    m_pUi->setupUi(this);
    // A top-level window kept above others, although the prompt page is its parent.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pUi->progressBar->setRange(0, 100);
    m_pUi->progressBar->setValue(0);
    m_pUi->progressBar->setFixedHeight(10);
    m_pUi->progressBar->setUrgent(true);
    retranslate();

    basalt::UpgradeManager* manager = basalt::UpgradeManager::Instance();
    connect(manager, &basalt::UpgradeManager::signalStart, this, &UpgradingPage::onStart);
    connect(manager, &basalt::UpgradeManager::signalDownloadProgress, this, &UpgradingPage::onProgress);
    connect(manager, &basalt::UpgradeManager::signalStartUnzip, this,
            [this] { m_pUi->closeBtn->setEnabled(false); });
    connect(manager, &basalt::UpgradeManager::signalFinishUnzip, this,
            [this] { m_pUi->closeBtn->setEnabled(true); });
    connect(manager, &basalt::UpgradeManager::signalEnd, this, &UpgradingPage::onEnd);
    connect(m_pUi->closeBtn, &QPushButton::clicked, this, &UpgradingPage::onCloseClicked);
    connect(m_pUi->rebootLaterBtn, &QPushButton::clicked, this, &UpgradingPage::onRebootLater);
    connect(m_pUi->rebootNowBtn, &QPushButton::clicked, this, &UpgradingPage::onRebootNow);
}

UpgradingPage::~UpgradingPage() = default;

void UpgradingPage::retranslate()
{
    m_pUi->titleLabel->setText(tr("Upgrading"));
    setWindowTitle(tr("Upgrading"));
    m_pUi->rebootLaterBtn->setText(tr("RestartLaterQ9GOX703"));
    m_pUi->rebootNowBtn->setText(tr("ImmediatelyRestart"));
}

void UpgradingPage::onStart()
{
    m_pUi->rebootNowBtn->hide();
    m_pUi->rebootLaterBtn->hide();
    // Cleared for each new attempt, so an earlier cancel does not swallow this attempt's end
    // report.
    m_bFinished = false;
    m_bCancelled = false;
    m_pUi->progressBar->setPercentage(0.0f);
    show();
}

void UpgradingPage::onProgress(double fraction)
{
    // Truncated to whole percent, e.g. 0.457 gives 45.7, then 45, then 45.0.
    m_pUi->progressBar->setPercentage(static_cast<float>(static_cast<int>(fraction * 100)));
}

void UpgradingPage::onEnd(bool success, int error)
{
    m_bFinished = true;
    if (m_bCancelled) {
        // Already reported when the user cancelled.
        return;
    }
    if (success) {
        // On success nothing is emitted yet; the user's restart choice ends the page.
        m_pUi->rebootNowBtn->show();
        m_pUi->rebootLaterBtn->show();
        return;
    }
    hide();
    // A failure without a code is still a failure: the user must not take it for a finished update.
    emit signalQuit(false, error == 0 ? kUpgradeErrorUnknown : error);
}

void UpgradingPage::onCloseClicked()
{
    // Before the end report, closing cancels the attempt and reports no error.
    if (!m_bFinished) {
        m_bCancelled = true;
        basalt::UpgradeManager::Instance()->cancelUpgrade(false);
        hide();
        emit signalQuit(false, 0);
        return;
    }
    // After the end, closing counts as restarting later; the reboot flag follows whether it was
    // installed.
    const bool installed = basalt::UpgradeManager::Instance()->rebootLater();
    close();
    emit signalQuit(installed, installed ? 0 : kUpgradeErrorUnknown);
}

void UpgradingPage::onRebootLater()
{
    const bool installed = basalt::UpgradeManager::Instance()->rebootLater();
    close();
    if (!installed) {
        emit signalQuit(false, kUpgradeErrorUnknown);
        return;
    }
    // After a successful install, the reboot flag is set only in mandatory mode.
    emit signalQuit(m_iUpdateMode == basalt::UpdateMandatory, 0);
}

void UpgradingPage::onRebootNow()
{
    if (!basalt::UpgradeManager::Instance()->rebootNow()) {
        // The installed version stayed whole and nothing restarts: say so instead of waiting.
        KLOG_ERROR("The update could not be installed; the running version stays");
        hide();
        emit signalQuit(false, kUpgradeErrorUnknown);
        return;
    }
    emit signalQuit(true, 0);
}

} // namespace commontoolsfw
