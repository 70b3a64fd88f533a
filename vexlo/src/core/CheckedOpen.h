#pragma once
// The one way the library opens a file. Every path it opens (a caller's image or configuration, the
// update drive's files, device nodes, sysfs and proc files) may name something other than what it
// expects: a FIFO blocks open(2) and every read after it, a device node can act on being opened, a
// symbolic link on a drive that anyone can write leads a root process's writes anywhere. So a file
// is looked at before it is opened, opened without blocking and without following a link, and its
// descriptor looked at again before a byte moves: the kind it must be, on the file system it must
// be on.
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace vexlo {

enum class FileKind
{
    Regular,
    CharDevice,
    Directory,
};

struct OpenRule
{
    FileKind kind = FileKind::Regular;
    // A caller's own file may be a symbolic link to one (an image named by a link); nothing the
    // library finds by itself may.
    bool followLink = false;
    // The path is relative to this open folder (AT_FDCWD: to the working folder).
    int dirFd = AT_FDCWD;
    // The file must sit on dirFd's file system (a drive's file, not a mount or bind over it).
    bool sameFileSystem = false;
    // Created, exclusively, when it does not exist; never through a link.
    bool create = false;
};

// A caller's own file to read (an image, the configuration): regular, a link to one allowed.
inline OpenRule callerFile()
{
    OpenRule r;
    r.followLink = true;
    return r;
}

// A device node the system named (a camera, a hidraw or tty node).
inline OpenRule deviceNode()
{
    OpenRule r;
    r.kind = FileKind::CharDevice;
    return r;
}

// Opens path with the access flags given (O_RDONLY, O_WRONLY, O_DIRECT, O_NONBLOCK...; O_CREAT,
// O_TRUNC and O_EXCL are the rule's business and ignored here), close-on-exec, never becoming a
// controlling terminal. The descriptor is non-blocking only when O_NONBLOCK was asked for. The
// descriptor, with its stat in st when given, or -1 with errno set: ENOENT when absent, ELOOP for a
// link, EINVAL for the wrong kind, EXDEV for another file system, or the open's own.
int openChecked(const std::string& path, int flags, const OpenRule& rule = {}, struct stat* st = nullptr);

// Reads a whole small file opened by the rule, at most maxBytes of it; false when it cannot be opened
// or read.
bool readSmallFile(const std::string& path, std::string& out, size_t maxBytes, const OpenRule& rule = {});

} // namespace vexlo
