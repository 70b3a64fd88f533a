// Records a simulated camera's MP4 into the file named by its argument, on the clock, and reports the
// time recorded ("recorded <ms>") until it is killed; tst_mp4recording kills it.
#include "TrellisTestSupport.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    QGuiApplication app(argc, argv); // the camera's picture is drawn with Qt
    trellis::test::Reset();
    usbsim::DeviceDesc cam;
    cam.kind = usbsim::DeviceKind::Camera;
    cam.vid = 0x2bdf;
    cam.pid = 0x0280;
    cam.serial = "80000000_K_1";
    cam.name = "Killed Cam";
    cam.path = "usb-killed-cam";
    cam.videoFormats = {{usbsim::StreamH264, 640, 360, {30}}};
    usbsim::Bus::Instance()->plug(cam);
    if (!USB_Init()) {
        return 3;
    }
    const int login = trellistest::LoginByPath("usb-killed-cam");
    UsbRecordParam record{};
    record.dwSize = sizeof record;
    record.dwStreamType = USB_STREAM_MP4;
    strncpy(record.szFilePath, argv[1], sizeof record.szFilePath - 1);
    const int handle = USB_StartRecord(login, &record);
    if (handle < 0) {
        std::fprintf(stderr, "start failed: %d\n", USB_GetLastError());
        return 4;
    }
    // Until the test kills it; a test that went away leaves it ending on its own.
    for (int i = 0; i < 1200; ++i) {
        UsbRecordState state{};
        state.dwSize = sizeof state;
        if (!USB_GetRecordState(login, handle, &state)) {
            return 5;
        }
        std::printf("recorded %lld\n", static_cast<long long>(state.llRecordedMs));
        std::fflush(stdout);
        ::usleep(100 * 1000);
    }
    return 6;
}
