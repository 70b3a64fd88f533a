/*
 * Runs the firmware-upgrade dialog. startUpgrade arms the tick timer, resets the result page to
 * failure, and starts doUpgrade on the thread pool behind a modal chase dialog. doUpgrade builds
 * one burner entry per listed camera, marks the current window's camera, and runs a worker whose
 * queued completeSignal reaches onProcessInfo. That result, or onTimeOut once the tick limit
 * passes, becomes signalInstallFinished or signalInstallFailed, which fill and show the completion
 * page. When the pool task ends it emits SignalStopChase, which closes the waiting dialog.
 */
#include "UpgradeWidget.h"

#include <QDebug>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <cstring>

#include "CChaseDialog.h"
#include "ClockTimer.h"
#include "CompletedPage.h"
#include "UpgradeResultText.h"
#include "UpgradeShared.h"
#include "UpgradeTarget.h"
#include "UpgradeThread.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "quillet/QuilletUtil.h"
#include "settings/CurrentWindow.h"
#include "ui_UpgradeWidget.h"

namespace camwise {

namespace {

const char kMonikerPrefix[] = "@device:pnp:";

// One burner entry per camera, its moniker in a malloc'ed buffer the worker frees.
DeviceInfo makeDeviceInfo(const UsbDev* dev)
{
    DeviceInfo info;
    // A dwIndex of 3 becomes entry index 2, and a dwIndex of 0 becomes -1.
    info.index = static_cast<int>(dev->devInfo().dwIndex) - 1;
    info.deviceName = QString::fromStdString(dev->deviceName());
    info.serial = upgradeSerial(dev);
    info.reserved1 = 0;
    info.reserved2 = 0;
    // The buffer starts zeroed and at most 259 bytes are copied, so the last byte always stays
    // zero.
    char narrow[kMonikerBytes] = {};
    const std::string text = kMonikerPrefix + dev->devicePath();
    std::memcpy(narrow, text.data(), std::min(text.size(), sizeof narrow - 1));
    info.moniker = static_cast<char16_t*>(std::calloc(DeviceInfo::kMonikerChars, sizeof(char16_t)));
    if (info.moniker) {
        // All 260 bytes are passed. The zero padding after the text widens to zero characters, so
        // the wide text ends where the narrow one did.
        toMonikerWide(narrow, kMonikerBytes, info.moniker, DeviceInfo::kMonikerChars);
    }
    // Only the low 16 bits of each id are kept.
    info.vid = static_cast<unsigned short>(dev->devInfo().dwVID & 0xFFFF);
    info.pid = static_cast<unsigned short>(dev->devInfo().dwPID & 0xFFFF);
    return info;
}

} // namespace

UpgradeWidget::UpgradeWidget(QWidget* parent) : QWidget(parent), m_pUi(new Ui::UpgradeWidget)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    m_pUi->setupUi(this);
    init();
}

UpgradeWidget::~UpgradeWidget()
{
    // A dialog that never started an upgrade holds a default future, and the wait returns at once.
    m_task.waitForFinished();
}

void UpgradeWidget::init()
{
    // The result page joins the stacked widget here, but only showResultPage brings it to the
    // front.
    m_pCompletedPage = new CompletedPage(this);
    m_pUi->m_pInstallStackedWidget->addWidget(m_pCompletedPage);
    connect(this, &UpgradeWidget::signalInstallFinished, this, &UpgradeWidget::onUpgradeFinished);
    connect(this, &UpgradeWidget::signalInstallFailed, this, &UpgradeWidget::onUpgradeFailed);
    connect(m_pCompletedPage, &CompletedPage::signalClose, this, &UpgradeWidget::close);
    m_pTimer = new ClockTimer(this);
    connect(m_pTimer, &ClockTimer::timeout, this, &UpgradeWidget::onTimeOut);
}

void UpgradeWidget::showEvent(QShowEvent* event)
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        quillet::CentreOverWindow(this, owner, /*onOwnersScreen=*/true);
    }
    QWidget::showEvent(event);
}

void UpgradeWidget::setUpgradeInfo(int userId, const QString& path)
{
    m_iUserId = userId;
    m_strPath = path;
}

void UpgradeWidget::startUpgrade()
{
    UsbDev* dev = manager()->getUsbDev(getCurrentSource());
    // The same serial the worker picks its path by.
    m_bLongTimeout = dev && isLongUpgradeCode(upgradeProductCode(upgradeSerial(dev)));
    m_iTicks = 0;
    // Each 1000 ms tick calls onTimeOut. The counter is reset first, so the limit counts from this
    // upgrade.
    m_pTimer->start(kTickMs);

    // Until a result arrives the page must not claim success.
    m_pCompletedPage->setCurrentPage(CompletedPage::Failed);
    m_pCompletedPage->setResultText(QString());

    // A task of an earlier upgrade that outlived its time-out finishes first.
    m_task.waitForFinished();
    // The path is copied into the lambda, so a later setUpgradeInfo cannot change the burn already
    // running.
    const QString path = m_strPath;
    m_task = QtConcurrent::run([this, path] {
        doUpgrade(path);
        // The single shot has this dialog as its context, so the stop signal is emitted on the
        // dialog's thread, where the chase dialog lives.
        QTimer::singleShot(10, this, [this] { emit SignalStopChase(); });
    });

    CChaseDialog chase(parentWidget(), ":/Gantry/images/Gantry/Dialog/Loading.gif",
                       tr("InTheUpgrade096N7IFH"), false);
    // Both the task's end and onTimeOut emit SignalStopChase, and either one closes the waiting
    // dialog.
    connect(this, &UpgradeWidget::SignalStopChase, &chase, &CChaseDialog::OnImmediatelyStopChase);
    // exec runs a nested event loop, so queued worker results and timer ticks are handled while
    // startUpgrade waits here.
    chase.exec();
}

bool UpgradeWidget::doUpgrade(const QString& path)
{
    KLOG_INFO("[kwb]start to doUpgrade");
    UsbDev* dev = manager()->getUsbDev(getCurrentSource());

    // The worker lives for this task only: the burner may answer before its call returns, so the
    // worker is deleted here, after the call, never under a running burn.
    UpgradeThread worker(nullptr);
    // The connection is queued because the worker emits on the pool thread, while onProcessInfo
    // touches the timer and pages of the GUI thread.
    connect(&worker, &UpgradeThread::completeSignal, this, &UpgradeWidget::onProcessInfo,
            Qt::QueuedConnection);
    connect(&worker, &UpgradeThread::stopPreviewSignal, this, &UpgradeWidget::onStopPreview,
            Qt::QueuedConnection);

    if (dev) {
        QList<DeviceInfo> list;
        int index = -1;
        for (UsbDev* each : manager()->getUsbDevList()) {
            // The camera of this window, by identity and port: another camera of the same model is
            // never the target.
            if (index < 0 && each->identity() == dev->identity() && each->devicePath() == dev->devicePath()) {
                // The index is the camera's position in the list being built, taken before its
                // entry is appended. Only the first match counts.
                index = list.size();
            }
            // Every listed camera gets an entry, the target included.
            list.append(makeDeviceInfo(each));
        }
        worker.setParams(index, list, path);
    } else {
        // The list is empty and the index is -1. If the worker still finds a previewing camera,
        // that index makes it report BurnNoDevice.
        worker.setParams(-1, QList<DeviceInfo>(), path);
    }
    worker.startUpgrade();
    return true;
}

void UpgradeWidget::onProcessInfo(int iPro)
{
    // Zero is the only success code. Any other is a failure, and for a code outside the table the
    // text is empty.
    if (iPro != 0) {
        KLOG_ERROR("upgrade failed, return is %d", iPro);
        emit signalInstallFailed(upgradeResultText(iPro));
    } else {
        emit signalInstallFinished();
    }
    // Stopping the timer here keeps a later tick from reporting a time-out after the result.
    m_pTimer->stop();
}

void UpgradeWidget::onUpgradeFinished()
{
    m_pCompletedPage->setCurrentPage(CompletedPage::Success);
    m_pCompletedPage->setResultText(upgradeResultText(0));
    showResultPage();
}

void UpgradeWidget::onUpgradeFailed(QString strUpgradeState)
{
    m_pCompletedPage->setCurrentPage(CompletedPage::Failed);
    m_pCompletedPage->setResultText(tr(strUpgradeState.toUtf8().constData()));
    showResultPage();
}

void UpgradeWidget::showResultPage()
{
    m_pUi->m_pInstallStackedWidget->setCurrentWidget(m_pCompletedPage);
    // The dialog takes the result page's fixed size, which setResultText has just set.
    setFixedSize(m_pCompletedPage->size());
}

void UpgradeWidget::onStopPreview()
{
    emit signalStopPreview();
}

void UpgradeWidget::onTimeOut()
{
    ++m_iTicks;
    // The limit is strict: with the short limit the failure comes on tick 121, about 121 seconds
    // in.
    if (m_iTicks > (m_bLongTimeout ? kLongTicks : kShortTicks)) {
        qDebug() << "upgrade time out";
        emit SignalStopChase();
        // Code -1 is the table's time-out entry.
        emit signalInstallFailed(upgradeResultText(-1));
        m_pTimer->stop();
    }
}

void UpgradeWidget::retranslate()
{
    m_pUi->retranslateUi(this);
}

} // namespace camwise
