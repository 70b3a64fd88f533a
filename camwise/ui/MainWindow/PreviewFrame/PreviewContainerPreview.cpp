// Starting and stopping a tile's live preview, and rotating a tile's camera.
#include <QLabel>

#include <tuple>

#include "CPreviewFrame.h"
#include "PreviewContainerFrame.h"
#include "PreviewRequest.h"
#include "devices/UsbDevManage.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "sdk/TrellisCall.h"
#include "settings/CurrentWindow.h"

namespace camwise {

namespace {

TrellisCall* sdk()
{
    return CSingleton<TrellisCall>::Instance();
}

} // namespace

void PreviewContainerFrame::onPreview(UsbDev* usbDev, int iStreamType)
{
    startPreview(usbDev, iStreamType, WindowIndex(getCurrentSource()));
}

bool PreviewContainerFrame::startPreview(UsbDev* dev, int iStreamType, WindowIndex window)
{
    // The window is checked before anything is touched: a bad one reaches neither a tile nor the SDK.
    if (window < Window1 || window > Window4) {
        KLOG_ERROR("startPreview Failed, window %d is not a preview window", int(window));
        return false;
    }
    KGUARD_NOT_NULL(dev, false, "startPreview Failed, dev is nullptr.");
    if (dev->isPreviewing()) {
        onStopPreview(window);
    }
    CPreviewFrame* tile = getPreviewWindow(window);
    QLabel* surface = tile->videoWnd();
    const uintptr_t windowId = static_cast<uintptr_t>(surface->winId());
    const uint32_t previewType = static_cast<uint32_t>(manager()->getPreviewType(iStreamType));

    surface->setUpdatesEnabled(false);
    tile->setPreviewInfo(dev, true);
    UsbPreviewParam param = makePreviewParam(previewType, windowId, dev->devInfo().byChannel);

    const bool started = manager()->startPreview(dev, &param, window);
    tile->setUpdatesEnabled(true);
    surface->setUpdatesEnabled(true);
    tile->update();
    surface->update();

    if (!started) {
        sendPreviewEvent(PreviewEvent::PreviewStartFailed);
        return false;
    }
    KLOG_INFO("startPreview Success!");
    // The pages show what these reads leave in the record; a failed one leaves its value empty there and
    // does not stop the preview that runs.
    std::ignore = manager()->getAllPropertyInfo(dev);
    TimeUtil::SleepMs(kPropertySettleMs);
    std::ignore = manager()->getPrivateParamInfo(dev, true);
    sendPreviewEvent(PreviewEvent::PreviewStarted);
    return true;
}

void PreviewContainerFrame::onStopPreview(int window)
{
    UsbDev* dev = cameraOf(window);
    if (!dev || !dev->isPreviewing()) {
        return;
    }
    if (!manager()->stopPreview(dev)) {
        KLOG_ERROR("stopPreview Failed error:%d", sdk()->usbGetLastError());
        sendPreviewEvent(PreviewEvent::PreviewStopFailed);
        return;
    }
    CPreviewFrame* tile = getPreviewWindow(window);
    QLabel* surface = tile->videoWnd();
    surface->setUpdatesEnabled(true);
    surface->clear();
    surface->update();
    tile->setPreviewInfo(dev, false);
    KLOG_INFO("stopPreview Success!");
    sendPreviewEvent(PreviewEvent::PreviewStopped);
}

void PreviewContainerFrame::onSpinClick(int press)
{
    const int window = senderWindow();
    if (!tileShown(window)) {
        return;
    }
    rotate(window, press, true);
}

void PreviewContainerFrame::onResizeSpinClick(WindowIndex window, int press)
{
    rotate(window, press, false);
}

void PreviewContainerFrame::rotate(int window, int press, bool fromButton)
{
    UsbDev* dev = cameraOf(window);
    if (!dev || !dev->isPreviewing()) {
        return;
    }
    UsbRotateParam param = makeRotateParam(press);
    if (!manager()->setParamInfo(dev, &param, USB_SET_ROTATE)) {
        return; // the manager logged it; a rotation that did not happen changes nothing on screen
    }
    CPreviewFrame* tile = getPreviewWindow(window);
    tile->videoWnd()->setUpdatesEnabled(true);
    tile->videoWnd()->update();
    if (fromButton) {
        CPreviewFrame::saveSpinPress(window, press);
    }
    tile->setUpdatesEnabled(true);
    tile->update();
}

} // namespace camwise
