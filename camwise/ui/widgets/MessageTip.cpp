#include "MessageTip.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "ClockTimer.h"
#include "ui_MessageTip.h"

namespace camwise {

namespace {
// The folder of the last tip shown with a link; every open tip's link opens it. GUI thread only.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

const char kFileScheme[] = "file:///";
} // namespace

MessageTip::MessageTip(int iType, const QString& strText, bool bSmallFont, QWidget* parent)
    : QFrame(parent), m_pUi(new Ui::MessageTip)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    m_pUi->setupUi(this);

    m_pTimer = new ClockTimer(this);
    m_pTimer->start(kAutoCloseMs);

    m_pUi->iconBtn->setObjectName(iconObjectName(iType));
    if (bSmallFont) {
        m_pUi->messageLabel->setStyleSheet(QStringLiteral("QLabel{font-size:10px;}"));
    }
    m_pUi->messageLabel->setStrText(strText);
    m_pUi->m_pOpenBtn->hide();
    m_pUi->m_pOpenBtn->setStyleSheet(
        QStringLiteral("border:none; color: #2196F3; font-family:Microsoft YaHei;"));

    connect(m_pTimer, &ClockTimer::timeout, this, &MessageTip::onTimerout);
    connect(m_pUi->closeBtn, &QPushButton::clicked, this, &MessageTip::onCloseBtnClick);
    connect(m_pUi->m_pOpenBtn, &QPushButton::clicked, this, &MessageTip::onOpenPicFolderBtnClicked);

    fitText();
}

MessageTip::~MessageTip() = default;

QString MessageTip::iconObjectName(int iType)
{
    switch (iType) {
    case MessageTipFailed:
        return QStringLiteral("iconBtnFailed");
    case MessageTipWarning:
        return QStringLiteral("iconBtnWarning");
    case MessageTipQuestion:
        return QStringLiteral("iconBtnQuestion");
    default:
        return QStringLiteral("iconBtnSuccess");
    }
}

QUrl MessageTip::folderUrl(const QString& strFolder)
{
    if (strFolder.startsWith(QLatin1String(kFileScheme))) {
        return QUrl(strFolder, QUrl::TolerantMode);
    }
    return QUrl::fromLocalFile(strFolder);
}

void MessageTip::showMessage(bool bSmallFont, int iType, const QString& strText, QWidget* parent)
{
    auto* tip = new MessageTip(iType, strText, bSmallFont, parent);
    tip->m_pUi->m_pOpenBtn->hide();
    tip->raise();
    tip->show();
}

void MessageTip::showMessageWithPath(bool bSmallFont, int iType, const QString& strText,
                                     const QString& strFolder, QWidget* parent)
{
    auto* tip = new MessageTip(iType, strText, bSmallFont, parent);
    tip->m_pUi->m_pOpenBtn->setCursor(Qt::PointingHandCursor);
    tip->m_pUi->m_pOpenBtn->show();
    tip->fitText();
    tip->raise();
    tip->show();
    lastFolder() = strFolder;
}

void MessageTip::setMessageText(const QString& strText)
{
    m_pUi->messageLabel->setStrText(strText);
    fitText();
}

void MessageTip::fitText()
{
    // The fonts and paddings that count are the style sheets', the parent's included.
    ensurePolished();
    QLabel* label = m_pUi->messageLabel;
    label->setWordWrap(false);
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The panel and the strip's layout keep their hints from before the link showed.
    m_pUi->frame->layout()->invalidate();
    m_pUi->frame->updateGeometry();
    layout()->invalidate();
    int width = qMax(kWidth, layout()->sizeHint().width());
    int height = kHeight;
    const int room = parentWidget() ? parentWidget()->width() : width;
    if (width > room && room > kWidth) {
        // Wider than the parent: the text wraps and the strip grows downwards instead.
        width = room;
        label->setWordWrap(true);
        m_pUi->frame->layout()->invalidate();
        m_pUi->frame->updateGeometry();
        layout()->invalidate();
        height = qMax(kHeight, layout()->totalHeightForWidth(width));
    }
    setFixedSize(width, height);
    if (parentWidget()) {
        move((parentWidget()->width() - width) / 2, 8);
    }
}

void MessageTip::onTimerout()
{
    m_pTimer->stop();
    close();
}

void MessageTip::onCloseBtnClick()
{
    m_pTimer->stop();
    close();
}

bool MessageTip::openFolder(const QString& strFolder, QWidget* parent)
{
    const QUrl url = folderUrl(strFolder);
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    const QString path = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : strFolder;
    showMessage(false, MessageTipFailed, tr("FolderCannotBeOpened:%1").arg(path), parent);
    return false;
}

void MessageTip::onOpenPicFolderBtnClicked()
{
    const QString folder = lastFolder();
    if (folder.isEmpty()) {
        return;
    }
    // The notice about the folder goes where this tip is; this one stays open.
    (void)openFolder(folder, parentWidget());
}

} // namespace camwise
