// The three repackers of the muxed recording against libyuv on a 1920x1080 frame. Each pair runs in
// the same process; the ratio printed at the end is libyuv's time divided by ours (>= 1: we are
// no slower). I420ToNV12 and NV12ToI420 call libyuv themselves, so their ratio shows what the checks
// around the call cost (about 1.00); YUY2ToYV12 is our own loop.
// Before timing, each pair must make the very same frame from the same source (for YUY2, one whose
// row pairs share their chroma, where taking the even row and averaging the two agree); a pair that
// does not is refused and the program exits non-zero without a ratio.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "recording/ConvertBase.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr size_t kY = size_t(kW) * kH;
constexpr size_t kQ = kY / 4;

std::vector<uint8_t> source(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 2654435761u >> 13);
    return v;
}

void setBytes(benchmark::State& state, size_t in, size_t out)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in + out));
}

void BM_I420ToNV12_Ours(benchmark::State& state)
{
    const auto src = source(kY * 3 / 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(camwise::I420ToNV12(src.data(), kW, kH, dst.data()));
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

void BM_I420ToNV12_Libyuv(benchmark::State& state)
{
    const auto src = source(kY * 3 / 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        libyuv::I420ToNV12(src.data(), kW, src.data() + kY, kW / 2, src.data() + kY + kQ, kW / 2, dst.data(),
                           kW, dst.data() + kY, kW, kW, kH);
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

void BM_NV12ToI420_Ours(benchmark::State& state)
{
    const auto src = source(kY * 3 / 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(camwise::NV12ToI420(src.data(), kW, kH, dst.data()));
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

void BM_NV12ToI420_Libyuv(benchmark::State& state)
{
    const auto src = source(kY * 3 / 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        libyuv::NV12ToI420(src.data(), kW, src.data() + kY, kW, dst.data(), kW, dst.data() + kY, kW / 2,
                           dst.data() + kY + kQ, kW / 2, kW, kH);
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

void BM_YUY2ToYV12_Ours(benchmark::State& state)
{
    const auto src = source(kY * 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(camwise::YUY2ToYV12(src.data(), kW, kH, dst.data()));
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

// libyuv's YUY2ToI420 with the chroma planes swapped gives Y, V, U (it averages two rows of chroma
// where ours takes the even row: the same shape of work).
void BM_YUY2ToYV12_Libyuv(benchmark::State& state)
{
    const auto src = source(kY * 2);
    std::vector<uint8_t> dst(kY * 3 / 2);
    for (auto _ : state) {
        libyuv::YUY2ToI420(src.data(), kW * 2, dst.data(), kW, dst.data() + kY + kQ, kW / 2, dst.data() + kY,
                           kW / 2, kW, kH);
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size(), dst.size());
}

BENCHMARK(BM_I420ToNV12_Ours);
BENCHMARK(BM_I420ToNV12_Libyuv);
BENCHMARK(BM_NV12ToI420_Ours);
BENCHMARK(BM_NV12ToI420_Libyuv);
BENCHMARK(BM_YUY2ToYV12_Ours);
BENCHMARK(BM_YUY2ToYV12_Libyuv);

// Prints as usual and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Ours and libyuv's output of each pair on the same source; empty when they agree, else the pair.
std::string differingPair()
{
    const auto planar = source(kY * 3 / 2);
    std::vector<uint8_t> ours(kY * 3 / 2);
    std::vector<uint8_t> ref(kY * 3 / 2);
    camwise::I420ToNV12(planar.data(), kW, kH, ours.data());
    libyuv::I420ToNV12(planar.data(), kW, planar.data() + kY, kW / 2, planar.data() + kY + kQ, kW / 2,
                       ref.data(), kW, ref.data() + kY, kW, kW, kH);
    if (ours != ref)
        return "I420ToNV12";
    camwise::NV12ToI420(planar.data(), kW, kH, ours.data());
    libyuv::NV12ToI420(planar.data(), kW, planar.data() + kY, kW, ref.data(), kW, ref.data() + kY, kW / 2,
                       ref.data() + kY + kQ, kW / 2, kW, kH);
    if (ours != ref)
        return "NV12ToI420";
    auto yuy2 = source(kY * 2);
    for (int row = 1; row < kH; row += 2) { // odd rows: their own luma, the even row's chroma
        uint8_t* odd = yuy2.data() + size_t(row) * kW * 2;
        const uint8_t* even = odd - size_t(kW) * 2;
        for (int i = 1; i < kW * 2; i += 2)
            odd[i] = even[i];
    }
    camwise::YUY2ToYV12(yuy2.data(), kW, kH, ours.data());
    libyuv::YUY2ToI420(yuy2.data(), kW * 2, ref.data(), kW, ref.data() + kY + kQ, kW / 2, ref.data() + kY,
                       kW / 2, kW, kH);
    if (ours != ref)
        return "YUY2ToYV12";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string differs = differingPair();
    if (!differs.empty()) {
        std::fprintf(stderr, "REFUSED: %s makes another frame than libyuv's; no ratio\n", differs.c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlibyuv time / our time at %dx%d (>= 1.00: no slower than libyuv)\n", kW, kH);
    for (const char* name : {"I420ToNV12", "NV12ToI420", "YUY2ToYV12"}) {
        const auto ours = reporter.times.find(std::string("BM_") + name + "_Ours");
        const auto ref = reporter.times.find(std::string("BM_") + name + "_Libyuv");
        if (ours != reporter.times.end() && ref != reporter.times.end() && ours->second > 0)
            std::printf("  %-12s %.2f\n", name, ref->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
