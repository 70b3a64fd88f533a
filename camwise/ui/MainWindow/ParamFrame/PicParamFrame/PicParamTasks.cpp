// The picture page's device work that can block: picture mode, WDR, colour gamut and Reset behind
// the waiting dialog, and the white-balance calibration behind the countdown widget.
#include "PicParamFrame.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QtConcurrent/QtConcurrentRun>

#include <tuple>

#include "CComboBox.h"
#include "CPreviewFrame.h"
#include "CSlider.h"
#include "CountDownWidget.h"
#include "MessageTip.h"
#include "PageShared.h"
#include "PreviewContainerFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "settings/CurrentWindow.h"
#include "ui_PicParamFrame.h"

namespace camwise {

namespace {

// The calibration state when the camera could not be read: neither running nor done.
constexpr int kCalibrationFailedRead = -1;

} // namespace

void PicParamFrame::onPicModeBtnClicked(int index)
{
    if (index < 0 || index == m_iCurPicMode) {
        return;
    }
    m_iCurPicMode = index;
    parampage::runTask(this, &PicParamFrame::setPicModeTask, index, tr("Waiting"));
    // A mode changes the camera's picture values; the sliders follow what it now reports.
    if (UsbDev* dev = parampage::currentCamera()) {
        updatePropertySliders(dev, false);
    }
}

bool PicParamFrame::setPicModeTask(int mode)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return false;
    }
    const bool written = manager()->setPrivateParamInfo(dev, PrivateType::PictureMode, mode, true);
    const bool read = manager()->getAllPropertyInfo(dev);
    return written && read;
}

void PicParamFrame::onWideDynamicChanged(int state)
{
    parampage::runTask(this, &PicParamFrame::setWdrTask, state != 0 ? 1 : 0, tr("Waiting"));
}

bool PicParamFrame::setWdrTask(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::Wdr, value, true);
}

void PicParamFrame::onColorGamutSliderChanged(int index)
{
    KLOG_DEBUG("iValue:%d", index);
    if (index < 0) {
        return;
    }
    parampage::runTask(this, &PicParamFrame::setColorGamutTask, index, tr("Waiting"));
}

bool PicParamFrame::setColorGamutTask(int index)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::ColorGamut, index, true);
}

void PicParamFrame::onResetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    const bool parsed = dev->privateCap().bParsed;
    if (parsed) {
        CWaitWatcher::Instance()->runWithWaitDialog(
            this, &PicParamFrame::resetBtnClicked, parampage::previewArea(),
            QString::fromLatin1(parampage::kWaitingGif), tr("Waiting"));
    }
    // The values the task read back after the reset.
    const DevPrivateCap cap = dev->privateCap();
    if (parsed) {
        blockValueSignals(true);
        if (cap.isSupported(PrivateType::WhiteBalance)) {
            showWhiteBalanceSwitch(cap.value(PrivateType::WhiteBalance) != 0);
        }
        if (cap.isSupported(PrivateType::ColorGamut)) {
            fillColorGamutList();
            selectColorGamut(cap.value(PrivateType::ColorGamut));
        }
        if (cap.isSupported(PrivateType::PictureMode)) {
            selectPicMode(cap.value(PrivateType::PictureMode));
        }
        if (cap.isSupported(PrivateType::Wdr)) {
            ui->m_pWDRSwitch->setChecked(cap.value(PrivateType::Wdr) >= 1);
        }
        blockValueSignals(false);
    }

    // The defaults go to the camera through the sliders, each one that moves writing as a user's move.
    const UsbPropertyCap caps = dev->propertyCaps();
    if (!ui->m_pAutoSwitch->isChecked()) {
        const int def = caps.struProperty[parampage::propertyCapIndex(USB_SET_WHITE_BALANCE)].lDefault;
        ui->m_pWhiteSlider->setValue(def);
        showWhiteValue(def);
    }
    const std::pair<QSlider*, uint32_t> sliders[] = {{ui->m_pLightSlider, USB_SET_BRIGHTNESS},
                                                     {ui->m_pContrastSlider, USB_SET_CONTRAST},
                                                     {ui->m_pDefitiorSlider, USB_SET_SHARPNESS},
                                                     {ui->m_pSaturationSlider, USB_SET_SATURATION}};
    for (const auto& slider : sliders) {
        slider.first->setValue(caps.struProperty[parampage::propertyCapIndex(slider.second)].lDefault);
    }

    if (cap.isSupported(PrivateType::WhiteBalance)) {
        const int value = cap.value(PrivateType::WhiteBalance);
        {
            const QSignalBlocker block(ui->m_pWhiteCheckBox);
            showWhiteBalanceSwitch(value != 0);
        }
        onWhiteBalanceEnabled(value != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

void PicParamFrame::resetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    if (!manager()->setPrivateParamInfo(dev, PrivateType::PictureReset, 0, true)) {
        KLOG_ERROR("reset error");
    }
    TimeUtil::SleepMs(kResetSettleMs);
    // The page shows what the re-reads leave in the record; the reset's own result is logged above.
    std::ignore = manager()->getPrivateParamInfo(dev, true);
    std::ignore = manager()->getAllPropertyInfo(dev);
}

void PicParamFrame::onCheckWhiteBalanceclicked()
{
    m_pCountDown.reset();
    auto* area = qobject_cast<PreviewContainerFrame*>(getPreviewContainer());
    QWidget* tile = area ? area->getPreviewWindow(getCurrentSource()) : nullptr;
    m_pCountDown = std::make_unique<CountDownWidget>(tile, nullptr);
    connect(m_pCountDown.get(), &CountDownWidget::signalStartExecTask, this, &PicParamFrame::onStartExecTask);
    m_pCountDown->show();
}

void PicParamFrame::failCalibration()
{
    if (m_pCountDown) {
        m_pCountDown->setKeepWaiting(false);
        m_pCountDown->hide();
    }
    parampage::showTip(MessageTipFailed, [] { return tr("CalibrationFailure"); });
}

void PicParamFrame::onStartExecTask()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev || !m_pCountDown) {
        // No camera to calibrate: the application-modal countdown must not stay on screen.
        failCalibration();
        return;
    }
    connect(m_pCalibrationWatcher, &QFutureWatcher<bool>::finished, m_pCountDown.get(),
            &CountDownWidget::onTaskFinished, Qt::UniqueConnection);
    connect(m_pCountDown.get(), &CountDownWidget::signalUpdateWhiteBalance, this,
            &PicParamFrame::onGetWhiteBalanceValue, Qt::UniqueConnection);
    // An earlier calibration's task, should it still run, ends before the watcher follows this one.
    m_pCalibrationWatcher->waitForFinished();
    m_pCalibrationWatcher->setFuture(
        QtConcurrent::run([this, dev]() { return calibrateWhiteBalanceTask(dev); }));
}

bool PicParamFrame::calibrateWhiteBalanceTask(UsbDev* dev)
{
    return manager()->setPrivateParamInfo(dev, PrivateType::WhiteBalance, kCalibrationStart, true);
}

void PicParamFrame::onGetWhiteBalanceValue(bool bTimeOut)
{
    if (!m_pCountDown) {
        return;
    }
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        // The camera went during the calibration: end it now rather than poll a camera that is gone.
        failCalibration();
        return;
    }
    // A state that could not be read is no success, whatever an earlier calibration left in the record.
    const int state = manager()->getWhiteBalanceParamInfo(dev)
                          ? dev->privateCap().value(PrivateType::WhiteBalance)
                          : kCalibrationFailedRead;
    if (state == kCalibrationRunning && !bTimeOut) {
        m_pCountDown->setKeepWaiting(true);
        return;
    }
    m_pCountDown->setKeepWaiting(false);
    if (state == kCalibrationDone) {
        parampage::showTip(MessageTipSuccess, [] { return tr("SuccessfulCalibration"); });
    } else {
        parampage::showTip(MessageTipFailed, [] { return tr("CalibrationFailure"); });
    }
}

} // namespace camwise
