#include "Repair.h"

#include "AviCompleter.h"
#include "TestSeam.h"

#include "keelson/Log.h"
#include "morphex/Morphex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morphex {

namespace {

constexpr const char* kMarkerSuffix = ".unfinished";

// What a repair noted in a marker, by its length, so that the log (and, for a damaged file, the user)
// hears of a file once, not at every start. A length set by ftruncate is a hole: noting it takes no
// room on a full disk.
enum MarkerNote : off_t
{
    kNothingNoted = 0,
    kNotedNotNow = 1,   // could not be completed now (no room, or a read or write failed)
    kNotedDamaged = 2,  // cannot be completed without dropping what it holds
    kNotedNotAFile = 3, // a link, a directory, a FIFO... stands under its name
};

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What stands under a cut recording's name, for the repair to know whether it may open it.
enum class Standing
{
    File,
    Nothing,    // nothing was written, or it was removed
    Unreadable, // errno tells why
    Other,      // a link, a directory, a FIFO, a socket or a device
};

// A link is never followed (what it names is no recording of this folder's, and may change under the
// repair), a FIFO would block the first read, and a device is not opened at all. For Other, its type
// (S_IFLNK, S_IFDIR...) goes to `type` and its name to `what` (for the log).
Standing standing(const std::string& path, int* type, const char** what)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Standing::Nothing : Standing::Unreadable;
    *type = int(st.st_mode & S_IFMT);
    switch (*type) {
    case S_IFREG:
        return Standing::File;
    case S_IFLNK:
        *what = "a symbolic link";
        break;
    case S_IFDIR:
        *what = "a directory";
        break;
    case S_IFIFO:
        *what = "a FIFO";
        break;
    case S_IFSOCK:
        *what = "a socket";
        break;
    default:
        *what = "a device";
        break;
    }
    return Standing::Other;
}

// The last write of the open file, to put back on a file the repair leaves: its reads and a write it
// undid leave nothing of it, so its last write stays the recording's own. Those who tell a file
// apart from another one put under its name by its size and last write rely on that.
struct LastWrite
{
    bool known = false;
    struct timespec at = {};
};

LastWrite lastWrite(int fd)
{
    struct stat st;
    LastWrite w;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        w.known = true;
        w.at = st.st_mtim;
    }
    return w;
}

void putBack(int fd, const LastWrite& was)
{
    const LastWrite now = lastWrite(fd);
    if (!was.known || !now.known || (now.at.tv_sec == was.at.tv_sec && now.at.tv_nsec == was.at.tv_nsec))
        return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, was.at};
    (void)futimens(fd, times); // a file of another user's keeps the time of the write undone
}

// The open file is the one the path names now: not removed, renamed away or replaced since.
bool stillNamed(int fd, const std::string& path)
{
    struct stat open, named;
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Removes the marker held open (and locked) as `fd`, but only while its name still names it: once it
// was removed, a newer recording of the same name may have put its own marker there.
void removeHeldMarker(int fd, const std::string& marker)
{
    if (stillNamed(fd, marker))
        ::unlink(marker.c_str());
}

bool noted(int marker, MarkerNote note)
{
    struct stat st;
    return fstat(marker, &st) == 0 && st.st_size == note;
}

void note(int marker, MarkerNote what)
{
    (void)!ftruncate(marker, what);
}

// When the recording was made, to complete a folder's cut recordings in the order they were recorded:
// the file's birth where the file system keeps it, else its last write, in nanoseconds; -1 when the
// file cannot be looked at.
int64_t recordedAt(const std::string& path)
{
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return -1;
    const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Unfinished
{
    std::string marker;
    std::string target;
    int64_t at = 0;
};

// The cut recordings of a folder, oldest first (by name where they were made at the same time).
bool unfinishedIn(const std::string& folder, std::vector<Unfinished>* found)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    const std::string suffix = kMarkerSuffix;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!endsWith(name, ".avi" + suffix))
            continue;
        Unfinished u;
        u.marker = folder + "/" + name;
        u.target = u.marker.substr(0, u.marker.size() - suffix.size());
        u.at = recordedAt(u.target);
        if (u.at < 0)
            u.at = recordedAt(u.marker);
        found->push_back(std::move(u));
    }
    closedir(dir);
    std::sort(found->begin(), found->end(), [](const Unfinished& a, const Unfinished& b) {
        return a.at != b.at ? a.at < b.at : a.target < b.target;
    });
    return true;
}

// Completes the file under the cut recording's name, which standing() found to be a file: opened as
// `*fd`, and its last write put back when it is left. `*gone` tells that nothing stands there any
// more (the file was removed since).
Completion completeNamed(const std::string& target, const RepairControl& control, int* fd, bool* gone)
{
    Completion done;
    done.outcome = Completion::Failed;
    *fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (*fd < 0) {
        done.error = errno;
        *gone = done.error == ENOENT;
        return done;
    }
    if (fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        done.error = ESPIPE; // put there since it was looked at
        return done;
    }
    const LastWrite was = lastWrite(*fd);
    done = completeAvi(*fd, [&control] { return control.cancelled(); });
    done.kept += detail::Faults().take("Repair::kept");
    if (done.outcome != Completion::Completed)
        putBack(*fd, was); // before it is told, so that the file is told of as it stays
    return done;
}

// A link, a directory, a FIFO... under a cut recording's name is left alone with its marker: once a
// file of the recording stands there again, it is completed. Never removed in silence, or it never
// would be. Logged once; its caller hears of it at every repair (what is news is the caller's).
void leaveNotAFile(const std::string& target, int held, int type, const char* what,
                   const RepairControl& control)
{
    if (!noted(held, kNotedNotAFile)) {
        KLOG_WARN("Morphex: the unfinished recording %s is %s, not a file; it is left alone with its marker",
                  target.c_str(), what);
        note(held, kNotedNotAFile);
    }
    control.tell(target, MX_REPAIR_NOT_A_FILE, type);
}

// Completes one cut recording whose marker this repair holds locked as `held`. False when cancelled.
bool repairOne(const Unfinished& u, int held, const RepairControl& control, int* count)
{
    const std::string& target = u.target;
    int fd = -1;
    int type = 0;
    const char* what = "";
    const Standing there = standing(target, &type, &what);
    if (there == Standing::Other) {
        leaveNotAFile(target, held, type, what, control);
        return true;
    }
    bool gone = there == Standing::Nothing;
    Completion done;
    if (there == Standing::Unreadable) {
        done.outcome = Completion::Failed;
        done.error = errno;
    } else if (!gone) {
        done = completeNamed(target, control, &fd, &gone);
    }
    if (gone) {
        removeHeldMarker(held, u.marker);
        return true;
    }
    bool keepMarker = false;
    switch (done.outcome) {
    case Completion::Completed:
        ++*count;
        KLOG_INFO("Morphex: the unfinished recording %s was completed in place (%lld packets, %lld ms)",
                  target.c_str(), static_cast<long long>(done.packets),
                  static_cast<long long>(done.recordedMs));
        if (done.skipped > 0)
            control.tell(target, MX_REPAIR_SKIPPED, done.skipped);
        if (done.kept > 0)
            control.tell(target, MX_REPAIR_KEPT, done.kept);
        control.tell(target, MX_REPAIR_COMPLETED, done.recordedMs);
        break;
    case Completion::NoFrames:
        // Killed before its first frame reached the disk: nothing of the recording is in it. Only the
        // file looked at goes, never one a newer recording has put under its name since.
        if (stillNamed(fd, target))
            ::unlink(target.c_str());
        KLOG_INFO("Morphex: the unfinished recording %s held no frame and was removed", target.c_str());
        break;
    case Completion::Unreadable:
        // Kept as it is, with its marker, so that a later version that can complete it does.
        keepMarker = true;
        if (!noted(held, kNotedDamaged)) {
            KLOG_WARN("Morphex: the unfinished recording %s cannot be completed without dropping what it "
                      "holds; it is kept as it is",
                      target.c_str());
            note(held, kNotedDamaged);
        }
        // Told at every repair: whether it is news (another damaged file copied over it since) is for
        // the caller, who knows what it told.
        control.tell(target, MX_REPAIR_DAMAGED, 0);
        break;
    case Completion::NoRoom:
    case Completion::Failed:
        keepMarker = true;
        if (!noted(held, kNotedNotNow)) {
            KLOG_WARN(
                "Morphex: the unfinished recording %s could not be completed now (%s); it is kept as it "
                "is and tried again at each start",
                target.c_str(),
                done.outcome == Completion::NoRoom ? "no room for its index on the disk"
                                                   : strerror(done.error));
            note(held, kNotedNotNow);
        }
        // The user hears of it at every start while it stays unfinished: the room may be made.
        if (done.outcome == Completion::NoRoom)
            control.tell(target, MX_REPAIR_NO_ROOM, done.needed);
        else
            control.tell(target, MX_REPAIR_FAILED, done.error);
        break;
    case Completion::Cancelled:
        ::close(fd);
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    if (!keepMarker)
        removeHeldMarker(held, u.marker);
    return true;
}

} // namespace

std::string markerPath(const std::string& target)
{
    return target + kMarkerSuffix;
}

int claimMarker(const std::string& target)
{
    // Made and locked under a name of its own, then renamed into place, so no repair ever sees the
    // marker of a running recording unlocked.
    const std::string marker = markerPath(target);
    const std::string made = marker + "." + std::to_string(::getpid());
    // No other running process has this number: a file of that name is what a crash left there.
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.c_str(), marker.c_str()) != 0) {
        ::unlink(made.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseMarker(const std::string& target, int fd)
{
    if (fd < 0)
        return;
    removeHeldMarker(fd, markerPath(target));
    ::close(fd);
}

int repairFolder(const std::string& folder, const RepairControl& control, int* repaired)
{
    int count = 0;
    if (repaired)
        *repaired = 0;
    std::vector<Unfinished> found;
    if (!unfinishedIn(folder, &found))
        return MX_ERR_FILE;

    int rc = MX_OK;
    for (const Unfinished& u : found) {
        if (control.cancelled()) {
            rc = MX_ERR_CANCELLED;
            break;
        }
        // Held while this repair works on it, so two programs starting together do not both complete it.
        const int held = ::open(u.marker.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held < 0)
            continue;
        struct stat st;
        // Not locked: a recording still writes it, here or in another program, or another repair
        // completes it. Locked but no longer under its name: another repair completed the file and
        // removed this marker between our open and our lock (a marker there now is a newer one).
        if (fstat(held, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(held, LOCK_EX | LOCK_NB) != 0 ||
            !stillNamed(held, u.marker)) {
            ::close(held);
            continue;
        }
        const bool goOn = repairOne(u, held, control, &count);
        ::close(held);
        if (!goOn) {
            rc = MX_ERR_CANCELLED;
            break;
        }
    }
    if (repaired)
        *repaired = count;
    return rc;
}

} // namespace morphex
