#include "CommonToolsMainPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QScreen>

#include "CommonToolsTitle.h"
#include "ConfigItemsTree.h"
#include "PluginManager.h"
#include "UpgradePage.h"
#include "basalt/AppConfig.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/UpgradeManager.h"
#include "keelson/Log.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CWidgetSizeFactory.h"
#include "ui_CommonToolsMainPage.h"

namespace commontoolsfw {

namespace {

// Height of the strip at the top of the window that must stay on a screen for a stored geometry to
// be used: without it the window could not be dragged back.
const int kTitleStrip = 48;

// The screen that shows most of the window's title strip; none when no screen shows any of it.
const QScreen* screenOfTitleStrip(const QRect& rect)
{
    const QRect strip(rect.topLeft(), QSize(rect.width(), qMin(rect.height(), kTitleStrip)));
    const QScreen* best = nullptr;
    int bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(strip);
        const int area = shown.isEmpty() ? 0 : shown.width() * shown.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// A rectangle stored on a larger screen is cut to the available area of the screen that shows its
// title strip and moved into it, so that the title bar and its buttons are in reach.
QRect clampedInto(QRect rect, const QRect& area)
{
    rect.setWidth(qMin(rect.width(), area.width()));
    rect.setHeight(qMin(rect.height(), area.height()));
    rect.moveLeft(qBound(area.left(), rect.left(), area.right() + 1 - rect.width()));
    rect.moveTop(qBound(area.top(), rect.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

} // namespace

CommonToolsMainPage::CommonToolsMainPage(QWidget* parent)
    : QWidget(parent), basalt::StateMemoryInterface(
                           {StateX, StateY, StateWidth, StateHeight, StateUnused, StateMaximized},
                           QStringLiteral("CommonToolsMainPage")),
      m_pUi(new Ui::CommonToolsMainPageClass)
{
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    const int appType = basalt::AppConfig::Instance()->getAppType();
    if (appType == basalt::AppTypeNeutral) {
        setWindowTitle(QStringLiteral("Camlet"));
        setWindowIcon(QIcon(QStringLiteral(":/images/images/NeutralLogo.ico")));
    } else if (appType == basalt::AppTypeBrand) {
        setWindowTitle(QStringLiteral("Vistro"));
        setWindowIcon(QIcon(QStringLiteral(":/images/images/logo.ico")));
    }

    m_pTitle = new CommonToolsTitle(this);
    m_pUi->m_pTitleLayout->addWidget(m_pTitle);
    m_pErrorInfoMgr = new basalt::ErrorInfoMgr(this);

    connect(basalt::UpgradeManager::Instance(), &basalt::UpgradeManager::signalNeedUpgrade, this,
            &CommonToolsMainPage::onNeedUpgrade);
    connect(m_pTitle, &CommonToolsTitle::signalCloseApp, this, &CommonToolsMainPage::onClose);
    connect(m_pTitle, &CommonToolsTitle::signalMinimizeApp, this, &QWidget::showMinimized);
    connect(m_pTitle, &CommonToolsTitle::signalMaxmizeOrNormalApp, this,
            &CommonToolsMainPage::onShowMaxOrNormal);
    connect(m_pTitle, &CommonToolsTitle::signalTopTabChanged, this, &CommonToolsMainPage::onTabChanged);
    connect(m_pTitle, &CommonToolsTitle::signalBasaltRequst, this, &CommonToolsMainPage::onCommonRequest);
    connect(m_pTitle, &CommonToolsTitle::signalCheckUpdate, this, &CommonToolsMainPage::onCheckUpdate);
    connect(PluginManager::Instance(), &PluginManager::signalBasaltRequst, this,
            &CommonToolsMainPage::onCommonRequest);
}

CommonToolsMainPage::~CommonToolsMainPage()
{
    storeWindowState();
    // A prompt still waiting must not outlive the loop it waits in.
    if (m_eventLoop.isRunning()) {
        m_eventLoop.quit();
    }
}

void CommonToolsMainPage::setPluginWidget(QWidget* widget)
{
    if (!widget) {
        return;
    }
    m_pUi->m_pCentralWidgetLayout->addWidget(widget, 0, Qt::Alignment());
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pPluginWidget = widget;
    widget->installEventFilter(this);
}

void CommonToolsMainPage::retranslate()
{
    setStyleSheet(QStringLiteral("font-family: %1;").arg(QApplication::font().family()));
    // The neutral edition keeps its own name through a language change.
    if (basalt::AppConfig::Instance()->getAppType() == basalt::AppTypeNeutral) {
        setWindowTitle(tr("Camlet"));
    } else {
        setWindowTitle(QCoreApplication::translate("CommonToolsMainPageClass", "Vistro"));
    }
    retranslateTips();
}

void CommonToolsMainPage::storeWindowState()
{
    const QRect g = geometry();
    // Only the keys given at construction are refused, and these are they.
    (void)addData(StateX, g.x());
    (void)addData(StateY, g.y());
    (void)addData(StateWidth, g.width());
    (void)addData(StateHeight, g.height());
    (void)addData(StateMaximized, static_cast<uint>(m_bMaximized ? 1 : 0));
}

void CommonToolsMainPage::restoreWindowState()
{
    const QMap<int, QVariant> stored = getAllDatas();
    if (stored.isEmpty()) {
        return;
    }
    QRect rect;
    bool maximized = false;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        switch (it.key()) {
        case StateX:
            rect.moveLeft(it.value().toInt());
            break;
        case StateY:
            rect.moveTop(it.value().toInt());
            break;
        case StateWidth:
            if (it.value().toInt() <= 0) {
                return;
            }
            rect.setWidth(it.value().toInt());
            break;
        case StateHeight:
            if (it.value().toInt() <= 0) {
                return;
            }
            rect.setHeight(it.value().toInt());
            break;
        case StateMaximized:
            if (it.value().toBool()) {
                onShowMaxOrNormal();
                maximized = true;
            }
            break;
        default:
            break;
        }
    }
    // A rectangle left on a screen that is gone would put the window out of reach.
    const QScreen* screen = maximized ? nullptr : screenOfTitleStrip(rect);
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QRect fitted = clampedInto(rect, area);
        // The page cannot become smaller than its minimum; a minimum larger than the screen leaves
        // the size as it is, but the title strip still starts on the screen.
        setGeometry(QRect(fitted.topLeft(), fitted.size().expandedTo(minimumSize())));
    }
}

void CommonToolsMainPage::showEvent(QShowEvent* event)
{
    if (m_bFirstShow) {
        restoreWindowState();
        m_bFirstShow = false;
    }
    QWidget::showEvent(event);
}

void CommonToolsMainPage::onShowMaxOrNormal()
{
    if (quillet::CWidgetSizeFactory::IsFullScreen(this) || quillet::CWidgetSizeFactory::IsMaximized(this)) {
        quillet::CWidgetSizeFactory::ShowNormal(this, QSize());
        m_pTitle->setMaxBtnState(true);
        m_bMaximized = false;
        return;
    }
    quillet::CWidgetSizeFactory::ShowMaximized(this);
    m_pTitle->setMaxBtnState(false);
    m_bMaximized = true;
    // Nudging the window makes the window system repaint the frameless edges.
    move(x() + 1, y());
    move(x() - 1, y());
}

QPoint CommonToolsMainPage::messageBarPosition(int barWidth) const
{
    const int x = m_pPluginWidget->x() + m_pPluginWidget->width() / 2 - barWidth / 2;
    return mapToGlobal(QPoint(x, m_pTitle->height() + 8));
}

void CommonToolsMainPage::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_pNomalMessage && m_pPluginWidget) {
        m_pNomalMessage->move(messageBarPosition(m_pNomalMessage->width()));
    }
}

void CommonToolsMainPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTree();
    placeMessageBar();
}

void CommonToolsMainPage::placeMessageBar()
{
    if (m_pNomalMessage && m_pPluginWidget) {
        m_pNomalMessage->move(messageBarPosition(m_pNomalMessage->width()));
    }
}

void CommonToolsMainPage::placeTree()
{
    // The tree sits outside the layouts: keep it on the left edge below the title bar.
    if (m_pConfigItemsTree) {
        const int top = m_pTitle->geometry().bottom() + 1;
        m_pConfigItemsTree->setGeometry(1, top, m_pConfigItemsTree->width(), qMax(0, height() - top - 1));
    }
}

bool CommonToolsMainPage::eventFilter(QObject* watched, QEvent* event)
{
    // The plug-in widget takes its new size only when the layout runs after the page's resize (on
    // restoring from maximised, for one): the bar follows the widget itself.
    if (watched == m_pPluginWidget && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeMessageBar();
    }
    return QWidget::eventFilter(watched, event);
}

void CommonToolsMainPage::onClose()
{
    // The question is asked by closeEvent, whichever way the close came.
    close();
}

void CommonToolsMainPage::closeEvent(QCloseEvent* event)
{
    if (m_bAskingExit) {
        event->ignore();
        return;
    }
    m_bAskingExit = true;
    quillet::CModalTipDialog::setConstStrings({tr("ConfirmVRJ8P15E"), tr("UndoMerge"), tr("Close"),
                                               tr("Successful"), tr("ErrorAWHJRPNI"), tr("WarningI311LBFC"),
                                               tr("Information")});
    const int answer = quillet::CModalTipDialog::ShowModalTipDialog(
        tr("ConfirmSoftwareExitFBlNVvTo"), quillet::ModalTipQuestion, quillet::ModalTipSizeNormal, this);
    m_bAskingExit = false;
    if (answer == 1) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CommonToolsMainPage::onTabChanged(TabsInfo info)
{
    PluginManager::Instance()->notifyTabChanged(info);
}

void CommonToolsMainPage::onCheckUpdate()
{
    // Returns at once; the manager answers with signalNeedUpgrade from the check's thread.
    // The answer comes as signalNeedUpgrade.
    m_updateChecks.start([] { (void)basalt::UpgradeManager::Instance()->needUpgrade(true); });
}

void CommonToolsMainPage::onNeedUpgrade(bool bNeed)
{
    basalt::UpgradeManager* manager = basalt::UpgradeManager::Instance();
    if (!bNeed) {
        m_pTitle->setNewVersion(manager->getNewVersion(), 0);
        return;
    }
    // A prompt is already waiting: a repeated report must not run the loop a second time.
    if (m_eventLoop.isRunning()) {
        KLOG_INFO("Update report ignored: the update prompt is already open");
        return;
    }
    if (!m_pUpgradePage) {
        m_pUpgradePage = new UpgradePage(this);
        m_pUpgradePage->setAttribute(Qt::WA_ShowModal, true);
        connect(m_pUpgradePage, &UpgradePage::signalQuit, this, &CommonToolsMainPage::onUpgradeQuit);
    }
    const int mode = manager->getUpdateMode();
    m_pTitle->setNewVersion(manager->getNewVersion(), mode);
    if (mode == basalt::UpdateOptional || mode == basalt::UpdateMandatory) {
        m_pTitle->closeAboutDialog();
        m_pUpgradePage->setNewVersionInfo(manager->getNewVersion(), manager->getUpdateInfo(), mode);
        m_pUpgradePage->move((width() - m_pUpgradePage->width()) / 2,
                             (height() - m_pUpgradePage->height()) / 2);
        m_pUpgradePage->show();
        m_eventLoop.exec();
    } else if (mode == basalt::UpdateSilent) {
        if (!manager->upgradeNow(true)) {
            KLOG_WARN("The silent update did not start: none known or one running");
        }
    }
}

void CommonToolsMainPage::onUpgradeQuit(bool, int error)
{
    if (error != 0) {
        CommonTipInfo tip;
        tip.iTipType = 4;
        tip.iState = 2;
        tip.strTitle = tr("DownloadFailed");
        if (error == basalt::ErrorUpgradeUnpack) {
            tip.strText = tr("DecompressingFileFailed");
        } else if (error == basalt::ErrorUpgradeNetwork) {
            tip.strText = tr("NetworkAnomalies");
        } else {
            tip.strText = tr("AnUnknownError");
        }
        showTip(QVariant::fromValue(tip));
    }
    m_eventLoop.quit();
}

} // namespace commontoolsfw
