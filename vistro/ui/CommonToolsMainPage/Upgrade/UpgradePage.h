#pragma once
// The prompt that announces a new software version with its release notes: update now, skip this
// version, or postpone. In mandatory mode only updating (or exiting the client) is offered. The page
// owns the upgrading page that follows the download, and hands that page's end signal on.
#include <QString>
#include <memory>

#include "basalt/ITranslationSupport.h"
#include "gantry/FrameLessWidget.h"

namespace Ui {
class UpgradePage;
}

namespace commontoolsfw {

class UpgradingPage;

class UpgradePage : public gantry::FrameLessWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit UpgradePage(QWidget* parent = nullptr);
    ~UpgradePage() override;

    // mode: 0 optional (skip and postpone offered), 1 mandatory (both hidden); other modes leave
    // the buttons as they are.
    void setNewVersionInfo(QString newVersion, QString updateInfo, int mode);
    void retranslate() override;

    UpgradingPage* upgradingPage() const { return m_pUpgradingPage; }
    int updateMode() const { return m_iUpdateMode; }

signals:
    void signalQuit(bool reboot = false, int error = 0);

private slots:
    void onIgnoreVersion();
    void onUpdate();

private:
    void onCloseClicked();

    std::unique_ptr<Ui::UpgradePage> m_pUi;
    UpgradingPage* m_pUpgradingPage = nullptr;
    QString m_strNewVersion;
    QString m_strUpdateInfo;
    int m_iUpdateMode = 0;
};

} // namespace commontoolsfw
