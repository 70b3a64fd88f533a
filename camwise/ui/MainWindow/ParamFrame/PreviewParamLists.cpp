// The preview page's video lists: filling them from the capability table, the user's choices, the
// re-apply with preview restart, and the beauty-mode limit.
#include <QLabel>
#include <QSignalBlocker>

#include <tuple>
#include <utility>
#include <vector>

#include "CComboBox.h"
#include "CLabel.h"
#include "CPreviewFrame.h"
#include "MessageTip.h"
#include "PageShared.h"
#include "PreviewContainerFrame.h"
#include "PreviewParamFrame.h"
#include "StreamTypeName.h"
#include "devices/DevCapQuery.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "settings/CurrentWindow.h"
#include "ui_PreviewParamFrame.h"

namespace camwise {

namespace {

using Size = std::pair<int, int>;

int findSize(const QComboBox* list, int width, int height)
{
    for (int i = 0; i < list->count(); ++i) {
        // This is a linear search over the pairs stored as item data; when no item has that size,
        // it returns -1, and passing -1 to setCurrentIndex leaves the list without a selection.
        if (list->itemData(i).value<Size>() == Size(width, height)) {
            return i;
        }
    }
    return -1;
}

// Frame rates an entry lists: the low 32 bits of each 64-bit value, never past the entry's array.
std::set<int> entryRates(const UsbVideoCap& cap)
{
    std::set<int> rates;
    // A negative count yields no rates, and a count above USB_FRAME_RATE_COUNT is cut to the
    // array's size; the set removes duplicates and sorts the rates in ascending order.
    const int count = std::min(std::max(cap.dwFrameRateNum, 0), USB_FRAME_RATE_COUNT);
    for (int i = 0; i < count; ++i) {
        rates.insert(static_cast<int32_t>(cap.llFrameRate[i] & 0xFFFFFFFF));
    }
    return rates;
}

} // namespace

// Blocks or unblocks all four lists, the camera list included; every caller in the page pairs true
// with false around its changes.
void PreviewParamFrame::blockListSignals(bool block)
{
    ui->streamCombox->blockSignals(block);
    ui->pixCombox->blockSignals(block);
    ui->frameCombox->blockSignals(block);
    ui->camCombox->blockSignals(block);
}

void PreviewParamFrame::clearVideoLists()
{
    // The lists are emptied silently, so their slots never re-apply an empty choice.
    blockListSignals(true);
    ui->streamCombox->clear();
    ui->pixCombox->clear();
    ui->frameCombox->clear();
    blockListSignals(false);
}

void PreviewParamFrame::setVideoListsEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->streamLabel, ui->streamCombox, ui->pixLable,
                                                           ui->pixCombox, ui->frameLabel, ui->frameCombox}) {
        widget->setEnabled(enabled);
    }
}

// Appends to the lists without clearing them; every caller shown clears them first. One pass
// collects every stream type, the sizes of the requested type only, and the rates of entries that
// have exactly the requested size. Example: MJPEG 1920x1080 {25,30}, MJPEG 1280x720 {30} and one
// entry of another type, asked for MJPEG at 1920x1080, give both types, sizes 1280x720 and
// 1920x1080, and rates 25 and 30.
void PreviewParamFrame::setCombox(UsbDev* dev, int width, int height, int frameRate, int streamType)
{
    if (!dev) {
        return;
    }
    blockListSignals(true);
    std::set<int> types;
    std::set<Size> sizes;
    std::set<int> rates;
    const int count = devcaps::videoCapCount(*dev);
    for (int i = 0; i < count; ++i) {
        const UsbVideoCap cap = dev->videoCap(i);
        // Signed, as the capability queries read the type byte.
        const int type = static_cast<int>(cap.byStreamType); // NOLINT(bugprone-signed-char-misuse)
        types.insert(type);
        if (type != streamType) {
            continue;
        }
        sizes.insert(Size(cap.dwWidth, cap.dwHeight));
        if (cap.dwWidth == width && cap.dwHeight == height) {
            const std::set<int> listed = entryRates(cap);
            rates.insert(listed.begin(), listed.end());
        }
    }
    for (int type : types) {
        const QString name = getStreamTypeName(type);
        // Types with no display name are left out of the stream list.
        if (!name.isEmpty()) {
            ui->streamCombox->addItem(name, type);
        }
    }
    KLOG_INFO("device name is %s", dev->deviceName().c_str());
    // The sets give ascending order, with sizes sorted by width and then height.
    for (const Size& size : sizes) {
        const QString text = QStringLiteral("%1 * %2").arg(size.first).arg(size.second);
        ui->pixCombox->addItem(text, QVariant::fromValue(size));
        KLOG_INFO("resolution is %s", text.toUtf8().constData());
    }
    for (int rate : rates) {
        ui->frameCombox->addItem(QStringLiteral("%1fps").arg(rate), rate);
    }
    // Each selection is made by data; a value that is not in the table leaves its list unselected.
    ui->streamCombox->setCurrentIndex(ui->streamCombox->findData(streamType));
    ui->pixCombox->setCurrentIndex(findSize(ui->pixCombox, width, height));
    ui->frameCombox->setCurrentIndex(ui->frameCombox->findData(frameRate));
    setVideoListsEnabled(true);
    updateAntiFlicker(dev->privateCap());
    blockListSignals(false);
}

void PreviewParamFrame::fillFrameRateList(const std::set<int>& rates, int rate)
{
    const QSignalBlocker block(ui->frameCombox);
    ui->frameCombox->clear();
    for (int listed : rates) {
        ui->frameCombox->addItem(QStringLiteral("%1fps").arg(listed), listed);
    }
    // An empty set or a rate that is not listed leaves the list with no selection.
    ui->frameCombox->setCurrentIndex(ui->frameCombox->findData(rate));
}

void PreviewParamFrame::readVideoLists(int& width, int& height, int& frameRate, int& streamType) const
{
    const Size size =
        ui->pixCombox->currentIndex() < 0 ? Size(0, 0) : ui->pixCombox->currentData().value<Size>();
    width = size.first;
    height = size.second;
    frameRate = ui->frameCombox->currentIndex() < 0 ? 0 : ui->frameCombox->currentData().toInt();
    streamType = ui->streamCombox->currentIndex() < 0 ? 0 : ui->streamCombox->currentData().toInt();
}

void PreviewParamFrame::getCurrentVideoParam(int& width, int& height, int& frameRate, int& streamType)
{
    readVideoLists(width, height, frameRate, streamType);
    // Only the pixel count triggers the limit here; for example 2560x1440 is 3,686,400 pixels,
    // above 2,073,600. The 64-bit product cannot overflow.
    if (m_bFaceBeauty && int64_t(width) * height > kBeautyMaxPixels) {
        parampage::showTip(MessageTipFailed, [] { return tr("FaceBeautyMode:%1%2").arg(1920).arg(1080); });
        limitForBeauty(width, height, frameRate);
        // The lists show what runs, so that the pick's next read of them (its restart) is within the
        // limit and tells it no second time.
        UsbDev* dev = manager()->getUsbDevById(ui->camCombox->currentData().toString().toStdString());
        if (dev) {
            clearVideoLists();
            setCombox(dev, width, height, frameRate, streamType);
        }
    }
}

void PreviewParamFrame::limitForBeauty(int& width, int& height, int& frameRate)
{
    UsbDev* dev = manager()->getUsbDevById(ui->camCombox->currentData().toString().toStdString());
    // The limit applies only while the stream list shows MJPEG, and only when the size or the rate
    // is over the limit.
    if (!dev || ui->streamCombox->currentData().toInt() != USB_STREAM_MJPEG) {
        return;
    }
    if (int64_t(width) * height <= kBeautyMaxPixels && frameRate <= kBeautyMaxFps) {
        return;
    }
    const int count = devcaps::videoCapCount(*dev);
    int64_t bestArea = -1;
    Size best;
    // The largest MJPEG entry with at most 1920x1080 pixels wins; among entries of equal area, the
    // first one found is kept.
    for (int i = 0; i < count; ++i) {
        const UsbVideoCap cap = dev->videoCap(i);
        const int64_t area = int64_t(cap.dwWidth) * cap.dwHeight;
        if (cap.byStreamType == USB_STREAM_MJPEG && area <= kBeautyMaxPixels && area > bestArea) {
            bestArea = area;
            best = Size(cap.dwWidth, cap.dwHeight);
        }
    }
    // If no MJPEG size is within the limit, the values are left as they were.
    if (bestArea < 0) {
        return;
    }
    int bestRate = 0;
    for (int i = 0; i < count; ++i) {
        const UsbVideoCap cap = dev->videoCap(i);
        if (cap.byStreamType != USB_STREAM_MJPEG || Size(cap.dwWidth, cap.dwHeight) != best) {
            continue;
        }
        // The highest rate of that size that is at or below 30 is chosen; if every listed rate is
        // above 30, frameRate becomes 0.
        for (int rate : entryRates(cap)) {
            if (rate <= kBeautyMaxFps && rate > bestRate) {
                bestRate = rate;
            }
        }
    }
    // Example: entries 2560x1440, 1920x1080 {30,60} and 1280x720 {30} give 1920x1080 at 30 fps.
    width = best.first;
    height = best.second;
    frameRate = bestRate;
}

void PreviewParamFrame::onStartFaceBeauty(bool bStart)
{
    // Switching beauty mode off only clears the flag; the running parameters stay as they are.
    m_bFaceBeauty = bStart;
    if (!bStart) {
        return;
    }
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int streamType = 0;
    readVideoLists(width, height, frameRate, streamType);
    limitForBeauty(width, height, frameRate);
    // Signals on: the list slots re-apply the limited choice and restart the preview.
    ui->pixCombox->setCurrentIndex(findSize(ui->pixCombox, width, height));
    ui->frameCombox->setCurrentIndex(ui->frameCombox->findData(frameRate));
}

void PreviewParamFrame::onPixComboxClick(int)
{
    onVideoListChosen(VideoList::Resolution);
}

void PreviewParamFrame::onFrameComboxClick(int)
{
    onVideoListChosen(VideoList::FrameRate);
}

void PreviewParamFrame::onStreamComboxClick(int)
{
    onVideoListChosen(VideoList::StreamType);
}

// Acts only on the current window's camera while it is previewing. When the new combination is not
// in the table, the other lists are adjusted to fit it, and then applyAndRestartPreview reads the
// lists again.
void PreviewParamFrame::onVideoListChosen(VideoList list)
{
    UsbDev* dev = manager()->getUsbDev(getCurrentSource());
    if (!dev || !dev->isPreviewing()) {
        return;
    }
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int streamType = 0;
    getCurrentVideoParam(width, height, frameRate, streamType);
    const bool supported = manager()->isVideoParamSupported(dev, width, height, frameRate, streamType);
    switch (list) {
    case VideoList::Resolution:
        if (!supported) {
            // A new size without the chosen rate: the rate list is replaced with the rates that
            // size lists, and the rate getFrameRate gives is selected.
            frameRate = manager()->getFrameRate(dev, width, height, streamType);
            std::vector<int64_t> listed;
            std::ignore = manager()->getFrameRates(dev, width, height, streamType, listed); // none: empty
            std::set<int> rates;
            for (int64_t rate : listed) {
                // Only the low 32 bits are kept, in the same way entryRates does.
                rates.insert(static_cast<int32_t>(rate & 0xFFFFFFFF));
            }
            fillFrameRateList(rates, frameRate);
        }
        break;
    case VideoList::FrameRate:
        if (!supported) {
            const Size size = manager()->getResolution(dev, frameRate, streamType);
            const QSignalBlocker block(ui->pixCombox);
            // A rate the chosen size lacks: the size list silently moves to a size getResolution
            // gives for that rate.
            ui->pixCombox->setCurrentIndex(findSize(ui->pixCombox, size.first, size.second));
        }
        break;
    case VideoList::StreamType:
        if (!supported) {
            manager()->getVideoParamByStreamType(width, height, frameRate, streamType, dev);
        }
        // The size and rate lists depend on the stream type, so every list is rebuilt after a type
        // change, whether the combination was supported or not.
        clearVideoLists();
        setCombox(dev, width, height, frameRate, streamType);
        break;
    }
    applyAndRestartPreview();
}

bool PreviewParamFrame::applyAndRestartPreview()
{
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int streamType = 0;
    getCurrentVideoParam(width, height, frameRate, streamType);
    const int window = getCurrentSource();
    UsbDev* dev = manager()->getUsbDev(window);
    if (!dev) {
        return false;
    }
    // An unsupported choice is not written; the lists return to the camera's stored parameters,
    // and the failure tip is shown.
    if (!manager()->isVideoParamSupported(dev, width, height, frameRate, streamType)) {
        const UsbVideoParam running = dev->videoParam();
        clearVideoLists();
        setCombox(dev, running.dwWidth, running.dwHeight, running.dwFrameRate, running.dwStreamType);
        parampage::showTip(MessageTipFailed, [] { return tr("ParameterSettingFailqRgoXTrK"); });
        return false;
    }
    // The index is saved before the stop because the stop event clears the camera selection
    // synchronously; restoring it lets setPreviewParam's check of the camera data pass.
    const int camIndex = ui->camCombox->currentIndex();
    if (dev->isPreviewing()) {
        // The stop event clears the lists and the camera selection before this goes on.
        stopCurrentPreview();
        if (auto* area = qobject_cast<PreviewContainerFrame*>(getPreviewContainer())) {
            if (QLabel* surface = area->getPreviewVideoWnd(window)) {
                // The window's video surface is cleared and repainted, so the last frame of the
                // stopped stream does not stay on screen.
                surface->setUpdatesEnabled(true);
                surface->clear();
                surface->repaint();
            }
            if (QWidget* tile = area->getPreviewWindow(window)) {
                tile->repaint();
            }
        }
    }
    selectCamera(camIndex);
    if (!setPreviewParam(dev, width, height, frameRate, streamType)) {
        return false;
    }
    // The stop cleared the lists, so they are rebuilt from the values just written before the new
    // preview is requested.
    clearVideoLists();
    setCombox(dev, width, height, frameRate, streamType);
    requestPreview(dev);
    return true;
}

bool PreviewParamFrame::onStopAndStartPreview()
{
    // Returns true only when the new parameters were written and the preview was requested.
    return applyAndRestartPreview();
}

} // namespace camwise
