/* Binds libVexlo.so by name as an outside program does, finds every export, formats a version and
 * enumerates on the real back end: on a machine without a camera that finds nothing and writes
 * nothing to the standard error output. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <uchar.h>
#include <unistd.h>

#include "vexlo.h"

/* Each name must resolve through dlsym on the handle, or the check ends with exit code 1. */
static const char* const kExports[] = {
    "KT_UVC_Init",
    "KT_UVC_Deinit",
    "KT_UVC_EnumDevice",
    "KT_UVC_GetDevCount",
    "KT_UVC_GetDevInst",
    "KT_UVC_SetUpdateAll",
    "KT_UVC_Upgrade",
    "KT_UVC_GetDevInfo",
    "KT_UVC_SetDevInfo",
    "KT_UVC_GetInfoMsg",
    "KT_UVC_RebootDev",
    "KT_UVC_SetSerial",
    "KT_UVC_GetFirmwareVersion",
    "KT_UVC_GetFileVersion",
    "KT_UVC_VersionToStr",
};

int main(int argc, char** argv)
{
    /* Exit code 2 means a missing argument, 1 means a failed step, and 0 is returned only at the
       end. */
    if (argc < 2) {
        fprintf(stderr, "usage: %s libVexlo.so\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves every undefined symbol at load, so an unmet dependency fails here.
       RTLD_LOCAL keeps the symbols out of the global scope, so only the handle finds them. */
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        if (!dlsym(lib, kExports[i])) {
            fprintf(stderr, "missing export %s\n", kExports[i]);
            return 1;
        }
    }
    /* Nothing but the exports is visible. */
    if (dlsym(lib, "_ZN5vexlo6moduleEv")) {
        fprintf(stderr, "internal symbol exported\n");
        return 1;
    }
    /* The void pointers from dlsym are cast to the signatures the header declares for these
       exports. */
    int (*init)(int, const VexloChar*) = (int (*)(int, const VexloChar*))dlsym(lib, "KT_UVC_Init");
    int (*toStr)(UvcFwVersion, VexloChar*) =
        (int (*)(UvcFwVersion, VexloChar*))dlsym(lib, "KT_UVC_VersionToStr");
    int (*deinit)(void) = (int (*)(void))dlsym(lib, "KT_UVC_Deinit");
    /* Passes a null configuration path; any result other than 1 ends the check. */
    if (init(0, NULL) != 1) {
        fprintf(stderr, "KT_UVC_Init failed\n");
        return 1;
    }
    /* 2021-03-15 10:30 */
    const UvcFwVersion v = 21u | 3u << 8 | 15u << 14 | 10u << 20 | 30u << 26;
    VexloChar out[VEXLO_VERSION_STR_CHARS];
    if (toStr(v, out) != 1) {
        fprintf(stderr, "KT_UVC_VersionToStr failed\n");
        return 1;
    }
    const char* expected = "2021-03-15-1030";
    /* The loop runs up to i == strlen, so the terminator is compared too and a longer text fails.
       Each byte is widened through unsigned char to a VexloChar. */
    for (size_t i = 0; i <= strlen(expected); ++i) {
        if (out[i] != (VexloChar)(unsigned char)expected[i]) {
            fprintf(stderr, "KT_UVC_VersionToStr wrote a different text\n");
            return 1;
        }
    }

    int (*enumDevices)(void) = (int (*)(void))dlsym(lib, "KT_UVC_EnumDevice");
    unsigned char (*count)(void) = (unsigned char (*)(void))dlsym(lib, "KT_UVC_GetDevCount");
    /* Standard error points at a temporary file only during the enumeration. The flushes keep
       buffered output from before and after out of it, and the saved descriptor restores fd 2. */
    FILE* errors = tmpfile();
    if (!errors)
        return 1;
    fflush(stderr);
    const int savedErr = dup(2);
    dup2(fileno(errors), 2);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    enumDevices();
    clock_gettime(CLOCK_MONOTONIC, &t1);
    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    /* Seeking to the end makes ftell return the number of bytes written to fd 2. */
    fseek(errors, 0, SEEK_END);
    const long errorBytes = ftell(errors);
    /* The nanosecond part may be negative, but combined with the seconds it still gives the total:
       1 s and -400000000 ns make 1000 - 400 = 600 ms. The time is only printed, never checked. */
    const long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
    printf("KT_UVC_EnumDevice: %d devices in %ld ms\n", count(), ms);
    if (errorBytes != 0) {
        fprintf(stderr, "KT_UVC_EnumDevice wrote %ld bytes to the standard error output\n", errorBytes);
        return 1;
    }
    /* Any device fails the check, which expects a machine without one. */
    if (count() != 0) {
        fprintf(stderr, "KT_UVC_EnumDevice found devices on a machine without any\n");
        return 1;
    }
    /* Deinit runs before dlclose, while the library's code is still mapped. */
    deinit();
    dlclose(lib);
    printf("ok\n");
    return 0;
}
