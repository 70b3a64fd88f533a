/* Binds libPemberly.so by name as an outside program without Qt does and calls each export; a
 * dialog that shows is answered by the script library, loaded first. With --dialog the environment
 * offers a platform that a person sees: the scripted answers must come back. With --no-dialog it
 * offers none (no platform that starts, or one nobody sees): every export must come back within a
 * second with nothing, no dialog, and the process must live on. --no-answer is the same for a
 * display server that takes the connection and never answers, which each call waits on for about
 * a second: within a few seconds then. Through the tests' copy of the library, --busy-limit-ms=N
 * after those shortens its bound on a display server to N ms, and --connect-floor-ms=N the least
 * time it gives Qt's own connection to N ms. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <uchar.h>

typedef int (*ShowFn)(char16_t*, int);

static void (*script)(const char*, const char*, int);
static int (*shown)(void);
static int (*appAlive)(void);
static int failures;
static double quickLimit = 1.0;

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

static double seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* A call that must come back at once: within quickLimit seconds. */
static void checkQuick(double started, const char* what)
{
    const double took = seconds() - started;
    if (took >= quickLimit) {
        fprintf(stderr, "FAIL: %s took %.2f s\n", what, took);
        ++failures;
    }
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
static int option(const char* arg, const char* name)
{
    const size_t length = strlen(name);
    return strncmp(arg, name, length) == 0 && arg[length] == '=' ? atoi(arg + length + 1) : -1;
}

/* Hands the test options to the tests' copy of the library; 0 when one is unknown or the library
 * has no test control. */
static int applyOptions(void* lib, int count, char** options)
{
    void (*busyLimit)(int) = NULL;
    void (*connectFloor)(int) = NULL;
    *(void**)&busyLimit = dlsym(lib, "pemberly_test_busy_answer_limit");
    *(void**)&connectFloor = dlsym(lib, "pemberly_test_connect_floor");
    for (int i = 0; i < count; ++i) {
        const int limit = option(options[i], "--busy-limit-ms");
        const int floor = option(options[i], "--connect-floor-ms");
        if ((limit < 0 && floor < 0) || !busyLimit || !connectFloor) {
            fprintf(stderr, "unknown option, or the library has no test control: %s\n", options[i]);
            return 0;
        }
        if (limit >= 0)
            busyLimit(limit);
        else
            connectFloor(floor);
    }
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 4 || (strcmp(argv[3], "--dialog") != 0 && strcmp(argv[3], "--no-dialog") != 0 &&
                     strcmp(argv[3], "--no-answer") != 0)) {
        fprintf(stderr,
                "usage: %s libPemberly.so libpemberly_script.so --dialog|--no-dialog|--no-answer "
                "[--busy-limit-ms=N] [--connect-floor-ms=N]\n",
                argv[0]);
        return 2;
    }
    const int dialog = strcmp(argv[3], "--dialog") == 0;
    if (strcmp(argv[3], "--no-answer") == 0)
        quickLimit = 5.0;
    void* driver = dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL);
    void* lib = driver ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : NULL;
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    *(void**)&script = dlsym(driver, "pemberly_script");
    *(void**)&shown = dlsym(driver, "pemberly_script_shown");
    *(void**)&appAlive = dlsym(driver, "pemberly_script_app_alive");
    int (*test)(void) = NULL;
    ShowFn video = NULL, audio = NULL;
    *(void**)&test = dlsym(lib, "ShowTestDlg");
    *(void**)&video = dlsym(lib, "ShowVideoDevDlg");
    *(void**)&audio = dlsym(lib, "ShowAudioDevDlg");
    if (!script || !shown || !appAlive || !test || !video || !audio) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    if (!applyOptions(lib, argc - 4, argv + 4))
        return 1;
    check(!dlsym(lib, "_ZN8pemberly10copyChoiceERK7QStringPDsi"), "only the exports are visible");

    char16_t buf[64];
    if (!dialog) {
        script("/dev/video9", "/dev/video9", 1);
        double started = seconds();
        memset(buf, 0x55, sizeof buf);
        check(video(buf, 64) == 0 && buf[0] == 0, "video: no dialog gives 0 and an empty name");
        checkQuick(started, "video");
        started = seconds();
        memset(buf, 0x55, sizeof buf);
        check(audio(buf, 64) == 0 && buf[0] == 0, "audio: no dialog gives 0 and an empty name");
        checkQuick(started, "audio");
        started = seconds();
        check(test() == 0, "ShowTestDlg gives 0");
        checkQuick(started, "ShowTestDlg");
        check(shown() == 0 && !appAlive(), "no dialog and no application");
        dlclose(lib);
        if (failures == 0)
            printf("pemberly without a dialog: the caller lives on\n");
        return failures ? 1 : 0;
    }
    memset(buf, 0x55, sizeof buf);
    script("/dev/video9;/dev/video3", "/dev/video9", 1);
    check(video(buf, 64) == 11 && equals(buf, "/dev/video9"), "a scripted choice comes back");
    check(!appAlive(), "the dialog's application is gone afterwards");

    memset(buf, 0x55, sizeof buf);
    script("/dev/video9;/dev/video3", "/dev/video3", 0);
    check(video(buf, 64) == 0 && buf[0] == 0, "Cancel gives 0 and an empty name");

    memset(buf, 0x55, sizeof buf);
    script("", NULL, 1);
    check(audio(buf, 64) == 0 && buf[0] == 0, "OK with nothing chosen gives 0 and an empty name");

    memset(buf, 0x55, sizeof buf);
    script("/dev/video9", "/dev/video9", 1);
    check(audio(buf, 4) == 0 && buf[0] == 0 && buf[4] == 0x5555, "a name that does not fit is not cut");

    script("/dev/video9", "/dev/video9", 1);
    check(test() == 0, "ShowTestDlg gives 0");

    const int before = shown();
    check(video(NULL, 64) == 0 && shown() == before, "a null buffer is refused without a dialog");
    check(shown() == 5, "every other call showed its dialog");

    dlclose(lib);
    if (failures == 0)
        printf("pemberly dlopen check passed\n");
    return failures ? 1 : 0;
}
