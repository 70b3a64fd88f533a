#include "ServerActivity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pemberly {
namespace {

struct ProcessStat
{
    pid_t parent = 0;
    uint64_t ticks = 0;
    bool running = false;
};

// /proc/<pid>/stat: "pid (command) state ppid ... utime stime cutime cstime ...". The command may
// hold anything, spaces and parentheses too: the fields start after its last ')'.
bool readStat(const char* pid, ProcessStat* stat)
{
    const QByteArray path = QByteArray("/proc/") + pid + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (size <= 0)
        return false;
    const QByteArray text(buffer, int(size));
    const int end = text.lastIndexOf(')');
    if (end < 0)
        return false;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    if (fields.size() < 15)
        return false;
    // From the state on: 0 state, 1 ppid, 11 utime, 12 stime, 13 cutime, 14 cstime.
    stat->running = fields[0] == "R" || fields[0] == "D";
    stat->parent = pid_t(fields[1].toInt());
    for (int i = 11; i <= 14; ++i)
        stat->ticks += fields[i].toULongLong();
    return true;
}

} // namespace

Activity activityOf(pid_t server)
{
    Activity activity;
    if (server <= 0)
        return activity;
    QHash<pid_t, ProcessStat> processes;
    QHash<pid_t, QList<pid_t>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = pid_t(QByteArray(entry->d_name).toInt());
            ProcessStat stat;
            if (pid > 0 && readStat(entry->d_name, &stat)) {
                processes.insert(pid, stat);
                children[stat.parent].append(pid);
            }
        }
        ::closedir(proc);
    }
    if (!processes.contains(server))
        return activity;
    activity.known = true;
    QList<pid_t> pending{server};
    QSet<pid_t> counted; // a reading of /proc is no snapshot: a pid reused meanwhile may close a loop
    while (!pending.isEmpty()) {
        const pid_t pid = pending.takeLast();
        if (counted.contains(pid))
            continue;
        counted.insert(pid);
        const ProcessStat stat = processes.value(pid);
        activity.ticks += stat.ticks;
        activity.running = activity.running || stat.running;
        pending.append(children.value(pid));
    }
    return activity;
}

} // namespace pemberly
