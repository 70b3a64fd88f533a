/* Binds libPemberly.so by name as an outside program without Qt does and calls its exports; the
 * dialog shows in the library's helper program, into which this program has the script library
 * preloaded (PemberlyScript.cpp), which answers it and logs what it sees in the helper.
 *
 *   dlopen_check LIB SCRIPT LOG MODE [options]
 *
 * MODE:
 *   --dialog          the scripted answers come back: a choice, Cancel, OK on an empty list, a name
 *                     that does not fit, ShowTestDlg; a null buffer is refused without a dialog
 *   --once            one video call: the scripted choice comes back
 *   --no-dialog       every export returns 0 with an empty name, and no dialog shows; the three
 *                     calls run at once, on threads of their own
 *   --shown-then=A    one video call whose helper shows its dialog and then does A (kill, exit,
 *                     close-pipe): 0 and an empty name
 *   --late=N          one video call answered N ms after its helper started: the answer comes back
 * options:
 *   --within-ms=N       every call returns within N ms
 *   --shown-bound-ms=N  the library's bound on a display that shows nothing, in the tests' copy
 *   --ignore-sigchld    SIGCHLD ignored, so that the kernel reaps every child
 *   --reap-children     a SIGCHLD handler that reaps every child
 *   --sigpipe-default   SIGPIPE at its default, which ends the process
 *   --timer-signals     a timer's signal every 20 ms, its handler without SA_RESTART
 *   --on-thread         the --once call made on a thread of its own, which ends after it
 *   --chdir=PATH        the current folder changed to PATH once the library is loaded
 *   --close-fd=N        descriptor N (0, 1 or 2) closed once the library is loaded; Qt is asked for
 *                       its platform's messages (QT_LOGGING_RULES), so that the helper writes early
 *
 * In every mode this process holds a descriptor without close-on-exec, ignores SIGTERM and blocks
 * SIGUSR2, and its heap holds a marker: each helper must start with none of those (descriptors 0 to
 * 3 only, no signal blocked or ignored), must be gone once its call returns, and the marker must
 * never be printed. */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <uchar.h>
#include <unistd.h>

typedef int (*ShowFn)(char16_t*, int);

static const char* logPath;
static long logRead; /* bytes of the script's log looked at */
static int shownCount;
static int helpers;
static int failures;
static long withinMs = -1;
static int onThread;
static const char* expectedKind; /* of the helpers of the next call: "video" or "audio" */

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

static double milliseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static int equals(const char16_t* a, const char* b)
{
    size_t i = 0;
    for (; b[i]; ++i)
        if (a[i] != (char16_t)(unsigned char)b[i])
            return 0;
    return a[i] == 0;
}

/* The value of a "--name=N" option, or -1 when arg is not that option. */
static long option(const char* arg, const char* name)
{
    const size_t length = strlen(name);
    return strncmp(arg, name, length) == 0 && arg[length] == '=' ? atol(arg + length + 1) : -1;
}

static void tick(int signal)
{
    (void)signal;
}

static void reapEvery(int signal)
{
    (void)signal;
    const int saved = errno;
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
    errno = saved;
}

/* Signals (a mask as /proc shows it, signal n at bit n - 1) but the C library's own between 32 and
 * SIGRTMIN, which it sets up in every new process itself. */
static unsigned long long callersSignals(unsigned long long mask)
{
    for (int signal = 32; signal < SIGRTMIN; ++signal)
        mask &= ~(1ULL << (signal - 1));
    return mask;
}

/* Whether the process has gone. Where SIGCHLD is ignored the kernel releases a child that has ended
 * just after its parent's wait for it returns: a moment is allowed for that; a helper left running
 * stays. */
static int gone(pid_t pid)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return 1;
        const struct timespec moment = {0, 10 * 1000 * 1000};
        nanosleep(&moment, NULL);
    }
    return 0;
}

/* What the helpers of the call just made logged: each started with nothing of ours and is gone. */
static void checkHelpers(const char* what)
{
    FILE* log = fopen(logPath, "r");
    if (!log)
        return; /* no helper started yet */
    fseek(log, logRead, SEEK_SET);
    char line[512];
    while (fgets(line, sizeof line, log)) {
        char message[600];
        line[strcspn(line, "\n")] = 0;
        long pid = 0;
        if (sscanf(line, "pid %ld", &pid) == 1) {
            ++helpers;
            snprintf(message, sizeof message, "%s: the helper %ld is gone once the call returns", what, pid);
            check(gone((pid_t)pid), message);
        } else if (strncmp(line, "kind ", 5) == 0 && expectedKind) {
            snprintf(message, sizeof message, "%s: the helper shows the %s list, not %s", what, expectedKind,
                     line + 5);
            check(strcmp(line + 5, expectedKind) == 0, message);
        } else if (strcmp(line, "shown") == 0) {
            ++shownCount;
        } else if (strncmp(line, "fds ", 4) == 0) {
            snprintf(message, sizeof message, "%s: the helper holds only descriptors 0 to 3, not %s", what,
                     line + 4);
            check(strcmp(line + 4, "0,1,2,3") == 0, message);
        } else if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0) {
            snprintf(message, sizeof message, "%s: the helper starts with no signal blocked or ignored: %s",
                     what, line);
            check(callersSignals(strtoull(line + 7, NULL, 16)) == 0, message);
        }
    }
    logRead = ftell(log);
    fclose(log);
}

/* One call, timed and followed by the look at its helpers. */
#define CALL(result, call, what)                                                                             \
    do {                                                                                                     \
        const double started = milliseconds();                                                               \
        result = (call);                                                                                     \
        const double took = milliseconds() - started;                                                        \
        if (withinMs >= 0 && took > (double)withinMs) {                                                      \
            fprintf(stderr, "FAIL: %s took %.0f ms, more than %ld\n", what, took, withinMs);                 \
            ++failures;                                                                                      \
        }                                                                                                    \
        checkHelpers(what);                                                                                  \
    } while (0)

static void script(const char* entries, const char* choose, const char* action)
{
    char value[512];
    snprintf(value, sizeof value, "%s|%s|%s", entries, choose, action);
    setenv("PEMBERLY_SCRIPT", value, 1);
}

/* Hands the test options to the tests' copy of the library, and sets the caller up as they say; 0
 * when one is unknown or the library has no test control. */
static int applyOptions(void* lib, int count, char** options)
{
    for (int i = 0; i < count; ++i) {
        const long bound = option(options[i], "--shown-bound-ms");
        const long within = option(options[i], "--within-ms");
        if (bound >= 0) {
            void (*shownBound)(int) = NULL;
            *(void**)&shownBound = dlsym(lib, "pemberly_test_shown_bound");
            if (!shownBound) {
                fprintf(stderr, "the library has no test control: %s\n", options[i]);
                return 0;
            }
            shownBound((int)bound);
        } else if (within >= 0) {
            withinMs = within;
        } else if (strcmp(options[i], "--on-thread") == 0) {
            onThread = 1;
        } else if (strncmp(options[i], "--chdir=", 8) == 0) {
            if (chdir(options[i] + 8) != 0) {
                fprintf(stderr, "chdir %s: %s\n", options[i] + 8, strerror(errno));
                return 0;
            }
        } else if (option(options[i], "--close-fd") >= 0 && option(options[i], "--close-fd") <= 2) {
            setenv("QT_LOGGING_RULES", "qt.qpa.*=true", 1);
            close((int)option(options[i], "--close-fd"));
        } else if (strcmp(options[i], "--ignore-sigchld") == 0) {
            signal(SIGCHLD, SIG_IGN);
        } else if (strcmp(options[i], "--reap-children") == 0) {
            struct sigaction reaper;
            memset(&reaper, 0, sizeof reaper);
            reaper.sa_handler = reapEvery;
            sigemptyset(&reaper.sa_mask);
            sigaction(SIGCHLD, &reaper, NULL);
        } else if (strcmp(options[i], "--sigpipe-default") == 0) {
            signal(SIGPIPE, SIG_DFL);
        } else if (strcmp(options[i], "--timer-signals") == 0) {
            struct sigaction ticker;
            memset(&ticker, 0, sizeof ticker);
            ticker.sa_handler = tick;
            sigemptyset(&ticker.sa_mask);
            sigaction(SIGALRM, &ticker, NULL);
            const struct itimerval every = {{0, 20000}, {0, 20000}};
            setitimer(ITIMER_REAL, &every, NULL);
        } else {
            fprintf(stderr, "unknown option: %s\n", options[i]);
            return 0;
        }
    }
    return 1;
}

/* What must not reach a helper. */
static char* holdCallersOwn(void)
{
    const int leaked = open("/dev/null", O_RDONLY); /* no O_CLOEXEC */
    (void)leaked;
    signal(SIGTERM, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, NULL);
    static const char marker[] = "CALLER-HEAP-MARKER-";
    char* heap = malloc(1 << 16);
    for (size_t i = 0; heap && i + sizeof marker <= (1 << 16); i += sizeof marker - 1)
        memcpy(heap + i, marker, sizeof marker - 1);
    return heap;
}

static int dialogs(ShowFn video, ShowFn audio, int (*test)(void))
{
    char16_t buf[64];
    int n = 0;
    memset(buf, 0x55, sizeof buf);
    script("/dev/video9;/dev/video3", "/dev/video9", "ok");
    expectedKind = "video";
    CALL(n, video(buf, 64), "a choice");
    check(n == 11 && equals(buf, "/dev/video9"), "a scripted choice comes back");

    memset(buf, 0x55, sizeof buf);
    script("/dev/video9;/dev/video3", "/dev/video3", "cancel");
    CALL(n, video(buf, 64), "Cancel");
    check(n == 0 && buf[0] == 0, "Cancel gives 0 and an empty name");

    memset(buf, 0x55, sizeof buf);
    script("", "", "ok");
    expectedKind = "audio";
    CALL(n, audio(buf, 64), "OK on an empty list");
    check(n == 0 && buf[0] == 0, "OK with nothing chosen gives 0 and an empty name");

    memset(buf, 0x55, sizeof buf);
    script("/dev/video9", "/dev/video9", "ok");
    CALL(n, audio(buf, 4), "a name that does not fit");
    check(n == 0 && buf[0] == 0 && buf[4] == 0x5555, "a name that does not fit is not cut");

    script("/dev/video9", "/dev/video9", "ok");
    expectedKind = "video";
    CALL(n, test(), "ShowTestDlg");
    check(n == 0, "ShowTestDlg gives 0");

    const int before = shownCount;
    CALL(n, video(NULL, 64), "a null buffer");
    check(n == 0 && shownCount == before, "a null buffer is refused without a dialog");
    check(shownCount == 5, "every other call showed its dialog");
    check(helpers == 5, "every dialog had a helper of its own");
    return failures == 0;
}

struct Call
{
    ShowFn show; /* NULL: ShowTestDlg */
    int (*test)(void);
    int result;
    double took;
    char16_t buf[64];
};

static void* callOnThread(void* argument)
{
    struct Call* call = argument;
    memset(call->buf, 0x55, sizeof call->buf);
    const double started = milliseconds();
    call->result = call->show ? call->show(call->buf, 64) : call->test();
    call->took = milliseconds() - started;
    return NULL;
}

/* The three calls at once: each waits out its own display on its own. */
static int noDialogs(ShowFn video, ShowFn audio, int (*test)(void))
{
    script("/dev/video9", "/dev/video9", "ok");
    struct Call calls[3] = {{video, NULL, -1, 0, {0}}, {audio, NULL, -1, 0, {0}}, {NULL, test, -1, 0, {0}}};
    static const char* names[3] = {"video", "audio", "ShowTestDlg"};
    pthread_t threads[3];
    int started[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        started[i] = pthread_create(&threads[i], NULL, callOnThread, &calls[i]) == 0;
    for (int i = 0; i < 3; ++i) {
        char message[128];
        if (!started[i] || pthread_join(threads[i], NULL) != 0) {
            snprintf(message, sizeof message, "%s: the call ran", names[i]);
            check(0, message);
            continue;
        }
        snprintf(message, sizeof message, "%s: no dialog gives 0 and an empty name", names[i]);
        check(calls[i].result == 0 && (!calls[i].show || calls[i].buf[0] == 0), message);
        if (withinMs >= 0 && calls[i].took > (double)withinMs) {
            fprintf(stderr, "FAIL: %s took %.0f ms, more than %ld\n", names[i], calls[i].took, withinMs);
            ++failures;
        }
    }
    checkHelpers("the three calls");
    check(shownCount == 0, "no dialog showed");
    return failures == 0;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s libPemberly.so libpemberly_script.so LOG MODE [options]\n", argv[0]);
        return 2;
    }
    const char* mode = argv[4];
    logPath = argv[3];
    char* heap = holdCallersOwn();
    /* The helper gets the script and its log through the environment it inherits; the script is
     * built with the same sanitizer as the helper, whose runtime then does not come first. */
    setenv("LD_PRELOAD", argv[2], 1);
    setenv("PEMBERLY_SCRIPT_LOG", logPath, 1);
    char asan[1024];
    const char* asanOptions = getenv("ASAN_OPTIONS");
    snprintf(asan, sizeof asan, "%s%sverify_asan_link_order=0", asanOptions ? asanOptions : "",
             asanOptions && *asanOptions ? ":" : "");
    setenv("ASAN_OPTIONS", asan, 1);

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    int (*test)(void) = NULL;
    ShowFn video = NULL, audio = NULL;
    *(void**)&test = dlsym(lib, "ShowTestDlg");
    *(void**)&video = dlsym(lib, "ShowVideoDevDlg");
    *(void**)&audio = dlsym(lib, "ShowAudioDevDlg");
    if (!test || !video || !audio) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    if (!applyOptions(lib, argc - 5, argv + 5))
        return 2;
    check(!dlsym(lib, "_ZN8pemberly10copyChoiceERK7QStringPDsi"), "only the exports are visible");

    int passed = 0;
    char16_t buf[64];
    int n = 0;
    const long late = option(mode, "--late");
    if (strcmp(mode, "--dialog") == 0) {
        passed = dialogs(video, audio, test);
    } else if (strcmp(mode, "--once") == 0) {
        script("/dev/video9;/dev/video3", "/dev/video3", "ok");
        memset(buf, 0x55, sizeof buf);
        expectedKind = "video";
        if (onThread) {
            struct Call call = {video, NULL, -1, 0, {0}};
            pthread_t thread;
            check(pthread_create(&thread, NULL, callOnThread, &call) == 0 && pthread_join(thread, NULL) == 0,
                  "the call ran on its thread");
            n = call.result;
            memcpy(buf, call.buf, sizeof buf);
            checkHelpers("a choice on a thread");
        } else {
            CALL(n, video(buf, 64), "a choice");
        }
        check(n == 11 && equals(buf, "/dev/video3"), "a scripted choice comes back");
        check(shownCount == 1 && helpers == 1, "the dialog showed in a helper");
        passed = failures == 0;
    } else if (strcmp(mode, "--no-dialog") == 0) {
        passed = noDialogs(video, audio, test);
    } else if (strncmp(mode, "--shown-then=", 13) == 0) {
        script("/dev/video9", "/dev/video9", mode + 13);
        memset(buf, 0x55, sizeof buf);
        CALL(n, video(buf, 64), "a helper that goes after showing its dialog");
        check(n == 0 && buf[0] == 0, "a helper gone without an answer gives 0 and an empty name");
        check(shownCount == 1 && helpers == 1, "the dialog showed");
        passed = failures == 0;
    } else if (late >= 0) {
        char action[32];
        snprintf(action, sizeof action, "late:%ld", late);
        script("/dev/video9;/dev/video3", "/dev/video3", action);
        memset(buf, 0x55, sizeof buf);
        const long bound = withinMs;
        withinMs = -1; /* the person takes their time */
        CALL(n, video(buf, 64), "a late answer");
        withinMs = bound;
        check(n == 11 && equals(buf, "/dev/video3"), "an answer given after the bound comes back");
        passed = failures == 0;
    } else {
        fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    check(heap != NULL, "the marker is in the heap");
    dlclose(lib);
    free(heap);
    if (passed && failures == 0)
        printf("pemberly dlopen check passed (%s)\n", mode);
    return failures ? 1 : 0;
}
