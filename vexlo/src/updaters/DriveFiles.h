#pragma once
// The files of the update drive. The board reads INFO and MSG and writes its answer into MSG's
// sector on the medium itself, behind the file system's back: MSG is read uncached (O_DIRECT), so
// that the answer is seen and not the page cache's old copy, and INFO and MSG are written uncached
// and synced, so that the board reads what was written. UPD, whose size is no multiple of a sector,
// is written through the cache and synced.
//
// Anything that reports the camera's USB id can present the drive, and the updater runs as root: a
// name on it may be a FIFO (open(2) would block for good), a link to a file elsewhere (which would
// be overwritten with the image), a device node, or a mount over it. Every file is opened in the
// drive's own root folder and used only when it is a regular file of that folder's file system; the
// updater first makes sure that the folder is the root of the drive's own file system.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlo {

enum class DriveIo
{
    Ok,
    Missing,
    NoDirectIo, // the file system refuses uncached reads
    Refused,    // not a regular file of the drive
    Failed,
};

class DriveFolder
{
public:
    explicit DriveFolder(const std::string& mountPoint);
    ~DriveFolder();
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;

    // At most maxBytes of the file, read past the page cache.
    DriveIo readUncached(const char* name, std::string& out, size_t maxBytes) const;

    // Creates or opens the file and writes data from its start; uncached where the file system
    // allows it (a length that is no multiple of the drive's block goes through the cache), then
    // synced. A file that was longer keeps its tail, as the board's files are one sector each.
    DriveIo writeUncached(const char* name, const uint8_t* data, size_t n) const;

    // Creates the file or empties it, then writes data through the cache and syncs it.
    DriveIo writeSynced(const char* name, const uint8_t* data, size_t n) const;

    // Flushes the whole drive.
    void sync() const;

    // The root folder, -1 when it could not be opened.
    int folder() const { return m_fd; }

private:
    int open(const char* name, int flags, bool create, DriveIo& error) const;

    int m_fd = -1; // the root folder; -1 when it could not be opened
};

// The alignment of uncached transfers on the file's drive: the logical block size (at least 512).
size_t directIoAlignment(int fd);

} // namespace vexlo
