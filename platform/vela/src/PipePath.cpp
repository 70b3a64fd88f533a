// Where a named pipe lives: the user's runtime folder (private to the user by its mode), else a
// private folder of our own under /tmp that is checked to be ours before it is used.
#include "vela/StreamPipeLine.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vela {
namespace Base {
namespace {

bool privateFolder(const std::string& dir)
{
    struct stat st
    {
    };
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string CStreamPipeLine::socketPath(const std::string& pipeName)
{
    // Only the last component names the socket, in a safe alphabet: no name reaches outside the folder.
    std::string base = pipeName.substr(
        pipeName.find_last_of("\\/") == std::string::npos ? 0 : pipeName.find_last_of("\\/") + 1);
    for (char& c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            c = '_';
    if (base.empty() || base == "." || base == "..")
        return {};
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && privateFolder(runtime)) {
        dir = runtime;
    } else {
        dir = "/tmp/vela-" + std::to_string(::geteuid());
        ::mkdir(dir.c_str(), 0700);
        if (!privateFolder(dir))
            return {};
    }
    const std::string path = dir + "/" + base;
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

} // namespace Base
} // namespace Vela
