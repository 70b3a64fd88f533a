#include "keelson/DumpUtil.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace keelson {

namespace {
std::atomic<bool> g_enabled{false};
std::atomic<bool> g_installed{false};
char g_folder[1024] = "./LogPath";
std::mutex g_folderMutex;

const int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void writeText(int fd, const char* s)
{
    ssize_t ignored = ::write(fd, s, std::strlen(s));
    (void)ignored;
}

// Only async-signal-safe calls from here on (backtrace is warmed up at install time).
void onFatalSignal(int sig, siginfo_t*, void*)
{
    if (g_enabled.load()) {
        char path[1200];
        const time_t now = ::time(nullptr);
        std::snprintf(path, sizeof path, "%s/crash-%ld-%d.txt", g_folder, static_cast<long>(now),
                      static_cast<int>(::getpid()));
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char head[128];
            std::snprintf(head, sizeof head, "Fatal signal %d in process %d\nBacktrace:\n", sig,
                          static_cast<int>(::getpid()));
            writeText(fd, head);
            void* frames[64];
            const int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            ::close(fd);
        }
    }
    // Let the default action end the process (and write a core where enabled).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

void DumpUtil::RunCrashHandler()
{
    if (g_installed.exchange(true)) {
        return;
    }
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) {
        ::sigaction(sig, &sa, nullptr);
    }
    g_enabled = true;
}

void DumpUtil::SetDumpParam(bool enable)
{
    g_enabled = enable;
    if (enable) {
        ::mkdir(g_folder, 0755);
    }
}

void DumpUtil::SetDumpFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    std::snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
}

std::string DumpUtil::DumpFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_folder;
}

} // namespace keelson
