/*
 * Builds a simulated USB world for channel tests and collects what stream callbacks deliver. A
 * test derives from ChannelWorld and calls setUpWorld before each test and tearDownWorld after it.
 * Setup resets the SDK, switches to manual frames, plugs two cameras and a microphone into the
 * simulated bus, sets the first camera to MJPEG 640x360 at 30 fps, initialises the SDK and logs in
 * all three by path. StartStream registers Sink::callback with a Sink as its user data. The
 * callback copies each frame into the sink under its mutex and can stop its own channel at a
 * chosen frame.
 */
#pragma once
// The world the channel tests run in: two cameras and a microphone, logged in, frames only when
// pumped; and a stream callback that collects what it gets.
#include "TrellisTestSupport.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

#include <QByteArray>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace channeltest {

// An owned copy of one delivered frame's fields and payload, kept after the callback returns.
struct Frame
{
    int32_t stamp = 0;
    uint32_t type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t packet = 0;
    uint32_t number = 0;
    QByteArray data;
};

// What a stream callback collects; optionally stops its own channel from inside the callback.
struct Sink
{
    // Guards frames between the callback and copy.
    std::mutex mutex;
    std::vector<Frame> frames;
    int login = -1;
    // StartStream stores this after USB_StartStreamCallback returns, while the callback may
    // already read it to stop the channel.
    std::atomic<int> handle{-1};
    // Zero-based index of the frame whose storing triggers the stop; -1 never matches, since count
    // - 1 is at least 0.
    int stopAtFrame = -1;
    // Stays -2 until the stop runs, then holds the result of USB_StopChannel.
    int stopResult = -2;
    std::atomic<bool> inCallback{false};

    static void callback(int /*handle*/, tagUSB_FRAME_INFO* info, void* user)
    {
        auto* self = static_cast<Sink*>(user);
        self->inCallback = true;
        Frame f;
        f.stamp = info->nTimeStamp;
        f.type = info->dwStreamType;
        f.width = info->dwWidth;
        f.height = info->dwHeight;
        f.packet = info->dwPacketType;
        f.number = info->dwFrameNum;
        // The bytes are copied out of pBuffer, with dwBufSize cast to int.
        f.data = QByteArray(reinterpret_cast<const char*>(info->pBuffer), int(info->dwBufSize));
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->frames.push_back(f);
            count = int(self->frames.size());
        }
        // count includes the frame just stored, so with stopAtFrame 0 the stop runs in the first
        // callback. It runs outside the lock.
        if (count - 1 == self->stopAtFrame) {
            self->stopResult = USB_StopChannel(self->login, self->handle);
        }
        self->inCallback = false;
    }
    // Returns a snapshot taken under the lock.
    std::vector<Frame> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

inline usbsim::DeviceDesc cameraDesc(const std::string& name, const std::string& path)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Camera;
    d.vid = 0x2bdf;
    d.pid = 0x0280;
    d.serial = "80000000_T_1";
    d.name = name;
    d.path = path;
    d.parentId = "USB\\ROOT\\" + path;
    // MJPEG 640x360 is listed first, and it is also the mode setUpWorld sets on the first camera.
    d.videoFormats = {{usbsim::StreamMjpeg, 640, 360, {30}},
                      {usbsim::StreamH264, 640, 360, {30}},
                      {usbsim::StreamYuy2, 320, 240, {15}},
                      {usbsim::StreamNv12, 320, 240, {15}},
                      {usbsim::StreamMjpeg, 1280, 720, {30}}};
    return d;
}

inline usbsim::DeviceDesc micDesc()
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Microphone;
    d.vid = 0x2bdf;
    d.pid = 0x0281;
    d.serial = "MIC1";
    d.name = "Test Mic";
    d.path = "usb-mic-1";
    d.parentId = "USB\\ROOT\\mic";
    // Mono 16-bit at 16, 8 and 32 kHz, listed in that order rather than sorted.
    d.audioFormats = {{1, 16000, 16}, {1, 8000, 16}, {1, 32000, 16}};
    return d;
}

// Each colour channel may differ by at most the tolerance: red 200 against 240 passes at 40, while
// 241 fails.
inline bool colourNear(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Plugs the devices and logs them in before each test; stops everything after it.
class ChannelWorld
{
protected:
    void setUpWorld();
    void tearDownWorld();
    int startStream(int loginId, uint32_t type, Sink* sink);

    // Login ids stay -1 until setUpWorld logs the devices in.
    int m_camera = -1;
    int m_mic = -1;
    int m_otherCamera = -1;
    // The first camera's simulated device, kept so its video mode can be set.
    std::shared_ptr<usbsim::Camera> m_cam;
};

// Starts a stream callback of a login into the sink; the handle, -1 on failure.
inline int StartStream(int loginId, uint32_t type, Sink* sink)
{
    // Value-initialising zeroes every field not set below.
    UsbStreamCallbackParam p{};
    p.dwSize = sizeof p;
    p.dwStreamType = type;
    p.fnStreamCallBack = &Sink::callback;
    p.pUser = sink;
    p.byChannel = 1;
    // login is set before the start so that a callback stopping at the first frame has it.
    sink->login = loginId;
    const int handle = USB_StartStreamCallback(loginId, &p);
    sink->handle = handle;
    return handle;
}

inline int ChannelWorld::startStream(int loginId, uint32_t type, Sink* sink)
{
    return StartStream(loginId, type, sink);
}

inline void ChannelWorld::setUpWorld()
{
    trellis::test::Reset();
    // Manual frames are switched on before the devices are plugged and logged in.
    trellis::test::SetManualFrames(true);
    auto* bus = usbsim::Bus::Instance();
    const auto camId = bus->plug(cameraDesc("Cam One", "usb-cam-1"));
    bus->plug(micDesc());
    bus->plug(cameraDesc("Cam Two", "usb-cam-2"));
    m_cam = bus->camera(camId);
    QVERIFY(m_cam);
    QCOMPARE(m_cam->setVideoMode({usbsim::StreamMjpeg, 640, 360, 30}), usbsim::Status::Ok);
    // The SDK is initialised only after the devices are plugged and the mode is set.
    QVERIFY(USB_Init());
    m_camera = trellistest::LoginByPath("usb-cam-1");
    m_mic = trellistest::LoginByPath("usb-mic-1");
    m_otherCamera = trellistest::LoginByPath("usb-cam-2");
    QVERIFY(m_camera >= 0);
    QVERIFY(m_mic >= 0);
    QVERIFY(m_otherCamera >= 0);
}

inline void ChannelWorld::tearDownWorld()
{
    // The last frames are released and the SDK reset before manual frames are switched off; the
    // final check demands that every channel is gone after the reset.
    trellis::test::KeepLastFrames(false);
    trellis::test::Reset();
    trellis::test::SetManualFrames(false);
    QCOMPARE(trellis::test::ChannelCount(), 0);
}

} // namespace channeltest
