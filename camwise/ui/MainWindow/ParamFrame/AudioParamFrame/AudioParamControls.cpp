// The audio page's controls: microphone volume and mute, the camera's audio private parameters, the
// audio reset and Save.
#include <QSignalBlocker>

#include "AudioParamFrame.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "devices/AudioDev.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "sdk/TrellisCall.h"
#include "ui_AudioParamFrame.h"

namespace camwise {

namespace {

TrellisCall* sdk()
{
    // Every SDK call on this page goes through one shared TrellisCall instance.
    return CSingleton<TrellisCall>::Instance();
}

// The number a volume or level field stands for: its decimal value, 0 for anything else.
int fieldValue(const QString& text)
{
    return text.toInt();
}

} // namespace

void AudioParamFrame::updateMicroVolume()
{
    // With no audio device the volume controls keep whatever they showed.
    if (!m_pAudioDev) {
        return;
    }
    USB_VIDEO_PROPERTY volume{};
    UsbConfigInputInfo input{};
    UsbConfigOutputInfo output{};
    // The SDK fills the local record through this buffer; the size tells it how much room there
    // is.
    output.lpOutBuffer = &volume;
    output.dwOutBufferSize = sizeof volume;
    if (!sdk()->usbGetDeviceConfig(m_pAudioDev->loginId(), USB_GET_MIC_VOLUME, &input, &output)) {
        // A failed read is logged with the SDK's last error and the controls are left as they
        // were.
        KLOG_ERROR("USB_GET_MIC_VOLUME Failed, ErrorCode:%d", sdk()->usbGetLastError());
        return;
    }
    // Showing what the microphone holds writes nothing back to it.
    const QSignalBlocker slider(ui->m_pVolumeSlider);
    const QSignalBlocker edit(ui->m_pVolumeLineEdit);
    ui->m_pVolumeSlider->setValue(volume.lValue);
    // The field copies the slider rather than the raw reading, so a volume outside the slider's
    // range shows as its bound.
    ui->m_pVolumeLineEdit->setText(QString::number(ui->m_pVolumeSlider->value()));
}

void AudioParamFrame::onMicroVolumnSliderChange(int value)
{
    // Set without a blocker: the field's handler calls setValue with the same number, which emits
    // nothing, so the round trip stops there.
    ui->m_pVolumeLineEdit->setText(QString::number(value));
    // Without an audio device the slider and field still move, but nothing is written.
    if (!m_pAudioDev) {
        return;
    }
    USB_VIDEO_PROPERTY volume{};
    volume.lValue = value;
    volume.byMode = 2;
    UsbConfigInputInfo input{};
    input.lpInBuffer = &volume;
    input.dwInBufferSize = sizeof volume;
    UsbConfigOutputInfo output{};
    // Each step writes at once on the GUI thread, with no waiting dialog; a failure is only
    // logged.
    if (!sdk()->usbSetDeviceConfig(m_pAudioDev->loginId(), USB_SET_MIC_VOLUME, &input, &output)) {
        KLOG_ERROR("USB_SET_MIC_VOLUME Failed, ErrorCode:%d", sdk()->usbGetLastError());
    }
}

void AudioParamFrame::onMicroVolumnLineEditChange(const QString& value)
{
    // Typing moves the slider, and the slider's own signal carries the value on; an empty field
    // gives 0 and the slider clamps it.
    ui->m_pVolumeSlider->setValue(fieldValue(value));
}

void AudioParamFrame::onSpeakVolumnLineEditChange(const QString& value)
{
    ui->m_pSpeakVolumeSlider->setValue(fieldValue(value));
}

void AudioParamFrame::onNoiseRedLineEditChange(const QString& value)
{
    ui->m_pNoiseRedSlider->setValue(fieldValue(value));
}

void AudioParamFrame::toggleMute(bool& on, int& remembered, QPushButton* button, QSlider* slider,
                                 QLineEdit* edit)
{
    // Example: mute at 60 keeps 60 and shows 0, unmute shows 60 again; the remembered value
    // changes only on mute.
    if (on) {
        button->setIcon(QIcon(kVolumeIconOff));
        on = false;
        remembered = slider->value();
        edit->setText(QStringLiteral("0"));
        slider->setValue(0);
    } else {
        button->setIcon(QIcon(kVolumeIconOn));
        on = true;
        edit->setText(QString::number(remembered));
        slider->setValue(remembered);
    }
}

void AudioParamFrame::onMicroVolumnBtnClicked()
{
    toggleMute(m_bMicroVolumeOn, m_iMicroVolume, ui->m_pMicroVolumnBtn, ui->m_pVolumeSlider,
               ui->m_pVolumeLineEdit);
}

void AudioParamFrame::onSpeakVolumnBtnClicked()
{
    toggleMute(m_bSpeakVolumeOn, m_iSpeakVolume, ui->m_pSpeakVolumnBtn, ui->m_pSpeakVolumeSlider,
               ui->m_pVolumeSpeakLineEdit);
}

void AudioParamFrame::blockParamSignals(bool block)
{
    // Only the inputs whose signals write to the camera are blocked; the noise reduction field is
    // blocked separately where its text is set.
    ui->m_pVolumeSlider->blockSignals(block);
    ui->m_pNoiseRedSlider->blockSignals(block);
    ui->m_pPickupPatternCombox->blockSignals(block);
    ui->m_pSondDeleteSwitch->blockSignals(block);
}

void AudioParamFrame::onClearUIAllParam()
{
    blockParamSignals(true);
    ui->m_pNoiseRedLabel->setEnabled(false);
    ui->m_pNoiseRedSlider->setEnabled(false);
    ui->m_pNoiseRedLineEdit->setEnabled(false);
    // Clearing puts noise reduction at the slider's minimum, in slider and field.
    ui->m_pNoiseRedSlider->setValue(ui->m_pNoiseRedSlider->minimum());
    {
        // The field would move the slider back through its own signal.
        const QSignalBlocker field(ui->m_pNoiseRedLineEdit);
        ui->m_pNoiseRedLineEdit->setText(QString::number(ui->m_pNoiseRedSlider->minimum()));
    }
    ui->m_pPickupPatternLabel->setEnabled(false);
    ui->m_pPickupPatternCombox->setEnabled(false);
    ui->m_pSondDeleteLabel->setEnabled(false);
    ui->m_pSondDeleteSwitch->setEnabled(false);
    // Unchecked while blocked, so clearing turns nothing off on the camera.
    ui->m_pSondDeleteSwitch->setChecked(false);
    blockParamSignals(false);
}

void AudioParamFrame::showPrivateParam(const DevPrivateCap& cap)
{
    // An unparsed record leaves the page as cleared.
    if (!cap.bParsed) {
        return;
    }
    blockParamSignals(true);
    if (cap.isSupported(PrivateType::NoiseSuppress)) {
        ui->m_pSondDeleteLabel->setEnabled(true);
        ui->m_pSondDeleteSwitch->setEnabled(true);
        // Any positive value shows as on.
        ui->m_pSondDeleteSwitch->setChecked(cap.value(PrivateType::NoiseSuppress) > 0);
    }
    if (cap.isSupported(PrivateType::NoiseReduction)) {
        ui->m_pNoiseRedLabel->setEnabled(true);
        ui->m_pNoiseRedSlider->setEnabled(true);
        ui->m_pNoiseRedLineEdit->setEnabled(true);
        ui->m_pNoiseRedSlider->setValue(cap.value(PrivateType::NoiseReduction));
        const QSignalBlocker field(ui->m_pNoiseRedLineEdit);
        ui->m_pNoiseRedLineEdit->setText(QString::number(cap.value(PrivateType::NoiseReduction)));
    }
    if (cap.isSupported(PrivateType::PickupPattern)) {
        ui->m_pPickupPatternLabel->setEnabled(true);
        ui->m_pPickupPatternCombox->setEnabled(true);
        // If no item holds the reported value as its data, findData gives -1 and the combo shows
        // no selection.
        ui->m_pPickupPatternCombox->setCurrentIndex(
            ui->m_pPickupPatternCombox->findData(cap.value(PrivateType::PickupPattern)));
    }
    if (cap.isSupported(PrivateType::AudioReset)) {
        // Clearing does not touch Reset; only this line changes it.
        ui->m_pReSetBtn->setEnabled(true);
    }
    blockParamSignals(false);
}

void AudioParamFrame::updateParamFromDev(UsbDev* dev)
{
    // Clearing first leaves every control the camera does not report disabled.
    onClearUIAllParam();
    if (dev) {
        showPrivateParam(dev->privateCap());
    }
}

void AudioParamFrame::onSondDeleteSwitchChanged(int iValue)
{
    // Any nonzero state writes 1: Qt::Checked, which is 2, becomes 1, and unchecked writes 0.
    parampage::runTask(this, &AudioParamFrame::setNoiseSuppressTask, iValue != 0 ? 1 : 0, tr("Waiting"));
}

void AudioParamFrame::onNoiseRedSliderChange(int value)
{
    {
        // Typing already put the number there; a clamped value replaces it.
        const QSignalBlocker field(ui->m_pNoiseRedLineEdit);
        ui->m_pNoiseRedLineEdit->setText(QString::number(value));
    }
    // Each value the slider takes, typed or dragged, starts its own waiting-dialog write.
    parampage::runTask(this, &AudioParamFrame::setNoiseReductionTask, value, tr("Waiting"));
}

void AudioParamFrame::onPickupPatternChanged(int index)
{
    parampage::runTask(this, &AudioParamFrame::setPickupPatternTask, index, tr("Waiting"));
}

// Each task looks up the current camera itself; none of them touches a widget.
bool AudioParamFrame::setNoiseSuppressTask(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::NoiseSuppress, value, true);
}

bool AudioParamFrame::setNoiseReductionTask(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::NoiseReduction, value, true);
}

bool AudioParamFrame::setPickupPatternTask(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::PickupPattern, value, true);
}

void AudioParamFrame::onResetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev || !dev->privateCap().bParsed) {
        return;
    }
    // The 0 only fills the task's int parameter, which it ignores.
    parampage::runTask(this, &AudioParamFrame::resetBtnClicked, 0, tr("Waiting"));
    // The task re-read the camera that is current now, unless the window changed meanwhile.
    dev = parampage::currentCamera();
    // With no camera now, the page keeps what it showed before the reset.
    if (!dev) {
        return;
    }
    // A copy, so the controls below all come from one read of the record.
    const DevPrivateCap cap = dev->privateCap();
    blockParamSignals(true);
    if (cap.isSupported(PrivateType::NoiseSuppress)) {
        ui->m_pSondDeleteLabel->setEnabled(true);
        ui->m_pSondDeleteSwitch->setEnabled(true);
        // Here too any value of 1 or more checks the switch.
        ui->m_pSondDeleteSwitch->setChecked(cap.value(PrivateType::NoiseSuppress) >= 1);
    }
    if (cap.isSupported(PrivateType::PickupPattern)) {
        ui->m_pPickupPatternCombox->setEnabled(true);
        ui->m_pPickupPatternCombox->setCurrentIndex(
            ui->m_pPickupPatternCombox->findData(cap.value(PrivateType::PickupPattern)));
    }
    if (cap.isSupported(PrivateType::NoiseReduction)) {
        ui->m_pNoiseRedLabel->setEnabled(true);
        ui->m_pNoiseRedSlider->setEnabled(true);
        ui->m_pNoiseRedLineEdit->setEnabled(true);
        ui->m_pNoiseRedSlider->setValue(cap.value(PrivateType::NoiseReduction));
        const QSignalBlocker field(ui->m_pNoiseRedLineEdit);
        ui->m_pNoiseRedLineEdit->setText(QString::number(cap.value(PrivateType::NoiseReduction)));
    }
    blockParamSignals(false);
}

bool AudioParamFrame::resetBtnClicked(int)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return false;
    }
    // A failed reset is logged, and the camera is still re-read after the pause.
    if (!manager()->setPrivateParamInfo(dev, PrivateType::AudioReset, 0, true)) {
        KLOG_ERROR("reset error");
    }
    // The pause gives the camera time to apply the reset before the record is read back.
    TimeUtil::SleepMs(kResetSettleMs);
    // The task's result is the re-read's, not the reset's.
    return manager()->getPrivateParamInfo(dev, true);
}

void AudioParamFrame::onSaveBtnClicked()
{
    emit signalAudioParamFrameSave();
}

} // namespace camwise
