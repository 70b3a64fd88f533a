#pragma once
// The preview page: the user picks the camera that the current window shows, and its stream type,
// resolution, frame rate and anti-flicker mode. Picking a camera writes its video parameters (3004,
// then 3007) and asks the preview area to start the preview; the area answers with PreviewEvents.
// The page also serves the other pages' Save buttons (onStopAndStartPreview). Its constructor runs
// the first enumeration of cameras and microphones.
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads;
// it only emits the relay signals, which reach their slots queued there) and setAntiFlickerTask (a
// pool task behind the waiting dialog; it touches no widget).
//
// Re-entrancy: signalStopPreview and signalPreview are connected to the preview area on the same
// thread, so the area's stop event (7) runs onStopPreviewSuccess inside onChangePreview and
// applyAndRestartPreview before they go on; both put the camera selection back afterwards.
#include <memory>

#include <QWidget>

#include <set>

#include "ParamPageKit.h"
#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/UsbDev.h"

namespace Ui {
class PreviewParamFrame;
}

namespace camwise {

class TipInfoFrame;

class PreviewParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Id of the last camera list item: stop the current window's preview.
    static const char* const kCloseId;
    // Video parameters are written this many more times, this far apart, before the page gives up.
    static const int kParamRetries = 3;
    static const int kParamRetryMs = 1000;
    // Beauty mode keeps MJPEG at or below 1920 x 1080 and 30 fps.
    static const int kBeautyMaxPixels = 1920 * 1080;
    static const int kBeautyMaxFps = 30;

    explicit PreviewParamFrame(QWidget* parent = nullptr);
    ~PreviewParamFrame() override;

    void onSourceBtnChanged(int window);
    void retranslate() override;
    void notify(PreviewEvent& event) override;

    Ui::PreviewParamFrame* form() const { return ui.get(); }
    TipInfoFrame* tipFrame() const { return m_pTipFrame.get(); }
    bool beautyMode() const { return m_bFaceBeauty; }

signals:
    void signalPreview(UsbDev* usbDev, int struPreviewParam);
    void signalStopPreview(int index);
    void signalStopPreviewSuccess();
    void signalStartPreviewSuccess(UsbDev* pDev);
    void signalStartPreviewFailed();
    void signalAddDeleteDev();

public slots:
    bool onStopAndStartPreview();
    void onStartFaceBeauty(bool bStart);
    void onChangePreview(int index);
    void onPixComboxClick(int index);
    void onFrameComboxClick(int index);
    void onStreamComboxClick(int index);
    void onPowerlineComboxChanged(int index);
    void onStopPreviewSuccess();
    void onStartPreviewSuccess(UsbDev* pDev);
    void onStartPreviewFailed();
    void onShowTipFrame();
    void onHideTipFrame();
    void onAddDeleteDev();

private:
    void updateCamCombox(UsbDev* selected);
    void setCombox(UsbDev* dev, int width, int height, int frameRate, int streamType);
    bool setPreviewParam(UsbDev* dev, int width, int height, int frameRate, int streamType);
    bool applyAndRestartPreview();
    void getCurrentVideoParam(int& width, int& height, int& frameRate, int& streamType);
    // The lists' choice as it stands (0 for a list without one), without the beauty-mode limit.
    void readVideoLists(int& width, int& height, int& frameRate, int& streamType) const;
    void requestPreview(UsbDev* dev);
    void stopCurrentPreview();
    void clearVideoLists();
    void blockListSignals(bool block);
    void fillFrameRateList(const std::set<int>& rates, int rate);
    void updateAntiFlicker(const DevPrivateCap& cap);
    void limitForBeauty(int& width, int& height, int& frameRate);
    bool setAntiFlickerTask(int index);
    // Selects the camera list's index with its signals blocked and remembers it as the index to
    // restore when a later choice is refused.
    void selectCamera(int index);
    void setVideoListsEnabled(bool enabled);
    void fillAntiFlickerList();
    // A choice from the video lists: re-applies it to the current window's camera, first adjusting the
    // other lists when the chosen combination is not in the camera's table.
    enum class VideoList
    {
        Resolution,
        FrameRate,
        StreamType
    };
    void onVideoListChosen(VideoList list);

    std::unique_ptr<Ui::PreviewParamFrame> ui;
    std::unique_ptr<TipInfoFrame> m_pTipFrame; // top-level balloon: no parent owns it
    bool m_bFaceBeauty = false;
    // Camera list index before the user's latest choice, whatever changed it (mouse, keyboard, wheel).
    int m_iCamIndex = -1;
};

} // namespace camwise
