#pragma once
// Snapshot files: a picture is written under a hidden name of its own in the snapshot's folder and
// only then linked under the snapshot's name, so that a kill at any moment leaves either no file
// under a snapshot's name or the whole picture, and copies of the program writing into one folder
// never take the same name. A hidden part a kill left behind is completed (when it holds a whole
// picture) or removed by finishSnapshotParts at the next start.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace camwise {

struct SnapshotWrite
{
    enum Outcome
    {
        Failed,   // nothing is left under a snapshot's name; `error` tells why (a picture no free name
                  // was found for stays hidden, for the next start to name)
        Saved,    // the whole picture is under `path`
        CutShort, // the write failed (`error`; the disk filled): what reached the disk is under `path`
    };
    Outcome outcome = Failed;
    std::string path;
    int error = 0;

    // The write failed for want of room (the disk, a quota, the largest file allowed).
    bool diskFull() const;
};

// Where a write stands, for whoever watches it (a test that kills the writer there).
enum class SnapshotStep
{
    Created, // the hidden part exists, empty
    Written, // a block of the picture reached it
    Synced,  // all of it is on the disk
    Named,   // linked under the snapshot's name, the hidden name still there
};
using SnapshotWatch = std::function<void(SnapshotStep)>;

// Writes the picture as "<stem>.jpg", or "<stem>_N.jpg" (N from 2) when that name is taken.
SnapshotWrite writeSnapshot(const std::string& stem, const uint8_t* data, size_t size,
                            const SnapshotWatch& watch = SnapshotWatch());

// Completes under its snapshot's name (or the next free one) every hidden part in the folder that a
// kill left holding a whole picture, and removes the others. Parts another writer still holds are
// left to it. The number of pictures completed.
int finishSnapshotParts(const std::string& folder);

// True when the bytes are one whole JPEG, from its start marker to its end marker at their end.
bool jpegIsWhole(const uint8_t* data, size_t size);

// Set by the tests' control (SnapshotTestControl.h): a snapshot's second name is refused as a file
// system without hard links refuses it.
std::atomic<bool>& snapshotLinksRefused();

} // namespace camwise
