#pragma once
// Completes a recording that a crash, a kill or a failed stop left without its trailer, where it lies.
//
// A cut file is the writer's AVI up to some byte: its header (whose sizes and counts the last sync
// wrote, see AviFile.h), whole chunks, perhaps a torn last one. Past the first 1 GiB it is OpenDML:
// every finished RIFF part already carries its ix## chunks, the first part its idx1, and the super
// index in the header names the finished parts. Completion takes these steps (Completer.h):
//
// 1. Read the header as the writer lays it out (AviHeader.h). One that is not whole and consistent is
//    left as it is; a list size its layout proves is rewritten. A file that ends before its first chunk
//    could start, by the header's own sizes, holds nothing of the recording and is removed.
// 2. Walk the chunk headers from header to header (the frames are not read, but for the head of an
//    H.264 frame, which says whether it is a keyframe, read up to a bounded head). A chunk belongs to a
//    stream only when its id names that stream and its kind. Bytes that are not a whole chunk of the
//    file, with whole chunks after them, are damage: the walk goes on at the next whole chunk, looked
//    for at every offset (ChunkScan.h), as a reader that scans a file without its index finds it.
//    Damage stays where it lies. A span that holds a chunk header becomes a JUNK chunk whose size covers
//    it exactly, so a reader that skips chunks by their sizes lands on the next chunk even where the
//    damage left it at an odd offset; a shorter span stays as it is, and a reader of the index, or one
//    that scans byte by byte, goes on past it. A frame whose own bytes end where the next chunk begins,
//    not where its size says, had its size damaged and goes with the span.
// 3. Settle what ends the file. It is given back only when it is what a kill leaves: fewer bytes than a
//    chunk header, zeros (blocks a crash left unwritten), or one element of the file cut by the file's
//    end (a chunk, an index, the headers of a new RIFF part) with nothing whole after it. Anything else
//    there is kept as a JUNK chunk and the index goes after it.
// 4. Count the finished parts through their own indexes, plan what libavformat's trailer would have
//    written for the same packets (the last part's index: idx1 for a one-part file, else its ix## chunks
//    and super index entries; nothing when that index is whole already), the RIFF and movi sizes, the
//    stream lengths and frame counts, and the odml header.
// 5. Write them. The index goes past the last whole element, over nothing but what a kill left, and is
//    synced; only then are the header fields and JUNK headers written; the blocks past the new end go
//    back to the disk last.
//
// A file whose damage cannot be kept without losing what a reader finds in it (damage where a RIFF part
// may have begun, a finished part without its index, part of a frame and no whole one) is left byte for
// byte as it is. Room: it needs no more than the index, reserved before anything is written; a write
// that fails puts the file back to its length. A completion cut short at any point leaves a file that a
// later one completes the same way.
#include <cstdint>
#include <functional>
#include <string>

namespace morphex {

struct Completion
{
    enum Outcome
    {
        Completed,  // the file is complete
        NoFrames,   // the file ends before its first chunk could start: nothing of the recording is in it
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
    int64_t needed = 0;     // NoRoom: the free room the completion needs, in the file system's blocks
    int64_t skipped = 0;    // Completed: damaged bytes kept (as JUNK chunks, or as they were) where a
                            // frame was left out with them
    int64_t kept = 0;       // Completed: damaged bytes kept where no frame was left out (bytes inserted
                            // between or inside frames)
};

// `fd` is open for reading and writing on the file; `cancelled` is asked before every read.
Completion completeAvi(int fd, const std::function<bool()>& cancelled);

} // namespace morphex
