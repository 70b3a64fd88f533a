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
// Only the encoder thread of a recording touches an AviFile. The wait for the disk (fdatasync) runs
// on a thread of the file's own, so a slow disk never holds up the encoder; m_syncMutex guards the
// request flags between the two.
extern "C" {
#include <libavformat/avio.h>
}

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

    // Creates (or empties) the file. False with errno-style code in error() when it cannot.
    bool open(const std::string& path);
    AVIOContext* io() const { return m_io; }

    // Reads back the header libavformat has just written and finds the fields sync() keeps current.
    // Call once, right after the header was written. False when the header is not an AVI we know.
    bool locateHeader();
    // Makes everything written so far readable after a crash (see above). False on a write error.
    bool sync();

    // Flushes and closes. False when any write failed since open.
    bool close();
    // Closes and deletes the file: what is left of a recording that could not be completed.
    void discard();

    const std::string& path() const { return m_path; }
    // The first write error (a negative AVERROR), 0 when none.
    int error() const { return m_error; }

private:
    static int writePacket(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    // The open file is still the one the path names.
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
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    int m_error = 0;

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
