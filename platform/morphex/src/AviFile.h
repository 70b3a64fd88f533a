#pragma once
// The file under a recording: libavformat writes the AVI through an AVIOContext whose bytes land in
// a POSIX file descriptor we own, so that the file can be made crash-safe while it grows.
//
// libavformat writes the AVI's lengths (RIFF and movi sizes, frame counts) and its index only when
// the file is completed; a recording cut by a kill or power loss would then report a duration of 0.
// sync() therefore flushes what is buffered, walks the chunks written since the last sync, writes
// the current sizes and counts into the headers and asks the disk to keep the data (fdatasync).
// A file cut after a sync reads as a complete AVI of everything up to that sync; readers find its
// frames by scanning, as they do for any AVI without an index. The trailer written at the end
// overwrites the same fields with the same values and adds the index.
//
// Room: every packet reaches the muxer through mux(), which first makes sure that the blocks the file
// has on the disk (fallocate with FALLOC_FL_KEEP_SIZE, reserved kReserveStep ahead) cover everything
// written so far, the packet, and what the trailer will write for every packet let in (the index
// entries, the closing headers). A write into reserved blocks never fails for lack of room, so
// libavformat never drops a buffer half-way through a chunk. When the reservation itself finds no
// room, that is the moment the disk is full: the packet is refused (MX_ERR_DISK_FULL), so is every
// later one, and the trailer still fits in the room reserved before. close() gives back what was
// reserved and not used, however the file ends (completed, left as a crash leaves it, or written on
// without a reservation after a later one failed). A file system that cannot reserve (EOPNOTSUPP) is
// written without a reservation: its full disk fails a write, and the file is then left as a crash
// leaves it.
//
// Only the encoder thread of a recording touches an AviFile. The wait for the disk (fdatasync) runs
// on a thread of the file's own, so a slow disk never holds up the encoder; m_syncMutex guards the
// request flags between the two.
extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morphex {

class AviFile
{
public:
    AviFile() = default;
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // Creates the file. A file already at the path is replaced only by commit(): until then the new
    // one is written under a name of its own beside it. False with the code in error() when it cannot.
    bool open(const std::string& path);
    // Puts the file under its path, replacing the one that was there (the recording has started).
    bool commit();
    AVIOContext* io() const { return m_io; }

    // Reads back the header libavformat has just written and finds the fields sync() keeps current.
    // Call once, right after the header was written. False when the header is not an AVI we know.
    bool locateHeader();
    // Makes everything written so far readable after a crash (see above). False on a write error.
    bool sync();

    // Makes sure the file's blocks cover its first `end` bytes. MX_OK (also where the file system
    // cannot reserve), or MX_ERR_DISK_FULL when there is no room for them; from then on every
    // reservation and every mux() says MX_ERR_DISK_FULL.
    int reserve(int64_t end);
    // Writes one packet through the muxer (av_write_frame) once its room is reserved (see above).
    // MX_OK, MX_ERR_DISK_FULL (the packet was not written), or MX_ERR_FILE when the write failed.
    int mux(AVFormatContext* fmt, AVPacket* packet);
    bool full() const { return m_full; }
    // An errno code that says the file system has no room for a write.
    static bool isNoRoom(int err);

    // Flushes, gives back the room reserved and not used, and closes. False when any write failed
    // since open, or when the path no longer names the file (gone() then says so).
    bool close();
    // Closes the file and deletes it if open() made it: a start that failed before any frame was
    // written. A file that was at the path before is left as it was.
    void discard();
    // The file was removed or replaced while it was written (known once closed).
    bool gone() const { return m_gone; }

    const std::string& path() const { return m_path; }
    // The first write error (a negative AVERROR), 0 when none.
    int error() const { return m_error; }
    // The first write error as an errno code, 0 when none.
    int errnoCode() const { return AVUNERROR(m_error); }
    // Milliseconds of recording muxed into the file (the end of its longest stream), and of recording
    // made crash-safe by the last sync(). Read from any thread.
    int64_t writtenMs() const { return m_writtenMs.load(); }
    int64_t syncedMs() const { return m_syncedMs.load(); }

    // How far reservations run ahead of what is needed.
    static constexpr int64_t kReserveStep = 4 << 20;
    // The trailer writes an idx1 entry (16 bytes) per chunk of a file of one RIFF part; once the file
    // nears the muxer's switch to OpenDML parts (at 1 GiB), an ix entry (8) per chunk as well.
    static constexpr int64_t kIndexBytesPerChunk = 16;
    static constexpr int64_t kOpenDmlIndexBytesPerChunk = 24;
    static constexpr int64_t kOpenDmlFrom = (1 << 30) - (64 << 20);
    static constexpr int64_t kTrailerSlack = 16 << 10; // the index chunks' and parts' own headers

private:
    static int writePacket(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    // The open file is still the one its name names.
    bool atPath() const;
    bool patch(int64_t pos, uint32_t value);
    void walk(int64_t end);
    void syncer();
    void stopSyncer();

    struct StreamHeader
    {
        int64_t lengthPos = 0;   // dwLength of the stream's strh
        uint32_t sampleSize = 0; // dwSampleSize: 0 counts chunks, otherwise bytes / sampleSize
        uint32_t chunks = 0;
        uint64_t bytes = 0;
    };

    std::string m_path;
    std::string m_writing; // the name written under: m_path, or beside it until commit()
    bool m_owned = false;  // open() made the file m_writing names
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    int m_error = 0;
    bool m_gone = false;

    // Room (see above): the blocks reserved from the file's start, the most the file was allowed to
    // grow to with its trailer, the chunks let in so far.
    bool m_reserving = true;
    bool m_reserveTried = false; // blocks may be held past the end: close() gives them back
    bool m_full = false;
    int64_t m_reserved = 0;
    int64_t m_promised = 0;
    int64_t m_chunks = 0;
    std::vector<int64_t> m_nextDts; // per stream: the stamp of a next chunk that leaves no gap
    std::atomic<int64_t> m_writtenMs{0};
    std::atomic<int64_t> m_syncedMs{0};

    // Where the crash-safe fields are, and how far the chunk walk has come.
    bool m_located = false;
    int64_t m_totalFramesPos = 0; // avih dwTotalFrames (counts the first RIFF part only)
    std::vector<StreamHeader> m_streams;
    int64_t m_riffPos = 0; // the RIFF part being written
    int64_t m_moviPos = 0; // its movi list
    int m_riffIndex = 0;   // 0: the first part ('AVI '), then 'AVIX' parts
    uint32_t m_firstPartVideo = 0;
    int64_t m_walkPos = 0; // next chunk header to look at

    std::mutex m_syncMutex;
    std::condition_variable m_syncWake;
    bool m_syncRequested = false;
    bool m_syncStop = false;
    std::thread m_syncThread;
};

} // namespace morphex
