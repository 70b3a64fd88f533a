#pragma once
// Unfinished recordings: every recording in progress has a marker file beside it
// ("<target>.unfinished"), created before its first byte and removed once the file was completed
// or removed. A marker found with no recording of this process writing its file belongs to a
// recording that a crash, a kill or a power loss cut short. Such a file already plays up to its last
// sync (see AviFile.h) but has no index, so players cannot seek in it; the repair remuxes what is
// there into a complete AVI with an index and puts it in the file's place.
#include <string>

namespace morphex {

std::string markerPath(const std::string& target);

// Recordings of this process that are being written; the repair leaves them alone.
void registerLive(const std::string& target);
void unregisterLive(const std::string& target);

// Repairs every unfinished recording in `folder`. The number repaired goes to `repaired`; MX_OK, or
// MX_ERR_FILE when the folder cannot be read. A file that cannot be remuxed is left as it is (it
// still plays up to its last sync) and its marker removed, so it is not tried at every start.
int repairFolder(const std::string& folder, int* repaired);

} // namespace morphex
