#pragma once
// The 48-pixel bar at the top of the frameless main page: program icon and name, the optional row
// of top tabs, the system-menu button, the signed-in local user's button with its auto-login
// switch, and minimise, maximise/restore and close. Dragging it with the left button moves the
// window; a double click asks the main page to maximise or restore. GUI thread only.
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <memory>

#include "PluginInterface.h"
#include "quillet/CFancyTitle.h"

class QAction;
class QPushButton;

namespace Ui {
class CommonToolsTitle;
}

namespace commontoolsfw {

class AboutDialog;
class CTabScene;
class CTabView;
class SystemMenu;

class CommonToolsTitle : public quillet::CFancyTitle
{
    Q_OBJECT
public:
    // More top tabs than this are refused.
    static const int kMaxTopTabs = 7;

    explicit CommonToolsTitle(QWidget* parent = nullptr);
    ~CommonToolsTitle() override;

    // The new tab's index, or -1 (no tab bar yet, or the bar is full).
    int addTab(const TabsInfo& info);
    void insertTab(int index, const TabsInfo& info);
    void setTopTabBarVisible(bool visible);
    bool isTopTabBarVisible() const;
    // true: the maximise look; false: the restore look.
    void setMaxBtnState(bool normal);
    void setNewVersion(QString version, int mode);
    void closeAboutDialog();
    void setUserBtnText(QString text);

    SystemMenu* systemMenu() const { return m_pSystemMenu; }
    AboutDialog* aboutDialog() const { return m_pAboutDialog; }
    QWidget* fileSaveDialog() const { return m_pFileSaveDialog; }
    QWidget* versionDialog() const { return m_pVersionDialog; }
    CTabScene* tabScene() const { return m_pTabScene; }
    CTabView* tabView() const { return m_pTabView; }
    QPushButton* userButton() const;
    // The user menu's auto-login item; null for other than local users.
    QAction* autoLoginAction() const { return m_pAutoLoginAction; }

signals:
    void signalTopTabChanged(TabsInfo info);
    void signalCloseApp();
    void signalMinimizeApp();
    void signalMaxmizeOrNormalApp();
    void signalCheckUpdate();
    void signalBasaltRequst(RequestType type, QVariant data);

public slots:
    void checkUpdateResult(bool needUpdate, QString newVerison);

private slots:
    void onShowSystemMenu();
    void onShowAbout();
    void onShowFilePath();
    void onShowVersionDlg();
    void onTopTabChanged(int index);
    void onSwitchAutoLoginState();
    void onOpenSoftwareLicenses();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The user menu's item is worded from the stored state, not by the form: a language change words it
    // again.
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setUpEdition();
    void setUpUserButton();
    // Inverts and stores the current user's auto-login flag; the flag as stored afterwards.
    bool toggleAutoLogin();
    void showAutoLoginText(bool autoLogin);
    QWidget* containingWindow();

    SystemMenu* m_pSystemMenu = nullptr;
    AboutDialog* m_pAboutDialog = nullptr;
    // Both delete themselves when closed.
    QPointer<QWidget> m_pFileSaveDialog;
    QPointer<QWidget> m_pVersionDialog;
    std::unique_ptr<Ui::CommonToolsTitle> m_pUi;
    CTabScene* m_pTabScene = nullptr;
    CTabView* m_pTabView = nullptr;
    QPoint m_ptPressOffset;
    bool m_bPressed = false;
    QAction* m_pAutoLoginAction = nullptr;
};

} // namespace commontoolsfw
