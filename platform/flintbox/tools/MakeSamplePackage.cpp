// Writes the sample firmware package of the program folder: a package the simulated cameras take
// through the maintenance page's upgrade. It fits every simulated camera (vendor and product 0) and
// carries version 0x0200, which no camera of the default world reports, so a burn shows on the page.
//
//     make_sample_package <output file>
#include "FirmwarePackage.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr uint16_t kSampleVersion = 0x0200;
constexpr size_t kPayloadBytes = 64 * 1024;

// A payload that is the same on every build, so the package is too.
std::string payload()
{
    const std::string line = "Vistro simulated camera firmware 0x0200\n";
    std::string out;
    while (out.size() < kPayloadBytes)
        out += line;
    out.resize(kPayloadBytes);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string package = flintbox::detail::EncodePackage(kSampleVersion, 0, 0, payload());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
