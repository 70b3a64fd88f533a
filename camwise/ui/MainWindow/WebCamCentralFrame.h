#pragma once
// The plug-in's hub, right of the navigation column: the parameter column (source buttons over the
// current page), the preview area and the split bar. Its constructor starts the camera SDK, builds the
// seven pages (the preview page's constructor runs the first enumeration), the preview area and the
// split bar, registers the area with the device managers and the pages with the area, wires them,
// makes sure a storage folder is set, starts hot-plug detection and follows the audio devices. It then
// switches pages on navigation, hands the current window to every page, disables the pages while the
// current window records, and shows the result of a page's Save.
//
// Threads: everything runs on the GUI thread except DeviceChange (the notification thread) and
// refreshDevices (a refresh thread), which touch no widget. The destructor first unregisters from
// hot-plug detection, which joins the notification thread and every refresh thread, ends the running
// recordings so that their files are complete, then detaches the pages from the area (waiting for a
// running notification) and deletes them, then detaches the area from the managers; so no device
// event reaches a page or the area once they are freed.
#include <memory>

#include <QWidget>

#include <functional>
#include <vector>

#include "DeviceNotify.h"
#include "NaviUnitType.h"
#include "basalt/ITranslationSupport.h"

class QLabel;

namespace Ui {
class WebCamCentralFrame;
}

namespace camwise {

class AIParamFrame;
class AudioParamFrame;
class CPreviewFrame;
class CamCtrlParamFrame;
class CamMaintainFrame;
class PicParamFrame;
class PreviewContainerFrame;
class PreviewParamFrame;
class ScreenSplitBtnFrame;
class SourceBtnFrame;
class TextSettingParamFrame;

class WebCamCentralFrame : public QWidget, public basalt::ITranslationSupport, public IDeviceChangeHandler
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    static const int kWindowCount = 4;

    explicit WebCamCentralFrame(QWidget* parent = nullptr);
    ~WebCamCentralFrame() override;

    // Shows the page of that type (1 to 7); the page already shown again does nothing.
    void switchPage(NaviUnitType type);
    void initUsbSdk();

    long DeviceChange(unsigned int message, unsigned int wParam, long lParam) override;
    bool refreshDevices(bool bAdd) override;
    void retranslate() override;

    // The window a split type shows first: 1 to 4 themselves, 5 and 7 window 1, 6 window 3; 0 for
    // anything else.
    static int windowOfSplitType(int type);

    Ui::WebCamCentralFrame* form() const { return ui.get(); }
    NaviUnitType currentPageType() const { return m_eCurrentPageType; }
    QWidget* currentPage() const { return m_pCurrentPage; }
    int currentWindow() const { return m_iCurrentWindow; }
    bool isRecording(int window) const;
    // The page of a navigation type, null for 8 and unknown types.
    QWidget* page(NaviUnitType type) const;
    PreviewContainerFrame* previewArea() const { return m_pPreviewArea; }
    ScreenSplitBtnFrame* splitBar() const { return m_pSplitBar; }

signals:
    // Declared for the device notifications; nothing raises them.
    void signalDeviceRemove(QString strDevice);
    void signalDeviceAdd(QString strDevice);

public slots:
    void onSplitTypeChanged(int type);
    void onSourceBtnClicked(int index);
    void onhideParamChanged();
    void onStopAndStartPreview();
    void onRecordStart(int iIndex);
    void onRecordEnd(int iIndex);
    void onDeviceAdd(QString strDeviceInfo);

private:
    // One row per page: what showing it involves and how it hears of a new current window. The row owns
    // its page, which was created without a parent; the destructor releases the pages in teardown
    // order once they are detached from the preview area.
    struct PageRow
    {
        NaviUnitType type;
        std::unique_ptr<QWidget> widget;
        bool showsSourceButtons; // the audio page does not follow the current window
        bool refreshesOnShow;    // gets the current window before it is shown
        std::function<void(int)> setWindow;
    };

    PageRow* rowOf(NaviUnitType type);
    const PageRow* rowOf(NaviUnitType type) const;
    void createFrames();
    void connectSignals();
    void setStorageDefault();
    void setParamWidgetHidden(bool hidden);
    void updatePageEnabled(int window);
    void updateSpeakerList();

    std::unique_ptr<Ui::WebCamCentralFrame> ui;
    PreviewParamFrame* m_pPreviewPage = nullptr;
    AIParamFrame* m_pAIPage = nullptr;
    AudioParamFrame* m_pAudioPage = nullptr;
    PicParamFrame* m_pPicPage = nullptr;
    CamCtrlParamFrame* m_pCamCtrlPage = nullptr;
    TextSettingParamFrame* m_pTextPage = nullptr;
    CamMaintainFrame* m_pMaintainPage = nullptr;
    // The seven pages by navigation type, their owners; a page's widget goes null once it is deleted.
    std::vector<PageRow> m_pages;
    // Never shown: its onSourceBtnClicked sets the process-wide current window. Nothing listens to it.
    std::unique_ptr<SourceBtnFrame> m_pSourceWriter;
    ScreenSplitBtnFrame* m_pSplitBar = nullptr;
    PreviewContainerFrame* m_pPreviewArea = nullptr;
    NaviUnitType m_eCurrentPageType = NaviPreview;
    QWidget* m_pCurrentPage = nullptr;
    // Indexed by window number; index 0 has no window.
    bool m_bRecording[kWindowCount + 1] = {};
    int m_iCurrentWindow = 1;
    bool m_bDeviceNotifyRegistered = false;
};

// The preview tile of a window (1 to 4) of the process-wide preview area, and its video surface; null
// when there is no area or no such window.
CPreviewFrame* getPreviewWindow(int window);
QLabel* getPreviewVideoWnd(int window);

} // namespace camwise
