#pragma once
// Completes a recording that a crash, a kill or a failed stop left without its trailer, where it lies.
//
// A cut file is the writer's AVI up to some byte: its header (whose sizes and counts the last sync
// wrote, see AviFile.h), whole chunks, perhaps a torn last one. Past the first 1 GiB it is OpenDML:
// every finished RIFF part already carries its ix## chunks, the first part its idx1, and the super
// index in the header names the finished parts. Completion walks the chunk headers from header to
// header (the frames are not read, but for the head of an H.264 frame, which says whether it is a
// keyframe, read up to a bounded head), cuts a torn last chunk off (one that nothing of the recording
// follows), makes bytes that are not a whole chunk with chunks after them (a damaged header, a lost
// block) a JUNK chunk up to the next whole chunk, and then writes what libavformat's trailer would have
// written for the same packets: the last part's index (idx1 for a one-part file, else its ix##
// chunks and super index entries), the RIFF and movi sizes, the stream lengths and frame counts,
// and the odml header. The blocks past the new end are given back.
//
// Room: it needs no more than the index. The index is written past the last whole chunk first, where
// nothing a reader uses lies, and synced; only then are the header fields rewritten. A completion
// cut short at any point leaves a file that a later one completes the same way.
#include <cstdint>
#include <functional>
#include <string>

namespace morphex {

struct Completion
{
    enum Outcome
    {
        Completed,  // the file is complete
        NoFrames,   // the file ends before any whole frame: nothing of the recording is in it
        Unreadable, // not an AVI this writer made, or one it cannot complete without losing what a
                    // reader finds (damage at a part's boundary); the file is as it was
        NoRoom,     // the index does not fit on the disk; the file is as it was
        Failed,     // a read or write failed otherwise; `error` says why
        Cancelled,  // stopped before anything was written; the file is as it was
    };
    Outcome outcome = Failed;
    int error = 0;          // errno of a failure
    int64_t packets = 0;    // chunks the completed file indexes
    int64_t recordedMs = 0; // the end of its longest stream
    int64_t bytes = 0;      // its size
    int64_t needed = 0;     // NoRoom: the free room the completion needs, in bytes
    int64_t skipped = 0;    // Completed: damaged bytes kept as JUNK chunks
};

// `fd` is open for reading and writing on the file; `cancelled` is asked before every read.
Completion completeAvi(int fd, const std::function<bool()>& cancelled);

} // namespace morphex
