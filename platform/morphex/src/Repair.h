#pragma once
// Unfinished recordings: every recording in progress has a marker file beside it
// ("<target>.unfinished"), created before its first byte and removed once the file was completed
// (or is gone). The recording holds its marker locked (flock) while it writes, and the lock goes with
// its process: a marker nobody holds belongs to a recording that a crash, a kill or a power loss cut
// short, or whose stop could not complete it (the stop then lets go of the marker and leaves it), while
// a held one belongs to a recording still running, in this program or in another one writing to the
// same folder. A cut file already plays up to its last sync (see AviFile.h) but has no index, so
// players cannot seek in it; the repair completes it where it lies (AviCompleter.h).
#include "morphex/Morphex.h"

#include <string>

namespace morphex {

// What the caller of a repair gives it: a flag to stop at the next safe point (may be null) and whom
// to tell of each file completed or left (may be null).
struct RepairControl
{
    const int* cancel = nullptr;
    MX_RepairEventProc onEvent = nullptr;
    void* user = nullptr;

    bool cancelled() const { return cancel && __atomic_load_n(cancel, __ATOMIC_ACQUIRE) != 0; }
    void tell(const std::string& path, int event, int64_t value) const
    {
        if (onEvent)
            onEvent(path.c_str(), event, value, user);
    }
};

std::string markerPath(const std::string& target);

// Creates the marker of a recording about to write `target`, already locked when it appears under
// its name: the descriptor that holds it, or -1 when it could not be made.
int claimMarker(const std::string& target);
// Removes the marker held as `fd` (its file is complete or gone) and lets go of it; a marker that
// another recording of the same name has put in its place since is left alone.
void releaseMarker(const std::string& target, int fd);

// Completes every unfinished recording in `folder` whose marker nobody holds, oldest first (see
// MX_RepairUnfinished for what becomes of each). A marker is the repair's only while it holds it
// locked and its name still names it: another repair may have completed the file and removed the
// marker between this one's open and its lock. The number completed goes to `repaired`; MX_OK,
// MX_ERR_CANCELLED when the control's flag stopped it, or MX_ERR_FILE when the folder cannot be read.
int repairFolder(const std::string& folder, const RepairControl& control, int* repaired);

} // namespace morphex
