#pragma once
// The files of the update drive. The board reads INFO and MSG and writes its answer into MSG's
// sector on the medium itself, behind the file system's back: MSG is read uncached (O_DIRECT), so
// that the answer is seen and not the page cache's old copy, and INFO and MSG are written uncached
// and synced, so that the board reads what was written. UPD, whose size is no multiple of a sector,
// is written through the cache and synced.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlo {

enum class DriveRead
{
    Ok,
    Missing,
    NoDirectIo, // the file system refuses uncached reads
    Failed,
};

// At most maxBytes of the file, read past the page cache.
DriveRead readUncached(const std::string& path, std::string& out, size_t maxBytes);

// Creates or opens the file and writes data from its start; uncached where the file system allows
// it (a length that is no multiple of the drive's block goes through the cache), then synced. A
// file that was longer keeps its tail, as the board's files are one sector each.
bool writeUncached(const std::string& path, const uint8_t* data, size_t n);

// Creates the file anew with data, written through the cache and synced.
bool writeSynced(const std::string& path, const uint8_t* data, size_t n);

// The alignment of uncached transfers on the file's drive: the logical block size (at least 512).
size_t directIoAlignment(int fd);

} // namespace vexlo
