#include "MessageTip.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <limits>

#include "ClockTimer.h"
#include "basalt/AppConfig.h"
#include "keelson/Log.h"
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

// Order in which tips joined their stacks. GUI thread only.
quint64 g_iNextOrder = 0;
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

    move(0, kTop);
    fitText();
}

MessageTip::~MessageTip()
{
    // Deleted without closing (its parent's end, a test): the tips below move up once it is gone.
    QWidget* parent = parentWidget();
    if (parent && m_iOrder != 0 && !m_bClosed) {
        QMetaObject::invokeMethod(
            parent, [parent] { restack(parent, nullptr); }, Qt::QueuedConnection);
    }
}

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

QLocale MessageTip::languageLocale()
{
    switch (basalt::AppConfig::Instance()->getAppBaseInfo().iLanguage) {
    case basalt::LanguageSimplifiedChinese:
        return QLocale(QLocale::Chinese, QLocale::China);
    case basalt::LanguageRussian:
        return QLocale(QLocale::Russian, QLocale::Russia);
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

QString MessageTip::roomText(qint64 bytes)
{
    // Qt's word for bytes takes no plural forms ("0 байты").
    QString text = bytes < 1000 ? tr("RoomBytes:%n", nullptr, int(std::max<qint64>(bytes, 0)))
                                : languageLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // A wrapped tip never parts the number from its unit.
    return text.replace(QLatin1Char(' '), QChar::Nbsp);
}

QString MessageTip::roomNeededText(qint64 bytes)
{
    // roomText shows one decimal of the largest unit: up to a tenth of that unit.
    qint64 unit = 1;
    while (unit <= bytes / 1000 && unit < qint64(1000) * 1000 * 1000 * 1000 * 1000) {
        unit *= 1000;
    }
    if (unit == 1) {
        return roomText(bytes);
    }
    const qint64 step = unit / 10;
    if (bytes > std::numeric_limits<qint64>::max() - step) {
        return roomText(bytes);
    }
    return roomText((bytes + step - 1) / step * step);
}

void MessageTip::showMessage(bool bSmallFont, int iType, const Text& text, QWidget* parent)
{
    auto* tip = new MessageTip(iType, text(), bSmallFont, parent);
    tip->m_text = text;
    tip->m_pUi->m_pOpenBtn->hide();
    tip->showStacked();
}

void MessageTip::showMessageWithPath(bool bSmallFont, int iType, const Text& text, const QString& strFolder,
                                     QWidget* parent)
{
    showWithPath(bSmallFont, iType, text, strFolder, parent, false);
}

MessageTip* MessageTip::showLastingMessageWithPath(int iType, const Text& text, const QString& strFolder,
                                                   QWidget* parent)
{
    return showWithPath(false, iType, text, strFolder, parent, true);
}

MessageTip* MessageTip::showWithPath(bool bSmallFont, int iType, const Text& text, const QString& strFolder,
                                     QWidget* parent, bool bLasting)
{
    auto* tip = new MessageTip(iType, text(), bSmallFont, parent);
    tip->m_text = text;
    tip->m_bLasting = bLasting;
    tip->m_pUi->m_pOpenBtn->setCursor(Qt::PointingHandCursor);
    tip->m_pUi->m_pOpenBtn->show();
    tip->fitText();
    tip->showStacked();
    lastFolder() = strFolder;
    return tip;
}

void MessageTip::showStacked()
{
    QWidget* parent = parentWidget();
    if (!parent) {
        raise();
        show();
        return;
    }
    m_iOrder = ++g_iNextOrder;
    m_bWaiting = true;
    m_pTimer->stop();
    restack(parent, nullptr);
}

void MessageTip::restack(QWidget* parent, const MessageTip* leaving)
{
    QList<MessageTip*> tips;
    for (MessageTip* tip : parent->findChildren<MessageTip*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tip != leaving && tip->m_iOrder != 0 && !tip->m_bClosed) {
            tips << tip;
        }
    }
    std::sort(tips.begin(), tips.end(),
              [](const MessageTip* a, const MessageTip* b) { return a->m_iOrder < b->m_iOrder; });
    int y = kTop;
    bool room = true;
    for (MessageTip* tip : tips) {
        if (tip->m_bWaiting) {
            // The first tip always shows, however small its parent; later ones wait their turn.
            room = room && (y == kTop || y + tip->height() <= parent->height());
            if (!room) {
                continue;
            }
            tip->m_bWaiting = false;
            if (!tip->m_bLasting) {
                tip->m_pTimer->start(kAutoCloseMs);
            }
            tip->show();
        }
        tip->move((parent->width() - tip->width()) / 2, y);
        tip->raise();
        y += tip->height() + kGap;
    }
}

void MessageTip::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
    if (!event->isAccepted() || m_bClosed) {
        return;
    }
    m_bClosed = true;
    m_pTimer->stop();
    if (parentWidget() && m_iOrder != 0) {
        restack(parentWidget(), this);
    }
}

void MessageTip::applyText(const QString& strText)
{
    m_pUi->messageLabel->setStrText(strText);
    fitText();
    if (parentWidget() && m_iOrder != 0 && !m_bClosed) {
        restack(parentWidget(), nullptr); // its height may have changed
    }
}

void MessageTip::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) {
        return;
    }
    // The form's texts (the folder link's) and the tip's own, in the new language; its size follows.
    const QString text = m_pUi->messageLabel->strText();
    m_pUi->retranslateUi(this);
    applyText(m_text ? m_text() : text);
}

void MessageTip::fitText()
{
    // The fonts and paddings that count are the style sheets', the parent's included.
    ensurePolished();
    QLabel* label = m_pUi->messageLabel;
    auto* row = static_cast<QBoxLayout*>(m_pUi->frame->layout());
    const auto lay = [this, label, row](bool wrap) {
        label->setWordWrap(wrap);
        // Wrapped, the text takes all the width the strip has, up to a fixed space before the close
        // button, with room above and below its lines.
        row->setStretchFactor(label, wrap ? 1 : 0);
        m_pUi->horizontalSpacer_3->changeSize(wrap ? kWrapGap : kCloseGap, 20,
                                              wrap ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        const QMargins margins = row->contentsMargins();
        const int pad = wrap ? kWrapPadding : 0;
        row->setContentsMargins(margins.left(), pad, margins.right(), pad);
        // The panel and the strip's layout keep their hints from before the link showed.
        row->invalidate();
        m_pUi->frame->updateGeometry();
        layout()->invalidate();
    };
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    lay(false);
    int width = qMax(kWidth, layout()->sizeHint().width());
    int height = kHeight;
    const int room = parentWidget() ? parentWidget()->width() : width;
    if (width > room && room > kWidth) {
        // Wider than the parent: the text wraps and the strip grows downwards instead.
        width = room;
        lay(true);
        height = qMax(kHeight, layout()->totalHeightForWidth(width));
    }
    setFixedSize(width, height);
    if (parentWidget()) {
        move((parentWidget()->width() - width) / 2, y());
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
    KLOG_ERROR("No program can open the folder %s", qPrintable(path));
    showMessage(
        false, MessageTipFailed, [path] { return tr("FolderCannotBeOpened:%1").arg(path); }, parent);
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
