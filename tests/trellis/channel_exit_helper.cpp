// Starts a preview, a stream callback and a recording and then leaves main without stopping any of
// them: the SDK must end its threads and complete the recording on its own at exit.
#include "TrellisTestSupport.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Counts frames the stream callback delivers; main's loop reads it to wait for a third frame.
std::atomic<int> g_frames{0};

void onFrame(int, tagUSB_FRAME_INFO*, void*)
{
    ++g_frames;
}

} // namespace

int main(int argc, char** argv)
{
    // argv[1] is the recording's file path; exit codes 2, 3 and 4 tell the caller which step
    // failed.
    if (argc < 2) {
        return 2;
    }
    QApplication app(argc, argv);
    trellis::test::Reset();
    usbsim::DeviceDesc cam;
    cam.kind = usbsim::DeviceKind::Camera;
    cam.vid = 0x2bdf;
    cam.pid = 0x0280;
    cam.serial = "80000000_E_1";
    cam.name = "Exit Cam";
    cam.path = "usb-exit-cam";
    cam.videoFormats = {{usbsim::StreamMjpeg, 320, 240, {30}}};
    usbsim::Bus::Instance()->plug(cam);
    if (!USB_Init()) {
        return 3;
    }
    const int login = trellistest::LoginByPath("usb-exit-cam");
    QLabel label;
    label.resize(160, 120);
    label.show();
    UsbPreviewParam preview{};
    preview.dwSize = sizeof preview;
    preview.dwPreviewType = USB_STREAM_PS_MJPEG;
    // The shown label's native window, created by winId(), is where the preview draws.
    preview.hWnd = uintptr_t(label.winId());
    UsbStreamCallbackParam stream{};
    stream.dwSize = sizeof stream;
    stream.dwStreamType = USB_STREAM_YUY2;
    stream.fnStreamCallBack = &onFrame;
    UsbRecordParam record{};
    record.dwSize = sizeof record;
    record.dwStreamType = USB_STREAM_MP4;
    // At most size-1 bytes are copied, and record{} zeroed the last one, so a long path is cut
    // short but still terminated.
    strncpy(record.szFilePath, argv[1], sizeof record.szFilePath - 1);
    // The starts short-circuit: once one fails, the later ones are never started.
    if (USB_StartPreview(login, &preview) < 0 || USB_StartStreamCallback(login, &stream) < 0 ||
        USB_StartRecord(login, &record) < 0) {
        std::fprintf(stderr, "start failed: %d\n", USB_GetLastError());
        return 4;
    }
    QElapsedTimer t;
    t.start();
    // Runs for at least 500 ms, and then until three frames have arrived, handling events in 10 ms
    // slices.
    while (t.elapsed() < 500 || g_frames < 3) {
        app.processEvents(QEventLoop::AllEvents, 10);
    }
    return 0;
}
