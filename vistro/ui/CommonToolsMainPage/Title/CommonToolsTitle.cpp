/*
 * The window's custom title bar: window buttons, the system and user menus, moving the window by
 * dragging the title, and an optional top tab bar built on CTabScene and CTabView. Button clicks
 * and system-menu choices mostly become signals for the owner. The about, save-path and version
 * dialogs are built on demand over the containing window. The tab bar is created only by
 * setTopTabBarVisible(true), so addTab and insertTab do nothing before then. Each tab carries a
 * TabsInfo as its data, and onTopTabChanged sends that value on when the current tab changes.
 */
#include "CommonToolsTitle.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "AboutDialog.h"
#include "DesktopServices.h"
#include "FailureTip.h"
#include "FileSaveDialog.h"
#include "SystemMenu.h"
#include "TabScene.h"
#include "TabView.h"
#include "VersionDialog.h"
#include "basalt/AppConfig.h"
#include "basalt/ReloadStyle.h"
#include "basalt/UserManager.h"
#include "quillet/CMenu.h"
#include "quillet/CWidgetSizeFactory.h"
#include "quillet/QuilletUtil.h"
#include "ui_CommonToolsTitle.h"

namespace commontoolsfw {

namespace {

// An open menu holds the pointer, so its button never hears that the pointer left it: once the menu
// is gone with the pointer elsewhere, the button would keep its hover look until passed over again.
void forgetHoverWhenMenuCloses(QPushButton* button, QMenu* menu)
{
    // The check runs from the event loop after aboutToHide returns, and the hover flag is cleared
    // only when the pointer really lies outside the button.
    QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
        QTimer::singleShot(0, button, [button] {
            if (button->underMouse() && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                button->setAttribute(Qt::WA_UnderMouse, false);
                button->update();
            }
        });
    });
}

} // namespace

CommonToolsTitle::CommonToolsTitle(QWidget* parent)
    : quillet::CFancyTitle(parent), m_pUi(new Ui::CommonToolsTitle)
{
    // setupUi must run first, because every later step uses widgets from m_pUi.
    m_pUi->setupUi(this);
    setUpEdition();

    m_pSystemMenu = new SystemMenu(this);
    m_pUi->m_pMenuBtn->setMenu(m_pSystemMenu);
    // Hides the drop-down indicator that a push button with a menu draws.
    m_pUi->m_pMenuBtn->setStyleSheet(QStringLiteral("QPushButton::menu-indicator{image: none;}"));
    forgetHoverWhenMenuCloses(m_pUi->m_pMenuBtn, m_pSystemMenu);

    // The object name picks the button's style-sheet rule. After each name change, reloadStyle
    // applies the sheet again, as setMaxBtnState also does.
    m_pUi->m_pMaxBtn->setObjectName(QStringLiteral("m_pMaxBtn"));
    basalt::reloadStyle(m_pUi->m_pMaxBtn);

    setUpUserButton();

    connect(m_pUi->m_pCloseBtn, &QToolButton::clicked, this, &CommonToolsTitle::signalCloseApp);
    connect(m_pUi->m_pMinBtn, &QToolButton::clicked, this, &CommonToolsTitle::signalMinimizeApp);
    connect(m_pUi->m_pMaxBtn, &QToolButton::clicked, this, &CommonToolsTitle::signalMaxmizeOrNormalApp);
    connect(m_pUi->m_pMenuBtn, &QPushButton::clicked, this, &CommonToolsTitle::onShowSystemMenu);
    connect(m_pSystemMenu, &SystemMenu::signalShowAbout, this, &CommonToolsTitle::onShowAbout);
    connect(m_pSystemMenu, &SystemMenu::signalShowFilePath, this, &CommonToolsTitle::onShowFilePath);
    connect(m_pSystemMenu, &SystemMenu::signalShowClientVersion, this, &CommonToolsTitle::onShowVersionDlg);
    connect(m_pSystemMenu, &SystemMenu::signalBasaltRequst, this, &CommonToolsTitle::signalBasaltRequst);
    connect(m_pSystemMenu, &SystemMenu::signalOpenSoftwareLicenses, this,
            &CommonToolsTitle::onOpenSoftwareLicenses);
}

CommonToolsTitle::~CommonToolsTitle() = default;

void CommonToolsTitle::setUpEdition()
{
    // The neutral app type gets its own title text and logo, and every other type shares the other
    // pair.
    if (basalt::AppConfig::Instance()->getAppType() == basalt::AppTypeNeutral) {
        m_pUi->m_pTitleLabel->setText(tr("Camlet"));
        m_pUi->m_pIconBtn->setStyleSheet(
            QStringLiteral("QToolButton{border-image:url(:/images/images/NeutralLogo.ico);}"));
    } else {
        m_pUi->m_pTitleLabel->setText(tr("Vistro"));
        m_pUi->m_pIconBtn->setStyleSheet(
            QStringLiteral("QToolButton{border-image:url(:/images/images/logo.ico);}"));
    }
}

void CommonToolsTitle::setUpUserButton()
{
    const basalt::UserConfig config = basalt::UserManager::Instance()->currentUserConfig();
    // Only a local user gets the button and its auto-login menu. For every other user type the
    // button is hidden and m_pAutoLoginAction stays unset.
    if (config.userType != basalt::UserTypeLocal) {
        m_pUi->m_pUserBtn->hide();
        return;
    }
    m_pUi->m_pUserBtn->show();
    m_pUi->m_pUserBtn->setText(QString::fromStdString(config.strUserName));
    auto* menu = new quillet::CMenu(this);
    m_pUi->m_pUserBtn->setMenu(menu);
    forgetHoverWhenMenuCloses(m_pUi->m_pUserBtn, menu);
    // The text starts empty and is filled from the stored flag. The action is kept so that
    // toggling and a language change can relabel it.
    m_pAutoLoginAction = menu->addAction(QString());
    showAutoLoginText(config.bAutoLogin);
    connect(m_pAutoLoginAction, &QAction::triggered, this, [this] { showAutoLoginText(toggleAutoLogin()); });
}

// Returns the flag read back from the store after the write, so the label follows what was stored,
// even when the update was refused.
bool CommonToolsTitle::toggleAutoLogin()
{
    basalt::UserManager* users = basalt::UserManager::Instance();
    basalt::UserConfig config = users->currentUserConfig();
    config.bAutoLogin = !config.bAutoLogin;
    // Read back below: the store may refuse the change.
    (void)users->updateCurrentUserConfig(config);
    return users->currentUserConfig().bAutoLogin;
}

void CommonToolsTitle::showAutoLoginText(bool autoLogin)
{
    if (m_pAutoLoginAction) {
        m_pAutoLoginAction->setText(autoLogin ? tr("DisableAuto-Login") : tr("EnableAuto-login"));
    }
}

void CommonToolsTitle::changeEvent(QEvent* event)
{
    // A language change relabels the action from the stored flag, since its text comes from tr.
    if (event->type() == QEvent::LanguageChange && m_pAutoLoginAction) {
        showAutoLoginText(basalt::UserManager::Instance()->currentUserConfig().bAutoLogin);
    }
    quillet::CFancyTitle::changeEvent(event);
}

QPushButton* CommonToolsTitle::userButton() const
{
    return m_pUi->m_pUserBtn;
}

QWidget* CommonToolsTitle::containingWindow()
{
    return quillet::GetIndependentWindow(this, nullptr);
}

void CommonToolsTitle::mousePressEvent(QMouseEvent* event)
{
    // Only a left press starts a window drag. The offset is the pointer's distance from the
    // window's top-left, so the grip point stays under the pointer: pressing at 500 with the
    // window at 200 gives 300.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (QWidget* window = containingWindow()) {
        m_ptPressOffset = event->globalPos() - window->pos();
    }
    event->accept();
    m_bPressed = true;
}

void CommonToolsTitle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_bPressed) {
        return;
    }
    if (QWidget* window = containingWindow()) {
        // Example: a press 300 px into a maximised window 1200 wide gives a share of 0.25. If the
        // width read after the emit is 800, the offset becomes 200, so the new width must be in
        // place when the emit returns.
        if (quillet::CWidgetSizeFactory::IsMaximized(window) || window->isMaximized()) {
            // A maximised window moved at full size hangs off the screen and still shows the restore
            // button: it goes back to its normal size first, the pointer at the same share of the title.
            const double share = double(m_ptPressOffset.x()) / qMax(1, window->width());
            emit signalMaxmizeOrNormalApp();
            m_ptPressOffset.setX(int(share * window->width()));
        }
        window->move(event->globalPos() - m_ptPressOffset);
    }
    event->accept();
}

void CommonToolsTitle::mouseReleaseEvent(QMouseEvent*)
{
    // Ends the window drag. Any button's release clears the flag.
    m_bPressed = false;
}

void CommonToolsTitle::mouseDoubleClickEvent(QMouseEvent*)
{
    // A double-click anywhere on the title toggles between maximised and normal, the same signal
    // the max button sends.
    emit signalMaxmizeOrNormalApp();
}

void CommonToolsTitle::onShowSystemMenu()
{
    m_pUi->m_pMenuBtn->showMenu();
}

void CommonToolsTitle::onShowAbout()
{
    // The about dialog is built once and reused. Each showing sets its update state to 0, and
    // checkUpdateResult later sets 1.
    if (!m_pAboutDialog) {
        m_pAboutDialog = new AboutDialog(containingWindow());
        connect(m_pAboutDialog, &AboutDialog::signalCheckUpdate, this, &CommonToolsTitle::signalCheckUpdate);
    }
    m_pAboutDialog->setUpdateState(0);
    m_pAboutDialog->show();
}

void CommonToolsTitle::onShowFilePath()
{
    // Each call builds a new dialog, and the member then points only at the latest one.
    auto* dialog = new FileSaveDialog(containingWindow());
    m_pFileSaveDialog = dialog;
    // A dialog window of a plain widget gets no place from the window system here.
    quillet::CentreOverWindow(dialog, containingWindow(), /*onOwnersScreen=*/false);
    dialog->show();
}

void CommonToolsTitle::onShowVersionDlg()
{
    auto* dialog = new VersionDialog(containingWindow());
    m_pVersionDialog = dialog;
    // A dialog window of a plain widget gets no place from the window system here.
    quillet::CentreOverWindow(dialog, containingWindow(), /*onOwnersScreen=*/false);
    dialog->show();
}

void CommonToolsTitle::onOpenSoftwareLicenses()
{
    // Simplified Chinese gets one licence file, and every other language the other.
    const bool chinese =
        basalt::AppConfig::Instance()->getAppBaseInfo().iLanguage == basalt::LanguageSimplifiedChinese;
    const QString path = ProgramFolder() + QStringLiteral("/Software Licenses") +
                         (chinese ? QStringLiteral("/ch/license.rtf")
                                  : QStringLiteral("/en/NorvaneSoftwareUserLicenseAgreement.rtf"));
    // A missing file would only fail inside the viewer, after the open was reported as done.
    if (!QFileInfo(path).isFile()) {
        emit signalBasaltRequst(RequestShowTip, FailureTip(tr("OpeningTheOpenSourceZtrbPwwO")));
    } else if (!OpenDesktopUrl(QUrl::fromLocalFile(path))) {
        // No program here opens it: the user can still open it by other means from where it is.
        emit signalBasaltRequst(
            RequestShowTip, FailureTip(tr("LicenceCannotBeOpened:%1").arg(QDir::toNativeSeparators(path))));
    }
}

void CommonToolsTitle::onTopTabChanged(int index)
{
    // A negative index or a missing tab bar does nothing, and tab data that is not a TabsInfo is
    // dropped.
    if (index < 0 || !m_pTabScene) {
        return;
    }
    const QVariant tabData = m_pTabScene->TabData(index);
    if (tabData.canConvert<TabsInfo>()) {
        emit signalTopTabChanged(tabData.value<TabsInfo>());
    }
}

void CommonToolsTitle::checkUpdateResult(bool needUpdate, QString)
{
    // Only a result saying no update is needed reaches the dialog here.
    if (m_pAboutDialog && !needUpdate) {
        m_pAboutDialog->setUpdateState(1);
    }
}

void CommonToolsTitle::onSwitchAutoLoginState()
{
    // Flips the stored flag. The action's label is refreshed only by its own trigger handler or a
    // language change.
    toggleAutoLogin();
}

int CommonToolsTitle::addTab(const TabsInfo& info)
{
    // Tabs are capped at kMaxTopTabs, and -1 is returned when full or before the bar exists. The
    // view's width is fixed to the tabs' total width, so the bar grows with each tab.
    if (!m_pTabScene || m_pTabScene->Count() >= kMaxTopTabs) {
        return -1;
    }
    const int index = m_pTabScene->AddTab(QIcon(info.strIcon), info.strText);
    m_pTabScene->SetTabData(index, QVariant::fromValue(info));
    if (m_pTabView) {
        m_pTabView->setFixedWidth(m_pTabScene->TabsWidth());
    }
    return index;
}

void CommonToolsTitle::insertTab(int index, const TabsInfo& info)
{
    if (!m_pTabScene || m_pTabScene->Count() >= kMaxTopTabs) {
        return;
    }
    // An index out of range appends: the data goes to wherever the tab landed.
    const int at = m_pTabScene->InsertTab(index, QIcon(info.strIcon), info.strText);
    // The data is set at the index the scene reports back, not at the index asked for.
    m_pTabScene->SetTabData(at, QVariant::fromValue(info));
    if (m_pTabView) {
        m_pTabView->setFixedWidth(m_pTabScene->TabsWidth());
    }
}

void CommonToolsTitle::setTopTabBarVisible(bool visible)
{
    if (!visible) {
        if (m_pTabView) {
            m_pTabView->hide();
        }
        return;
    }
    if (!m_pTabScene) {
        // The scene is made not movable, so presses never arm reordering or drag-out even though
        // drag-out is enabled. Orientation and tab kind are set before any tab is added.
        m_pTabScene = new CTabScene(this, true);
        m_pTabScene->m_iOrientation = 0;
        m_pTabScene->m_iTabKind = 0;
        m_pTabScene->m_bMovable = false;
        connect(m_pTabScene, &CTabScene::SignalCurrentChanged, this, &CommonToolsTitle::onTopTabChanged);
    }
    if (!m_pTabView) {
        // The view is built and placed in the tab layout on the first show only; later calls just
        // show it again.
        m_pTabView = new CTabView(m_pTabScene, this);
        m_pTabView->setObjectName(QStringLiteral("m_pCTabView"));
        m_pTabView->setFixedHeight(48);
        m_pUi->m_pTabLayout->addWidget(m_pTabView);
    }
    m_pTabView->show();
}

bool CommonToolsTitle::isTopTabBarVisible() const
{
    // Visibility relative to the title, so this can be true while the title itself is hidden.
    return m_pTabView && m_pTabView->isVisibleTo(this);
}

void CommonToolsTitle::setMaxBtnState(bool normal)
{
    // true gives the maximise look, and false the restore look.
    m_pUi->m_pMaxBtn->setObjectName(normal ? QStringLiteral("m_pMaxBtn") : QStringLiteral("m_pRestoreBtn"));
    basalt::reloadStyle(m_pUi->m_pMaxBtn);
}

void CommonToolsTitle::setNewVersion(QString version, int mode)
{
    if (m_pAboutDialog) {
        m_pAboutDialog->onCheckUpdateResult(version, mode);
    }
}

void CommonToolsTitle::closeAboutDialog()
{
    if (m_pAboutDialog && m_pAboutDialog->isVisible()) {
        m_pAboutDialog->close();
    }
}

void CommonToolsTitle::setUserBtnText(QString text)
{
    // Replaces the name taken from the user config at construction.
    m_pUi->m_pUserBtn->setText(text);
}

} // namespace commontoolsfw
