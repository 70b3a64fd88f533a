// A program that records the simulated world's first camera (YUY2 640x480 at 30 fps) with its
// microphone into the folder given as its argument, printing "elapsed <ms>" after every 100 ms of
// recording, up to three seconds; then it waits to be killed. The killed-recording test starts it and
// kills it.
//
// The frames are pumped by hand on the virtual clock, each written before it is reported, so the
// recording holds three seconds however busy the machine is: a camera running in real time on a
// loaded machine delivered fewer frames than the wall clock said.
#include <QCoreApplication>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>

#include "RecordingWorld.h"
#include "recording/UsbDevRecordController.h"
#include "usbsim/UsbStream.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rec_child <folder>\n");
        return 2;
    }
    recordtest::RecordingWorld world;
    if (!world.setUp()) {
        std::fprintf(stderr, "no camera or microphone\n");
        return 1;
    }
    if (!world.setVideoMode(USB_STREAM_YUY2, 640, 480, 30)) {
        std::fprintf(stderr, "video mode refused\n");
        return 1;
    }
    keelson::LogCapture log;
    // Never destroyed: the process ends by a kill.
    auto* controller = new camwise::UsbDevRecordController;
    if (!controller->startRecord(world.camera, world.microphone, argv[1])) {
        std::fprintf(stderr, "recording did not start\n");
        return 1;
    }
    const recordtest::StreamHandles streams = world.waitForStreams();
    if (streams.video < 0 || streams.audio < 0) {
        std::fprintf(stderr, "the streams did not start\n");
        return 1;
    }
    for (int ms = 100; ms <= 3000; ms += 100) {
        if (!world.record(streams, 30, 100, log)) {
            std::fprintf(stderr, "the recording fell behind\n");
            return 1;
        }
        std::printf("elapsed %d\n", ms);
        std::fflush(stdout);
    }
    // Nothing more happens until the test's signal ends the process.
    for (;;) {
        pause();
    }
}
