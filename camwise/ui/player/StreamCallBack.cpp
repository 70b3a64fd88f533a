#include "StreamCallBack.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "audio/AudioDevManage.h"
#include "devices/AudioDev.h"
#include "devices/UsbDev.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "murmel/Murmel.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

namespace {

UsbDevManage* devManage()
{
    return CSingleton<UsbDevManage>::Instance();
}

AudioDevManage* audioManage()
{
    return CSingleton<AudioDevManage>::Instance();
}

uint32_t readLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Leaves the file at the first sample of a WAV file's "data" chunk; any other file is played from its
// start, as raw PCM.
void skipWavHeader(std::FILE* file)
{
    unsigned char riff[12];
    if (std::fread(riff, 1, sizeof riff, file) == sizeof riff && std::memcmp(riff, "RIFF", 4) == 0 &&
        std::memcmp(riff + 8, "WAVE", 4) == 0) {
        // A handful of chunks at most precede the samples; a file claiming more is not a WAV file.
        for (int i = 0; i < 32; ++i) {
            unsigned char chunk[8];
            if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) {
                break;
            }
            if (std::memcmp(chunk, "data", 4) == 0) {
                return;
            }
            const long size = static_cast<long>(readLe32(chunk + 4));
            // Chunks are padded to an even length.
            if (size < 0 || std::fseek(file, size + (size & 1), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::rewind(file);
}

} // namespace

CStreamCallBack::CStreamCallBack() : QObject(nullptr) {}

CStreamCallBack::~CStreamCallBack()
{
    const bool audioStopped = m_audioStream.end();
    const bool videoStopped = m_videoStream.end();
    if (!audioStopped || !videoStopped) {
        KLOG_ERROR("CStreamCallBack: a stream it started did not stop, error:%d",
                   devManage()->getLastError());
    }
}

void CStreamCallBack::setPlayInfo(int playHandle, const PlayStreamFormat* format)
{
    m_iPlayHandle = playHandle;
    m_pPlayFormat = format;
}

bool CStreamCallBack::chooseAudioParam(AudioDev* dev, UsbAudioParam& param)
{
    if (!dev) {
        return false;
    }
    // All 100 entries are looked at, whatever the count says.
    for (const UsbAudioParam& entry : dev->audioCaps()) {
        const bool rateOk =
            entry.nSamplesPerSec == 8000 || entry.nSamplesPerSec == 16000 || entry.nSamplesPerSec == 32000;
        if (entry.nChannels == 1 && rateOk && entry.wBitsPerSample == 16) {
            param = entry;
            dev->setChosenAudioParam(entry);
            return true;
        }
    }
    return false;
}

bool CStreamCallBack::setAudioParam(AudioDev* dev)
{
    UsbAudioParam param{};
    if (!chooseAudioParam(dev, param)) {
        return true;
    }
    if (!devManage()->setAudioParamInfo(dev, &param, USB_SET_AUDIO_PARAM)) {
        KLOG_ERROR("USB_SET_AUDIO_PARAM Failed, ErrorCode:%d", USB_GetLastError());
        return false;
    }
    m_chosenAudioParam = param;
    return true;
}

void CStreamCallBack::startAudioStreamCallBack(AudioDev* dev, int)
{
    if (!dev) {
        KLOG_ERROR("startAudioStreamCallBack Failed, dev is nullptr.");
        return;
    }
    // Started again without a stop: the earlier stream is ours to end, and its file is replaced.
    if (!m_audioStream.end()) {
        KLOG_ERROR("startAudioStreamCallBack: the earlier stream did not stop, error:%d",
                   devManage()->getLastError());
    }
    m_bDiskFullTold = false;
    if (m_bRecording) {
        m_storage.setAudioParam(m_chosenAudioParam);
        if (!m_storage.StartStorage(m_strFilePath)) {
            KLOG_ERROR("The audio file %s could not be started; its samples are not kept",
                       m_strFilePath.c_str());
        }
    }
    UsbStreamCallbackParam param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = USB_STREAM_PCM;
    param.fnStreamCallBack = &CStreamCallBack::audioCallBack;
    param.pUser = this;
    param.byChannel = 1;
    const int handle = devManage()->startAudioStreamCallBack(dev, &param);
    if (handle < 0) {
        KLOG_ERROR("startAudioStreamCallBack Failed. error:%d", devManage()->getLastError());
    }
    m_audioStream.keep(dev->loginId(), handle);
}

void CStreamCallBack::audioCallBack(int, tagUSB_FRAME_INFO* frame, void* user)
{
    if (!user || !frame || !frame->pBuffer) {
        return;
    }
    auto* self = static_cast<CStreamCallBack*>(user);
    self->m_storage.InputData(frame->pBuffer, frame->dwBufSize);
    if (self->m_storage.endedByFullDisk() && !self->m_bDiskFullTold.exchange(true)) {
        emit self->signalDiskFull();
    }
}

void CStreamCallBack::stopAudioStreamCallBack(AudioDev* dev)
{
    // The stream is stopped first, so no sample arrives after the header has its final sizes.
    // A stop the SDK refused is logged by the manager; the file is completed either way. Only the
    // stream this object started is stopped: another on the same microphone goes on.
    if (m_audioStream.requested()) {
        std::ignore = devManage()->stopAudio(dev, m_audioStream.handle());
        m_audioStream = OwnStream();
    }
    (void)m_storage.StopStorage(m_strFilePath); // failures are logged by the storage
}

void CStreamCallBack::startVideoStreamCallBack(UsbDev* dev, int streamType)
{
    if (!dev) {
        KLOG_ERROR("startVideoStreamCallBack Failed, dev is nullptr.");
        return;
    }
    if (!m_videoStream.end()) {
        KLOG_ERROR("startVideoStreamCallBack: the earlier stream did not stop, error:%d",
                   devManage()->getLastError());
    }
    UsbStreamCallbackParam param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = static_cast<uint32_t>(streamType);
    param.fnStreamCallBack = &CStreamCallBack::audioCallBack;
    param.pUser = this;
    param.byChannel = dev->devInfo().byChannel;
    const int handle = devManage()->startVideoStreamCallBack(dev, &param);
    if (handle < 0) {
        KLOG_ERROR("startVideoStreamCallBack Failed. error:%d", devManage()->getLastError());
    }
    m_videoStream.keep(dev->loginId(), handle);
}

void CStreamCallBack::setFilePath(const std::string& path)
{
    m_strFilePath = path;
}

uint32_t CStreamCallBack::chunkSize(const PlayStreamFormat& format)
{
    const uint64_t bytes = uint64_t(format.nChannels) * format.nSamplesPerSec * format.wBitsPerSample / 400;
    const uint32_t frame = uint32_t(format.nChannels) * format.wBitsPerSample / 8;
    if (bytes == 0 || frame == 0 || bytes > kMaxChunkBytes) {
        return 0;
    }
    // Whole sample frames, so that a retried or final chunk never splits a sample.
    const uint32_t whole = static_cast<uint32_t>(bytes) / frame * frame;
    return whole;
}

void CStreamCallBack::playAudioFile(int playHandle)
{
    AudioDevManage* audio = audioManage();
    const uint32_t chunk = m_pPlayFormat ? chunkSize(*m_pPlayFormat) : 0;
    std::FILE* file = chunk ? std::fopen(m_strFilePath.c_str(), "rb") : nullptr;
    if (!file) {
        if (chunk == 0) {
            KLOG_ERROR("playAudioFile: no usable play format.");
        } else {
            KLOG_ERROR("playAudioFile: cannot open [%s].", m_strFilePath.c_str());
        }
        // The handle was made for this playback: it is ended here too (a failure is logged there).
        std::ignore = audio->endPlayHandle(playHandle);
        return;
    }
    skipWavHeader(file);
    feedFile(file, playHandle, chunk);
    std::fclose(file);
    std::ignore = audio->endPlayHandle(playHandle); // a failure is logged there
}

void CStreamCallBack::feedFile(std::FILE* file, int playHandle, uint32_t chunk)
{
    AudioDevManage* audio = audioManage();
    std::vector<unsigned char> buffer(chunk);
    // A stop by the page ends the feed at the next chunk.
    while (audio->isPlayHandleActive(playHandle)) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0) {
            return;
        }
        int refusals = 0;
        const auto firstRefusal = std::chrono::steady_clock::now();
        while (!audio->inputStreamData(playHandle, buffer.data(), static_cast<int>(got))) {
            if (!audio->isPlayHandleActive(playHandle)) {
                return;
            }
            const int error = audio->getLastError(playHandle);
            // Only a full queue is worth waiting for; any other refusal will not change.
            const bool stalled =
                ++refusals > kMaxChunkRetries &&
                std::chrono::steady_clock::now() - firstRefusal >= std::chrono::milliseconds(kStallMs);
            if (error != MURMEL_ERR_QUEUE_FULL || stalled) {
                KLOG_ERROR("playAudioFile: the speaker refuses the sound (error %d); playback ends.", error);
                return;
            }
            TimeUtil::SleepMs(kChunkPauseMs);
        }
        TimeUtil::SleepMs(kChunkPauseMs);
    }
}

} // namespace camwise
