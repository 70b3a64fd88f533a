/*
 * Installs one handler for fatal signals. While dumps are enabled, it writes the signal, the
 * process id and a backtrace to crash-<seconds>-<pid>.txt in the dump folder, then re-raises the
 * signal. The folder path lives in two fixed buffers chosen by an atomic index, so the handler
 * reads it without a lock. The file's text is built with the bounded Text appender.
 */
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
// Two buffers: a new folder is written into the one the handler is not reading, then published.
char g_folders[2][1024] = {"./LogPath", ""};
std::atomic<int> g_folderIndex{0};
std::mutex g_folderMutex;

const int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Bounded appends into a fixed buffer, usable from a signal handler (no snprintf there).
struct Text
{
    char* buf;
    size_t cap;
    size_t len = 0;

    void add(const char* s)
    {
        // Stops one short of cap so the terminator always fits; longer text is cut off.
        while (*s && len + 1 < cap) {
            buf[len++] = *s++;
        }
        buf[len] = '\0';
    }
    void add(long v)
    {
        char digits[24];
        int n = 0;
        // Negating in unsigned arithmetic keeps the most negative long representable. Digits come
        // out lowest first, so -42 is stored as 2, 4 and written as '-', '4', '2'.
        unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && n < static_cast<int>(sizeof digits));
        if (v < 0) {
            add("-");
        }
        while (n > 0 && len + 1 < cap) {
            buf[len++] = digits[--n];
        }
        buf[len] = '\0';
    }
};

void writeText(int fd, const char* s, size_t n)
{
    ssize_t ignored = ::write(fd, s, n);
    (void)ignored;
}

// Only async-signal-safe calls from here on (backtrace is warmed up at install time).
void onFatalSignal(int sig, siginfo_t*, void*)
{
    if (g_enabled.load()) {
        const char* folder = g_folders[g_folderIndex.load()];
        ::mkdir(folder, 0755);
        char path[1200];
        Text p{path, sizeof path};
        p.add(folder);
        p.add("/crash-");
        p.add(static_cast<long>(::time(nullptr)));
        p.add("-");
        p.add(static_cast<long>(::getpid()));
        p.add(".txt");
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char head[128];
            Text h{head, sizeof head};
            h.add("Fatal signal ");
            h.add(static_cast<long>(sig));
            h.add(" in process ");
            h.add(static_cast<long>(::getpid()));
            h.add("\nBacktrace:\n");
            writeText(fd, head, h.len);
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
    // Only the first call installs; later calls return at once.
    if (g_installed.exchange(true)) {
        return;
    }
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction sa
    {
    };
    sa.sa_sigaction = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a second fault inside the handler ends
    // the process.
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
        ::mkdir(DumpFolder().c_str(), 0755);
    }
}

void DumpUtil::SetDumpFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    // Writes into the slot the index does not point at, then publishes it by flipping the index.
    const int next = 1 - g_folderIndex.load();
    std::snprintf(g_folders[next], sizeof g_folders[next], "%s", folder.c_str());
    g_folderIndex = next;
}

std::string DumpUtil::DumpFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_folders[g_folderIndex.load()];
}

} // namespace keelson
