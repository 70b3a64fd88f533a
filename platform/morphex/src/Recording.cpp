#include "Recording.h"

#include "Repair.h"
#include "TestSeam.h"
#include "keelson/Log.h"
#include "keelson/Pages.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace morphex {

namespace {

bool isPlanar(uint32_t codec)
{
    return codec == MX_VIDEO_YV12 || codec == MX_VIDEO_I420;
}

int planarSize(const MX_MEDIA_INFO_STRU& m)
{
    return int(m.width) * int(m.height) * 3 / 2;
}

// A planar buffer of the pool, its pages mapped in one call: a recording fills a new pool's few
// buffers in its first frames, about 760 page faults each for a 1080p frame otherwise.
AVBufferRef* allocPlanar(size_t size)
{
    AVBufferRef* ref = av_buffer_alloc(size);
    if (ref)
        keelson::populatePages(ref->data, size);
    return ref;
}

} // namespace

Recording::Recording(const MX_MEDIA_INFO_STRU& source, const MX_MEDIA_INFO_STRU& target, bool useTimeStamps)
    : m_source(source), m_target(target), m_useTimeStamps(useTimeStamps),
      m_planar(isPlanar(source.videoCodec)),
      m_hasAudio(source.hasAudio && source.audioCodec != MX_AUDIO_NONE && target.hasAudio &&
                 target.audioCodec != MX_AUDIO_NONE)
{
}

Recording::~Recording()
{
    stop();
    av_buffer_pool_uninit(&m_planarPool);
    if (m_packetPool)
        m_packetPool->close();
}

int Recording::start(const std::string& path)
{
    detail::MayFailAllocation("Recording::start");
    if (avformat_alloc_output_context2(&m_fmt, nullptr, "avi", nullptr) < 0 || !m_fmt)
        return MX_ERR_MEMORY;
    int rc = m_video.open(m_fmt, &m_file, m_source);
    if (rc == MX_OK && m_hasAudio)
        rc = m_audio.open(m_fmt, &m_file, m_source, m_target);
    if (rc == MX_OK && m_planar) {
        m_planarPool = av_buffer_pool_init(size_t(planarSize(m_source)), allocPlanar);
        rc = m_planarPool ? MX_OK : MX_ERR_MEMORY;
    }
    if (rc == MX_OK && !m_planar)
        m_packetPool = PacketPool::create(size_t(kMaxQueuedVideoBytes));
    // The marker goes first: a file that exists without its marker is always complete.
    if (rc == MX_OK) {
        m_markerFd = claimMarker(path);
        if (m_markerFd < 0)
            rc = MX_ERR_FILE;
    }
    if (rc == MX_OK && !m_file.open(path))
        rc = MX_ERR_FILE;
    if (rc == MX_OK)
        rc = m_file.reserve(kStartRoom); // the header, and a first frame or two
    if (rc == MX_OK) {
        m_fmt->pb = m_file.io();
        m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The AVI muxer switches to OpenDML (AVIX parts and a super index) by itself once the first
        // RIFF part reaches 1 GiB.
        if (avformat_write_header(m_fmt, nullptr) < 0 || !m_file.locateHeader() || !m_file.sync() ||
            !m_file.commit())
            rc = MX_ERR_FILE;
    }
    if (rc != MX_OK) {
        // No frame was written yet: the empty file goes; a file that was there before stays as it was.
        m_file.discard();
        if (m_markerFd >= 0)
            releaseMarker(path, m_markerFd);
        m_markerFd = -1;
        avformat_free_context(m_fmt);
        m_fmt = nullptr;
        return rc;
    }
    m_thread = std::thread(&Recording::run, this);
    if (m_hasAudio)
        m_audioThread = std::thread(&Recording::runAudio, this);
    return MX_OK;
}

void Recording::dropLogged(const char* what, int32_t stamp)
{
    // Under m_mutex. The first drop of a run and then every hundredth are logged.
    if (m_dropped++ % 100 == 0)
        KLOG_WARN("Morphex: the encoder is behind; %s at %d ms dropped (%lld dropped so far)", what, stamp,
                  static_cast<long long>(m_dropped));
}

int Recording::input(MX_DataType type, const MX_FRAME_DATA_STRU& frame, bool key)
{
    const bool video = type != MX_DATA_AUDIO;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() || m_stopping)
            return MX_ERR_STATE;
        if (m_error != MX_OK)
            return m_error;
        if (video) {
            const bool copiedH264 = m_source.videoCodec == MX_VIDEO_H264;
            if (copiedH264 && m_waitKey && !key) {
                dropLogged("an H.264 frame waiting for its keyframe", frame.timeStamp);
                return MX_OK;
            }
            const auto full = [this, &frame] {
                return m_queuedVideo >= kMaxQueuedVideoFrames ||
                       (m_queuedVideo > 0 && m_queuedVideoBytes + frame.dataLen > kMaxQueuedVideoBytes);
            };
            // A short stall of the encoder is waited out (see Recording.h); while tests hold the
            // encoders nothing can make room, so the frame is dropped at once.
            if (full() && !detail::EncodersHeld()) {
                m_room.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs),
                                [this, &full] { return m_stopping || m_error != MX_OK || !full(); });
                if (m_stopping)
                    return MX_ERR_STATE;
                if (m_error != MX_OK)
                    return m_error;
            }
            if (full()) {
                m_waitKey = copiedH264;
                dropLogged("a video frame", frame.timeStamp);
                return MX_OK;
            }
            m_waitKey = false;
        } else if (m_queuedAudio >= kMaxQueuedAudioChunks) {
            dropLogged("an audio chunk", frame.timeStamp);
            return MX_OK;
        }
    }
    // The copy is made outside the lock so that the encoder thread is not held up by it.
    Job job;
    job.type = type;
    job.size = int(frame.dataLen);
    job.stamp = frame.timeStamp;
    job.key = key;
    const bool planar = m_planar && type == MX_DATA_VIDEO_PLANAR;
    if (planar && m_lent && frame.pData == m_lent->data) {
        job.data = m_lent; // written in place by the caller: the frame is taken over, not copied
        m_lent = nullptr;
    } else {
        job.data = planar  ? av_buffer_pool_get(m_planarPool)
                   : video ? m_packetPool->get(frame.dataLen)
                           : av_buffer_alloc(size_t(frame.dataLen));
        if (!job.data)
            return MX_ERR_MEMORY;
        memcpy(job.data->data, frame.pData, frame.dataLen);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        release(job);
        return MX_ERR_STATE;
    }
    if (video) {
        ++m_queuedVideo;
        m_queuedVideoBytes += job.size;
    } else {
        ++m_queuedAudio;
    }
    m_queue.push_back(job);
    m_wake.notify_one();
    return MX_OK;
}

unsigned char* Recording::lendPlanar()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_planar || !m_thread.joinable() || m_stopping)
            return nullptr;
    }
    if (!m_lent)
        m_lent = av_buffer_pool_get(m_planarPool);
    return m_lent ? m_lent->data : nullptr;
}

void Recording::run()
{
    for (;;) {
        Job job;
        bool haveJob = false;
        bool audioReady = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || m_audioReady; });
            if (m_queue.empty() && !m_audioReady)
                return; // stopping, and everything queued is written
            m_busy = true;
            haveJob = !m_queue.empty();
            audioReady = m_audioReady;
            m_audioReady = false;
        }
        if (audioReady && m_threadError == MX_OK)
            failed(m_audio.writeReady());
        if (!haveJob)
            continue;
        detail::WaitWhileHeld();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job = m_queue.front();
            m_queue.pop_front();
            if (job.type == MX_DATA_AUDIO) {
                --m_queuedAudio;
            } else {
                --m_queuedVideo;
                m_queuedVideoBytes -= job.size;
                m_room.notify_all();
            }
        }
        if (job.type != MX_DATA_AUDIO)
            detail::VideoFrameTaken();
        if (m_threadError == MX_OK)
            failed(process(job));
        release(job);
    }
}

void Recording::failed(int rc)
{
    if (rc == MX_OK)
        return;
    if (rc == MX_ERR_FILE && AviFile::isNoRoom(m_file.errnoCode()))
        rc = MX_ERR_DISK_FULL; // a write failed for lack of room: a file system that cannot reserve
    m_threadError = rc;
    if (rc == MX_ERR_DISK_FULL) {
        m_diskFull = true;
        // What reached the disk is made crash-safe at once (after a failed write there is nothing
        // more to make so); the stop adds the index.
        if (m_file.full())
            (void)m_file.sync();
        KLOG_ERROR("Morphex: the disk of %s is full after %lld ms of recording; the recording ends",
                   m_file.path().c_str(), static_cast<long long>(m_file.writtenMs()));
    } else {
        KLOG_ERROR("Morphex: writing %s failed (%d, file error %d); the recording ends",
                   m_file.path().c_str(), rc, m_file.error());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = rc;
    m_room.notify_all();
}

void Recording::runAudio()
{
    for (;;) {
        AudioJob next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_audioWake.wait(lock, [this] { return m_audioStopping || !m_audioQueue.empty(); });
            if (m_audioQueue.empty())
                return; // stopping, and every chunk is encoded
            next = m_audioQueue.front();
            m_audioQueue.pop_front();
            m_audioBusy = true;
        }
        if (m_audioThreadError == MX_OK) {
            m_audioThreadError = m_audio.write(next.job.data->data, uint32_t(next.job.size), next.ms);
            if (m_audioThreadError != MX_OK) {
                KLOG_ERROR("Morphex: encoding the audio of %s failed (%d); the recording cannot be completed",
                           m_file.path().c_str(), m_audioThreadError);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_error == MX_OK)
                    m_error = m_audioThreadError;
            }
        }
        release(next.job);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioBusy = false;
        if (m_audioQueue.empty()) {
            m_audioReady = true;
            m_wake.notify_one();
        }
    }
}

void Recording::queueAudio(Job& job, int64_t ms)
{
    if (!m_hasAudio)
        return; // the caller releases it
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_audioQueue.size() >= size_t(kMaxQueuedAudioChunks)) {
        dropLogged("an audio chunk", job.stamp);
        return;
    }
    AudioJob next;
    next.job = job;
    next.ms = ms;
    m_audioQueue.push_back(next);
    job.data = nullptr;
    m_audioWake.notify_one();
}

int Recording::process(Job& job)
{
    int64_t ms = 0;
    if (job.type == MX_DATA_AUDIO) {
        if (!m_haveFirstVideo) {
            // Audio is placed against the first video frame; keep it until that frame is here.
            if (int(m_earlyAudio.size()) < kMaxQueuedAudioChunks) {
                m_earlyAudio.push_back(job);
                job.data = nullptr;
            }
            return MX_OK;
        }
        ms = int64_t(job.stamp) - m_firstStamp;
        queueAudio(job, ms);
    } else {
        if (const int rc = processVideo(job))
            return rc;
        ms = m_video.lastMs();
    }
    if (ms - m_lastSyncMs >= kSyncIntervalMs) {
        m_lastSyncMs = ms;
        if (!m_file.sync())
            return MX_ERR_FILE;
    }
    return MX_OK;
}

int Recording::processVideo(Job& job)
{
    if (!m_haveFirstVideo) {
        m_haveFirstVideo = true;
        m_firstStamp = job.stamp;
    }
    int64_t ms = int64_t(job.stamp) - m_firstStamp;
    if (!m_useTimeStamps)
        ms = int64_t(double(m_videoCount) * 1000.0 / double(m_source.frameRate));
    ++m_videoCount;
    const int rc = m_planar ? m_video.encodeFrame(job.data, ms)
                            : m_video.writePacket(job.data->data, job.size, ms, job.key);
    if (rc != MX_OK)
        return rc;
    for (Job& early : m_earlyAudio) {
        queueAudio(early, 0);
        release(early);
    }
    m_earlyAudio.clear();
    return MX_OK;
}

int Recording::queuedVideoFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queuedVideo;
}

void Recording::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] {
        return !m_thread.joinable() ||
               (!m_busy && m_queue.empty() && !m_audioBusy && m_audioQueue.empty() && !m_audioReady);
    });
}

int Recording::stop()
{
    av_buffer_unref(&m_lent); // the caller may not write it any more (Morphex.h)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return MX_OK;
        m_stopping = true;
    }
    m_wake.notify_all();
    m_room.notify_all();
    m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioStopping = true;
    }
    m_audioWake.notify_all();
    if (m_audioThread.joinable())
        m_audioThread.join();

    // What ended the recording before its stop, if anything; else the tail is written.
    int rc = m_threadError != MX_OK ? m_threadError : m_audioThreadError;
    for (Job& early : m_earlyAudio) { // audio-only to the end: it starts at the file's start
        if (rc == MX_OK && m_hasAudio)
            rc = m_audio.write(early.data->data, uint32_t(early.size), 0);
        release(early);
    }
    m_earlyAudio.clear();
    if (rc == MX_OK && m_hasAudio)
        rc = m_audio.writeReady();
    if (rc == MX_OK)
        rc = m_video.finish();
    if (rc == MX_OK && m_hasAudio)
        rc = m_audio.finish();
    if (rc == MX_OK && m_hasAudio)
        rc = m_audio.writeReady();
    if (rc == MX_ERR_DISK_FULL)
        m_diskFull = true;

    // The file is completed with what reached it, however the recording ended: after a full disk the
    // trailer goes into the room reserved for it (AviFile.h).
    const bool trailer = av_write_trailer(m_fmt) >= 0;
    const bool completed = m_file.close() && trailer;
    const std::string& path = m_file.path();
    if (completed) {
        m_completedMs = m_file.writtenMs();
        releaseMarker(path, m_markerFd);
        if (rc == MX_ERR_DISK_FULL) {
            rc = MX_OK; // the file is whole: the caller learns of the full disk from endedByFullDisk()
            KLOG_INFO("Morphex: %s was completed with the %lld ms that reached the disk before it was full",
                      path.c_str(), static_cast<long long>(m_completedMs));
        } else if (rc != MX_OK) {
            KLOG_ERROR("Morphex: %s was completed with what was written before the failure (%d)",
                       path.c_str(), rc);
        }
    } else if (m_file.gone()) {
        m_completedMs = 0;
        releaseMarker(path, m_markerFd); // nothing is left to complete
        KLOG_ERROR("Morphex: %s was removed while it was written", path.c_str());
        rc = MX_ERR_FILE;
    } else {
        // Left as a crash leaves it: it plays up to its last sync, and its marker stays, so the repair
        // at the next start gives it its index (Repair.h).
        m_completedMs = m_file.syncedMs();
        if (m_markerFd >= 0)
            ::close(m_markerFd);
        const int err = m_file.errnoCode();
        if (AviFile::isNoRoom(err))
            m_diskFull = true;
        rc = AviFile::isNoRoom(err) ? MX_ERR_DISK_FULL : MX_ERR_FILE;
        KLOG_ERROR("Morphex: %s could not be completed (file error %d); it is kept as a crash leaves it "
                   "(%lld ms) and completed at the next start",
                   path.c_str(), err, static_cast<long long>(m_completedMs));
    }
    if (completed && m_audio.silenceSamples() > 0) {
        KLOG_INFO("Morphex: %s: %lld samples of lost audio were filled with silence", path.c_str(),
                  static_cast<long long>(m_audio.silenceSamples()));
    }
    m_markerFd = -1;
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
    return rc;
}

int64_t Recording::recordedMs() const
{
    return m_completedMs >= 0 ? m_completedMs : m_file.writtenMs();
}

} // namespace morphex
