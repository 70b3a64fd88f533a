#include "recording/UsbDevRecord.h"

#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"

namespace camwise {

namespace {

UsbDevManage* manager()
{
    return CSingleton<UsbDevManage>::Instance();
}

void writeRecord(FILE* file, const uint8_t* data, uint32_t len)
{
    const uint8_t length[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    if (fwrite(length, 1, sizeof(length), file) != sizeof(length) || fwrite(data, 1, len, file) != len) {
        KLOG_ERROR("dumpStream: writing %u bytes failed", len);
    }
}

} // namespace

UsbDevRecord::UsbDevRecord() = default;

UsbDevRecord::UsbDevRecord(const FrameSink& sink) : m_frameSink(sink) {}

UsbDevRecord::~UsbDevRecord()
{
    EndThread();
    stopStreams();
    if (m_pAudioFile) {
        fclose(m_pAudioFile);
    }
    if (m_pVideoFile) {
        fclose(m_pVideoFile);
    }
}

bool UsbDevRecord::startRecord(UsbDev* dev, AudioDev* audioDev, void* handle)
{
    // A worker and streams of an earlier start that was never stopped are ended first, so both
    // streams are requested anew for this recording.
    EndThread();
    stopStreams();
    m_pUsbDev = dev;
    m_pAudioDev = audioDev;
    m_hMorphex = handle;
    m_videoStreamType = dev ? dev->videoParam().dwStreamType : 0;
    m_bStartPending = true;
    return BeginThread(100);
}

bool UsbDevRecord::Run()
{
    if (m_bStartPending) {
        startVideoStreamCallBack(m_pUsbDev, m_videoStreamType);
        startAudioStreamCallBack(m_pAudioDev);
        m_bStartPending = false;
    }
    // Nothing is left to do until the next start: the thread ends here rather than waking every
    // millisecond for the rest of the recording (stopRecord still joins it).
    return false;
}

void UsbDevRecord::startVideoStreamCallBack(UsbDev* dev, int streamType)
{
    if (!dev) {
        KLOG_ERROR("startVideoStreamCallBack Failed, dev is nullptr.");
        return;
    }
    UsbStreamCallbackParam param{};
    param.dwSize = sizeof(UsbStreamCallbackParam);
    param.dwStreamType = static_cast<uint32_t>(streamType);
    param.fnStreamCallBack = &UsbDevRecord::streamDataCallBack;
    param.pUser = this;
    param.byChannel = dev->devInfo().byChannel;
    const int handle = manager()->startVideoStreamCallBack(dev, &param);
    if (handle < 0) {
        KLOG_ERROR("startVideoStreamCallBack Failed. error:%d", manager()->getLastError());
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_videoStream.keep(dev->loginId(), handle);
}

void UsbDevRecord::startAudioStreamCallBack(AudioDev* dev)
{
    if (!dev) {
        KLOG_ERROR("startAudioStreamCallBack Failed, dev is nullptr.");
        return;
    }
    UsbStreamCallbackParam param{};
    param.dwSize = sizeof(UsbStreamCallbackParam);
    param.dwStreamType = USB_STREAM_PCM;
    param.fnStreamCallBack = &UsbDevRecord::streamDataCallBack;
    param.pUser = this;
    param.byChannel = 1;
    const int handle = manager()->startAudioStreamCallBack(dev, &param);
    if (handle < 0) {
        KLOG_ERROR("startAudioStreamCallBack Failed. error:%d", manager()->getLastError());
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_audioStream.keep(dev->loginId(), handle);
}

void UsbDevRecord::streamDataCallBack(int /*handle*/, tagUSB_FRAME_INFO* frame, void* user)
{
    auto* self = static_cast<UsbDevRecord*>(user);
    if (!self || !self->m_frameSink) {
        return;
    }
    self->m_frameSink(self->m_hMorphex.load(), MX_DATA_NONE, frame);
}

bool UsbDevRecord::stopStream(OwnStream& stream)
{
    if (!stream.stop()) {
        KLOG_ERROR("usbVideoStopChannel Failed. error:%d", manager()->getLastError());
        return false;
    }
    return true;
}

void UsbDevRecord::stopStreams()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    // Failures are logged; the other stream is stopped all the same.
    (void)stopStream(m_videoStream);
    (void)stopStream(m_audioStream);
}

bool UsbDevRecord::stopRecord()
{
    EndThread();
    m_bStartPending = true;
    bool ok = m_pUsbDev && m_pAudioDev;
    // Both streams are stopped even when one of them fails, so a video stream that never started
    // cannot leave the microphone's stream running.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    ok = stopStream(m_videoStream) && ok;
    ok = stopStream(m_audioStream) && ok;
    return ok;
}

void UsbDevRecord::dumpStream(const uint8_t* data, uint32_t len, int streamType)
{
    if (!data) {
        return;
    }
    if (streamType == USB_STREAM_PCM) {
        if (m_pAudioFile) {
            writeRecord(m_pAudioFile, data, len);
        }
        m_storage.InputData(data, len);
    } else if (m_pVideoFile) {
        writeRecord(m_pVideoFile, data, len);
    }
}

} // namespace camwise
