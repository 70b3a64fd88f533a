#include "E2eAgentExit.h"

#include <dlfcn.h>
#include <link.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Paths of the GL drivers seen loaded; touched on the GUI thread and at exit only.
std::set<std::string>& seenDrivers()
{
    static auto* seen = new std::set<std::string>; // outlives every exit handler
    return *seen;
}

bool isGlDriver(const char* path)
{
    const size_t length = std::strlen(path);
    static const char kSuffix[] = "_dri.so";
    const size_t suffix = sizeof(kSuffix) - 1;
    return std::strstr(path, "/dri/") != nullptr && length > suffix &&
           std::strcmp(path + length - suffix, kSuffix) == 0;
}

// The GL drivers mapped now.
std::set<std::string> mappedDrivers()
{
    std::set<std::string> mapped;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && isGlDriver(info->dlpi_name)) {
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            }
            return 0;
        },
        &mapped);
    return mapped;
}

void pinMappedDrivers()
{
    for (const std::string& path : mappedDrivers()) {
        // Already loaded: this only marks it never to be unloaded. The handle is kept for good.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
            seenDrivers().insert(path);
        }
    }
}

void reportAtExit()
{
    std::fprintf(stdout, "E2E exit gl-drivers=%zu mapped=%zu\n", seenDrivers().size(),
                 mappedDrivers().size());
    std::fflush(stdout);
}

} // namespace

namespace e2eagent {

void keepGlDriversToExit()
{
    pinMappedDrivers();
    // Post routines run in the application's destructor, before its platform plug-in closes the
    // display: a driver loaded after the agent came up is pinned there.
    qAddPostRoutine(pinMappedDrivers);
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) {
        // Registered after the sanitizer's own handler, so it runs before the leak check.
        std::atexit(reportAtExit);
    }
}

void leakABlock()
{
    static char* volatile block;
    block = new char[128];
    block[0] = 1;
    block = nullptr;
}

} // namespace e2eagent
