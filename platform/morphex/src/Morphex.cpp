/*
 * Implements the C entry points of the muxer: each call finds its handle in a process-wide
 * registry, takes that handle's mutex and works on its Muxer record. The set-up calls store
 * checked source and target descriptions only while no recording runs. MX_Start checks that they
 * fit together and makes a Recording; the input calls hand frames to it; MX_Stop or
 * MX_DestroyHandle completes it and keeps its recorded time and disk-full flag for
 * MX_GetRecordedTime. Each public function runs its Impl inside cBarrier with a named Call; a
 * nonzero call.injected() takes the Impl's place, and the result is reported through call.done.
 */
#include "morphex/Morphex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "AudioTrack.h"
#include "CBarrier.h"
#include "Recording.h"
#include "Repair.h"
#include "Riff.h"
#include "TestSeam.h"
#include "keelson/Log.h"

namespace {

using morphex::AudioTrack;
using morphex::Recording;

// State of one handle. haveSource and haveTarget must both be set before a start, and recording is
// non-null exactly from a successful MX_Start until the stop.
struct Muxer
{
    // Held across a whole call on the handle, so calls on one handle are serialised (input is
    // quick: it only queues a copy).
    std::mutex mutex;
    // Copied only after checkSource accepts it; MX_Start reads its video codec and audio presence.
    MX_MEDIA_INFO_STRU source{};
    MX_MEDIA_INFO_STRU target{};
    bool haveSource = false;
    bool haveTarget = false;
    // Passed to each new Recording at start. It stays true unless MX_SetExtendInfo clears it.
    bool useTimeStamps = true;
    // While this is set, every set-up call answers MX_ERR_STATE.
    std::unique_ptr<Recording> recording;
    // What the last recording ended with, kept after its stop for MX_GetRecordedTime.
    bool recorded = false;
    // Reset to 0 by each start and filled by stopLocked from the Recording before it is destroyed.
    int64_t lastRecordedMs = 0;
    bool lastDiskFull = false;
};

// Handles are looked up in a registry so that a stale or foreign pointer is refused rather than
// dereferenced, and a handle destroyed while another thread is inside a call stays alive until
// that call returns.
struct Registry
{
    // A handle still live at exit is completed as the registry goes, and logs as it does: the logger
    // is made first, so that it is destroyed after the registry.
    Registry() { (void)keelson::CLog::Instance(); }
    std::mutex mutex;
    // Keyed by the Muxer's own address, which is the handle given out. Each value owns its Muxer,
    // and lookup hands out a copy of the shared_ptr.
    std::unordered_map<void*, std::shared_ptr<Muxer>> live;
};

Registry& registry()
{
    // A function-local static: built on first use, with thread-safe initialisation.
    static Registry r;
    return r;
}

// Returns null for any pointer not in the map. The copy is taken under the registry lock, so the
// Muxer outlives a concurrent erase.
std::shared_ptr<Muxer> lookup(void* handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second;
}

bool isPlanar(uint32_t c)
{
    return c == MX_VIDEO_YV12 || c == MX_VIDEO_I420;
}

bool isVideoCodec(uint32_t c)
{
    return c == MX_VIDEO_MJPEG || c == MX_VIDEO_H264 || isPlanar(c);
}

bool hasAudio(const MX_MEDIA_INFO_STRU& m)
{
    return m.hasAudio && m.audioCodec != MX_AUDIO_NONE;
}

// Example: a YV12 source of 641x480 gives MX_ERR_PARAM because its width is odd, and a frame rate
// that is NaN or 0 also gives MX_ERR_PARAM. An unknown codec gives MX_ERR_UNSUPPORTED before any
// size is looked at.
int checkSource(const MX_MEDIA_INFO_STRU& m)
{
    if (m.systemFormat != MX_SYSTEM_RAW || !m.hasVideo || !isVideoCodec(m.videoCodec))
        return MX_ERR_UNSUPPORTED;
    if (m.width == 0 || m.height == 0 || !std::isfinite(m.frameRate) || m.frameRate <= 0.f ||
        m.frameRate > 1000.f)
        return MX_ERR_PARAM;
    if (isPlanar(m.videoCodec) && ((m.width & 1) || (m.height & 1)))
        return MX_ERR_PARAM;
    return hasAudio(m) ? AudioTrack::checkSource(m) : MX_OK;
}

int checkTarget(const MX_MEDIA_INFO_STRU& t)
{
    // Only AVI output is taken, with MJPEG or H.264 video; the audio checks are left to
    // AudioTrack.
    if (t.systemFormat != MX_SYSTEM_AVI)
        return MX_ERR_UNSUPPORTED;
    if (t.videoCodec != MX_VIDEO_MJPEG && t.videoCodec != MX_VIDEO_H264)
        return MX_ERR_UNSUPPORTED;
    return hasAudio(t) ? AudioTrack::checkTarget(t) : MX_OK;
}

// An H.264 access unit in Annex B form starts a GOP when it carries an IDR slice.
bool h264IsKey(const uint8_t* p, uint32_t n)
{
    return morphex::riff::h264Key(p, n) == morphex::riff::H264Key::Yes;
}

// The frame of the set-up calls: a live handle, a record that `check` accepts, then, under the
// handle's lock and only before the file is started, `apply`.
template <typename Record, typename Check, typename Apply>
int configure(void* handle, const Record* info, Check check, Apply apply)
{
    // The checks run in order: handle, null record, `check` without the lock, then the state under
    // the lock. `check` reads only the record, so it needs no lock.
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    if (!info)
        return MX_ERR_PARAM;
    if (const int rc = check(*info))
        return rc;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->recording)
        return MX_ERR_STATE;
    return apply(*m, *info);
}

// Completes the running recording, if any. Under the handle's lock.
int stopLocked(Muxer& m)
{
    // A handle with no recording stops as MX_OK, so stopping twice or destroying after a stop is
    // harmless.
    if (!m.recording)
        return MX_OK;
    const int rc = m.recording->stop();
    // The time and the disk-full flag are read before reset() destroys the Recording, so
    // MX_GetRecordedTime can still answer afterwards.
    m.lastRecordedMs = m.recording->recordedMs();
    m.lastDiskFull = m.recording->endedByFullDisk();
    m.recording.reset();
    return rc;
}

} // namespace

extern "C" {

static void* MX_CreateHandleImpl()
{
    // The returned handle is the Muxer's address. The registry's shared_ptr is what keeps the
    // Muxer alive.
    auto m = std::make_shared<Muxer>();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.emplace(m.get(), m);
    return m.get();
}

static int MX_DestroyHandleImpl(void* handle)
{
    std::shared_ptr<Muxer> m;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.live.find(handle);
        if (it == r.live.end())
            return MX_ERR_HANDLE;
        // The shared_ptr is moved out before the erase, so the Muxer survives the erase. A call on
        // another thread that already holds its own copy keeps it alive too.
        m = std::move(it->second);
        r.live.erase(it);
    }
    // Waits for any call in progress on this handle, then completes its recording.
    std::lock_guard<std::mutex> lock(m->mutex);
    return stopLocked(*m);
}

static int MX_SetSourceSessionInfoImpl(void* handle, int sessionIndex, const MX_SESSION_INFO_STRU* info)
{
    return configure(
        handle, info,
        [sessionIndex](const MX_SESSION_INFO_STRU& s) {
            // Only session 0 is taken, and mediaInfoLen must equal the struct's size exactly.
            if (sessionIndex != 0 || !s.mediaInfo || s.mediaInfoLen != sizeof(MX_MEDIA_INFO_STRU))
                return MX_ERR_PARAM;
            return s.sessionType == MX_SESSION_LIVE ? MX_OK : MX_ERR_UNSUPPORTED;
        },
        [](Muxer& m, const MX_SESSION_INFO_STRU& s) {
            // The media description is checked here, under the lock, because it sits behind a
            // pointer inside the session record.
            if (const int rc = checkSource(*s.mediaInfo))
                return rc;
            m.source = *s.mediaInfo;
            m.haveSource = true;
            return MX_OK;
        });
}

static int MX_SetExtendInfoImpl(void* handle, const MX_EXTEND_INFO_STRU* info)
{
    return configure(
        handle, info, [](const MX_EXTEND_INFO_STRU&) { return MX_OK; },
        [](Muxer& m, const MX_EXTEND_INFO_STRU& e) {
            // Any nonzero value turns time stamps on.
            m.useTimeStamps = e.useTimeStamps != 0;
            return MX_OK;
        });
}

static int MX_SetTargetMediaInfoImpl(void* handle, const MX_MEDIA_INFO_STRU* info)
{
    return configure(handle, info, checkTarget, [](Muxer& m, const MX_MEDIA_INFO_STRU& t) {
        m.target = t;
        m.haveTarget = true;
        return MX_OK;
    });
}

static int MX_StartImpl(void* handle, const char* sourcePath, const char* targetPath)
{
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    // A source path is refused, since frames come only through the input calls. The target path
    // must be non-empty.
    if (sourcePath || !targetPath || !*targetPath)
        return MX_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->recording || !m->haveSource || !m->haveTarget)
        return MX_ERR_STATE;
    // Compressed video is copied, never transcoded: the source must already be what the target asks.
    const uint32_t sv = m->source.videoCodec;
    // Example: an MJPEG source with an H.264 target is refused here.
    if ((sv == MX_VIDEO_MJPEG || sv == MX_VIDEO_H264) && sv != m->target.videoCodec)
        return MX_ERR_UNSUPPORTED;
    // Raw planar video can only go to an H.264 target.
    if (isPlanar(sv) && m->target.videoCodec != MX_VIDEO_H264)
        return MX_ERR_UNSUPPORTED;
    // Audio in the source must have somewhere to go, and the target's audio something to come from.
    if (hasAudio(m->source) != hasAudio(m->target))
        return MX_ERR_UNSUPPORTED;
    // The Recording is kept only if start() succeeds; otherwise the unique_ptr frees it and the
    // handle stays idle.
    auto recording = std::make_unique<Recording>(m->source, m->target, m->useTimeStamps);
    if (const int rc = recording->start(targetPath))
        return rc;
    m->recording = std::move(recording);
    // From the first successful start on, MX_GetRecordedTime answers, even after a stop.
    m->recorded = true;
    m->lastRecordedMs = 0;
    m->lastDiskFull = false;
    return MX_OK;
}

static int MX_InputSourceDataImpl(void* handle, MX_DataType type, const unsigned char* record,
                                  unsigned int recordLen)
{
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    if (!record || recordLen < sizeof(MX_FRAME_DATA_STRU))
        return MX_ERR_PARAM;
    MX_FRAME_DATA_STRU frame;
    // The record is copied out with memcpy, so the caller's bytes need no alignment.
    memcpy(&frame, record, sizeof frame);
    // These checks need no lock, so they run before it is taken.
    if (!frame.pData || frame.dataLen == 0 || frame.dataLen > Recording::kMaxPacketBytes)
        return MX_ERR_PARAM;

    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->recording)
        return MX_ERR_STATE;
    const MX_MEDIA_INFO_STRU& src = m->source;
    switch (type) {
    case MX_DATA_VIDEO_PACKET: {
        // A video packet record must be at least the size of the larger MX_PACKET_DATA_STRU.
        if (recordLen < sizeof(MX_PACKET_DATA_STRU))
            return MX_ERR_PARAM;
        if (isPlanar(src.videoCodec))
            return MX_ERR_UNSUPPORTED;
        // Every MJPEG frame counts as a key frame; an H.264 frame counts only when h264IsKey finds
        // an IDR slice.
        const bool key = src.videoCodec == MX_VIDEO_MJPEG || h264IsKey(frame.pData, frame.dataLen);
        return m->recording->input(type, frame, key);
    }
    case MX_DATA_VIDEO_PLANAR:
        if (!isPlanar(src.videoCodec))
            return MX_ERR_UNSUPPORTED;
        // Example: 1920x1080 needs exactly 1920*1080*3/2 = 3,110,400 bytes, a full luma plane plus
        // two quarter-size chroma planes.
        if (frame.dataLen != uint32_t(src.width) * src.height * 3 / 2)
            return MX_ERR_PARAM;
        // A planar frame is encoded here rather than copied, so each one is passed as a key frame.
        return m->recording->input(type, frame, true);
    case MX_DATA_AUDIO:
        if (!hasAudio(src))
            return MX_ERR_UNSUPPORTED;
        return m->recording->input(type, frame, false);
    default:
        return MX_ERR_PARAM;
    }
}

static unsigned char* MX_GetPlanarBufferImpl(void* handle, unsigned int size)
{
    auto m = lookup(handle);
    if (!m)
        return nullptr;
    std::lock_guard<std::mutex> lock(m->mutex);
    const MX_MEDIA_INFO_STRU& src = m->source;
    // Null when nothing is recording, when the source is not planar, or when the size differs from
    // one frame's size.
    if (!m->recording || !isPlanar(src.videoCodec) || size != uint32_t(src.width) * src.height * 3 / 2)
        return nullptr;
    return m->recording->lendPlanar();
}

static int MX_StopImpl(void* handle)
{
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    std::lock_guard<std::mutex> lock(m->mutex);
    return stopLocked(*m);
}

static int MX_GetRecordedTimeImpl(void* handle, int64_t* recordedMs, int* endedByFullDisk)
{
    auto m = lookup(handle);
    if (!m)
        return MX_ERR_HANDLE;
    std::lock_guard<std::mutex> lock(m->mutex);
    // MX_ERR_STATE until the first successful start on this handle.
    if (!m->recorded)
        return MX_ERR_STATE;
    if (recordedMs)
        *recordedMs = m->recording ? m->recording->recordedMs() : m->lastRecordedMs;
    if (endedByFullDisk)
        *endedByFullDisk = (m->recording ? m->recording->endedByFullDisk() : m->lastDiskFull) ? 1 : 0;
    return MX_OK;
}

static int MX_RepairUnfinishedImpl(const char* folder, const int* cancel, MX_RepairEventProc onEvent,
                                   void* user, int* repaired)
{
    // The count is zeroed first, so it is set on every return, including the parameter error.
    if (repaired)
        *repaired = 0;
    if (!folder || !*folder)
        return MX_ERR_PARAM;
    morphex::detail::WaitWhileRepairsHeld(cancel);
    // The cancel flag, event callback and user pointer are passed on to repairFolder as one
    // RepairControl.
    return morphex::repairFolder(folder, morphex::RepairControl{cancel, onEvent, user}, repaired);
}

void* MX_CreateHandle()
{
    return morphex::detail::cBarrier("MX_CreateHandle", static_cast<void*>(nullptr), [&] {
        morphex::detail::Call call("MX_CreateHandle");
        if (call.injected()) {
            // An injected result is reported through call.done, but the caller gets only null.
            call.done(call.injected());
            return static_cast<void*>(nullptr);
        }
        void* handle = MX_CreateHandleImpl();
        call.done(handle ? MX_OK : MX_ERR_MEMORY);
        return handle;
    });
}

int MX_DestroyHandle(void* handle)
{
    return morphex::detail::cBarrier("MX_DestroyHandle", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_DestroyHandle");
        return call.done(call.injected() ? call.injected() : MX_DestroyHandleImpl(handle));
    });
}

int MX_Start(void* handle, const char* sourcePath, const char* targetPath)
{
    return morphex::detail::cBarrier("MX_Start", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_Start");
        return call.done(call.injected() ? call.injected() : MX_StartImpl(handle, sourcePath, targetPath));
    });
}

int MX_InputSourceData(void* handle, MX_DataType type, const unsigned char* record, unsigned int recordLen)
{
    return morphex::detail::cBarrier("MX_InputSourceData", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_InputSourceData");
        return call.done(call.injected() ? call.injected()
                                         : MX_InputSourceDataImpl(handle, type, record, recordLen));
    });
}

unsigned char* MX_GetPlanarBuffer(void* handle, unsigned int size)
{
    return morphex::detail::cBarrier("MX_GetPlanarBuffer", static_cast<unsigned char*>(nullptr), [&] {
        morphex::detail::Call call("MX_GetPlanarBuffer");
        if (call.injected()) {
            call.done(call.injected());
            return static_cast<unsigned char*>(nullptr);
        }
        unsigned char* buffer = MX_GetPlanarBufferImpl(handle, size);
        // A null buffer is reported as MX_ERR_STATE, whichever check refused it.
        call.done(buffer ? MX_OK : MX_ERR_STATE);
        return buffer;
    });
}

int MX_Stop(void* handle)
{
    return morphex::detail::cBarrier("MX_Stop", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_Stop");
        return call.done(call.injected() ? call.injected() : MX_StopImpl(handle));
    });
}

int MX_GetRecordedTime(void* handle, int64_t* recordedMs, int* endedByFullDisk)
{
    return morphex::detail::cBarrier("MX_GetRecordedTime", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_GetRecordedTime");
        return call.done(call.injected() ? call.injected()
                                         : MX_GetRecordedTimeImpl(handle, recordedMs, endedByFullDisk));
    });
}

int MX_RepairUnfinished(const char* folder, int* repaired)
{
    return morphex::detail::cBarrier("MX_RepairUnfinished", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_RepairUnfinished");
        return call.done(call.injected()
                             ? call.injected()
                             : MX_RepairUnfinishedImpl(folder, nullptr, nullptr, nullptr, repaired));
    });
}

int MX_SetSourceSessionInfo(void* handle, int sessionIndex, const MX_SESSION_INFO_STRU* info)
{
    return morphex::detail::cBarrier("MX_SetSourceSessionInfo", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_SetSourceSessionInfo");
        return call.done(call.injected() ? call.injected()
                                         : MX_SetSourceSessionInfoImpl(handle, sessionIndex, info));
    });
}

int MX_SetExtendInfo(void* handle, const MX_EXTEND_INFO_STRU* info)
{
    return morphex::detail::cBarrier("MX_SetExtendInfo", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_SetExtendInfo");
        return call.done(call.injected() ? call.injected() : MX_SetExtendInfoImpl(handle, info));
    });
}

int MX_SetTargetMediaInfo(void* handle, const MX_MEDIA_INFO_STRU* info)
{
    return morphex::detail::cBarrier("MX_SetTargetMediaInfo", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_SetTargetMediaInfo");
        return call.done(call.injected() ? call.injected() : MX_SetTargetMediaInfoImpl(handle, info));
    });
}

} // extern "C"

namespace {

// The handle's muxer, or every live one for a null handle.
std::vector<std::shared_ptr<Muxer>> muxersOf(void* handle)
{
    // With a handle, the list holds at most one muxer: an unknown handle gives an empty list.
    std::vector<std::shared_ptr<Muxer>> muxers;
    if (handle) {
        if (auto m = lookup(handle))
            muxers.push_back(m);
    } else {
        Registry& r = registry();
        // The shared_ptrs are copied under the registry lock. Callers then lock each muxer after
        // that lock is released, so the registry lock is never held while waiting on a handle.
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& live : r.live)
            muxers.push_back(live.second);
    }
    return muxers;
}

} // namespace

int morphex::detail::QueuedVideoFrames(void* handle)
{
    int queued = 0;
    // Gives the largest queue among the handles, or 0 when none is recording.
    for (const auto& m : muxersOf(handle)) {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->recording)
            queued = std::max(queued, m->recording->queuedVideoFrames());
    }
    return queued;
}

void morphex::detail::WaitUntilWritten(void* handle)
{
    // Waits for each handle in turn, holding that handle's mutex while it waits. Other calls on
    // the same handle block until its writer is idle.
    for (const auto& m : muxersOf(handle)) {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->recording)
            m->recording->waitIdle();
    }
}

int morphex::detail::LiveHandleCount()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counts handles created and not yet destroyed.
    return static_cast<int>(r.live.size());
}

int MX_RepairUnfinishedEx(const char* folder, const int* cancel, MX_RepairEventProc onEvent, void* user,
                          int* repaired)
{
    return morphex::detail::cBarrier("MX_RepairUnfinishedEx", MX_ERR_MEMORY, [&] {
        morphex::detail::Call call("MX_RepairUnfinishedEx");
        // Like MX_RepairUnfinished, but the caller can pass a cancel flag and receive repair
        // events.
        return call.done(call.injected() ? call.injected()
                                         : MX_RepairUnfinishedImpl(folder, cancel, onEvent, user, repaired));
    });
}
