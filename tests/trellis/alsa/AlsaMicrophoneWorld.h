#pragma once
// The SDK on the machine's own devices with a scripted camera node and a scripted sound card, for the
// units of a camera's microphone: the card is the camera's own (the same USB device), beside a USB
// speaker of another device and the machine's own input (not on USB). Frames are pumped by hand.
#include <QTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedAlsa.h"
#include "ScriptedDevice.h"
#include "TrellisTestSupport.h"
#include "trellis/TrellisAlsaTestControl.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "v4l2/V4l2Devices.h"

namespace alsamic {

inline const std::string kMicDevice = "hw:CARD=C270,DEV=0";

inline trellis::v4l2::CameraNode DeskCam()
{
    trellis::v4l2::CameraNode n;
    n.devnode = "/dev/video0";
    n.vid = 0x046D;
    n.pid = 0x0825;
    n.bcd = 0x0012;
    n.serial = "5A1B2C3D";
    n.name = "Desk Cam C270";
    n.interfaceName = "1-3:1.0";
    n.usbDevice = "1-3";
    return n;
}

inline alsaio::Card MakeCard(int index, const char* id, const char* name, bool capture, const char* usbDevice,
                             uint32_t interfaceNumber)
{
    alsaio::Card c;
    c.index = index;
    c.id = id;
    c.name = name;
    c.capture = capture;
    c.playback = !capture;
    if (usbDevice) {
        c.usb.vid = 0x046D;
        c.usb.pid = 0x0825;
        c.usb.bcd = 0x0012;
        c.usb.serial = "5A1B2C3D";
        c.usb.device = usbDevice;
        c.usb.interfaceNumber = interfaceNumber;
        c.usb.interfaceName = std::string(usbDevice) + ":1." + std::to_string(interfaceNumber);
    }
    return c;
}

// The camera's microphone, a USB speaker of another device and the machine's own input (not on USB).
inline std::vector<alsaio::Card> Cards()
{
    return {MakeCard(0, "C270", "C270 HD WEBCAM", true, "1-3", 2),
            MakeCard(1, "Speaker", "USB Audio Device", false, "1-4", 0),
            MakeCard(2, "PCH", "HDA Intel PCH", true, nullptr, 0)};
}

// Every packet a stream callback gets.
struct Packets
{
    std::mutex mutex;
    std::vector<tagUSB_FRAME_INFO> infos;
    std::vector<std::vector<int16_t>> samples;
};

inline void Collect(int, tagUSB_FRAME_INFO* info, void* user)
{
    auto* p = static_cast<Packets*>(user);
    const auto* s = reinterpret_cast<const int16_t*>(info->pBuffer);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->infos.push_back(*info);
    p->samples.emplace_back(s, s + info->dwBufSize / sizeof(int16_t));
}

// A test class's base: setUp in its init, tearDown in its cleanup.
class World
{
protected:
    // The card takes 16 and 48 kHz, mono and stereo.
    bool setUp()
    {
        trellis::test::Reset();
        m_dev = std::make_unique<trellis::v4l2::test::ScriptedDevice>("/dev/video0");
        m_dev->addUvcDefaults();
        m_alsa = std::make_unique<ScriptedAlsa>();
        m_alsa->cardList = Cards();
        m_alsa->setFormats(kMicDevice, {16000, 48000}, {1, 2});
        trellis::test::UseV4l2(m_dev.get(), [] { return std::vector<trellis::v4l2::CameraNode>{DeskCam()}; });
        trellis::test::UseAlsa(m_alsa.get());
        trellis::test::SetManualFrames(true);
        return USB_Init();
    }

    void tearDown()
    {
        trellis::test::Reset();
        trellis::test::SetManualFrames(false);
        trellis::test::UseAlsa(nullptr);
        trellis::test::UseV4l2(nullptr, nullptr);
        m_alsa.reset();
        m_dev.reset();
    }

    int loginMicrophone()
    {
        for (const tagUSB_DEVICE_INFO& info : trellistest::EnumerateDevices()) {
            if (info.byDeviceType == USB_DEVICE_TYPE_MICROPHONE) {
                return trellistest::LoginDevice(info);
            }
        }
        return -1;
    }

    // The microphone's PCM stream into `packets`; its handle, or -1.
    int startStream(int login, Packets* packets)
    {
        UsbStreamCallbackParam request{};
        request.dwSize = sizeof request;
        request.dwStreamType = USB_STREAM_PCM;
        request.fnStreamCallBack = Collect;
        request.pUser = packets;
        request.byChannel = 1;
        return USB_StartStreamCallback(login, &request);
    }

    std::unique_ptr<trellis::v4l2::test::ScriptedDevice> m_dev;
    std::unique_ptr<ScriptedAlsa> m_alsa;
};

} // namespace alsamic
