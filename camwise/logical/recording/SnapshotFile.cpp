#include "recording/SnapshotFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace camwise {

namespace {

const char kSnapshotExtension[] = ".jpg";
const char kPartSuffix[] = ".part";
// Numbered names tried after the plain one.
constexpr int kLastSnapshotNumber = 999;
// Written a block at a time: a kill in between leaves a part that holds no whole picture.
constexpr size_t kSnapshotBlock = 64 * 1024;
// No picture of ours is larger (the capture buffer); a larger file of that name is someone else's.
constexpr off_t kLargestPicture = 10 * 1024 * 1024;

bool partEndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string snapshotName(const std::string& stem, int n)
{
    return n < 2 ? stem + kSnapshotExtension : stem + "_" + std::to_string(n) + kSnapshotExtension;
}

// The hidden part of a snapshot "<folder>/<name>": "<folder>/.<name>.<pid>-<n>.part", a name no other
// writer, here or in another program, takes at the same time.
std::string partPath(const std::string& stem)
{
    static std::atomic<unsigned> next{0};
    const size_t slash = stem.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    const std::string name = stem.substr(slash == std::string::npos ? 0 : slash + 1) + kSnapshotExtension;
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) +
           kPartSuffix;
}

int linkOnce(const char* from, const char* to)
{
    if (snapshotLinksRefused().load()) {
        errno = EPERM;
        return -1;
    }
    return ::link(from, to);
}

// Gives the part the first free name of the stem, never over a file: a second link, or where the file
// system has no hard links (a FAT memory card) a rename that will not replace. That name, or empty
// (errno tells why; the part keeps its own name).
std::string linkFree(const std::string& part, const std::string& stem)
{
    bool links = true;
    for (int n = 1; n <= kLastSnapshotNumber; ++n) {
        const std::string path = snapshotName(stem, n);
        if (links && linkOnce(part.c_str(), path.c_str()) == 0) {
            return path;
        }
        if (links && (errno == EPERM || errno == EOPNOTSUPP)) {
            links = false;
        }
        if (!links && ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            return std::string();
        }
    }
    errno = EEXIST;
    return std::string();
}

bool writeBlocks(int fd, const uint8_t* data, size_t size, size_t* written, const SnapshotWatch& watch)
{
    *written = 0;
    while (*written < size) {
        const ssize_t n = ::write(fd, data + *written, std::min(kSnapshotBlock, size - *written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        *written += size_t(n);
        if (watch) {
            watch(SnapshotStep::Written);
        }
    }
    return true;
}

} // namespace

std::atomic<bool>& snapshotLinksRefused()
{
    static std::atomic<bool> refused{false};
    return refused;
}

bool SnapshotWrite::diskFull() const
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

SnapshotWrite writeSnapshot(const std::string& stem, const uint8_t* data, size_t size,
                            const SnapshotWatch& watch)
{
    SnapshotWrite result;
    const std::string part = partPath(stem);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // Held until the part's name is gone: a start's clean-up leaves a part it cannot lock alone.
    (void)::flock(fd, LOCK_EX);
    if (watch) {
        watch(SnapshotStep::Created);
    }
    size_t written = 0;
    bool whole = writeBlocks(fd, data, size, &written, watch);
    result.error = whole ? 0 : errno;
    if (::fsync(fd) != 0 && whole) {
        // The file system kept back blocks it could not place after all: what reached the disk is
        // kept, told as cut short.
        whole = false;
        result.error = errno;
    }
    if (written == 0) {
        ::unlink(part.c_str()); // nothing of the picture reached it
        ::close(fd);
        return result;
    }
    if (watch) {
        watch(SnapshotStep::Synced);
    }
    result.path = linkFree(part, stem);
    if (result.path.empty()) {
        // The picture stays under its hidden name, for the next start to name.
        result.error = errno;
        ::close(fd);
        return result;
    }
    result.outcome = whole ? SnapshotWrite::Saved : SnapshotWrite::CutShort;
    if (watch) {
        watch(SnapshotStep::Named);
    }
    ::unlink(part.c_str()); // its second name; after a rename, already gone
    ::close(fd);
    return result;
}

bool jpegIsWhole(const uint8_t* p, size_t n)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) {
        return false;
    }
    size_t i = 2;
    for (;;) {
        if (i >= n || p[i] != 0xFF) {
            return false;
        }
        while (i < n && p[i] == 0xFF) {
            ++i; // fill bytes
        }
        if (i >= n) {
            return false;
        }
        const uint8_t marker = p[i++];
        if (marker == 0xD9) {
            return i == n;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no length follows
        }
        if (n - i < 2) {
            return false;
        }
        const size_t length = size_t(p[i]) << 8 | p[i + 1];
        if (length < 2 || length > n - i) {
            return false;
        }
        i += length;
        if (marker != 0xDA) {
            continue;
        }
        // The scan's coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (i + 1 < n && !(p[i] == 0xFF && p[i + 1] != 0x00 && !(p[i + 1] >= 0xD0 && p[i + 1] <= 0xD7))) {
            i += p[i] == 0xFF ? 2 : 1;
        }
        if (i + 1 >= n) {
            return false;
        }
    }
}

namespace {

struct PartName
{
    std::string stem; // of the snapshot it was written for
    pid_t writer = 0; // 0: an older version's part, which names no writer
};

// A hidden part's name: ".<name>.jpg.<pid>-<n>.part", or an older version's ".<name>.jpg.part".
bool parsePart(const std::string& file, PartName* part)
{
    if (file.size() < 2 || file[0] != '.' || !partEndsWith(file, kPartSuffix)) {
        return false;
    }
    const std::string middle = file.substr(1, file.size() - 1 - (sizeof kPartSuffix - 1));
    const size_t jpg = middle.rfind(kSnapshotExtension);
    if (jpg == std::string::npos || jpg == 0) {
        return false;
    }
    const std::string tail = middle.substr(jpg + sizeof kSnapshotExtension - 1);
    if (!tail.empty()) {
        const size_t dash = tail.find('-');
        if (tail[0] != '.' || dash == std::string::npos || dash < 2 || dash + 1 >= tail.size() ||
            tail.find_first_not_of("0123456789", 1) != dash ||
            tail.find_first_not_of("0123456789", dash + 1) != std::string::npos || dash > 10) {
            return false;
        }
        part->writer = pid_t(std::stol(tail.substr(1, dash - 1)));
    }
    part->stem = middle.substr(0, jpg);
    return true;
}

bool writerRuns(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool emptyFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The part held open and locked as `fd`: its bytes when it may be one of our pictures.
bool readPart(int fd, const struct stat& st, std::vector<uint8_t>* bytes)
{
    if (st.st_size > kLargestPicture) {
        return false;
    }
    bytes->resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::pread(fd, bytes->data() + got, bytes->size() - got, off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += size_t(n);
    }
    return true;
}

// Completes or removes one part; true when it was completed.
bool finishPart(const std::string& folder, const std::string& file, const PartName& name)
{
    const std::string path = folder + "/" + file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st, named;
    std::vector<uint8_t> bytes;
    bool done = false;
    // A part still being written is locked; one whose writer runs and has not locked it yet is empty.
    // One removed between the look and the lock is another clean-up's.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev &&
        !(st.st_size == 0 && writerRuns(name.writer)) && readPart(fd, st, &bytes)) {
        const std::string stem = folder + "/" + name.stem;
        const bool whole = jpegIsWhole(bytes.data(), bytes.size());
        const std::string reserved = stem + kSnapshotExtension;
        // An older version reserved the snapshot's name with an empty file.
        const bool olderReserved = name.writer == 0 && emptyFile(reserved);
        if (st.st_nlink > 1) {
            ::unlink(path.c_str()); // killed once it was named: the picture is there already
        } else if (whole && olderReserved) {
            done = ::rename(path.c_str(), reserved.c_str()) == 0;
        } else if (whole) {
            done = !linkFree(path, stem).empty();
            if (done) {
                ::unlink(path.c_str());
            }
        } else {
            ::unlink(path.c_str()); // a kill's torn picture, never told to anyone
            if (olderReserved) {
                ::unlink(reserved.c_str());
            }
        }
    }
    ::close(fd);
    return done;
}

} // namespace

int finishSnapshotParts(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    std::vector<std::pair<std::string, PartName>> parts;
    while (const dirent* e = ::readdir(dir)) {
        PartName name;
        if (parsePart(e->d_name, &name)) {
            parts.emplace_back(e->d_name, name);
        }
    }
    ::closedir(dir);
    int finished = 0;
    for (const auto& part : parts) {
        finished += finishPart(folder, part.first, part.second) ? 1 : 0;
    }
    return finished;
}

} // namespace camwise
