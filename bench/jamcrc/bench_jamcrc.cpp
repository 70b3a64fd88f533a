// JAMCRC over a 64 MB firmware-sized buffer against zlib's crc32 (the same reflected polynomial;
// zlib inverts at both ends, JAMCRC does not) and memcpy of the same buffer, in the same run. The
// ratio printed at the end is zlib's time divided by ours (>= 1: no slower than zlib).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Crc32.h"

namespace {

constexpr size_t kSize = 64u << 20;

const std::vector<uint8_t>& buffer()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> b(kSize);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 2654435761u >> 13);
        return b;
    }();
    return v;
}

void BM_JamCrc_Ours(benchmark::State& state)
{
    const auto& b = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexlo::jamcrc(b.data(), b.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_JamCrc_Zlib(benchmark::State& state)
{
    const auto& b = buffer();
    for (auto _ : state) {
        // zlib takes at most 4 GB per call; 64 MB is one call.
        const uLong crc = crc32(0L, b.data(), uInt(b.size()));
        benchmark::DoNotOptimize(crc ^ 0xFFFFFFFFu);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_JamCrc_Memcpy(benchmark::State& state)
{
    const auto& b = buffer();
    std::vector<uint8_t> dst(kSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), b.data(), b.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_JamCrc_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamCrc_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamCrc_Memcpy)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3; // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    // The same answer first: a fast wrong checksum is no result.
    const auto& b = buffer();
    if (vexlo::jamcrc(b.data(), b.size()) != (crc32(0L, b.data(), uInt(b.size())) ^ 0xFFFFFFFFu)) {
        std::fprintf(stderr, "JAMCRC differs from zlib's crc32\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto get = [&](const char* name) {
        const auto it = reporter.seconds.find(std::string("BM_JamCrc_") + name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    const double ours = get("Ours"), zlib = get("Zlib"), copy = get("Memcpy");
    if (ours > 0 && zlib > 0 && copy > 0) {
        const double gb = double(kSize) / 1e9;
        std::printf("\nover %zu MB: ours %.2f GB/s, zlib crc32 %.2f GB/s, memcpy %.2f GB/s\n", kSize >> 20,
                    gb / ours, gb / zlib, gb / copy);
        std::printf("zlib time / our time: %.2f (>= 1.00: no slower than zlib)\n", zlib / ours);
    }
    benchmark::Shutdown();
    return 0;
}
