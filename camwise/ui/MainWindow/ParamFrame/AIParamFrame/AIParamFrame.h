#pragma once
// The AI page: switches the camera's built-in image intelligence for the camera previewing in the
// current window. Face exposure (private type 8) with its zoom level (24), best view (18) with its
// level (21) and a Single button (writes level 0), speaker follow (19) with its level (22); Save
// re-applies the video parameters through the central frame, Reset (type 20) puts the camera's AI
// settings back. Everything here is a private parameter; the page writes no property.
//
// Best view and speaker follow exclude each other: switching one on first switches the other off
// (its own write, under its own waiting dialog). Face exposure is offered only while the camera's
// exposure (set on the camera-control page) is automatic.
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads;
// it only emits the relay signals, which reach their slots queued there) and the tasks named ...Task
// (pool threads, behind the modal waiting dialog; they look the camera up themselves and touch no
// widget). The zoom and Single writes run on the GUI thread.
//
// Re-entrancy: a waiting dialog runs an event loop, so a queued preview event may refresh or clear the
// page while a switch's write is under way; the switch slots finish their widget steps before they
// start the write.
#include <memory>

#include <QWidget>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/UsbDev.h"

class QLineEdit;
class QSlider;

namespace Ui {
class AIParamFrame;
}

namespace camwise {

class TipInfoFrame;

class AIParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Ranges the sliders offer, whatever the camera reports.
    static const int kZoomMin = 1;
    static const int kZoomMax = 100;
    static const int kLevelMin = 1;
    static const int kLevelMax = 5;
    // Pauses of the reset: the camera settles before the re-read, and after the refresh.
    static const int kResetSettleMs = 1500;
    static const int kResetAfterRefreshMs = 500;

    explicit AIParamFrame(QWidget* parent = nullptr);
    ~AIParamFrame() override;

    // Refreshes the page from the camera previewing in that window (1..4).
    void onSourceBtnChanged(int window);
    void retranslate() override;
    void notify(PreviewEvent& event) override;

    Ui::AIParamFrame* form() const { return ui.get(); }
    TipInfoFrame* faceAETipFrame() const { return m_pFaceAETipFrame.get(); }
    TipInfoFrame* bestViewTipFrame() const { return m_pBestViewTipFrame.get(); }
    TipInfoFrame* speakerFollowTipFrame() const { return m_pSpeakerFollowTipFrame.get(); }

signals:
    void signalAIParamFrameSave();
    void signalStartPreview();
    void signalClearUIAllParam();

public slots:
    void onFaceAEChanged(int state);
    void onBestViewChanged(int state);
    void onSpeakerFollowChanged(int state);
    void onSaveBtnClicked();
    void onResetBtnClicked();
    void onClearUIAllParam();
    void onZoomSliderChanged(int value);
    void onZoomLineEditChange(const QString& text);
    void onBestViewSliderChanged(int value);
    void onBestViewLineEditChange(const QString& text);
    void onSpeakerFollowSliderChanged(int value);
    void onSpeakerFollowLineEditChange(const QString& text);
    void onStartPreview();
    void onSingleBtnClicked();
    void onShowFaceAETipFrame();
    void onHideFaceAETipFrame();
    void onShowBestViewTipFrame();
    void onHideBestViewTipFrame();
    void onShowSpeakerFollowTipFrame();
    void onHideSpeakerFollowTipFrame();

private:
    void initWidget();
    void connectSignals();
    void blockParamSignals(bool block);
    void updatePage(UsbDev* dev);
    void showDevParam(const tagUSB_VIDEO_PROPERTY& exposure, const DevPrivateCap& cap);
    // The three level flags and the enabling of their controls, as a refresh sets them (without values).
    void showLevelControls(const DevPrivateCap& cap);
    void setZoomControlsEnabled(bool enabled);
    void setBestViewLevelEnabled(bool enabled);
    void setSpeakerFollowLevelEnabled(bool enabled);
    // Shows a value the camera reports on a slider and its field, clamped to the slider's range.
    static void showLevel(QSlider* slider, QLineEdit* field, int value);

    // Pool tasks behind the waiting dialog: each writes one private type of the current camera.
    bool FaceAEChanged(int value);
    bool BestViewChanged(int value);
    bool SpeakerFollowChanged(int value);
    bool BestViewSliderChanged(int value);
    bool SpeakerFollowSliderChanged(int value);
    void resetBtnClicked();
    // GUI thread, without the device layer's pause.
    bool ZoomSliderChanged(int value);

    std::unique_ptr<Ui::AIParamFrame> ui;
    // Top-level balloons: no parent owns them.
    std::unique_ptr<TipInfoFrame> m_pFaceAETipFrame;
    std::unique_ptr<TipInfoFrame> m_pBestViewTipFrame;
    std::unique_ptr<TipInfoFrame> m_pSpeakerFollowTipFrame;
    bool m_bZoomSupported = false;
    bool m_bBestViewSensSupported = false;
    bool m_bSpeakerFollowSensSupported = false;
};

} // namespace camwise
