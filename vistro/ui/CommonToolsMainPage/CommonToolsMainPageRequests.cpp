// The main page's answers to requests: tips in their five forms, log lines, and the choice and
// filling of the top tabs or the navigation tree.
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <log4cxx/spi/location/locationinfo.h>

#include "CommonToolsMainPage.h"
#include "CommonToolsTitle.h"
#include "ConfigItemsTree.h"
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CNotificationDlg.h"
#include "quillet/CPopoverDialog.h"

namespace commontoolsfw {

namespace {

// The text of a notice shown without a frame of the caller's, with what it was asked to say.
const char kNoteTextName[] = "hostNoteText";
const char kTipCode[] = "tipCode";
const char kTipSubCode[] = "tipSubCode";
const char kTipText[] = "tipText";

enum TipType
{
    TipMessageBar = 2,
    TipNotification = 3,
    TipModal = 4,
    TipQuestion = 5,
    TipPopover = 6,
};

// Modal tip model by the tip's state 1 to 4; other states show information.
int modalTipModel(int state)
{
    switch (state) {
    case 1:
        return quillet::ModalTipSuccess;
    case 2:
        return quillet::ModalTipError;
    case 3:
        return quillet::ModalTipWarning;
    case 4:
        return quillet::ModalTipInformation;
    default:
        return quillet::ModalTipInformation;
    }
}

// One entry per log level: the logger's call and the line the log location names.
struct LogLevelRow
{
    int level;
    keelson::LogLevel logLevel;
    int line;
};
const LogLevelRow kLogLevels[] = {
    {1, keelson::LogLevel::Operate, 591}, {2, keelson::LogLevel::Info, 594},
    {3, keelson::LogLevel::Debug, 597},   {4, keelson::LogLevel::Warn, 600},
    {5, keelson::LogLevel::Error, 603},
};

} // namespace

int CommonToolsMainPage::onCommonRequest(RequestType type, QVariant payload)
{
    switch (type) {
    case RequestShowTip:
        return showTip(payload);
    case RequestPrintLog:
        printLog(payload);
        break;
    case RequestNavigationType:
        setNavigationType(payload);
        break;
    case RequestTopTabs:
        addTopTabs(payload);
        break;
    case RequestTreeItems:
        addTreeItems(payload);
        break;
    default:
        break;
    }
    return -1;
}

int CommonToolsMainPage::showTip(const QVariant& payload)
{
    if (!payload.canConvert<CommonTipInfo>()) {
        return -1;
    }
    const CommonTipInfo tip = payload.value<CommonTipInfo>();
    const QString message = m_pErrorInfoMgr->getTipMessageByCode(tip.iCode, tip.iSubCode, tip.strText);
    switch (tip.iTipType) {
    case TipMessageBar:
        return showMessageBar(tip, message);
    case TipNotification:
        return showNotification(tip, message);
    case TipModal:
        return showModalTip(tip, message);
    case TipQuestion:
        return quillet::CModalTipDialog::ShowModalTipDialog(tip.strText, quillet::ModalTipQuestion,
                                                            quillet::ModalTipSizeNormal, this);
    case TipPopover:
        return showPopover(tip);
    default:
        return -1;
    }
}

void CommonToolsMainPage::retranslateTips()
{
    // A bar the user has yet to close reads in the new language.
    if (m_pNomalMessage && m_pNomalMessage->isVisible()) {
        m_pNomalMessage->setMsgText(
            m_pErrorInfoMgr->getTipMessageByCode(m_barMessage.code, m_barMessage.subCode, m_barMessage.text));
    }
    if (!m_pNotificationDlg) {
        return;
    }
    for (QLabel* label : m_pNotificationDlg->findChildren<QLabel*>(QString::fromLatin1(kNoteTextName))) {
        label->setText(m_pErrorInfoMgr->getTipMessageByCode(label->property(kTipCode).toInt(),
                                                            label->property(kTipSubCode).toInt(),
                                                            label->property(kTipText).toString()));
    }
}

int CommonToolsMainPage::showMessageBar(const CommonTipInfo& tip, const QString& message)
{
    if (!m_pNomalMessage) {
        m_pNomalMessage = new quillet::CNomalMessage(this);
    }
    m_pNomalMessage->setFixedSize(320, 48);
    if (m_pPluginWidget) {
        m_pNomalMessage->move(messageBarPosition(m_pNomalMessage->width()));
    }
    m_pNomalMessage->setCloseEable(tip.bCloseEnable);
    m_pNomalMessage->setState(tip.iState - 1);
    m_pNomalMessage->setMsgText(message);
    m_barMessage = BarMessage{tip.iCode, tip.iSubCode, tip.strText};
    m_pNomalMessage->show();
    return -1;
}

int CommonToolsMainPage::showNotification(const CommonTipInfo& tip, const QString& message)
{
    if (!m_pNotificationDlg) {
        m_pNotificationDlg = new quillet::CNotificationDlg(this);
    }
    m_pNotificationDlg->setFixedWidth(360);
    m_pNotificationDlg->move(
        mapToGlobal(QPoint(width() - m_pNotificationDlg->width(), m_pTitle->height() + 8)));
    m_pNotificationDlg->setAutoDisapear(tip.bAutoDisappear);
    m_pNotificationDlg->setTimeOut(5000);
    QFrame* frame = qobject_cast<QFrame*>(tip.pWidget);
    if (!frame) {
        // Without a frame of the caller's the notice still tells the user something: its text.
        frame = new QFrame;
        auto* layout = new QGridLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(message, frame);
        label->setWordWrap(true);
        // What it was asked to say, for its text in a new language.
        label->setObjectName(QString::fromLatin1(kNoteTextName));
        label->setProperty(kTipCode, tip.iCode);
        label->setProperty(kTipSubCode, tip.iSubCode);
        label->setProperty(kTipText, tip.strText);
        layout->addWidget(label);
    }
    m_pNotificationDlg->addNoteWidget(frame);
    m_pNotificationDlg->show();
    return -1;
}

int CommonToolsMainPage::showModalTip(const CommonTipInfo& tip, const QString& message)
{
    quillet::CModalTipDialog dialog(this);
    dialog.setDialogModel(modalTipModel(tip.iState));
    dialog.setContentTitle(tip.strTitle);
    dialog.setContentText(message);
    dialog.setDialogSize(quillet::ModalTipSizeNormal);
    dialog.exec();
    return -1;
}

int CommonToolsMainPage::showPopover(const CommonTipInfo& tip)
{
    // The anchor may die while the popover runs (it is the popover's parent): watch it.
    QPointer<quillet::CPopoverDialog> popover = new quillet::CPopoverDialog(tip.pWidget, 1);
    popover->setWindowModality(Qt::ApplicationModal);
    popover->setPopoverDirection(tip.iDirection);
    popover->setContentMargin(20);
    QWidget* holder = popover->GetSetUpUiWidget();
    // A text popover's label is ours: the popover hands content back without a parent when it closes.
    QPointer<QLabel> textLabel;
    if (tip.pContentWidget) {
        // The popover adds the content to this layout and, when it closes, hands the content back
        // to the parent it had: the caller's widget is never deleted with the popover.
        auto* grid = new QGridLayout(holder);
        grid->setSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        popover->SetContentWnd(tip.pContentWidget);
        popover->setFixedHeight(tip.pContentWidget->height() + 40);
    } else {
        textLabel = new QLabel(tip.strText, holder);
        textLabel->setWordWrap(true);
        popover->SetContentWnd(textLabel);
    }
    popover->installEventFilter(this);
    popover->setMouseTracking(true);
    popover->exec();
    delete popover.data();
    delete textLabel.data();
    return -1;
}

QByteArray CommonToolsMainPage::utf8Prefix(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    int end = qMax(0, maxBytes);
    // Step back over continuation bytes (10xxxxxx) so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80) {
        --end;
    }
    bytes.truncate(end);
    return bytes;
}

void CommonToolsMainPage::printLog(const QVariant& payload)
{
    if (!payload.canConvert<CommonLogInfo>()) {
        return;
    }
    const CommonLogInfo info = payload.value<CommonLogInfo>();
    for (const LogLevelRow& row : kLogLevels) {
        if (row.level != info.iLevel) {
            continue;
        }
        const QByteArray text = utf8Prefix(info.strText, kMaxLogBytes);
        // The text goes to the logger as it is: never through a format string.
        const log4cxx::spi::LocationInfo location("ui/CommonToolsMainPage/CommonToolsMainPage.cpp",
                                                  "CommonToolsMainPage.cpp",
                                                  "commontoolsfw::CommonToolsMainPage::printLog", row.line);
        CLog::Instance()->Write(row.logLevel, std::string(), std::string(text.constData(), text.size()),
                                location);
        return;
    }
}

void CommonToolsMainPage::setNavigationType(const QVariant& payload)
{
    if (!payload.canConvert<NavigationType>()) {
        return;
    }
    switch (payload.value<NavigationType>()) {
    case NavigationTopTabs:
        m_pTitle->setTopTabBarVisible(true);
        if (m_pConfigItemsTree) {
            m_pConfigItemsTree->hide();
        }
        break;
    case NavigationLeftTree:
        m_pTitle->setTopTabBarVisible(false);
        if (!m_pConfigItemsTree) {
            m_pConfigItemsTree = new ConfigItemsTree(this);
            m_pConfigItemsTree->setFixedWidth(200);
            connect(m_pConfigItemsTree, &ConfigItemsTree::signalNodeClicked, this,
                    &CommonToolsMainPage::onTabChanged);
            placeTree();
        }
        m_pConfigItemsTree->show();
        m_pConfigItemsTree->raise();
        break;
    default:
        m_pTitle->setTopTabBarVisible(false);
        if (m_pConfigItemsTree) {
            m_pConfigItemsTree->hide();
        }
        break;
    }
}

void CommonToolsMainPage::addTopTabs(const QVariant& payload)
{
    if (!m_pTitle->isTopTabBarVisible() || !payload.canConvert<QVector<TabsInfo>>()) {
        return;
    }
    for (const TabsInfo& info : payload.value<QVector<TabsInfo>>()) {
        m_pTitle->addTab(info);
    }
}

void CommonToolsMainPage::addTreeItems(const QVariant& payload)
{
    if (!m_pConfigItemsTree || !payload.canConvert<QVector<TabsInfoTree>>()) {
        return;
    }
    for (const TabsInfoTree& node : payload.value<QVector<TabsInfoTree>>()) {
        m_pConfigItemsTree->addItem(node);
    }
}

} // namespace commontoolsfw
