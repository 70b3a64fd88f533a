#pragma once
// The host's only top-level window: a frameless page with the title bar on top and the plug-in's
// widget below. It answers the plug-in's and the title bar's requests (tips, log lines, tabs or the
// navigation tree), remembers its geometry between runs, asks before the program exits and hosts
// the software update check with its prompt. GUI thread only; each update check runs on a worker
// thread of its own and answers through a queued signal. The page waits for running checks when it
// goes, so none outlives the update manager it calls.
#include <QEventLoop>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "PluginInterface.h"
#include "WorkerThreads.h"
#include "basalt/ITranslationSupport.h"
#include "basalt/StateMemoryInterface.h"

class QCloseEvent;
class QMoveEvent;
class QResizeEvent;
class QShowEvent;

namespace basalt {
class ErrorInfoMgr;
}
namespace quillet {
class CNomalMessage;
class CNotificationDlg;
} // namespace quillet
namespace Ui {
class CommonToolsMainPageClass;
}

namespace commontoolsfw {

class CommonToolsTitle;
class ConfigItemsTree;
class UpgradePage;

class CommonToolsMainPage : public QWidget,
                            public basalt::ITranslationSupport,
                            public basalt::StateMemoryInterface
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Keys of the stored window state.
    enum StateKey
    {
        StateX = 0,
        StateY = 1,
        StateWidth = 2,
        StateHeight = 3,
        StateUnused = 4,
        StateMaximized = 5,
    };
    // Log text is cut to this many bytes of UTF-8, never inside a character.
    static const int kMaxLogBytes = 4095;

    explicit CommonToolsMainPage(QWidget* parent = nullptr);
    ~CommonToolsMainPage() override;

    // Embeds the plug-in's widget below the title bar; the page owns it from now on.
    void setPluginWidget(QWidget* widget);

    int showTip(const QVariant& payload);
    void printLog(const QVariant& payload);
    void setNavigationType(const QVariant& payload);
    void addTopTabs(const QVariant& payload);
    void addTreeItems(const QVariant& payload);

    void retranslate() override;

    CommonToolsTitle* title() const { return m_pTitle; }
    QWidget* pluginWidget() const { return m_pPluginWidget; }
    UpgradePage* upgradePage() const { return m_pUpgradePage; }
    ConfigItemsTree* configItemsTree() const { return m_pConfigItemsTree; }
    quillet::CNomalMessage* messageBar() const { return m_pNomalMessage; }
    quillet::CNotificationDlg* notification() const { return m_pNotificationDlg; }
    bool isWaitingForUpgrade() const { return m_eventLoop.isRunning(); }

    // The UTF-8 bytes of text, at most maxBytes long and ending on a whole character.
    static QByteArray utf8Prefix(const QString& text, int maxBytes);

private slots:
    int onCommonRequest(RequestType type, QVariant payload);
    void onShowMaxOrNormal();
    void onTabChanged(TabsInfo info);
    void onClose();
    void onCheckUpdate();
    void onNeedUpgrade(bool bNeed);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Every way of closing the page (the title bar's x, the window manager's close, Alt+F4) asks the
    // exit question first; anything but a confirmation keeps the page open.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreWindowState();
    void storeWindowState();
    void onUpgradeQuit(bool reboot, int error);
    // Page point, in global coordinates, that centres a widget of the given width over the plug-in.
    QPoint messageBarPosition(int barWidth) const;
    // Keeps the message bar centred over the plug-in area, 8 pixels below the title bar.
    void placeMessageBar();
    void placeTree();
    int showMessageBar(const CommonTipInfo& tip, const QString& message);
    int showNotification(const CommonTipInfo& tip, const QString& message);
    int showModalTip(const CommonTipInfo& tip, const QString& message);
    int showPopover(const CommonTipInfo& tip);
    // The message bar and the notices that show a text, remade in the language now in use.
    void retranslateTips();

    CommonToolsTitle* m_pTitle = nullptr;
    UpgradePage* m_pUpgradePage = nullptr;
    basalt::ErrorInfoMgr* m_pErrorInfoMgr = nullptr;
    quillet::CNomalMessage* m_pNomalMessage = nullptr;
    // What the message bar was asked to say: its text is made again from it in a new language (a
    // code's message; a caller's own text stays as given).
    struct BarMessage
    {
        qint32 code = 0;
        qint32 subCode = 0;
        QString text;
    } m_barMessage;
    quillet::CNotificationDlg* m_pNotificationDlg = nullptr;
    ConfigItemsTree* m_pConfigItemsTree = nullptr;
    QWidget* m_pPluginWidget = nullptr;
    bool m_bFirstShow = true;
    bool m_bMaximized = false;
    // The exit question is open: a second close meanwhile is ignored rather than asked again.
    bool m_bAskingExit = false;
    QEventLoop m_eventLoop;
    std::unique_ptr<Ui::CommonToolsMainPageClass> m_pUi;
    // Last member: destroyed first, it waits for the running update checks.
    WorkerThreads m_updateChecks;
};

} // namespace commontoolsfw
