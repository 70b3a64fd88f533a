#include "UpgradeThread.h"

#include <QDebug>

#include <cstdlib>

#include "UpgradeShared.h"
#include "UpgradeTarget.h"
#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "settings/CurrentWindow.h"

namespace camwise {

namespace {

// The update mode set to 13 puts a long-path camera into update mode; it needs a moment to get there.
constexpr int kUpdateModeValue = 13;
constexpr int64_t kUpdateModeSettleMs = 5000;

} // namespace

UpgradeThread::UpgradeThread(QObject* parent) : QObject(parent), m_pBurner(new VistroBurnServer(nullptr))
{
    // Direct: the burner may answer from a thread without an event loop.
    connect(m_pBurner.get(), &VistroBurnServer::completeSignal, this, &UpgradeThread::onSlot,
            Qt::DirectConnection);
    connect(this, &UpgradeThread::checkFileCompleteSignal, this, &UpgradeThread::completeSignal,
            Qt::DirectConnection);
}

UpgradeThread::~UpgradeThread()
{
    m_pBurner.reset(); // before the monikers it was handed are freed
    freeMonikers();
}

void UpgradeThread::setParams(int index, const QList<DeviceInfo>& list, const QString& path)
{
    m_strPath = path;
    freeMonikers();
    m_devices = list;
    m_iIndex = index;
}

void UpgradeThread::freeMonikers()
{
    for (DeviceInfo& info : m_devices) {
        std::free(info.moniker);
        info.moniker = nullptr;
    }
}

bool UpgradeThread::checkPackage(QString& cleanText)
{
    const std::string local = UTF8ToLocal(m_strPath.toStdString());
    std::string cleaned;
    if (!m_pBurner->checkFirm(local) || !m_pBurner->cleanCheckInfo(local, cleaned)) {
        emit checkFileCompleteSignal(BurnBadPackage);
        return false;
    }
    cleanText = QString::fromStdString(LocalToUTF8(cleaned));
    return true;
}

void UpgradeThread::startUpgrade()
{
    if (m_bBusy) {
        return;
    }
    m_bBusy = true;

    UsbDev* dev = manager()->getUsbDev(getCurrentSource());
    QString cleanText;
    if (dev && dev->isPreviewing()) {
        if (m_iIndex < 0 || m_iIndex >= m_devices.size()) {
            // The camera left the list between the dialog's look and ours.
            emit completeSignal(BurnNoDevice);
            return;
        }
        const QString code = upgradeProductCode(m_devices.at(m_iIndex).serial);
        if (!isLongUpgradeCode(code)) {
            emit stopPreviewSignal();
            if (!checkPackage(cleanText)) {
                return;
            }
            m_pBurner->ZV_Burner(m_iIndex, m_devices, m_strPath, cleanText);
            return;
        }
        // The long path burns the same kind of file: a broken one is refused before the camera is
        // switched into update mode.
        if (!checkPackage(cleanText)) {
            return;
        }
        if (!manager()->setPrivateParamInfo(dev, PrivateType::UpdateMode, kUpdateModeValue, true)) {
            KLOG_ERROR("update mode refused, error %d", manager()->getLastError());
            emit completeSignal(BurnInitFailed);
            return;
        }
        TimeUtil::SleepMs(kUpdateModeSettleMs);
        m_pBurner->ZV_H3Burner(m_strPath);
        return;
    }

    if (!checkPackage(cleanText)) {
        return;
    }
    KLOG_INFO("KWB start ForceBurner.");
    m_pBurner->ZV_ForceBurner(cleanText);
}

void UpgradeThread::onSlot(int iPro)
{
    qDebug() << "iPro " << iPro;
    emit completeSignal(iPro);
}

} // namespace camwise
