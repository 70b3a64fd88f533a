// A program that records the simulated world's first camera (YUY2 640x480 at 30 fps) with its
// microphone into the folder given as its argument, printing "elapsed <ms>" every 100 ms of
// recording, until it is killed. The killed-recording test starts it and kills it.
#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "recording/UsbDevRecordController.h"
#include "sdk/TrellisCall.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rec_child <folder>\n");
        return 2;
    }
    auto* manager = CSingleton<camwise::UsbDevManage>::Instance();
    if (!CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit()) {
        std::fprintf(stderr, "no SDK\n");
        return 1;
    }
    manager->updateDevInfo(true);
    const auto cameras = manager->getUsbDevList();
    const auto mics = manager->getAudioDevList();
    if (cameras.empty() || mics.empty()) {
        std::fprintf(stderr, "no camera or microphone\n");
        return 1;
    }
    camwise::UsbDev* camera = cameras.front();
    UsbVideoParam video{};
    video.dwStreamType = USB_STREAM_YUY2;
    video.dwWidth = 640;
    video.dwHeight = 480;
    video.dwFrameRate = 30;
    if (!manager->setParamInfo(camera, &video, USB_SET_VIDEO_PARAM)) {
        std::fprintf(stderr, "video mode refused\n");
        return 1;
    }
    manager->storeVideoParam(camera, video);
    // Never destroyed: the process ends by a kill.
    auto* controller = new camwise::UsbDevRecordController;
    if (!controller->startRecord(camera, mics.front(), argv[1])) {
        std::fprintf(stderr, "recording did not start\n");
        return 1;
    }
    const int64_t start = keelson::TimeUtil::TickMs();
    for (;;) {
        keelson::TimeUtil::SleepMs(100);
        std::printf("elapsed %lld\n", static_cast<long long>(keelson::TimeUtil::TickMs() - start));
        std::fflush(stdout);
    }
}
