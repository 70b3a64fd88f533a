#pragma once
// Morphex, the stream muxer: live camera frames and microphone PCM pushed in one by one come out as
// an AVI file (OpenDML, so recordings past 4 GiB stay readable).
//
// Use: MX_CreateHandle; MX_SetSourceSessionInfo (what is pushed); MX_SetExtendInfo (optional);
// MX_SetTargetMediaInfo (the file); MX_Start with a target path; MX_InputSourceData per frame;
// MX_Stop completes the file; MX_DestroyHandle. Every call returns MX_OK (0) or an MX_ERR_* code.
//
// What is stored: MJPEG and H.264 packets as they come; planar 4:2:0 frames encoded to H.264
// (libx264); PCM audio resampled to the target's channels and rate and encoded as MP3 at its bit
// rate. Video frames are placed by their time stamps (milliseconds) on the frame-rate grid; audio
// runs on by its sample count and gets silence where it falls behind its stamps (audio lost
// upstream), see src/AudioTrack.h.
//
// MX_InputSourceData checks the record, copies its data (a planar frame written into the buffer that
// MX_GetPlanarBuffer lent is taken as it is) and returns; a thread of the handle encodes and writes.
// A slow encoder costs frames, not memory or the caller's time: at most 16 video frames (and no more
// than 7 MiB of them: two 1080p planar frames) and 500 audio chunks wait, further ones are dropped and
// logged (MX_OK is still returned). A write failure ends the recording: it is reported by the next
// MX_InputSourceData (which takes no frame any more) and by MX_Stop.
//
// Crash safety: while a file is written its lengths are brought up to date and its data flushed to
// the disk every half second of recorded time, so a recording cut by a crash, a kill or a power
// loss plays, with its duration, up to at most its last second.
//
// Beside a file being written lies a marker "<target>.unfinished"; MX_RepairUnfinished, run when
// the program starts, gives such a cut recording its index back (players can then seek in it).
//
// A full disk: before a packet goes into the file, the file's blocks on the disk are reserved
// (fallocate, a few MiB ahead) for it, for everything before it and for the index and headers that
// completing the file will write for every packet taken so far, so a write never fails half-way for
// lack of room. The first reservation that finds no room (ENOSPC, EDQUOT, EFBIG) is the moment the
// disk is full: that packet and every later one are not written, the recording has ended,
// MX_InputSourceData returns MX_ERR_DISK_FULL from then on, and MX_Stop completes the file with
// what reached the disk, index included, even when no byte is left on the file system by then (it
// returns MX_OK: the file is whole; MX_GetRecordedTime says that a full disk ended it). Recordings
// sharing a file system each meet the full disk at their own next reservation. Where the file system
// cannot reserve (EOPNOTSUPP), a write that fails for lack of room ends the recording the same way,
// but the file cannot be completed then: it is left as a crash leaves it (below).
//
// Nothing written is ever removed. MX_Stop completes the file with what reached it, also when a
// failure ended the recording early (that failure is returned). A file that cannot be completed
// (the trailer cannot be written) is left as a crash leaves it: it plays up to its last sync, its
// marker stays, and MX_RepairUnfinished gives it its index at the next start; MX_Stop returns
// MX_ERR_FILE (MX_ERR_DISK_FULL when for lack of room). A file whose folder was removed while it
// was written has nothing left to keep (MX_ERR_FILE). Only a start that fails before any frame was
// written removes the empty file it created; a file that was at its path before is left as it was.
//
// The records hold native pointers; every other field has a fixed width. All calls on one handle
// are serialised inside, and a handle stays valid until MX_DestroyHandle.
#include "morphex/MorphexExport.h"
#include <cstdint>

// A dropped result hides a failure: callers check it, or cast it to void saying why.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define MX_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define MX_NODISCARD __attribute__((warn_unused_result))
#else
#define MX_NODISCARD
#endif

extern "C" {

// Results.
#define MX_OK 0
#define MX_ERR_PARAM 1       // a null or malformed argument or record
#define MX_ERR_HANDLE 2      // not a live handle
#define MX_ERR_STATE 3       // the call does not fit the handle's state (e.g. data before start)
#define MX_ERR_UNSUPPORTED 4 // a format, codec or session kind this muxer does not write
#define MX_ERR_FILE 5        // the target file cannot be created or written
#define MX_ERR_MEMORY 6
#define MX_ERR_DISK_FULL                                                                                     \
    7                      // no room on the file system (see "A full disk" above): from MX_InputSourceData,
                           // the recording has ended; from MX_Start, not even the file's header fits
#define MX_ERR_CANCELLED 8 // MX_RepairUnfinishedEx: its caller cancelled it

// MX_MEDIA_INFO_STRU::systemFormat
#define MX_SYSTEM_RAW 0 // a source of pushed frames
#define MX_SYSTEM_AVI 7

// Video codecs.
#define MX_VIDEO_NONE 0
#define MX_VIDEO_MJPEG 4
#define MX_VIDEO_H264 256
#define MX_VIDEO_YV12 2049 // planar 4:2:0, planes Y, V, U
#define MX_VIDEO_I420 2050 // planar 4:2:0, planes Y, U, V

// Audio codecs.
#define MX_AUDIO_NONE 0
#define MX_AUDIO_MP3 0x2001 // a target: MPEG-1 Layer III (what AVI players read everywhere)
#define MX_AUDIO_PCM 0x7001 // signed little-endian PCM (unsigned for 8 bits)

// How planar frames are encoded: libx264's preset, tuning, constant quality and threads. The fastest
// preset, so that four 1080p30 cameras keep up on a busy 8-core machine (bench/muxing/bench_encoding);
// its files are still a small fraction of the raw video. Tuned for real-time recording: no look-ahead
// and the threads share each frame in slices, so the encoder holds a frame or two instead of one per
// thread plus a look-ahead queue (a 1080p frame is 3 MB, and four cameras record at once). Two threads
// each: four encoders then fill eight cores, and every further thread costs memory and no speed.
// libx264 asks for transparent huge pages on each of its large buffers, so a buffer it writes a few
// kilobytes of (its bitstream and NAL buffers, several per encoder) takes a whole 2 MB page: the
// first raw recording of a process turns huge pages off for the process (prctl), which saves about
// 5 MB per encoder and measured no slower.
#define MX_H264_PRESET "ultrafast"
#define MX_H264_TUNE "zerolatency"
#define MX_H264_CRF "23"
#define MX_H264_THREADS 2

// MX_SESSION_INFO_STRU::sessionType
#define MX_SESSION_LIVE 3 // frames are pushed with MX_InputSourceData

// MX_PACKET_DATA_STRU::frameKind
#define MX_FRAME_KIND_H264 0x1001

typedef enum MX_DataType
{
    MX_DATA_NONE = 0,
    MX_DATA_VIDEO_PACKET = 7, // MX_PACKET_DATA_STRU: a compressed frame (MJPEG or H.264)
    MX_DATA_VIDEO_PLANAR = 9, // MX_FRAME_DATA_STRU: a planar 4:2:0 frame of width * height * 3 / 2 bytes
    MX_DATA_AUDIO = 10,       // MX_FRAME_DATA_STRU (or the head of an MX_PACKET_DATA_STRU): PCM bytes
} MX_DataType;

typedef struct MX_MEDIA_INFO_STRU
{
    uint32_t systemFormat; // MX_SYSTEM_*
    uint32_t hasVideo;     // 1: a video stream
    uint32_t hasAudio;     // 1: an audio stream
    uint32_t reserved0;
    uint32_t videoCodec; // MX_VIDEO_*
    uint8_t reserved1[8];
    float frameRate; // frames per second
    uint16_t width;
    uint16_t height;
    uint8_t reserved2[140];
    uint32_t audioCodec; // MX_AUDIO_*
    uint32_t reserved3;
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t sampleRate; // Hz
    uint32_t bitRate;    // bits per second
    uint8_t reserved4[220];
} MX_MEDIA_INFO_STRU;
static_assert(sizeof(MX_MEDIA_INFO_STRU) == 416, "MX_MEDIA_INFO_STRU is 416 bytes");

typedef struct MX_SESSION_INFO_STRU
{
    uint32_t sessionType;  // MX_SESSION_LIVE
    uint32_t mediaInfoLen; // sizeof(MX_MEDIA_INFO_STRU)
    const MX_MEDIA_INFO_STRU* mediaInfo;
    uint8_t reserved[16];
} MX_SESSION_INFO_STRU;

typedef struct MX_EXTEND_INFO_STRU
{
    uint8_t reserved0[8];
    uint32_t compressedVideo; // 1: the source video is MJPEG or H.264
    uint8_t reserved1[32];
    uint32_t useTimeStamps; // 1 (default): place video frames by their time stamps; 0: one slot per frame
    uint8_t reserved2[24];
} MX_EXTEND_INFO_STRU;
static_assert(sizeof(MX_EXTEND_INFO_STRU) == 72, "MX_EXTEND_INFO_STRU is 72 bytes");

typedef struct MX_FRAME_DATA_STRU
{
    const unsigned char* pData;
    uint32_t dataLen;
    uint32_t frameNum;
    int32_t timeStamp; // milliseconds
    uint32_t reserved;
} MX_FRAME_DATA_STRU;

// Its head is laid out as an MX_FRAME_DATA_STRU, so a caller may pass it for audio with that length.
typedef struct MX_PACKET_DATA_STRU
{
    const unsigned char* pData;
    uint32_t dataLen;
    uint32_t frameNum;
    int32_t timeStamp; // milliseconds
    uint32_t reserved0[3];
    uint32_t frameKind; // MX_FRAME_KIND_H264 for H.264, else 0
    uint8_t reserved1[36];
} MX_PACKET_DATA_STRU;

MX_NODISCARD MORPHEX_API void* MX_CreateHandle();
MX_NODISCARD MORPHEX_API int
MX_DestroyHandle(void* handle); // completes a file still being written first (as MX_Stop)
MX_NODISCARD MORPHEX_API int MX_SetSourceSessionInfo(void* handle, int sessionIndex,
                                                     const MX_SESSION_INFO_STRU* info);
MX_NODISCARD MORPHEX_API int MX_SetExtendInfo(void* handle, const MX_EXTEND_INFO_STRU* info);
MX_NODISCARD MORPHEX_API int MX_SetTargetMediaInfo(void* handle, const MX_MEDIA_INFO_STRU* info);
// sourcePath must be null (live session); targetPath is the AVI to write (local 8-bit text),
// created or replaced: a file already there is replaced once the start has succeeded (a failed start
// leaves it as it was).
MX_NODISCARD MORPHEX_API int MX_Start(void* handle, const char* sourcePath, const char* targetPath);
MX_NODISCARD MORPHEX_API int MX_InputSourceData(void* handle, MX_DataType type, const unsigned char* record,
                                                unsigned int recordLen);
// The buffer the next planar frame will be encoded from, so that a caller who repacks a camera's frame
// can write it there instead of into a buffer of its own that MX_InputSourceData would then copy:
// `size` must be the source's planar frame size (width * height * 3 / 2), else null; null also when
// the handle is not recording planar video. MX_InputSourceData with a planar record whose pData is
// this buffer takes the frame over without a copy, and the next call lends a fresh buffer. Until then
// the buffer stays lent (a frame dropped at the queue's cap leaves it lent, and this call returns it
// again); MX_Stop and MX_DestroyHandle take it back, so the caller writes it only between this call
// and its MX_InputSourceData, never while the recording is being stopped.
MX_NODISCARD MORPHEX_API unsigned char* MX_GetPlanarBuffer(void* handle, unsigned int size);
// Writes what is queued (unless the recording has ended) and completes the file with what reached
// it. MX_OK when the file is complete, also after a full disk ended the recording; otherwise see
// "Nothing written is ever removed" above. A handle that is not writing is left as it is and MX_OK
// is returned.
MX_NODISCARD MORPHEX_API int MX_Stop(void* handle);
// The recorded time that reached the file, in milliseconds (the end of its longer stream), of the
// running recording or, after MX_Stop, of the last one: what the completed file holds, or, when it
// could not be completed, what its last sync made crash-safe. `endedByFullDisk` receives 1 when a
// full disk ended that recording, else 0. Either pointer may be null. MX_ERR_STATE when the handle
// has not recorded.
MX_NODISCARD MORPHEX_API int MX_GetRecordedTime(void* handle, int64_t* recordedMs, int* endedByFullDisk);
// Completes the recordings in `folder` (local 8-bit text) that a crash, kill or power loss cut
// short, or whose stop could not complete them: each AVI with a marker and no recording of any
// program writing it is completed where it lies, in the order they were recorded (the file's birth
// where the file system keeps it, else its last write, then its name). Its header is judged as the
// writer lays it out and its chunk headers are walked (the frames are not read); damaged bytes with
// whole chunks after them are kept where they lie (as a JUNK chunk where its header fits), and only
// what a kill leaves at the end (a torn element of the file, zeros, less than a chunk header) is given
// back; the index a clean stop would have written is appended (idx1, and past the first 1 GiB part
// each part's OpenDML index with the super index), the sizes and frame counts are written, and the
// marker is removed. It needs no more free room than the index. What cannot be completed is never
// touched (its bytes, size and last write stay) and keeps its marker: a file whose index finds no
// room, or whose reads or writes fail, and a name that holds no file (a symbolic link, which is never
// followed, a directory, a FIFO) are tried again at each start (logged once per file); a file that cannot be
// completed without dropping what it holds (a header that is not the writer's or is damaged beyond what its
// layout proves, damage where a part may have begun, part of a frame and no whole one) stays as it is for a
// later version (logged once). Only a file that ends before its first chunk could start, by its header's own
// sizes (a recording killed before its first frame), is removed with its marker, and a marker with nothing
// under its name goes. The repair takes each
// file's marker lock, and keeps to a marker only while its name still names the one it locked, so a
// recording still being written, here or in another program, is left alone, and each file is
// completed once when several programs repair one folder at the same time. Slow on a large folder of
// cut recordings: never call it on a thread that must stay responsive. `repaired` (may be null)
// receives the number completed. MX_ERR_FILE when the folder cannot be read.
MX_NODISCARD MORPHEX_API int MX_RepairUnfinished(const char* folder, int* repaired);

// What a repair tells of a cut recording it looked at (MX_RepairEventProc's `event`).
#define MX_REPAIR_COMPLETED 0 // completed where it lies; `value`: the recorded time it holds, ms
#define MX_REPAIR_NO_ROOM                                                                                    \
    1 // kept as it was for lack of room; `value`: the free room it needs, bytes (whole blocks).
      // Told at every repair while it stays so.
#define MX_REPAIR_DAMAGED                                                                                    \
    2 // kept as it was: it cannot be completed without dropping what it holds;
      // `value`: 0. Told at every repair while it stays so.
#define MX_REPAIR_FAILED                                                                                     \
    3 // kept as it was: reading or writing it failed; `value`: the errno. Told at every repair while
      // it stays so.
#define MX_REPAIR_SKIPPED                                                                                    \
    4 // completed around damage that cost frames: told right before that file's MX_REPAIR_COMPLETED;
      // `value`: the damaged bytes kept inside it (as JUNK chunks, or as they were) whose frames no
      // reader gets.
#define MX_REPAIR_KEPT                                                                                       \
    5 // completed around damage that cost no frame (bytes inserted between or inside frames): told
      // right before that file's MX_REPAIR_COMPLETED (after MX_REPAIR_SKIPPED); `value`: those bytes.
#define MX_REPAIR_NOT_A_FILE                                                                                 \
    6 // left alone with its marker: no file stands under its name but a link (never followed), a
      // directory, a FIFO, a socket or a device; `value`: its type (S_IFLNK, S_IFDIR, S_IFIFO,
      // S_IFSOCK, S_IFCHR, S_IFBLK). Completed once a file of the recording stands there again.
      // Told at every repair while it stays so.
// Told of each cut recording a repair completed or had to leave, in the order it completes them
// (oldest first): its path (local 8-bit text), what became of it and the value that goes with that.
// A file another program's repair completes at the same time is told there, not here. Runs on the
// repairing thread.
typedef void (*MX_RepairEventProc)(const char* path, int event, int64_t value, void* user);
// MX_RepairUnfinished, telling `onEvent` (may be null) of each file completed or left, and stopping at
// the next safe point (never inside a file's index or headers; within a second) once `*cancel`
// (may be null) is non-zero: MX_ERR_CANCELLED then, the files not reached keep their markers.
MX_NODISCARD MORPHEX_API int MX_RepairUnfinishedEx(const char* folder, const int* cancel,
                                                   MX_RepairEventProc onEvent, void* user, int* repaired);

} // extern "C"
