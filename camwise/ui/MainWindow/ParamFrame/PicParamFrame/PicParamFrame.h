#pragma once
// The picture page: picture mode, wide dynamic range, colour gamut, the white-balance group (the
// camera's own white-balance switch with its calibration, the automatic switch and the manual value),
// brightness, contrast, sharpness and saturation of the current window's camera, with Reset and Save.
//
// Writes: the property sliders and the white-balance switches write on the GUI thread; the picture
// mode, WDR, colour gamut and Reset run as pool tasks behind the waiting dialog; the calibration runs
// as a pool task behind the countdown widget, which then polls the camera's calibration state.
// Filling the page from a camera (window switch, preview start) and clearing it never write.
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads; it
// only emits the relay signals, which reach their slots queued there) and the tasks named ...Task and
// resetBtnClicked (pool threads; they call only the device layer and take their arguments by value,
// never a widget or a member the GUI thread changes meanwhile).
#include <memory>

#include <QFutureWatcher>
#include <QMetaType>
#include <QWidget>

#include "ParamPageKit.h"
#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/UsbDev.h"

class QComboBox;

namespace Ui {
class PicParamFrame;
}

namespace camwise {

class CountDownWidget;
class TipInfoFrame;

// Picture modes of the camera (private type 2), the item data of the picture-mode list.
enum PicMode : int
{
    PicModeStandard = 0,
    PicModeVivid = 1,
    PicModeSoft = 2,
    PicModeBacklight = 3
};

class PicParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Values of the white-balance private type: the switch, the start of a calibration and the states it
    // reads back.
    static const int kCalibrationStart = 2;
    static const int kCalibrationRunning = 3;
    static const int kCalibrationDone = 4;
    // The camera settles this long after a reset before its values are read again.
    static const int kResetSettleMs = 1500;

    explicit PicParamFrame(QWidget* parent = nullptr);
    ~PicParamFrame() override;

    void onSourceBtnChanged(int window);
    void retranslate() override;
    void notify(PreviewEvent& event) override;

    // The white-balance value written for a slider position: lowered to a multiple of the step at or
    // below it (no lowering for a step of 0 or less), never below the minimum.
    static int lowerToStep(int value, int step, int minimum);

    Ui::PicParamFrame* form() const { return ui.get(); }
    TipInfoFrame* tipFrame() const { return m_pTipFrame.get(); }
    CountDownWidget* countDown() const { return m_pCountDown.get(); }

signals:
    void signalClearUIAllParam();
    void signalPicParamFrameSave();
    void signalStartPreview();

public slots:
    void onShowTipFrame();
    void onHideTipFrame();
    void onGetWhiteBalanceValue(bool bTimeOut);
    void onCheckWhiteBalanceclicked();
    void onStartExecTask();
    void onPicModeBtnClicked(int index);
    void onClearUIAllParam();
    void onWideDynamicChanged(int state);
    void onWhiteBalanceChanged(int state);
    void onColorGamutSliderChanged(int index);
    void onWhiteBalanceEnabled(int state);
    void onWhiteSliderChanged(int value);
    void onSaveBtnClicked();
    void onResetBtnClicked();
    void onWhiteBalanceLineEditChange(QString value);
    void onStartPreview();

private:
    // Shows a value in the white-balance field without writing it, with the field's valid look.
    void showWhiteValue(int value);
    void initPicModeList();
    void fillPicModeList();
    void fillColorGamutList();
    void refreshFromCamera(UsbDev* dev);
    void fillFromCamera(UsbDev* dev);
    void selectPicMode(int mode);
    void selectColorGamut(int value);
    // Shows the camera's white-balance record within its capability; writes nothing.
    void updateWhiteBalanceSlider(UsbDev* dev);
    // Shows a property from the camera's record (quiet: nothing written); otherwise a slider that
    // moves writes its new position back, as any slider move does.
    void updatePropertySlider(parampage::PropertySlider* slider, UsbDev* dev, bool quiet);
    void updatePropertySliders(UsbDev* dev, bool quiet);
    void blockValueSignals(bool block);
    // The white-balance switch shown on or off, enabled with its label.
    void showWhiteBalanceSwitch(bool on);
    void setColorGamutEnabled(bool enabled);
    void setWhiteValueEnabled(bool enabled);
    // Ends a calibration whose result cannot come: the countdown goes, the user sees the failure.
    void failCalibration();

    bool setPicModeTask(int mode);
    bool setWdrTask(int value);
    bool setColorGamutTask(int index);
    bool calibrateWhiteBalanceTask(UsbDev* dev);
    void resetBtnClicked();

    std::unique_ptr<Ui::PicParamFrame> ui;
    std::unique_ptr<TipInfoFrame> m_pTipFrame;     // top-level balloon: no parent owns it
    std::unique_ptr<CountDownWidget> m_pCountDown; // shown over a tile, parentless
    QFutureWatcher<bool>* m_pCalibrationWatcher = nullptr;
    parampage::PropertySlider* m_pBrightness = nullptr;
    parampage::PropertySlider* m_pContrast = nullptr;
    parampage::PropertySlider* m_pSharpness = nullptr;
    parampage::PropertySlider* m_pSaturation = nullptr;
    int m_iCurPicMode = 0;
    int m_iWindow = 1;
    // Set while a refresh applies the white-balance switch, so that the switch is not written back.
    bool m_bRefreshing = false;
    int m_iWhiteStep = -1;
    int m_iWhiteMin = -1;
    int m_iWhiteMax = -1;
};

} // namespace camwise

Q_DECLARE_METATYPE(camwise::PicMode)
