#include "Repair.h"

#include "AviCompleter.h"

#include "keelson/Log.h"
#include "morphex/Morphex.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morphex {

namespace {

constexpr const char* kMarkerSuffix = ".unfinished";

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool regularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A marker whose completion found no room says so by its length, so the log says it once, not at every
// start. A length set by ftruncate is a hole: noting it takes no room on the full disk.
bool notedNoRoom(int marker)
{
    struct stat st;
    return fstat(marker, &st) == 0 && st.st_size > 0;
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
    ::unlink(markerPath(target).c_str());
    if (fd >= 0)
        ::close(fd);
}

int repairFolder(const std::string& folder, const RepairControl& control, int* repaired)
{
    int count = 0;
    if (repaired)
        *repaired = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return MX_ERR_FILE;
    std::vector<std::string> markers;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (endsWith(name, std::string(".avi") + kMarkerSuffix))
            markers.push_back(folder + "/" + name);
    }
    closedir(dir);

    for (const std::string& marker : markers) {
        if (control.cancelled()) {
            if (repaired)
                *repaired = count;
            return MX_ERR_CANCELLED;
        }
        const std::string target = marker.substr(0, marker.size() - std::string(kMarkerSuffix).size());
        // Held while this repair works on it, so two programs starting together do not both complete it.
        const int held = ::open(marker.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held < 0)
            continue;
        struct stat st;
        if (fstat(held, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(held, LOCK_EX | LOCK_NB) != 0) {
            ::close(held); // a recording still writes it, here or in another program
            continue;
        }
        if (!regularFile(target)) { // nothing was written, or the file is gone
            ::unlink(marker.c_str());
            ::close(held);
            continue;
        }
        const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            KLOG_WARN("Morphex: the unfinished recording %s cannot be opened (errno %d); it is kept as it is",
                      target.c_str(), errno);
            ::close(held);
            continue;
        }
        const Completion done = completeAvi(fd, [&control] { return control.cancelled(); });
        ::close(fd);
        bool keepMarker = false;
        switch (done.outcome) {
        case Completion::Completed:
            ++count;
            KLOG_INFO("Morphex: the unfinished recording %s was completed in place (%lld packets, %lld ms)",
                      target.c_str(), static_cast<long long>(done.packets),
                      static_cast<long long>(done.recordedMs));
            control.tell(target, MX_REPAIR_COMPLETED, done.recordedMs);
            break;
        case Completion::NoFrames:
            // Killed before its first frame reached the disk: nothing of the recording is in it.
            ::unlink(target.c_str());
            KLOG_INFO("Morphex: the unfinished recording %s held no frame and was removed", target.c_str());
            break;
        case Completion::Unreadable:
            KLOG_WARN(
                "Morphex: the unfinished recording %s cannot be read as a recording; it is kept as it is",
                target.c_str());
            break;
        case Completion::NoRoom:
        case Completion::Failed:
            keepMarker = true;
            if (!notedNoRoom(held)) {
                KLOG_WARN(
                    "Morphex: the unfinished recording %s could not be completed now (%s); it is kept as it "
                    "is and tried again at each start",
                    target.c_str(),
                    done.outcome == Completion::NoRoom ? "no room for its index on the disk"
                                                       : strerror(done.error));
                (void)!ftruncate(held, 1);
            }
            break;
        case Completion::Cancelled:
            ::close(held);
            if (repaired)
                *repaired = count;
            return MX_ERR_CANCELLED;
        }
        if (!keepMarker)
            ::unlink(marker.c_str());
        ::close(held);
    }
    if (repaired)
        *repaired = count;
    return MX_OK;
}

} // namespace morphex
