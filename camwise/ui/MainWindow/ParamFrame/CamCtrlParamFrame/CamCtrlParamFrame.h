#pragma once
// The camera-control page: zoom with pan and tilt, focus (automatic switch, manual position,
// sensitivity), automatic exposure with the shutter-limit list, and mirroring of the camera that
// previews in the current window; Save and Reset.
//
// How the controls depend on each other: pan and tilt are usable only while the zoom is above 0; best
// view or speaker follow (private types 18, 19, set on the AI page) lock the zoom; the focus slider
// and the focus sensitivity take turns with the automatic-focus switch; the shutter list follows the
// automatic-exposure switch and shows the texts of the camera's anti-flicker setting (private type 12).
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads;
// it only emits the relay signals, which then reach their slots queued) and the mirror and reset
// tasks (pool threads behind the waiting dialog; they call only the device layer).
//
// Signal blocking: a refresh blocks the fourteen input widgets once for the whole fill; every inner
// step that blocks again uses QSignalBlocker, which restores the state it found, so nothing inside a
// refresh can unblock a widget early and write to the camera.
#include <memory>

#include <QSignalBlocker>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/UsbDev.h"

class QLineEdit;
class QSlider;

namespace Ui {
class CamCtrlParamFrame;
}

namespace camwise {

class CamCtrlParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Pauses of the reset: inside the task after the reset write, and on the GUI thread after it.
    static const int kResetSettleMs = 1500;
    static const int kResetShowMs = 500;

    explicit CamCtrlParamFrame(QWidget* parent = nullptr);
    ~CamCtrlParamFrame() override;

    void onSourceBtnChanged(int window);
    void retranslate() override;
    void notify(PreviewEvent& event) override;

    Ui::CamCtrlParamFrame* form() const { return ui.get(); }

signals:
    void signalClearUIAllParam();
    void signalPicParamFrameSave();
    void signalStartPreview();

public slots:
    void onClearUIAllParam();
    void onZoomSliderChanged(int value);
    void onFocusSliderChanged(int value);
    void onFocusSenSliderChanged(int value);
    void onManualExposureSliderChanged(int index);
    void onAutoSwitchChanged(int state);
    void onAeSwitchChanged(int state);
    void onMirrorComboxChanged(int index);
    void onSaveBtnClicked();
    void onResetBtnClicked();
    void onZoomLineEditChange(QString value);
    void onFocusLineEditChange(QString value);
    void onFocusSenLineEditChange(QString value);
    void onStartPreview();
    void onUpDownSliderChanged(int iValue);
    void onRightLeftSliderChanged(int iValue);
    void onnUpDownLineEditChange(QString value);
    void onRightLeftLineEditChange(QString value);
    void onScrollPos(int value);

private:
    void initWidget();
    void connectSignals();
    // Blocks the fourteen input widgets until the result goes; each is left as it was found then.
    std::vector<QSignalBlocker> blockParamSignals();
    void fillMirrorList();
    void fillShutterList(int mode);

    void updatePage(UsbDev* dev);
    void showDevParam(UsbDev* dev);
    void updateShutterCombox(int iMode);
    void updateZoomSlider(const tagUSB_PROPERTY& cap, const DevPrivateCap& privateCap);
    void updateFocusSlider(const tagUSB_VIDEO_PROPERTY& rec, const tagUSB_PROPERTY& cap,
                           const DevPrivateCap& privateCap);
    void updateExposureCombox(const tagUSB_VIDEO_PROPERTY& rec, const tagUSB_PROPERTY& cap);
    // Tilt (3037) and pan (3039): the same steps on their own widgets and support flag.
    void updatePanTiltSlider(uint32_t getCommand, const tagUSB_PROPERTY& cap, bool& supported, QWidget* label,
                             QSlider* slider, QLineEdit* field);
    void updatePanTiltEnabling(int zoom);
    void setFocusSenEnabled(bool enabled);
    void showFocusSensitivity(int value);
    // Selects the shutter item with that exposure code, none when the list has no such item.
    void selectShutter(int exposure);
    void selectMirror(int mode);

    // Reads a property straight from the camera (m_pUsbDev); false when the camera refuses.
    bool readProperty(uint32_t getCommand, int32_t& value) const;
    // The field's validator becomes a new one over [min, max], owned by the page; the old one goes.
    void setFieldRange(QLineEdit* field, int min, int max);
    // Writes {0, automatic} through the set command and keeps the mode on success.
    static bool writeAutomatic(UsbDev* dev, uint32_t setCommand);

    bool MirrorComboxChanged(int mode);
    bool resetBtnClicked(int unused);

    std::unique_ptr<Ui::CamCtrlParamFrame> ui;
    bool m_bFocusSenSupported = false;
    // The camera last shown by a refresh; only that refresh's direct reads use it.
    UsbDev* m_pUsbDev = nullptr;
    bool m_bUpDownSupported = false;
    bool m_bRightLeftSupported = false;
};

} // namespace camwise
