// Snapshots and recordings of a tile's camera, and the tile of an unplugged camera.
#include <QFile>
#include <QLabel>
#include <QLocale>

#include "CPreviewFrame.h"
#include "MessageTip.h"
#include "ParentDevice.h"
#include "PreviewContainerFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "recording/DiskRoom.h"
#include "recording/StoragePathManage.h"

namespace camwise {

QString PreviewContainerFrame::storageFolder() const
{
    // An unset folder means the documented default, never the file system's root.
    StoragePathManage* storage = CSingleton<StoragePathManage>::Instance();
    const QString folder = storage->getFileStoragePath();
    return folder.isEmpty() ? storage->getDefaultStoragePath() : folder;
}

bool PreviewContainerFrame::roomToStart(const QString& folder, int64_t needed)
{
    // A folder that cannot be asked is left to the writer, which reports its own failure.
    const int64_t free = FreeBytes(QFile::encodeName(folder).toStdString());
    if (free < 0 || free >= needed) {
        return true;
    }
    KLOG_ERROR("Too little room in %s: %lld bytes free, %lld needed", qPrintable(folder),
               static_cast<long long>(free), static_cast<long long>(needed));
    const QString room = QLocale().formattedDataSize(free, 1, QLocale::DataSizeSIFormat);
    MessageTip::showMessage(false, MessageTipFailed, tr("DiskTooFullToStart").arg(folder, room), this);
    return false;
}

void PreviewContainerFrame::onSnapClick()
{
    const int window = senderWindow();
    if (!tileShown(window)) {
        return; // a bar left over a tile that went away never acts on that tile's camera
    }
    const QString folder = storageFolder();
    if (!roomToStart(folder, kMinStartRoomBytes)) {
        return;
    }
    UsbDev* dev = cameraOf(window);
    if (manager()->snapPic(folder.toUtf8().toStdString(), dev)) {
        MessageTip::showMessageWithPath(false, MessageTipSuccess, tr("CaptureSucceeded"), folder, this);
    } else {
        MessageTip::showMessage(false, MessageTipFailed, tr("CaptureFailed"), this);
    }
}

void PreviewContainerFrame::onRecordClick(bool bStart)
{
    const int window = senderWindow();
    if (window == 0) {
        return;
    }
    if (bStart) {
        startRecording(window);
    } else {
        stopRecording(window);
    }
}

void PreviewContainerFrame::startRecording(int window)
{
    CPreviewFrame* tile = getPreviewWindow(window);
    TileRecording& recording = m_recordings[window - 1];
    if (recording.dev) {
        return; // this tile records already
    }
    if (!tile->barsAllowed()) {
        tile->onStartRecord(false); // a tile that is not on screen starts nothing
        return;
    }
    UsbDev* dev = cameraOf(window);
    if (!dev) {
        // Nothing to record: the record button must not claim a recording.
        tile->onStartRecord(false);
        MessageTip::showMessage(false, MessageTipFailed, tr("RecodeFailed"), this);
        return;
    }
    const int streamType = dev->videoParam().dwStreamType;
    if (streamType == USB_STREAM_PS_YUY2 || streamType == USB_STREAM_PS_NV12) {
        tile->onStartRecord(false);
        MessageTip::showMessage(false, MessageTipFailed, tr("UnsupportedStreamType"), this);
        return;
    }
    const QString folder = storageFolder();
    AudioDev* microphone = nullptr;
    const std::string cameraPath = dev->devicePath();
    for (AudioDev* candidate : manager()->getAudioDevList()) {
        if (isSameParentDevice(cameraPath, devText(candidate->devInfo().szDevicePath))) {
            microphone = candidate;
            break;
        }
    }
    const UsbVideoParam video = dev->videoParam();
    if (!roomToStart(folder, RecordingStartRoom(streamType, video.dwWidth, video.dwHeight, video.dwFrameRate,
                                                microphone != nullptr))) {
        tile->onStartRecord(false);
        return;
    }
    dev->setHasAudio(microphone != nullptr);
    const bool started = microphone ? tile->startRecord(dev, microphone, folder)
                                    : manager()->startRecord(folder.toUtf8().toStdString(), dev, streamType);
    if (!started) {
        // The user sees the failure; no clock runs and the pages stay enabled.
        KLOG_ERROR("Record start failed in window %d", window);
        tile->onStartRecord(false);
        MessageTip::showMessage(false, MessageTipFailed, tr("RecodeFailed"), this);
        return;
    }
    recording.dev = dev;
    recording.muxed = microphone != nullptr;
    tile->onStartRecord(true);
    emit signalRecordStart(window);
}

void PreviewContainerFrame::stopRecording(int window)
{
    TileRecording& recording = m_recordings[window - 1];
    if (!recording.dev) {
        return;
    }
    // The camera the recording was started with, also when it has been unplugged since.
    UsbDev* dev = recording.dev;
    const bool muxed = recording.muxed;
    recording = TileRecording();
    const bool stopped = muxed ? getPreviewWindow(window)->stopRecord() : manager()->stopRecord(dev);
    if (stopped) {
        MessageTip::showMessageWithPath(false, MessageTipSuccess, tr("RecodeSucceeded"), storageFolder(),
                                        this);
    } else {
        MessageTip::showMessage(false, MessageTipFailed, tr("RecodeFailed"), this);
    }
    emit signalRecordEnd(window);
}

bool PreviewContainerFrame::tileShown(int window) const
{
    CPreviewFrame* tile = getPreviewWindow(window);
    return tile && tile->barsAllowed();
}

void PreviewContainerFrame::onDeleteDev(int iWinIndex)
{
    CPreviewFrame* tile = getPreviewWindow(iWinIndex);
    if (!tile) {
        return; // a camera shown in no window leaves the tiles alone
    }
    QLabel* surface = tile->videoWnd();
    surface->setUpdatesEnabled(true);
    surface->clear();
    surface->update();
    tile->setPreviewInfo(nullptr, false);
    tile->endRecord();
}

} // namespace camwise
