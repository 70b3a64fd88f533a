#include "recording/UsbDevRecordController.h"

#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"
#include "keelson/Pages.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "recording/MediaFileName.h"
#include "recording/StoragePathManage.h"

namespace camwise {

namespace {

uint32_t sourceVideoCodec(int32_t streamType)
{
    switch (streamType) {
    case USB_STREAM_MJPEG:
        return MX_VIDEO_MJPEG;
    case USB_STREAM_H264:
        return MX_VIDEO_H264;
    case USB_STREAM_YUY2:
        return MX_VIDEO_YV12;
    case USB_STREAM_NV12:
        return MX_VIDEO_I420;
    default:
        return MX_VIDEO_NONE;
    }
}

unsigned pointerBits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

UsbDevRecordController::UsbDevRecordController()
    : m_repairer(RecordingRepairer::instance()),
      m_pRecord(new UsbDevRecord([this](void* handle, MX_DataType type, tagUSB_FRAME_INFO* frame) {
          saveRecordStream(handle, type, frame);
      }))
{
    // The tiles build their controllers when the plug-in starts: the moment to complete recordings
    // that a crash or a kill cut short during the last run.
    m_repairer->repairAtStart(
        CSingleton<StoragePathManage>::Instance()->getFileStoragePath().toUtf8().toStdString());
}

UsbDevRecordController::~UsbDevRecordController()
{
    if (m_hMorphex) {
        (void)stopRecord(); // failures are logged; nobody to tell in a destructor
    }
    endWorker();
    // The recorder stops any stream still delivering into the sink before the queue goes away.
    m_pRecord.reset();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_frameQueue.clear();
}

std::string UsbDevRecordController::targetPath(const std::string& folder) const
{
    // Reserved (created empty) so that a snapshot or another tile starting in the same second cannot
    // take the same name.
    return reserveFilePath(UTF8ToLocal(folder) + "/" + TimeUtil::TimeT2StrShortDatetime(TimeUtil::Now()),
                           ".avi");
}

bool UsbDevRecordController::failStart()
{
    if (m_hMorphex) {
        // The start has failed already: that is what is reported; these only release.
        (void)m_morphex.mxStop(m_hMorphex);
        (void)m_morphex.mxDestroyHandle(m_hMorphex);
        m_hMorphex = nullptr;
    }
    return false;
}

bool UsbDevRecordController::startRecord(UsbDev* dev, AudioDev* audioDev, std::string folder)
{
    if (!dev || !audioDev) {
        return false;
    }
    if (m_hMorphex) {
        KLOG_ERROR("Video startRecord refused: a recording is already running.");
        return false;
    }

    RecordStreamInfo info{};
    info.byValid = 1;
    info.videoParam = dev->videoParam();
    UsbAudioParam first{};
    if (audioDev->audioCapCount() > 0) {
        first = audioDev->audioCaps()[0];
    }
    // A format without channels, rate or sample size cannot be cut into chunks.
    if (audioChunkSize(first) == 0) {
        KLOG_ERROR(
            "Video startRecord refused: the microphone's format (%u channels, %u Hz, %u bits) gives no "
            "audio chunk.",
            unsigned(first.nChannels), first.nSamplesPerSec, unsigned(first.wBitsPerSample));
        return false;
    }
    if (audioDev->chosenAudioParam().nChannels != 0) {
        UsbAudioParam record = first;
        if (!CSingleton<UsbDevManage>::Instance()->setAudioParamInfo(audioDev, &record,
                                                                     USB_SET_AUDIO_PARAM)) {
            KLOG_ERROR("USB_SET_AUDIO_PARAM Failed, ErrorCode:%d",
                       CSingleton<UsbDevManage>::Instance()->getLastError());
        }
    }
    info.audioParam = first;
    setStreamInfo(info);
    // Nothing a stream of an earlier recording left behind (a stop that failed half-way) may reach
    // this file.
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_frameQueue.clear();
    }
    audioBuffer().resetBuffer();
    // Each recording waits for its own first video frame and takes its stamps from it.
    m_waitFirstVideo = true;
    m_runningTimeStamp = 0;
    m_bAudioQueued = false;
    m_bDiskFull = false;
    m_savedMs = 0;

    m_hMorphex = m_morphex.mxCreateHandle();
    KGUARD_NOT_NULL(m_hMorphex, false, "Video creatHandle failed.");

    const UsbVideoParam& video = info.videoParam;
    MX_MEDIA_INFO_STRU source{};
    source.systemFormat = MX_SYSTEM_RAW;
    source.hasVideo = 1;
    source.hasAudio = 1;
    source.videoCodec = sourceVideoCodec(video.dwStreamType);
    source.frameRate = static_cast<float>(static_cast<uint32_t>(video.dwFrameRate));
    source.width = static_cast<uint16_t>(video.dwWidth);
    source.height = static_cast<uint16_t>(video.dwHeight);
    source.audioCodec = MX_AUDIO_PCM;
    source.channels = first.nChannels;
    source.bitsPerSample = first.wBitsPerSample;
    source.sampleRate = first.nSamplesPerSec;
    source.bitRate = first.nAvgBytesPerSec;
    MX_SESSION_INFO_STRU session{};
    session.sessionType = MX_SESSION_LIVE;
    session.mediaInfoLen = sizeof(MX_MEDIA_INFO_STRU);
    session.mediaInfo = &source;
    if (!m_morphex.mxSetSourceSessionInfo(m_hMorphex, 0, &session)) {
        KLOG_ERROR("Video setSourceSessionInfo failed.");
        return failStart();
    }

    MX_EXTEND_INFO_STRU extend{};
    extend.compressedVideo =
        video.dwStreamType == USB_STREAM_MJPEG || video.dwStreamType == USB_STREAM_H264 ? 1 : 0;
    extend.useTimeStamps = 1;
    if (MX_SetExtendInfo(m_hMorphex, &extend) != MX_OK) {
        KLOG_ERROR("Video MX_SetExtendInfo failed.");
        return failStart();
    }

    MX_MEDIA_INFO_STRU target{};
    target.systemFormat = MX_SYSTEM_AVI;
    target.hasVideo = 1;
    target.hasAudio = 1;
    target.videoCodec = video.dwStreamType == USB_STREAM_MJPEG ? MX_VIDEO_MJPEG : MX_VIDEO_H264;
    target.frameRate = source.frameRate;
    target.width = source.width;
    target.height = source.height;
    target.audioCodec = MX_AUDIO_MP3;
    target.channels = 2;
    target.bitsPerSample = 16;
    target.sampleRate = 48000;
    target.bitRate = 128000;
    if (!m_morphex.mxSetTargetMediaInfo(m_hMorphex, &target)) {
        KLOG_ERROR("Video setTargetMediaInfo failed.");
        return failStart();
    }

    m_repairer->repair(folder);
    const std::string path = targetPath(folder);
    if (!m_morphex.mxStart(m_hMorphex, nullptr, path.c_str())) {
        KLOG_ERROR("Video mxStart failed.");
        if (!path.empty()) {
            ::unlink(path.c_str()); // the reserved name, still empty
        }
        return failStart();
    }

    if (!m_pRecord->startRecord(dev, audioDev, m_hMorphex)) {
        KLOG_ERROR("Video startRecord failed: the stream worker did not start.");
        return failStart();
    }
    m_targetPath = path;
    KLOG_ERROR("Video startRecord Success.");
    beginWorker();
    return true;
}

void UsbDevRecordController::saveRecordStream(void* /*handle*/, MX_DataType /*type*/,
                                              tagUSB_FRAME_INFO* frame)
{
    if (!frame || m_bDiskFull) {
        return; // a full disk ended the recording: nothing is taken any more
    }
    if (frame->dwBufSize > kMaxFrameBytes || (frame->dwBufSize > 0 && !frame->pBuffer)) {
        KLOG_WARN("frame %u of stream type %u with %u bytes cannot be recorded (at most %u); dropped",
                  frame->dwFrameNum, frame->dwStreamType, frame->dwBufSize, kMaxFrameBytes);
        return;
    }
    // The copy is made outside the queue mutex, so the other stream's thread is not held up by it.
    std::unique_ptr<QueuedFrame> copy = copyOf(*frame);
    if (!copy) {
        KLOG_INFO("bad_alloc Buf");
        return;
    }

    std::unique_ptr<QueuedFrame> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (static_cast<int>(m_frameQueue.size()) >= kMaxQueuedFrames) {
            dropped = std::move(m_frameQueue.front());
            m_frameQueue.pop_front();
        }
        m_frameQueue.push_back(std::move(copy));
        if (frame->dwStreamType == USB_STREAM_PCM) {
            m_bAudioQueued = true;
        }
        KLOG_INFO("stream Type %d ,Time:%d,buf:%X,FrameNum:%d ", int(frame->dwStreamType), frame->nTimeStamp,
                  pointerBits(frame->pBuffer), int(frame->dwFrameNum));
        m_queueReady.notify_one();
    }
    recycle(std::move(dropped)); // the oldest frame's copy serves a next frame
}

bool UsbDevRecordController::Run()
{
    // Nothing is fed before the first audio frame has been queued: until then the queue keeps the
    // newest video frames. The worker waits for the sink's signal instead of polling, so a frame is
    // taken as soon as it is queued.
    for (;;) {
        std::unique_ptr<QueuedFrame> frame;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueReady.wait(lock,
                              [this] { return m_bStopWorker || (m_bAudioQueued && !m_frameQueue.empty()); });
            if (m_bStopWorker) {
                return true;
            }
            if (m_bDiskFull) {
                m_frameQueue.clear(); // the recording has ended: what waits is not fed
                continue;
            }
            frame = std::move(m_frameQueue.front());
            m_frameQueue.pop_front();
        }
        const tagUSB_FRAME_INFO& info = frame->info;
        InputDataFromCallBack(m_hMorphex, &frame->info);
        KLOG_INFO("Morphix stream Type %d ,Time:%d,buf:%d,FrameNum:%d ", int(info.dwStreamType),
                  info.nTimeStamp, int(pointerBits(info.pBuffer)), int(info.dwFrameNum));
        recycle(std::move(frame));
    }
}

UsbDevRecordController::MappedBytes::MappedBytes(size_t capacity)
{
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
        m_data = static_cast<uint8_t*>(p);
        m_capacity = capacity;
    }
}

UsbDevRecordController::MappedBytes::~MappedBytes()
{
    if (m_data) {
        munmap(m_data, m_capacity);
    }
}

std::unique_ptr<UsbDevRecordController::QueuedFrame>
UsbDevRecordController::copyOf(const tagUSB_FRAME_INFO& frame)
{
    const size_t size = frame.dwBufSize;
    std::unique_ptr<QueuedFrame> copy;
    try {
        if (frame.dwStreamType == USB_STREAM_PCM || size == 0) {
            copy.reset(new QueuedFrame);
            copy->small.assign(frame.pBuffer, frame.pBuffer + size);
            copy->info = frame;
            copy->info.pBuffer = copy->small.data();
            return copy;
        }
        std::vector<std::unique_ptr<QueuedFrame>> outgrown;
        size_t capacity = 0;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (size > m_copyCapacity) {
                const size_t wanted = size + size / 8;
                m_copyCapacity = (wanted / kCopyGranule + 1) * kCopyGranule;
                outgrown.swap(m_spareCopies); // too small for this frame; unmapped outside the lock
            } else if (!m_spareCopies.empty()) {
                copy = std::move(m_spareCopies.back());
                m_spareCopies.pop_back();
            }
            capacity = m_copyCapacity;
        }
        outgrown.clear();
        if (!copy) {
            copy.reset(new QueuedFrame);
            copy->mapped.reset(new MappedBytes(capacity));
            if (!copy->mapped->data()) {
                return nullptr;
            }
            keelson::populatePages(copy->mapped->data(), size);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::memcpy(copy->mapped->data(), frame.pBuffer, size);
    copy->info = frame;
    copy->info.pBuffer = copy->mapped->data();
    return copy;
}

void UsbDevRecordController::recycle(std::unique_ptr<QueuedFrame> fed)
{
    if (fed && fed->mapped) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        const size_t kept = m_spareCopies.size();
        if (fed->mapped->capacity() == m_copyCapacity &&
            (kept < kMinSpareCopies || kept * m_copyCapacity < kSpareBytes)) {
            m_spareCopies.push_back(std::move(fed));
        }
    }
    // One not kept is freed here, outside the lock.
}

void UsbDevRecordController::beginWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStopWorker = false;
    }
    if (!BeginThread(100)) {
        KLOG_ERROR("The recording's writer thread did not start.");
    }
}

void UsbDevRecordController::endWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStopWorker = true;
    }
    m_queueReady.notify_all();
    EndThread();
}

int UsbDevRecordController::queuedFrameCount()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return static_cast<int>(m_frameQueue.size());
}

void UsbDevRecordController::InputDataFromCallBack(void* handle, tagUSB_FRAME_INFO* frame)
{
    if (!handle || !frame) {
        return;
    }
    if (!prepareFrameInfo(frame)) {
        return;
    }
    if (frame->dwStreamType == USB_STREAM_PCM) {
        PushAudioDataToBuffer();
        KLOG_INFO("PushAudioDataToBuffer");
        return;
    }
    KLOG_INFO("MX_InputSourceData stream Type %d ,Time:%d,FrameNum:%d ", USB_STREAM_MJPEG, frame->nTimeStamp,
              int(frame->dwFrameNum));

    int rc = MX_OK;
    if (frame->dwStreamType == USB_STREAM_YUY2 || frame->dwStreamType == USB_STREAM_NV12) {
        const int width = static_cast<int>(frame->dwWidth);
        const int height = static_cast<int>(frame->dwHeight);
        const size_t planar = size_t(width) * size_t(height) * 3 / 2;
        // The planes go straight into the buffer the encoder will read (Morphex then copies nothing);
        // our own buffer serves only when Morphex lends none, e.g. for a frame of another size, which
        // it then refuses as before.
        uint8_t* planes = MX_GetPlanarBuffer(handle, static_cast<unsigned>(planar));
        if (!planes) {
            if (m_planarBuffer.size() < planar) {
                try {
                    m_planarBuffer.resize(planar);
                } catch (const std::bad_alloc&) {
                    KLOG_ERROR("frame %u: no memory for its %zu planar bytes; dropped", frame->dwFrameNum,
                               planar);
                    return;
                }
            }
            planes = m_planarBuffer.data();
        }
        const int size = frame->dwStreamType == USB_STREAM_YUY2
                             ? YUY2ToYV12(frame->pBuffer, width, height, planes)
                             : NV12ToI420(frame->pBuffer, width, height, planes);
        m_planarData.pData = planes;
        m_planarData.dataLen = static_cast<uint32_t>(size);
        m_planarData.frameNum = frame->dwFrameNum;
        m_planarData.timeStamp = frame->nTimeStamp;
        m_planarData.reserved = 0;
        rc = MX_InputSourceData(handle, MX_DATA_VIDEO_PLANAR,
                                reinterpret_cast<const unsigned char*>(&m_planarData), sizeof(m_planarData));
    } else {
        m_packetData.pData = frame->pBuffer;
        m_packetData.dataLen = frame->dwBufSize;
        m_packetData.frameNum = frame->dwFrameNum;
        m_packetData.timeStamp = frame->nTimeStamp;
        if (frame->dwStreamType == USB_STREAM_H264) {
            m_packetData.frameKind = MX_FRAME_KIND_H264;
        }
        rc = MX_InputSourceData(handle, MX_DATA_VIDEO_PACKET,
                                reinterpret_cast<const unsigned char*>(&m_packetData), sizeof(m_packetData));
    }
    if (rc == MX_ERR_DISK_FULL) {
        diskFull(handle);
        return;
    }
    if (rc != MX_OK) {
        return;
    }
    feedBufferedAudio(handle, frame->nTimeStamp);
}

void UsbDevRecordController::diskFull(void* handle)
{
    if (m_bDiskFull) {
        return;
    }
    // The time is stored before the flag is raised, so a reader of the flag finds it.
    int64_t savedMs = 0;
    if (MX_GetRecordedTime(handle, &savedMs, nullptr) == MX_OK) {
        m_savedMs = savedMs;
    }
    m_bDiskFull = true;
    KLOG_ERROR("Video record: the disk of %s is full; the recording ends with the %lld ms that reached it.",
               m_targetPath.c_str(), static_cast<long long>(savedMs));
}

bool UsbDevRecordController::endedByFullDisk(int64_t* savedMs) const
{
    if (!m_bDiskFull) {
        return false;
    }
    if (savedMs) {
        *savedMs = m_savedMs;
    }
    return true;
}

void UsbDevRecordController::feedBufferedAudio(void* handle, int32_t videoTimeStamp)
{
    CAudioFrameBuffer& buffer = audioBuffer();
    for (;;) {
        FrameInfoHeader* chunk = nullptr;
        if (!buffer.getFrame(&chunk) || !chunk) {
            return;
        }
        const int32_t stamp = chunk->nTimeStamp;
        m_packetData.pData = chunk->pBuffer;
        m_packetData.dataLen = chunk->dwBufSize;
        m_packetData.frameNum = chunk->dwFrameNum;
        m_packetData.timeStamp = stamp;
        KLOG_INFO("MX_InputSourceData stream Type %d ,Time:%d,FrameNum:%d ", USB_STREAM_PCM, stamp,
                  int(chunk->dwFrameNum));
        // The head of the packet record is the audio record.
        const int rc =
            MX_InputSourceData(handle, MX_DATA_AUDIO, reinterpret_cast<const unsigned char*>(&m_packetData),
                               sizeof(MX_FRAME_DATA_STRU));
        if (rc == MX_ERR_DISK_FULL) {
            diskFull(handle);
        }
        if (rc != MX_OK) {
            return; // the chunk stays buffered
        }
        (void)buffer.releaseFrame(); // the frame taken above: there is one to release
        if (stamp > videoTimeStamp) {
            return;
        }
    }
}

bool UsbDevRecordController::stopRecord()
{
    KGUARD_NOT_NULL(m_hMorphex, false, "stopRecord: no recording is running.");
    // Let the worker feed what is queued, but never wait for ever: with no audio nothing is fed, and a
    // slow muxer gets a bounded time.
    const int64_t begin = TimeUtil::TickMs();
    for (;;) {
        size_t queued = 0;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            queued = m_frameQueue.size();
        }
        if (queued == 0) {
            break;
        }
        if (!m_bAudioQueued) {
            KLOG_WARN("stopRecord: no audio frame arrived; %zu queued frames are discarded.", queued);
            break;
        }
        if (TimeUtil::TickMs() - begin >= kStopWaitMs) {
            KLOG_WARN("stopRecord: %zu frames still queued after %lld ms are discarded.", queued,
                      static_cast<long long>(kStopWaitMs));
            break;
        }
        TimeUtil::SleepMs(10);
    }
    endWorker();

    // Every step runs whatever the one before gave, so the file is always completed.
    bool ok = m_pRecord->stopRecord();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_frameQueue.clear();
        m_spareCopies.clear();
        m_copyCapacity = 0;
    }
    // Morphex completes the file with what reached it, also after a full disk ended the recording.
    // One it cannot complete stays as a crash leaves it, and the repair at the next start completes it.
    if (!m_morphex.mxStop(m_hMorphex)) {
        if (access(m_targetPath.c_str(), F_OK) == 0) {
            KLOG_ERROR("Video stopRecord: %s could not be completed; it is kept as a crash leaves it and "
                       "completed at the next start.",
                       m_targetPath.c_str());
        } else {
            KLOG_ERROR("Video stopRecord: %s could not be completed: it was removed while it was written.",
                       m_targetPath.c_str());
        }
        ok = false;
    }
    // The full disk may have ended the recording after the last frame the worker fed, and the time
    // that reached the disk is final now.
    int64_t savedMs = 0;
    int full = 0;
    if (MX_GetRecordedTime(m_hMorphex, &savedMs, &full) == MX_OK && full) {
        diskFull(m_hMorphex);
        m_savedMs = savedMs;
    }
    ok = m_morphex.mxDestroyHandle(m_hMorphex) && ok;
    m_hMorphex = nullptr;
    if (m_outputFile != PVX_INVALID_FILE) {
        if (PVX_CloseFile(m_outputFile) != PVX_OK) {
            // The last writes may not have reached the file.
            KLOG_ERROR("Video stopRecord: the SDK's output file could not be closed, pvx error code: [%d].",
                       PVX_GetSystemLastError());
            ok = false;
        }
        m_outputFile = PVX_INVALID_FILE;
    }
    std::memset(&m_packetData, 0, sizeof(m_packetData));
    audioBuffer().resetBuffer();
    m_bAudioQueued = false;
    return ok;
}

void UsbDevRecordController::outputCallBack(int /*port*/, int packetKind, const uint8_t* data, uint32_t len,
                                            void* user)
{
    if (!data || !user) {
        return;
    }
    auto* self = static_cast<UsbDevRecordController*>(user);
    const UsbVideoParam& video = self->streamInfo().videoParam;
    tagUSB_FRAME_INFO frame{};
    frame.dwStreamType = USB_STREAM_MP4;
    frame.dwWidth = static_cast<uint32_t>(video.dwWidth);
    frame.dwHeight = static_cast<uint32_t>(video.dwHeight);
    frame.dwFrameRate = static_cast<uint32_t>(video.dwFrameRate);
    frame.dwPacketType = static_cast<uint32_t>(packetKind);
    frame.pBuffer = const_cast<uint8_t*>(data);
    frame.dwBufSize = len;
    (void)self->writeOutput(frame, true); // a failed write shows as a short file; the next frames try again
}

bool UsbDevRecordController::writeOutput(const tagUSB_FRAME_INFO& frame, bool forced)
{
    if (!frame.pBuffer) {
        return false;
    }
    if (m_outputFile == PVX_INVALID_FILE) {
        return true;
    }
    if (frame.dwStreamType == USB_STREAM_MP4 && frame.dwPacketType == 5 &&
        PVX_FileSeek(m_outputFile, 0, PVX_SEEK_BEGIN, nullptr) != PVX_OK) {
        return false;
    }
    if (frame.dwPacketType == 2 && !forced) {
        return true;
    }
    return PVX_WriteFile(m_outputFile, frame.pBuffer, frame.dwBufSize, nullptr) == PVX_OK;
}

} // namespace camwise
