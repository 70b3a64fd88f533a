// Another program repairing a folder at the same time as the test: prints "ready", waits for a line
// on its input, repairs the folder and prints what it was told of each file ("<event> <value> <path>"),
// then "done <result> <repaired>".
#include <cstdint>
#include <cstdio>

#include "morphex/Morphex.h"

namespace {

void tell(const char* path, int event, int64_t value, void*)
{
    std::printf("%d %lld %s\n", event, static_cast<long long>(value), path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: repair_child <folder>\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    int repaired = -1;
    const int rc = MX_RepairUnfinishedEx(argv[1], nullptr, tell, nullptr, &repaired);
    std::printf("done %d %d\n", rc, repaired);
    return 0;
}
