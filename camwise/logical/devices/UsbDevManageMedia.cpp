// Snapshots, direct recording and the stops of preview, recording and microphone stream.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "recording/MediaFileName.h"
#include "sdk/TrellisCall.h"

namespace camwise {

namespace {

constexpr uint32_t kCaptureBufferSize = 10 * 1024 * 1024;

// USB_StopChannel on one of a device's channels, logged as the operation ("usbStopRecord", ...).
bool stopChannel(int loginId, int handle, const char* operation)
{
    TrellisCall* sdk = CSingleton<TrellisCall>::Instance();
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
    const time_t now = keelson::TimeUtil::Now();
    struct tm local
    {
    };
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "/%d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return reserveFilePath(folder + name, extension);
}

bool UsbDevManage::snapPic(std::string folder, const UsbDev* dev)
{
    const std::string localFolder = keelson::UTF8ToLocal(folder);
    KGUARD_NOT_NULL(dev, false, "snapPic error,usbDev is nullptr");
    const std::string path = mediaFilePath(localFolder, ".jpg");
    if (path.empty()) {
        KLOG_ERROR("snapPic error,no file name free in %s:%s", localFolder.c_str(), std::strerror(errno));
        return false;
    }
    // The name is ours from here on: every failure below gives it back.
    std::unique_ptr<const std::string, void (*)(const std::string*)> reserved(
        &path, [](const std::string* p) { std::remove(p->c_str()); });
    UsbCaptureParam param;
    std::memset(&param, 0, sizeof param);
    if (path.size() >= sizeof param.szFilePath) {
        KLOG_ERROR("snapPic error,path too long:%s", path.c_str());
        return false;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCaptureBufferSize]);
    KGUARD_NOT_NULL(buffer, false, "snapPic error,no memory for the picture buffer");
    param.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
    param.pBuffer = buffer.get();
    param.dwBufferSize = kCaptureBufferSize;
    std::memcpy(param.szFilePath, path.c_str(), path.size() + 1);

    if (!CSingleton<TrellisCall>::Instance()->usbCapture(dev->loginId(), &param)) {
        KLOG_ERROR("usbCapture error:%d", getLastError());
        return false;
    }
    if (param.dwCaptureMode != USB_CAPTURE_MODE_BUFFER) {
        // The SDK wrote the file itself.
        reserved.release();
        return true;
    }
    if (param.dwPicLength == 0 || param.dwPicLength > kCaptureBufferSize) {
        KLOG_ERROR("snapPic error,picture length %u outside the buffer of %u", param.dwPicLength,
                   kCaptureBufferSize);
        return false;
    }
    // Written under a hidden name beside it and renamed once written: a kill meanwhile never leaves a
    // part of a picture under the snapshot's name.
    const size_t slash = path.rfind('/');
    const std::string part = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    KGUARD_NOT_NULL(file, false, "snapPic error,cannot create %s:%s", part.c_str(), std::strerror(errno));
    const size_t written = std::fwrite(buffer.get(), 1, param.dwPicLength, file);
    const bool closed = std::fclose(file) == 0;
    const bool whole = written == param.dwPicLength && closed;
    if (!whole) {
        KLOG_ERROR("snapPic error,writing %s failed:%s", path.c_str(), std::strerror(errno));
        if (written == 0) { // nothing of the picture reached the disk
            std::remove(part.c_str());
            return false;
        }
    }
    // What reached the disk is kept under the snapshot's name, the part a full disk let through too
    // (a viewer shows its top); a name that cannot be taken keeps it under the hidden one.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        KLOG_ERROR("snapPic error,%s cannot be named %s:%s", part.c_str(), path.c_str(),
                   std::strerror(errno));
        return false;
    }
    reserved.release();
    if (!whole) {
        return false;
    }
    KLOG_INFO("snapPic success:%s", path.c_str());
    return true;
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
    param.byChannel = dev->devInfo().byChannel;
    std::memcpy(param.szFilePath, path.c_str(), path.size() + 1);

    const int handle = CSingleton<TrellisCall>::Instance()->usbStartRecord(dev->loginId(), &param);
    if (handle < 0) {
        KLOG_ERROR("usbStartRecord Failed,error:%d", getLastError());
        std::remove(path.c_str()); // the reserved, still empty name
        return false;
    }
    KLOG_INFO("usbStartRecord Success");
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iRecordHandle = handle;
    return true;
}

int UsbDevManage::recordChannel(UsbDev* dev, int* loginId)
{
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
    if (!stopChannel(loginId, handle, "usbStopRecord")) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    dev->m_iRecordHandle = -1;
    return true;
}

bool UsbDevManage::recordEndedByFullDisk(UsbDev* dev, int64_t* savedMs)
{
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
    const int loginId = dev->loginId();
    int handle = startPreviewOnce(loginId, param);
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
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        loginId = dev->m_iLoginId;
        handle = dev->m_iPreviewHandle;
    }
    if (!stopChannel(loginId, handle, "usbStopPreview")) {
        return false;
    }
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
