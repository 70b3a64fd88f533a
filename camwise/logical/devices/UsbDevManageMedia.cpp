// Snapshots, direct recording and the stops of preview, recording and microphone stream.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "recording/MediaFileName.h"
#include "recording/SnapshotFile.h"
#include "sdk/TrellisCall.h"

namespace camwise {

namespace {

// Ten MiB (10 × 1024 × 1024 = 10485760 bytes) that a buffer-mode capture may fill; snapPicture
// rejects any picture length the SDK reports above this.
constexpr uint32_t kCaptureBufferSize = 10 * 1024 * 1024;

// USB_StopChannel on one of a device's channels, logged as the operation ("usbStopRecord", ...).
bool stopChannel(int loginId, int handle, const char* operation)
{
    TrellisCall* sdk = CSingleton<TrellisCall>::Instance();
    // The SDK's last error is read straight after the failed stop, so the log names this call's
    // error; both outcomes are logged under the caller's operation name, leaving callers only the
    // bool to check.
    if (!sdk->usbStopChannel(loginId, handle)) {
        KLOG_ERROR("%s Failed,error:%d", operation, sdk->usbGetLastError());
        return false;
    }
    KLOG_INFO("%s Success", operation);
    return true;
}

// One USB_StartPreview; a throwing SDK counts as a failure.
int startPreviewOnce(int loginId, UsbPreviewParam* param)
{
    // A throw becomes -1, the same value a failed start returns, so startPreview's retry loop
    // treats an exception and an SDK failure alike.
    try {
        return CSingleton<TrellisCall>::Instance()->usbStartPreview(loginId, param);
    } catch (const std::exception&) {
        KLOG_ERROR("USB_StartPreview Failed");
    } catch (...) {
        KLOG_ERROR("USB_StartPreview Failed");
    }
    return -1;
}

} // namespace

std::string UsbDevManage::mediaFilePath(const std::string& folder, const char* extension)
{
    return reserveFilePath(mediaFileStem(folder), extension);
}

std::string UsbDevManage::mediaFileStem(const std::string& folder)
{
    const time_t now = keelson::TimeUtil::Now();
    struct tm local
    {
    };
    // The reentrant localtime_r keeps concurrent snapshots and recordings from sharing one static
    // tm.
    localtime_r(&now, &local);
    char name[64];
    // tm_year counts years from 1900 and tm_mon months from 0, hence the two offsets; the leading
    // slash makes the stem a name inside folder.
    std::snprintf(name, sizeof name, "/%d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return folder + name;
}

bool UsbDevManage::snapPic(std::string folder, const UsbDev* dev)
{
    // CutShort and Failed both come out false here, although CutShort leaves a partial file on
    // disk.
    return snapPicture(std::move(folder), dev).outcome == SnapshotWrite::Saved;
}

SnapshotWrite UsbDevManage::snapPicture(std::string folder, const UsbDev* dev)
{
    SnapshotWrite failed;
    const std::string localFolder = keelson::UTF8ToLocal(folder);
    KGUARD_NOT_NULL(dev, failed, "snapPic error,usbDev is nullptr");
    // A folder the picture cannot go into is known before the camera is asked.
    struct stat st;
    // The first failing check decides: stat's errno when the path is missing, ENOTDIR when it is
    // not a directory, access's errno when it lacks write (to create the file) or search (to reach
    // it) permission, and 0 when all pass.
    const int unusable = ::stat(localFolder.c_str(), &st) != 0             ? errno
                         : !S_ISDIR(st.st_mode)                            ? ENOTDIR
                         : ::access(localFolder.c_str(), W_OK | X_OK) != 0 ? errno
                                                                           : 0;
    if (unusable != 0) {
        KLOG_ERROR("snapPic error,cannot write into %s:%s", localFolder.c_str(), std::strerror(unusable));
        return failed;
    }
    const std::string stem = mediaFileStem(localFolder);
    // Only where the SDK writes the file itself does it go by this name; ours is taken once written.
    const std::string path = freeFilePath(stem, ".jpg");
    UsbCaptureParam param;
    std::memset(&param, 0, sizeof param);
    // The path is copied with its terminating NUL (size() + 1), so a path exactly as long as the
    // array would not fit; hence >=.
    if (path.size() >= sizeof param.szFilePath) {
        KLOG_ERROR("snapPic error,path too long:%s", path.c_str());
        return failed;
    }
    // The nothrow allocation turns a failed 10 MiB allocation into null, which the guard reports
    // as a failed snapshot instead of an exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCaptureBufferSize]);
    KGUARD_NOT_NULL(buffer, failed, "snapPic error,no memory for the picture buffer");
    param.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
    param.pBuffer = buffer.get();
    param.dwBufferSize = kCaptureBufferSize;
    std::memcpy(param.szFilePath, path.c_str(), path.size() + 1);

    if (!CSingleton<TrellisCall>::Instance()->usbCapture(dev->loginId(), &param)) {
        KLOG_ERROR("usbCapture error:%d", getLastError());
        return failed;
    }
    // The SDK can come back in another capture mode, meaning it wrote the file at path itself; the
    // buffer is then unused and the picture counts as saved with no error.
    if (param.dwCaptureMode != USB_CAPTURE_MODE_BUFFER) {
        KLOG_INFO("snapPic success:%s, written by the SDK", path.c_str());
        return SnapshotWrite{SnapshotWrite::Saved, path, 0};
    }
    // Zero or more than the buffer holds cannot describe a picture in the buffer; writing it would
    // save nothing or read past the 10 MiB.
    if (param.dwPicLength == 0 || param.dwPicLength > kCaptureBufferSize) {
        KLOG_ERROR("snapPic error,picture length %u outside the buffer of %u", param.dwPicLength,
                   kCaptureBufferSize);
        return failed;
    }
    // writeSnapshot chooses the final name from the stem, so written.path can differ from path,
    // which was only the candidate given to the SDK.
    const SnapshotWrite written = writeSnapshot(stem, buffer.get(), param.dwPicLength);
    switch (written.outcome) {
    case SnapshotWrite::Saved:
        KLOG_INFO("snapPic success:%s", written.path.c_str());
        break;
    case SnapshotWrite::CutShort:
        KLOG_ERROR("snapPic error,the write failed: %s keeps part of the picture:%s", written.path.c_str(),
                   std::strerror(written.error));
        break;
    case SnapshotWrite::Failed:
        KLOG_ERROR("snapPic error,writing %s failed:%s", path.c_str(), std::strerror(written.error));
        break;
    }
    return written;
}

bool UsbDevManage::startRecord(std::string folder, UsbDev* dev, int /*unused*/)
{
    const std::string localFolder = keelson::UTF8ToLocal(folder);
    KGUARD_NOT_NULL(dev, false, "startRecord error,usbDev is nullptr");
    if (dev->recordHandle() >= 0) {
        // The record keeps one recording handle: a second recording would take it, and the first
        // could then never be stopped nor its file completed.
        KLOG_ERROR("startRecord error,the camera is already recording");
        return false;
    }
    // This name is reserved by creating an empty file, so each failure below removes it again
    // rather than leaving an empty .mp4 behind.
    const std::string path = mediaFilePath(localFolder, ".mp4");
    if (path.empty()) {
        KLOG_ERROR("startRecord error,no file name free in %s:%s", localFolder.c_str(), std::strerror(errno));
        return false;
    }
    UsbRecordParam param;
    std::memset(&param, 0, sizeof param);
    if (path.size() >= sizeof param.szFilePath) {
        KLOG_ERROR("startRecord error,path too long:%s", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    param.dwSize = sizeof(UsbRecordParam);
    param.dwStreamType = USB_STREAM_MP4;
    // The recording uses the channel the enumeration reported for this device.
    param.byChannel = dev->devInfo().byChannel;
    std::memcpy(param.szFilePath, path.c_str(), path.size() + 1);

    const int handle = CSingleton<TrellisCall>::Instance()->usbStartRecord(dev->loginId(), &param);
    if (handle < 0) {
        KLOG_ERROR("usbStartRecord Failed,error:%d", getLastError());
        std::remove(path.c_str()); // the reserved, still empty name
        return false;
    }
    KLOG_INFO("usbStartRecord Success");
    // The handle is stored only once the SDK has started, under the record's lock, so
    // recordHandle() stays -1 for other threads until a recording really runs.
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iRecordHandle = handle;
    return true;
}

int UsbDevManage::recordChannel(UsbDev* dev, int* loginId)
{
    // Login and handle are read under one lock, so the handle is paired with the login it was
    // started on even if the record is retired meanwhile.
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    *loginId = dev->m_iLoginId;
    return dev->m_iRecordHandle;
}

bool UsbDevManage::stopRecord(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "stopRecord error,usbDev is nullptr");
    int loginId = -1;
    const int handle = recordChannel(dev, &loginId);
    if (handle < 0) {
        // Nothing records: there is no channel to stop.
        KLOG_ERROR("usbStopRecord Failed,the camera is not recording");
        return false;
    }
    // On a failed stop the record keeps its handle, so the camera still counts as recording and
    // the stop can be tried again.
    if (!stopChannel(loginId, handle, "usbStopRecord")) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iRecordHandle = -1;
    return true;
}

bool UsbDevManage::recordEndedByFullDisk(UsbDev* dev, int64_t* savedMs)
{
    // Zeroed first, so every false return below leaves savedMs at 0.
    if (savedMs) {
        *savedMs = 0;
    }
    if (!dev) {
        return false;
    }
    int loginId = -1;
    const int handle = recordChannel(dev, &loginId);
    if (handle < 0) {
        return false; // not recording
    }
    UsbRecordState state;
    std::memset(&state, 0, sizeof state);
    state.dwSize = sizeof state;
    if (!CSingleton<TrellisCall>::Instance()->usbGetRecordState(loginId, handle, &state)) {
        return false; // stopped meanwhile, or an SDK that cannot tell
    }
    if (savedMs) {
        *savedMs = state.llRecordedMs;
    }
    return state.byFullDisk != 0;
}

bool UsbDevManage::startPreview(UsbDev* dev, UsbPreviewParam* param, WindowIndex window)
{
    KGUARD_NOT_NULL(dev, false, "startPreview Failed, dev is nullptr.");
    KGUARD_NOT_NULL(param, false, "startPreview Failed, request is nullptr.");
    if (dev->isPreviewing()) {
        // The record keeps one preview handle: a second preview would take it, and the first would
        // run on where nothing can stop it. The preview area stops a preview before it starts one.
        KLOG_ERROR("startPreview Failed, the camera is already previewing");
        return false;
    }
    TrellisCall* sdk = CSingleton<TrellisCall>::Instance();
    // The login is read once, so every attempt goes to the same login even if the record changes
    // during the sleeps.
    const int loginId = dev->loginId();
    int handle = startPreviewOnce(loginId, param);
    // At most four attempts: the first plus kPreviewRetries = 3 retries, each after a 1000 ms
    // sleep, so about 3 s pass before the failure is reported; the logged retry number counts from
    // 0.
    for (int retry = 0; handle < 0 && retry < kPreviewRetries; ++retry) {
        TimeUtil::SleepMs(kPreviewRetryMs);
        handle = startPreviewOnce(loginId, param);
        if (handle < 0) {
            KLOG_INFO("ReStartPreview Times %d", retry);
        }
    }
    if (handle < 0) {
        KLOG_ERROR("startPreview Failed error:%d", sdk->usbGetLastError());
        return false;
    }
    // The port is asked for only after a successful start and stored together with the handle
    // under one lock, so no reader sees the record previewing without a handle.
    const int port = sdk->usbGetPlayerPort(loginId, handle);
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iPreviewHandle = handle;
    dev->m_bPreviewing = true;
    dev->m_iPlayerPort = port;
    dev->m_windowIndex = window;
    return true;
}

bool UsbDevManage::stopPreview(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "stopPreview error,usbDev is nullptr");
    int loginId = -1;
    int handle = -1;
    {
        // Handle and login are copied under the lock, which is released before the SDK call so
        // other threads' reads of the record do not wait on the stop.
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        loginId = dev->m_iLoginId;
        handle = dev->m_iPreviewHandle;
    }
    if (!stopChannel(loginId, handle, "usbStopPreview")) {
        return false;
    }
    // State is cleared only after a successful stop; the player port is left as it was.
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iPreviewHandle = -1;
    dev->m_bPreviewing = false;
    dev->m_windowIndex = WindowNone;
    return true;
}

bool UsbDevManage::stopAudio(AudioDev* dev, int handle)
{
    KGUARD_NOT_NULL(dev, false, "stopAudio error,audioDev is nullptr");
    // Not the record's handle: that is whichever stream started last on the microphone, perhaps a
    // recording's that must go on.
    return stopChannel(dev->loginId(), handle, "usbStopAudio");
}

} // namespace camwise
