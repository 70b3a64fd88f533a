// A 4 MB image downloaded to the scripted DFU device (4096-byte blocks, each answered busy once
// with a fixed poll time-out) on the real clock, beside the same number of poll waits alone: the
// least any DFU host can spend on this device. The ratio printed at the end is the download's time
// over that bound (goal: at most 1.10, the updater adds little of its own).
#include <benchmark/benchmark.h>

#include "Dfu.h"
#include "FakeDfu.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kImageSize = 4u << 20;
constexpr uint16_t kTransfer = 4096;
constexpr uint32_t kPollMs = 2;
constexpr size_t kBlocks = (kImageSize + kTransfer - 1) / kTransfer;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t tickMs()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void BM_Dfu_Download(benchmark::State& state)
{
    const std::vector<uint8_t> image(kImageSize, 0x5A);
    for (auto _ : state) {
        vexlo::fake::FakeDfuUsb usb;
        usb.deviceList[0] = vexlo::fake::FakeDfuUsb::dfuDevice(kTransfer);
        usb.script.pollMs = kPollMs;
        usb.keepJournal = false;
        usb.received.reserve(kImageSize);
        // A device that resets at the empty block: no manifestation wait, only the blocks' polls.
        usb.script.manifest.clear();
        usb.script.leaveAfterManifest = true;
        vexlo::DfuEnv env;
        env.usb = &usb;
        env.sleepMs = sleepMs;
        env.tickMs = tickMs;
        env.message = [](const std::string&) {};
        env.match = vexlo::parseUsbId(u"USB\\VID_0955&PID_701A");
        const auto outcome = vexlo::DfuDownloader(env).download(image.data(), image.size());
        if (outcome != vexlo::DfuDeviceGone || usb.received.size() != kImageSize)
            state.SkipWithError("download did not complete");
    }
}

void BM_Dfu_PollWaitsAlone(benchmark::State& state)
{
    for (auto _ : state)
        for (size_t i = 0; i < kBlocks; ++i)
            sleepMs(int(kPollMs));
}

BENCHMARK(BM_Dfu_Download)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dfu_PollWaitsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto get = [&](const char* name) {
        const auto it = reporter.ms.find(std::string("BM_Dfu_") + name + "/iterations:3");
        return it == reporter.ms.end() ? 0.0 : it->second;
    };
    const double download = get("Download"), waits = get("PollWaitsAlone");
    if (download > 0 && waits > 0) {
        std::printf("\n%zu blocks x %u ms: nominal %zu ms, poll waits alone %.0f ms, download %.0f ms\n",
                    kBlocks, kPollMs, kBlocks * kPollMs, waits, download);
        std::printf("download / poll waits alone: %.3f (goal <= 1.10)\n", download / waits);
    }
    benchmark::Shutdown();
    return 0;
}
