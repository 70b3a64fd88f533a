// Snapshots and recordings of a tile's camera, recordings a full disk ended, and the tile of an
// unplugged camera.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "CPreviewFrame.h"
#include "ClockTimer.h"
#include "MessageTip.h"
#include "ParentDevice.h"
#include "PreviewContainerFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "recording/DiskRoom.h"
#include "recording/RecordingRepairer.h"
#include "recording/StoragePathManage.h"

namespace camwise {

namespace {

std::string localPath(const QString& folder)
{
    return QFile::encodeName(folder).toStdString();
}

} // namespace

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
    const int64_t free = FreeBytes(localPath(folder));
    if (free < 0 || free >= needed) {
        return true;
    }
    KLOG_ERROR("Too little room in %s: %lld bytes free, %lld needed", qPrintable(folder),
               static_cast<long long>(free), static_cast<long long>(needed));
    MessageTip::showMessage(
        false, MessageTipFailed,
        [folder, free] { return tr("DiskTooFullToStart").arg(folder, MessageTip::roomText(free)); }, this);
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
    const SnapshotWrite snapshot = manager()->snapPicture(folder.toUtf8().toStdString(), dev);
    const QString name = QFileInfo(QFile::decodeName(snapshot.path.c_str())).fileName();
    switch (snapshot.outcome) {
    case SnapshotWrite::Saved:
        MessageTip::showMessageWithPath(
            false, MessageTipSuccess, [] { return tr("CaptureSucceeded"); }, folder, this);
        break;
    case SnapshotWrite::CutShort:
        // Not a failure: what fit is there, and the user learns under which name and why it is short.
        if (snapshot.diskFull()) {
            MessageTip::showMessageWithPath(
                false, MessageTipWarning, [name] { return tr("CaptureCutShortDiskFull").arg(name); }, folder,
                this);
        } else {
            MessageTip::showMessageWithPath(
                false, MessageTipWarning, [name] { return tr("CaptureCutShort").arg(name); }, folder, this);
        }
        break;
    case SnapshotWrite::Failed:
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("CaptureFailed"); }, this);
        break;
    }
}

void PreviewContainerFrame::onRecordClick(bool bStart)
{
    const int window = senderWindow();
    if (window == 0) {
        return;
    }
    int64_t savedMs = 0;
    if (bStart) {
        startRecording(window);
    } else if (recordingEndedByFullDisk(window, &savedMs)) {
        // Stopped before the next poll noticed: the user still learns why it ended.
        diskFullEnded(window, savedMs);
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
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("RecodeFailed"); }, this);
        return;
    }
    const int streamType = dev->videoParam().dwStreamType;
    if (streamType == USB_STREAM_PS_YUY2 || streamType == USB_STREAM_PS_NV12) {
        tile->onStartRecord(false);
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("UnsupportedStreamType"); }, this);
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
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("RecodeFailed"); }, this);
        return;
    }
    recording.dev = dev;
    recording.muxed = microphone != nullptr;
    recording.folder = folder;
    // Kept by name: the tip of a recording a full disk ends says whose it was, also once unplugged.
    recording.camera = QString::fromStdString(keelson::LocalToUTF8(dev->deviceName()));
    recording.startedMs = TimeUtil::TickMs();
    if (!m_pDiskPoll->isActive()) {
        m_pDiskPoll->start(kDiskPollMs);
    }
    tile->onStartRecord(true);
    emit signalRecordStart(window);
}

void PreviewContainerFrame::stopRecording(int window, int64_t fullDiskSavedMs)
{
    TileRecording& recording = m_recordings[window - 1];
    if (!recording.dev) {
        return;
    }
    // The camera the recording was started with, also when it has been unplugged since.
    UsbDev* dev = recording.dev;
    const bool muxed = recording.muxed;
    const QString folder = recording.folder;
    const QString camera = recording.camera;
    recording = TileRecording();
    bool recordingLeft = false;
    for (const TileRecording& other : m_recordings) {
        recordingLeft = recordingLeft || other.dev;
    }
    if (!recordingLeft) {
        m_pDiskPoll->stop();
    }
    const bool stopped = muxed ? getPreviewWindow(window)->stopRecord() : manager()->stopRecord(dev);
    if (fullDiskSavedMs >= 0) {
        // What reached the disk stays there, completed as far as it could be; the stop's own failure is
        // in the log, the user learns that the disk is full and how much of which recording was saved.
        if (!stopped) {
            KLOG_ERROR("The recording of window %d that a full disk ended did not stop cleanly", window);
        }
        MessageTip::showMessageWithPath(
            false, MessageTipFailed,
            [camera, fullDiskSavedMs] {
                return tr("DiskFullCameraRecordingStopped").arg(camera, SavedLengthText(fullDiskSavedMs));
            },
            folder, this);
    } else if (stopped) {
        MessageTip::showMessageWithPath(
            false, MessageTipSuccess, [] { return tr("RecodeSucceeded"); }, folder, this);
    } else {
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("RecodeFailed"); }, this);
    }
    emit signalRecordEnd(window);
}

bool PreviewContainerFrame::recordingEndedByFullDisk(int window, int64_t* savedMs)
{
    const TileRecording& recording = m_recordings[window - 1];
    if (!recording.dev) {
        return false;
    }
    return recording.muxed ? getPreviewWindow(window)->recordEndedByFullDisk(savedMs)
                           : manager()->recordEndedByFullDisk(recording.dev, savedMs);
}

void PreviewContainerFrame::diskFullEnded(int window, int64_t savedMs)
{
    const QString folder = m_recordings[window - 1].folder;
    KLOG_ERROR("The disk of %s is full: the recording of window %d ends", qPrintable(folder), window);
    getPreviewWindow(window)->recordEnded();
    stopRecording(window, savedMs);
    endRecordingsOnDisk(folder);
    emit signalDiskFull(folder);
}

void PreviewContainerFrame::endRecordingsOnDisk(const QString& folder)
{
    const std::string disk = localPath(folder);
    for (int window = 1; window <= kWindowCount; ++window) {
        const TileRecording& recording = m_recordings[window - 1];
        if (!recording.dev || !SameFileSystem(localPath(recording.folder), disk)) {
            continue;
        }
        // Its own writes fail as well by now, or will with its next frame. When it cannot tell yet
        // what it saved, its running time is what it has written.
        int64_t savedMs = 0;
        if (!recordingEndedByFullDisk(window, &savedMs) && savedMs <= 0) {
            savedMs = TimeUtil::TickMs() - recording.startedMs;
        }
        KLOG_ERROR("The disk of %s is full: the recording of window %d on it ends too", qPrintable(folder),
                   window);
        getPreviewWindow(window)->recordEnded();
        stopRecording(window, savedMs);
    }
}

void PreviewContainerFrame::onDiskFull(const QString& folder)
{
    endRecordingsOnDisk(folder);
}

void PreviewContainerFrame::onRecordingRepaired(const QString& path, qint64 recordedMs, qint64 skippedBytes,
                                                qint64 keptBytes)
{
    if (m_pNoRoomTip && m_noRoomPaths.contains(path)) {
        // Those still waiting for room are told of again by the repair that left them.
        m_pNoRoomTip->close();
    }
    const QFileInfo file(path);
    const bool damaged = skippedBytes > 0 || keptBytes > 0;
    MessageTip::showMessageWithPath(
        false, damaged ? MessageTipWarning : MessageTipSuccess,
        [name = file.fileName(), recordedMs, skippedBytes, keptBytes] {
            return repairedText(name, recordedMs, skippedBytes, keptBytes);
        },
        file.absolutePath(), this);
}

QString PreviewContainerFrame::repairedText(const QString& name, qint64 recordedMs, qint64 skippedBytes,
                                            qint64 keptBytes)
{
    // A recording of a few frames has a length all the same, not "00:00:00".
    const QString length = recordedMs >= 1000 ? SavedLengthText(recordedMs) : tr("LengthUnderASecond");
    if (skippedBytes > 0) {
        // Frames were lost where the damage is: the user is told how much of the file that was.
        const QString skipped = MessageTip::roomText(skippedBytes);
        return recordedMs > 0 ? tr("RecordingRepairedSkippedWithLength").arg(name, length, skipped)
                              : tr("RecordingRepairedSkipped").arg(name, skipped);
    }
    if (keptBytes > 0) {
        // Every frame is there; one may show the damage it holds.
        const QString kept = MessageTip::roomText(keptBytes);
        return recordedMs > 0 ? tr("RecordingRepairedKeptWithLength").arg(name, length, kept)
                              : tr("RecordingRepairedKept").arg(name, kept);
    }
    return recordedMs > 0 ? tr("RecordingRepairedWithLength").arg(name, length)
                          : tr("RecordingRepaired").arg(name);
}

void PreviewContainerFrame::onRecordingRepairLeft(const QString& path, int reason, qint64 value)
{
    const QFileInfo file(path);
    MessageTip::showMessageWithPath(
        false, MessageTipFailed,
        [name = file.fileName(), reason, value] { return leftText(name, reason, value); },
        file.absolutePath(), this);
}

QString PreviewContainerFrame::leftText(const QString& name, int reason, qint64 value)
{
    switch (reason) {
    case RecordingRepairer::LeftFailed:
        // errno 0 would read "Success".
        return value > 0 ? tr("RecordingLeftFailed").arg(name, fileErrorText(int(value)))
                         : tr("RecordingLeftFailedUnknown").arg(name);
    case RecordingRepairer::LeftNotAFile:
        // Nothing of ours to complete stands there: no promise of a later try.
        switch (mode_t(value)) {
        case S_IFLNK:
            return tr("RecordingLeftLink").arg(name);
        case S_IFDIR:
            return tr("RecordingLeftFolder").arg(name);
        case S_IFIFO:
            return tr("RecordingLeftFifo").arg(name);
        default:
            return tr("RecordingLeftNotAFile").arg(name);
        }
    default:
        return tr("RecordingLeftDamaged").arg(name);
    }
}

QString PreviewContainerFrame::fileErrorText(int error)
{
    // The system's own words are English whatever the program's language.
    switch (error) {
    case EIO:
        return tr("FileErrorIo");
    case EACCES:
    case EPERM:
        return tr("FileErrorAccess");
    case EROFS:
        return tr("FileErrorReadOnly");
    case ENOSPC:
    case EDQUOT:
        return tr("FileErrorNoRoom");
    default:
        return tr("FileErrorNumber:%1").arg(error);
    }
}

void PreviewContainerFrame::onRecordingsLeftNoRoom(const QStringList& paths, qint64 bytes)
{
    if (paths.isEmpty()) {
        return;
    }
    // It takes the place of the one before: the files and the room it names are the ones now.
    if (m_pNoRoomTip) {
        m_pNoRoomTip->close();
    }
    m_pNoRoomTip = MessageTip::showLastingMessageWithPath(
        MessageTipWarning, [paths, bytes] { return noRoomText(paths, bytes); },
        QFileInfo(paths.first()).absolutePath(), this);
    m_noRoomPaths = paths;
}

QString PreviewContainerFrame::noRoomText(const QStringList& paths, qint64 bytes)
{
    // Named up to a few, so that the tip stays short however many wait on a full disk.
    constexpr int kNamed = 3;
    QStringList names;
    for (int i = 0; i < paths.size() && i < kNamed; ++i) {
        names << QFileInfo(paths[i]).fileName();
    }
    if (paths.size() > kNamed) {
        names << tr("MoreRecordings:%n", nullptr, paths.size() - kNamed);
    }
    const QString named = MessageTip::languageLocale().createSeparatedList(names);
    const QString room = MessageTip::roomNeededText(bytes);
    if (paths.size() == 1) {
        return bytes > 0 ? tr("RecordingLeftNoRoom").arg(named, room)
                         : tr("RecordingLeftNoRoomUnknown").arg(named);
    }
    return bytes > 0 ? tr("RecordingsLeftNoRoom").arg(named, room)
                     : tr("RecordingsLeftNoRoomUnknown").arg(named);
}

void PreviewContainerFrame::pollFullDisk()
{
    for (int window = 1; window <= kWindowCount; ++window) {
        int64_t savedMs = 0;
        if (recordingEndedByFullDisk(window, &savedMs)) {
            diskFullEnded(window, savedMs);
        }
    }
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
