#pragma once
// The MP4 file of the SDK's own recording, written so that it plays whatever ends the program: it is
// fragmented (the moov at its start, then a fragment at least every second), each fragment reaches the
// file system as soon as the muxer has handed it over whole and is synced to the disk soon after, off
// the writing thread. So a kill, a crash or a power loss costs at most the last second.
//
// A kill may cut the file at any byte of the fragment being written. So a fragment is held until it is
// whole and written with its first box (the moof) typed "free", which every reader skips; only once all
// its bytes are in the file does a 4-byte write give the box its own type back. A cut anywhere leaves
// whole fragments and, at most, one that readers skip: never a moof naming sample bytes that are not
// there. The closing index is written the same way.
//
// The first write that fails ends the file at once: nothing more is written, and the file is cut back
// to its last complete fragment, so that it reads without an error. A file that holds a frame is never
// removed; only one without any (its header alone, or not even that) is.
//
// One writing thread; fullDisk() and recordedMs() from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint> // before FFmpeg's headers, which want its constant macros in C++
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avio.h>
#include <libavutil/rational.h>
}

struct AVFormatContext;

namespace trellis {
namespace channels {

class Mp4File
{
public:
    explicit Mp4File(std::string path);
    ~Mp4File();
    Mp4File(const Mp4File&) = delete;
    Mp4File& operator=(const Mp4File&) = delete;

    // Creates the file and writes its header; false with *error when it cannot be made (nothing is left
    // then). Without extradata an H.264 stream's first packet must carry its SPS and PPS.
    bool open(AVCodecID codec, int width, int height, int fps, const std::vector<uint8_t>& extradata,
              AVRational timeBase, int* error);
    // True while frames go into the file: it is open and no write failed.
    bool isOpen() const { return m_open; }
    int64_t written() const { return m_written; }
    // One packet at `pts` in the open's time base, later than the one before. False when it could not
    // be written, which ends the file.
    bool write(const uint8_t* data, size_t size, bool key, int64_t pts);
    // Completes the file (its last fragment and index) and closes it. Runs once. True when the file is
    // whole: every frame written, or a full disk ended it and it keeps its complete fragments. A file
    // without a frame is removed.
    bool finish();

    // A write failed for lack of room (full disk, quota, largest file size) and ended the file.
    bool fullDisk() const { return m_fullDisk; }
    // The time of video written, in milliseconds; once a failed write ended the file, what it keeps.
    int64_t recordedMs() const { return m_recordedMs; }

    // Tests: sees every write as it reached a file (its offset and bytes), on the writing thread;
    // files opened from then on. Empty: none.
    using WriteTap = std::function<void(int64_t offset, const uint8_t* data, size_t size)>;
    static void setWriteTap(WriteTap tap);

private:
    class Syncer;

    // avio's writer: every byte the muxer gives, in order; `type` tells where a fragment or the
    // index starts. The header goes to the file at once, a fragment or the index into m_held.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int writeChunk(void* opaque, const uint8_t* data, int size, AVIODataMarkerType type, int64_t time);
#else
    static int writeChunk(void* opaque, uint8_t* data, int size, AVIODataMarkerType type, int64_t time);
#endif
    // Appends to the file, or writes at `offset`; false with m_writeErrno when a write failed.
    bool writeAll(const uint8_t* data, size_t size);
    bool writeAt(int64_t offset, const uint8_t* data, size_t size);
    // Holds the bytes of a fragment or of the index, from the marker that starts it.
    int hold(const uint8_t* data, int size);
    // Writes what is held once it is whole boxes, or in any case when `ended` (the muxer began what
    // follows it, or is done); false when a write failed.
    bool writeHeldIfWhole(bool ended);
    // After a call into the muxer: the muxer hands a fragment over within the call that completes
    // it, so once avio's buffer is flushed the fragment is whole and goes to the file at once.
    // 0, or the error that ends the file.
    int handOver(bool ended);
    // Ends writing after a failed write and cuts the file back to its last complete fragment.
    void endAfterFailure(const char* what, int averror);
    void closeMuxer();

    std::string m_path;
    AVFormatContext* m_ctx = nullptr;
    AVIOContext* m_io = nullptr;
    int m_fd = -1;
    std::unique_ptr<Syncer> m_syncer;
    AVRational m_inputBase{1, 30};
    AVRational m_timeBase{1, 30};
    int64_t m_frameDuration = 1;
    int64_t m_written = 0;
    bool m_open = false;
    bool m_failed = false;
    bool m_finished = false;
    bool m_finishedOk = false;

    // Where the file stands, kept by writeChunk on the writing thread.
    int64_t m_size = 0;          // bytes in the file
    int64_t m_completeEnd = 0;   // bytes up to the end of the last complete fragment
    int64_t m_completeUs = 0;    // the time of video up to there
    int m_fragmentsComplete = 0; // fragments whole in the file
    int m_writeErrno = 0;        // errno of the write that failed
    int64_t m_writtenUs = 0;     // the end of the last frame handed to the muxer
    std::vector<uint8_t> m_held; // a fragment or the index, until it is whole
    bool m_holding = false;
    bool m_heldFragment = false; // what is held is a fragment (else the index)
    WriteTap m_tap;

    std::atomic<bool> m_fullDisk{false};
    std::atomic<int64_t> m_recordedMs{0};
};

} // namespace channels
} // namespace trellis
