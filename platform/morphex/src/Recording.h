#pragma once
// One running recording of a handle: the file, its two tracks and the encoder thread that writes
// them.
//
// MX_InputSourceData only checks a record, copies its data into a job and queues it; the encoder
// thread takes the jobs in order, encodes and muxes them. The queue is bounded in frames and in bytes:
// while kMaxQueuedVideoFrames video frames wait, or the waiting ones and the new one would pass
// kMaxQueuedVideoBytes, a video frame waits up to kRoomWaitMs for the encoder to take one, and is
// dropped after that (for a copied H.264 stream, every frame up to the next keyframe, which the
// dropped one's successors depend on). So only a full queue holds the caller up, and not for long:
// the caller, the recording controller's worker, has a queue of its own in front (ten frames, a third
// of a second), and an encoder's stall shorter than that (its first frames, four encoders starting
// at once) is ridden out there instead of losing frames here. Audio chunks are capped at
// kMaxQueuedAudioChunks and dropped at once beyond it. The byte cap is what bounds raw video: sixteen
// queued 1080p planar frames would be 50 MB per recording, while with two waiting beside the one being
// encoded four cameras recording at once stay within half the memory their controllers' buffers are
// sized for; a frame larger than the cap is still taken when nothing else waits. Drops are logged, and
// dropped audio comes back as silence (see AudioTrack), so later audio stays at its own time.
//
// Audio is encoded on an audio thread of its own, beside the video: the video encoder is the
// recording's slowest step, and MP3 encoding on its thread would lengthen every frame's turn. The
// encoder thread still takes every job in order, places the audio against the first video frame and
// hands each chunk on; it alone writes into the file, so the audio thread's packets wait in the
// AudioTrack until it writes them (it is woken for that once the audio thread has caught up). At
// most kMaxQueuedAudioChunks chunks wait for the audio thread; a further one is dropped and logged
// like a chunk dropped at input, and comes back as silence.
//
// Every kSyncIntervalMs of recorded time the file is made crash-safe (AviFile::sync).
//
// A full disk (AviFile.h) ends the recording: the packet that found no room and everything after it
// are not written, input() says MX_ERR_DISK_FULL from then on, what reached the disk is made
// crash-safe at once, and stop() completes the file in the room reserved for its trailer.
//
// Locking: m_mutex guards both queues, their counts and the flags below it; the video track, the
// file and the format context belong to the encoder thread while it runs and to stop() after it
// was joined; the audio track encodes on the audio thread and writes on the encoder thread (see
// AudioTrack.h), and belongs to stop() once both were joined.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "AudioTrack.h"
#include "AviFile.h"
#include "PacketPool.h"
#include "VideoTrack.h"
#include "morphex/Morphex.h"

namespace morphex {

class Recording
{
public:
    static constexpr int kMaxQueuedVideoFrames = 16;
    static constexpr int64_t kMaxQueuedVideoBytes = 7 << 20; // two 1080p planar frames
    static constexpr int kMaxQueuedAudioChunks = 500;
    static constexpr int kRoomWaitMs = 500;
    static constexpr int64_t kSyncIntervalMs = 500;
    // The largest compressed frame or audio chunk taken in.
    static constexpr uint32_t kMaxPacketBytes = 64u << 20;
    // Room a file must get to start: its header and a first frame or two.
    static constexpr int64_t kStartRoom = 256 << 10;

    Recording(const MX_MEDIA_INFO_STRU& source, const MX_MEDIA_INFO_STRU& target, bool useTimeStamps);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Creates the file, writes its header and starts the encoder thread. On failure nothing of it is
    // left on disk (no frame was written yet), and a file that was at the path stays as it was;
    // MX_ERR_DISK_FULL when there is no room for the file.
    int start(const std::string& path);
    // Queues a copy of one frame or chunk (caller's thread); a video frame that finds the queue full
    // waits for room (see above). MX_OK also for a frame dropped at the cap.
    // A planar frame in the lent buffer is queued as it is, without a copy.
    int input(MX_DataType type, const MX_FRAME_DATA_STRU& frame, bool key);
    // The pool buffer the next planar frame may be written into (MX_GetPlanarBuffer): the same one
    // until input takes it over, null when the recording takes no planar frames or is not running.
    unsigned char* lendPlanar();
    // Writes what is queued, completes the file and joins the threads. The file is completed with
    // what reached it also after a full disk or another failure ended the recording (that failure is
    // returned, a full disk's excepted: the file is whole). A file that cannot be completed is kept as
    // a crash leaves it, with its marker for the repair, and MX_ERR_FILE (MX_ERR_DISK_FULL for lack of
    // room) returned; nothing written is removed.
    int stop();
    // Milliseconds of recording in the file: muxed so far while it runs; after stop() what the
    // completed file holds, or what the last sync made crash-safe when it could not be completed.
    int64_t recordedMs() const;
    // A full disk ended the recording (MX_ERR_DISK_FULL).
    bool endedByFullDisk() const { return m_diskFull.load(); }
    // Waits until the queue is empty and the encoder idle (tests).
    void waitIdle();
    // Video frames waiting for the encoder thread (tests).
    int queuedVideoFrames();

private:
    struct Job
    {
        MX_DataType type = MX_DATA_NONE;
        AVBufferRef* data = nullptr;
        int size = 0;
        int32_t stamp = 0;
        bool key = false;
    };

    struct AudioJob
    {
        Job job;
        int64_t ms = 0; // after the first video frame
    };

    void run();
    void runAudio();
    int process(Job& job);
    int processVideo(Job& job);
    // Hands a chunk to the audio thread, which then owns its data (encoder thread).
    void queueAudio(Job& job, int64_t ms);
    // The encoder thread's own failure: logged, and reported by input and stop from then on.
    void failed(int rc);
    void dropLogged(const char* what, int32_t stamp);
    static void release(Job& job) { av_buffer_unref(&job.data); }

    const MX_MEDIA_INFO_STRU m_source;
    const MX_MEDIA_INFO_STRU m_target;
    const bool m_useTimeStamps;
    const bool m_planar;
    const bool m_hasAudio;

    AVFormatContext* m_fmt = nullptr;
    AviFile m_file;
    int m_markerFd = -1; // holds the marker beside the file while it is unfinished (Repair.h)
    std::atomic<bool> m_diskFull{false};
    int64_t m_completedMs = -1; // set by stop()
    VideoTrack m_video;
    AudioTrack m_audio;
    // Planar frames are all the same size: their buffers come back to this pool when written and
    // serve the next frames, so a recording allocates them once, not 30 times a second.
    AVBufferPool* m_planarPool = nullptr;
    // Compressed frames' buffers (PacketPool.h); null for a planar source.
    PacketPool* m_packetPool = nullptr;
    // The pool buffer lent to the caller. Touched only by lendPlanar, input and stop, which the
    // handle's lock serialises (Morphex.cpp), never by the encoder thread.
    AVBufferRef* m_lent = nullptr;

    // Encoder thread state.
    bool m_haveFirstVideo = false;
    int32_t m_firstStamp = 0;
    int64_t m_videoCount = 0;
    int64_t m_lastSyncMs = 0;
    std::deque<Job> m_earlyAudio; // chunks that came before the first video frame
    int m_threadError = MX_OK;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    int m_queuedVideo = 0;
    int64_t m_queuedVideoBytes = 0;
    int m_queuedAudio = 0;
    bool m_stopping = false;
    bool m_busy = false; // the encoder thread is working on a job
    std::condition_variable m_idle;
    std::condition_variable m_room; // a video frame left the queue
    bool m_waitKey = false;         // a copied H.264 frame was dropped: drop up to the next keyframe
    int64_t m_dropped = 0;
    int m_error = MX_OK; // the encoder thread's first failure, reported by input and stop
    std::thread m_thread;

    std::condition_variable m_audioWake;
    std::deque<AudioJob> m_audioQueue;
    bool m_audioStopping = false;
    bool m_audioBusy = false;       // the audio thread is encoding a chunk
    bool m_audioReady = false;      // the audio thread caught up: its packets wait to be written
    int m_audioThreadError = MX_OK; // audio thread only, then stop()
    std::thread m_audioThread;
};

} // namespace morphex
