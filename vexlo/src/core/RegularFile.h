#pragma once
// Opening a caller's file for reading. The path names the image or the configuration, and only a
// regular file is ever opened: a FIFO would block the open and every read after it (and with them
// the updater lock), a device node can act on being opened.
#include <string>
#include <sys/stat.h>

namespace vexlo {

// The path is looked at first and opened only when it is a regular file, without blocking and
// without becoming a controlling terminal; the open descriptor is looked at again, so a path swapped
// in between is refused too. The descriptor (close-on-exec) with its stat, or -1 with errno set
// (EINVAL for anything but a regular file).
int openRegularFile(const std::string& path, struct stat& st);

} // namespace vexlo
