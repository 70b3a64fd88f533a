// The camera-control page: what the user's changes write to the current camera, the reset and Save.
#include "CamCtrlParamFrame.h"

#include <QScrollBar>

#include "CComboBox.h"
#include "CLabel.h"
#include "CSlider.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "ui_CamCtrlParamFrame.h"

namespace camwise {

namespace {

// The field shows the slider's number without sending it back to the slider.
void showNumber(QLineEdit* field, int value)
{
    const QSignalBlocker block(field);
    field->setText(QString::number(value));
}

tagUSB_PROPERTY capOf(const UsbDev* dev, uint32_t setCommand)
{
    return dev->propertyCap(parampage::propertyCapIndex(setCommand));
}

} // namespace

bool CamCtrlParamFrame::writeAutomatic(UsbDev* dev, uint32_t setCommand)
{
    tagUSB_VIDEO_PROPERTY property{};
    property.lValue = 0;
    property.byMode = 1;
    if (!manager()->setParamInfo(dev, &property, setCommand)) {
        return false;
    }
    manager()->storePropertyMode(dev, setCommand, 1);
    return true;
}

void CamCtrlParamFrame::updatePanTiltEnabling(int zoom)
{
    // Pan and tilt move the picture only while the camera is zoomed in.
    const bool zoomed = zoom > 0;
    const bool upDown = zoomed && m_bUpDownSupported;
    const bool rightLeft = zoomed && m_bRightLeftSupported;
    ui->m_pPtControlLabel->setEnabled(zoomed && (m_bUpDownSupported || m_bRightLeftSupported));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->m_pUpDownLabel, ui->m_pUpDownSlider, ui->m_pUpDownLineEdit}) {
        widget->setEnabled(upDown);
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->m_pRightLeftLabel, ui->m_pRightLeftSlider,
                                                           ui->m_pRightLeftLineEdit}) {
        widget->setEnabled(rightLeft);
    }
}

void CamCtrlParamFrame::onZoomSliderChanged(int value)
{
    updatePanTiltEnabling(value);
    showNumber(ui->m_pZoomLineEdit, value);
    parampage::writeProperty(parampage::currentCamera(), USB_SET_ZOOM, value);
}

void CamCtrlParamFrame::onFocusSliderChanged(int value)
{
    showNumber(ui->m_pFocusLineEdit, value);
    parampage::writeProperty(parampage::currentCamera(), USB_SET_FOCUS, value);
}

void CamCtrlParamFrame::onUpDownSliderChanged(int iValue)
{
    showNumber(ui->m_pUpDownLineEdit, iValue);
    parampage::writeProperty(parampage::currentCamera(), USB_SET_TILT, iValue);
}

void CamCtrlParamFrame::onRightLeftSliderChanged(int iValue)
{
    showNumber(ui->m_pRightLeftLineEdit, iValue);
    parampage::writeProperty(parampage::currentCamera(), USB_SET_PAN, iValue);
}

void CamCtrlParamFrame::onFocusSenSliderChanged(int value)
{
    showNumber(ui->m_pFocusSenLineEdit, value);
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    // On the GUI thread: the device layer's pause makes each step take a second.
    if (!manager()->setPrivateParamInfo(dev, PrivateType::FocusSensitivity, value, true)) {
        KLOG_ERROR("set Focus Sensitivity error");
    }
}

void CamCtrlParamFrame::onManualExposureSliderChanged(int index)
{
    if (index < 0) {
        return; // the list lost its selection: there is no code to write
    }
    parampage::writeProperty(parampage::currentCamera(), USB_SET_EXPOSURE,
                             ui->m_pShutterComboBox->itemData(index).toInt());
}

// An empty or non-numeric text counts as 0; the slider clamps it and writes only when it moves.
void CamCtrlParamFrame::onZoomLineEditChange(QString value)
{
    ui->m_pZoomSlider->setValue(value.toInt());
}

void CamCtrlParamFrame::onFocusLineEditChange(QString value)
{
    ui->m_pFocusSlider->setValue(value.toInt());
}

void CamCtrlParamFrame::onFocusSenLineEditChange(QString value)
{
    ui->m_pFocusSenSlider->setValue(value.toInt());
}

void CamCtrlParamFrame::onnUpDownLineEditChange(QString value)
{
    ui->m_pUpDownSlider->setValue(value.toInt());
}

void CamCtrlParamFrame::onRightLeftLineEditChange(QString value)
{
    ui->m_pRightLeftSlider->setValue(value.toInt());
}

void CamCtrlParamFrame::onAutoSwitchChanged(int state)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev || state == Qt::PartiallyChecked) {
        return;
    }
    const bool automatic = state == Qt::Checked;
    ui->m_pFocusSlider->setEnabled(!automatic);
    ui->m_pFocusLineEdit->setEnabled(!automatic);
    ui->m_pFocusParamLabel->setEnabled(!automatic);
    setFocusSenEnabled(automatic && m_bFocusSenSupported);
    if (automatic) {
        writeAutomatic(dev, USB_SET_FOCUS);
    } else if (parampage::writeProperty(dev, USB_SET_FOCUS, ui->m_pFocusSlider->value())) {
        manager()->storePropertyMode(dev, USB_SET_FOCUS, 2);
    }
}

void CamCtrlParamFrame::onAeSwitchChanged(int state)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev || state == Qt::PartiallyChecked) {
        return;
    }
    const bool automatic = state == Qt::Checked;
    ui->m_pShutterLabel->setEnabled(!automatic);
    ui->m_pShutterComboBox->setEnabled(!automatic);
    if (automatic) {
        writeAutomatic(dev, USB_SET_EXPOSURE);
        return;
    }
    QComboBox* list = ui->m_pShutterComboBox;
    int exposure = 0;
    if (list->currentIndex() >= 0) {
        exposure = list->currentData().toInt();
    } else {
        // No shutter chosen: 0 is no exposure code, so manual mode starts from the camera's default,
        // and the list shows it.
        exposure = capOf(dev, USB_SET_EXPOSURE).lDefault;
        const QSignalBlocker block(list);
        list->setCurrentIndex(list->findData(exposure));
    }
    if (parampage::writeProperty(dev, USB_SET_EXPOSURE, exposure)) {
        manager()->storePropertyMode(dev, USB_SET_EXPOSURE, 2);
    }
}

void CamCtrlParamFrame::onMirrorComboxChanged(int index)
{
    if (index < 0) {
        return;
    }
    // The task gets the value, never the list: it runs on a pool thread.
    const int mode = ui->m_pMirrorComBox->itemData(index).toInt();
    parampage::runTask(this, &CamCtrlParamFrame::MirrorComboxChanged, mode, tr("Waiting"));
}

bool CamCtrlParamFrame::MirrorComboxChanged(int mode)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return false;
    }
    return manager()->setPrivateParamInfo(dev, PrivateType::Mirror, mode, true);
}

bool CamCtrlParamFrame::resetBtnClicked(int /*unused*/)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return false;
    }
    if (!manager()->setPrivateParamInfo(dev, PrivateType::CameraControlReset, 0, true)) {
        KLOG_ERROR("reset error");
    }
    TimeUtil::SleepMs(kResetSettleMs);
    return manager()->getPrivateParamInfo(dev, true);
}

void CamCtrlParamFrame::onResetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    if (dev->privateCap().bParsed) {
        parampage::runTask(this, &CamCtrlParamFrame::resetBtnClicked, 0, tr("Waiting"));
        TimeUtil::SleepMs(kResetShowMs);
        // The values the task read back after the reset.
        const DevPrivateCap privateCap = dev->privateCap();
        const auto blocked = blockParamSignals();
        if (privateCap.isSupported(PrivateType::FocusSensitivity)) {
            setFocusSenEnabled(ui->m_pAutoSwitch->isChecked());
            showFocusSensitivity(privateCap.value(PrivateType::FocusSensitivity));
        }
        if (privateCap.isSupported(PrivateType::Mirror)) {
            ui->m_pMirrorLabel->setEnabled(true);
            ui->m_pMirrorComBox->setEnabled(true);
            selectMirror(privateCap.value(PrivateType::Mirror));
        }
    }

    // The capability defaults, with the signals live: every control that moves writes its default
    // through its own slot; one already there writes nothing.
    const struct
    {
        QSlider* slider;
        QLineEdit* field;
        uint32_t setCommand;
    } positions[] = {{ui->m_pZoomSlider, ui->m_pZoomLineEdit, USB_SET_ZOOM},
                     {ui->m_pUpDownSlider, ui->m_pUpDownLineEdit, USB_SET_TILT},
                     {ui->m_pRightLeftSlider, ui->m_pRightLeftLineEdit, USB_SET_PAN}};
    for (const auto& position : positions) {
        const int value = capOf(dev, position.setCommand).lDefault;
        position.slider->setValue(value);
        showNumber(position.field, value);
    }
    if (!ui->m_pAutoSwitch->isChecked()) {
        ui->m_pFocusSlider->setValue(capOf(dev, USB_SET_FOCUS).lDefault);
    }
    if (!ui->m_pAeSwitch->isChecked()) {
        QComboBox* list = ui->m_pShutterComboBox;
        list->setCurrentIndex(list->findData(capOf(dev, USB_SET_EXPOSURE).lDefault));
    }
}

void CamCtrlParamFrame::onSaveBtnClicked()
{
    emit signalPicParamFrameSave();
}

void CamCtrlParamFrame::onScrollPos(int value)
{
    // The bar shows once the content has been scrolled away from the top.
    ui->scrollArea->verticalScrollBar()->setVisible(value != 0);
}

} // namespace camwise
