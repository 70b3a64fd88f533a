/*
 * Shows a new version's release notes and lets the user update, skip that version or postpone.
 * Each way out reports through signalQuit; the page sets the reboot flag itself only when a
 * mandatory update is refused and the user agrees to exit. setNewVersionInfo should come before
 * showing, so that the labels and buttons match the mode. Updating hides the prompt and leaves
 * progress to the owned upgrading page, whose quit signal is passed on unchanged.
 */
#include "UpgradePage.h"

#include <QCoreApplication>

#include "UpgradingPage.h"
#include "basalt/AppConfig.h"
#include "basalt/UpgradeManager.h"
#include "gantry/TipDialog.h"
#include "keelson/Log.h"
#include "ui_UpgradePage.h"

namespace commontoolsfw {

UpgradePage::UpgradePage(QWidget* parent) : gantry::FrameLessWidget(parent), m_pUi(new Ui::UpgradePage)
{
    m_pUi->setupUi(this);
    setFixedSize(400, 230);
    m_pUpgradingPage = new UpgradingPage(this);
    m_pUi->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The version and notes are still empty here, so the labels show no version until
    // setNewVersionInfo stores one.
    retranslate();

    connect(m_pUi->skipVersionBtn, &QPushButton::clicked, this, &UpgradePage::onIgnoreVersion);
    connect(m_pUi->updateBtn, &QPushButton::clicked, this, &UpgradePage::onUpdate);
    connect(m_pUi->cancelBtn, &QPushButton::clicked, this, [this] {
        emit signalQuit(false, 0);
        close();
    });
    connect(m_pUi->closeBtn, &QPushButton::clicked, this, &UpgradePage::onCloseClicked);
    // Forwarded, so the owner only needs to listen to this page for either window's outcome.
    connect(m_pUpgradingPage, &UpgradingPage::signalQuit, this, &UpgradePage::signalQuit);
}

UpgradePage::~UpgradePage() = default;

void UpgradePage::setNewVersionInfo(QString newVersion, QString updateInfo, int mode)
{
    m_strNewVersion = newVersion;
    m_strUpdateInfo = updateInfo;
    m_iUpdateMode = mode;
    m_pUpgradingPage->setUpdateMode(mode);
    // Runs after the fields are stored, so the labels show the new version and notes.
    retranslate();
    if (mode == basalt::UpdateOptional) {
        m_pUi->skipVersionBtn->show();
        m_pUi->cancelBtn->show();
    } else if (mode == basalt::UpdateMandatory) {
        m_pUi->skipVersionBtn->hide();
        m_pUi->cancelBtn->hide();
    }
}

void UpgradePage::retranslate()
{
    m_pUi->updateInfoLabel->setText(tr("NewVersionFoundNewUpMCqhxxtG") + m_strNewVersion);
    m_pUi->updateContentLabel->setText(m_strUpdateInfo);
    m_pUi->updateBtn->setText(tr("Update"));
    m_pUi->skipVersionBtn->setText(tr("IgnoreThisVersion"));
    m_pUi->cancelBtn->setText(tr("TemporarilyNotToUpgrade"));
    setWindowTitle(tr("OnlineUpdate"));
    m_pUi->titleLabel->setText(tr("OnlineUpdate"));
}

void UpgradePage::onIgnoreVersion()
{
    // Only optional mode shows this button, so a mandatory version is never skipped this way.
    basalt::AppConfig::Instance()->ignoreVersion(m_strNewVersion);
    close();
    emit signalQuit(false, 0);
}

void UpgradePage::onUpdate()
{
    // The prompt only hides; the upgrading page, created with this page as parent, follows the
    // download from the manager's signals.
    hide();
    if (!basalt::UpgradeManager::Instance()->upgradeNow(false)) {
        KLOG_WARN("The update did not start: none known or one running");
    }
}

void UpgradePage::onCloseClicked()
{
    if (m_iUpdateMode == basalt::UpdateOptional) {
        emit signalQuit(false, 0);
        close();
    } else if (m_iUpdateMode == basalt::UpdateMandatory) {
        // The prompt hides while the question is asked; any answer other than 1 shows it again, so
        // a mandatory update is only left by exiting.
        hide();
        const int answer = gantry::TipDialog::showMessageInfo(gantry::TipPictureHint, tr("Hint"),
                                                              tr("CloseWillExitTheCliekIFHeNgO"));
        if (answer == 1) {
            emit signalQuit(true, 0);
            close();
            QCoreApplication::quit();
        } else {
            show();
        }
    }
}

} // namespace commontoolsfw
