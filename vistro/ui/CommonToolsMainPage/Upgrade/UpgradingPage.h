#pragma once
// Follows a software update while Basalt downloads and unpacks it: a progress bar, then restart now
// or later. Driven by the upgrade manager's signals alone (queued onto the GUI thread), so it also
// follows a silent update that no prompt announced. Closing it hides it; it lives as long as its
// prompt page.
#include <memory>

#include "basalt/ITranslationSupport.h"
#include "gantry/FrameLessWidget.h"

namespace Ui {
class UpgradingPage;
}

namespace commontoolsfw {

class UpgradingPage : public gantry::FrameLessWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Error handed on by the upgrade pages for a failure that carries no code of its own.
    static const int kUpgradeErrorUnknown = -3;

    explicit UpgradingPage(QWidget* parent = nullptr);
    ~UpgradingPage() override;

    void setUpdateMode(int mode) { m_iUpdateMode = mode; }
    int updateMode() const { return m_iUpdateMode; }
    bool isFinished() const { return m_bFinished; }
    void retranslate() override;

signals:
    // error: 0 none, -1 network, -2 unpacking, others (-3 included) any other failure.
    void signalQuit(bool reboot = false, int error = 0);

private:
    void onStart();
    void onProgress(double fraction);
    void onEnd(bool success, int error);
    void onCloseClicked();
    void onRebootLater();
    void onRebootNow();

    std::unique_ptr<Ui::UpgradingPage> m_pUi;
    bool m_bFinished = false;
    // The user cancelled the running attempt; its own end report is then not a failure.
    bool m_bCancelled = false;
    int m_iUpdateMode = 0;
};

} // namespace commontoolsfw
