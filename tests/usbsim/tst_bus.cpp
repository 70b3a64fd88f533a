// The simulated devices: capability bits, the private protocol, calibration, formats, plug and unplug.
#include <QTest>

#include <algorithm>

#include "TestMain.h"
#include "keelson/TimeTestControl.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbSimTestControl.h"

using namespace usbsim;

// Lets std::vector<int> be a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Builds a camera descriptor with fixed vid, pid and name. Tests that plug two cameras give the
// second another path.
DeviceDesc CameraDesc(const std::string& serial, const std::string& path = "cam/0")
{
    DeviceDesc d;
    d.kind = DeviceKind::Camera;
    d.vid = 0x2E1A;
    d.pid = 0x4C01;
    d.serial = serial;
    d.name = "Cam";
    d.path = path;
    return d;
}

// Types 1 to 24 without 14, 23 in all, which is every type the full serial flags. 14 is left out
// because privateTypeSupported reports it whatever the serial says.
std::vector<int> AllTypesBut14()
{
    std::vector<int> v;
    for (int t = 1; t <= 24; ++t) {
        if (t != 14) {
            v.push_back(t);
        }
    }
    return v;
}

} // namespace

class TestBus : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after every test function, and both call TakeOverWorld,
    // so each test starts from what it leaves whatever ran before.
    void init() { test::TakeOverWorld(); }
    void cleanup() { test::TakeOverWorld(); }

    // The rows show how the serial is read. The text before the underscore splits into two
    // four-character hex groups: the first gives types 1 to 11 and the second gives 12 to 24. A
    // group that isn't hex reads as 0, so ZZ5F5FFC keeps only the second group's types. With no
    // underscore, or text as short as 8_, nothing is read, and hex case doesn't matter.
    void capabilityBits_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<std::vector<int>>("types");
        QTest::newRow("first bit only: type 3") << "80000000_X_1" << std::vector<int>{3};
        QTest::newRow("every flagged type") << "DC5F5FFC_X_1" << AllTypesBut14();
        QTest::newRow("no underscore: no field") << "DC5F5FFC" << std::vector<int>{};
        QTest::newRow("non-hex first group reads 0")
            << "ZZ5F5FFC_X_1" << std::vector<int>{12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
        QTest::newRow("non-hex second group reads 0") << "8000G000_X" << std::vector<int>{3};
        QTest::newRow("short text with underscore") << "8_" << std::vector<int>{};
        QTest::newRow("lower-case hex")
            << "dc5fzzzz_1" << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    }

    // Sorts the parse before comparing, since its order isn't part of the rule. Then checks that a
    // plugged camera answers privateTypeSupported the same way for all 24 types, with 14 always
    // supported.
    void capabilityBits()
    {
        QFETCH(QString, serial);
        QFETCH(std::vector<int>, types);
        std::vector<int> got = Camera::PrivateTypesFromSerial(serial.toStdString());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, types);

        auto cam = Bus::Instance()->camera(Bus::Instance()->plug(CameraDesc(serial.toStdString())));
        QVERIFY(cam);
        for (int t = 1; t <= 24; ++t) {
            const bool expected = t == 14 || std::find(types.begin(), types.end(), t) != types.end();
            QCOMPARE(cam->privateTypeSupported(t), expected);
        }
    }

    // Serial 80000000 enables only type 3, written as register 0x80. A write is mode 0, then the
    // register as mode, then one value. A read session is mode 0xFF, then the register as value,
    // then a read. Steps out of order return Order, and a register the serial doesn't enable
    // returns NotSupported in either session.
    void privateProtocol()
    {
        auto cam = Bus::Instance()->camera(Bus::Instance()->plug(CameraDesc("80000000_X_1")));
        // Write type 3 (0x80) = 1: mode idle, select the register, write the value.
        QCOMPARE(cam->privateSetMode(0), Status::Ok);
        QCOMPARE(cam->privateSetMode(0x80), Status::Ok);
        QCOMPARE(cam->privateSetValue(1), Status::Ok);
        QCOMPARE(cam->privateValue(3), 1);
        // One write per selection.
        QCOMPARE(cam->privateSetValue(2), Status::Order);
        // A register the serial does not enable is refused.
        QCOMPARE(cam->privateSetMode(0x89), Status::NotSupported);
        // Read session: select, read, end marker reads 0.
        int32_t v = -1;
        // No session is open yet, so a read is out of order.
        QCOMPARE(cam->privateGetValue(v), Status::Order);
        QCOMPARE(cam->privateSetMode(0xFF), Status::Ok);
        // The read session is open, but no register is chosen yet.
        QCOMPARE(cam->privateGetValue(v), Status::Order);
        QCOMPARE(cam->privateSetValue(0x80), Status::Ok);
        QCOMPARE(cam->privateGetValue(v), Status::Ok);
        QCOMPARE(v, 1);
        QCOMPARE(cam->privateSetValue(0x89), Status::NotSupported);
        QCOMPARE(cam->privateSetValue(0xFF), Status::Ok);
        QCOMPARE(cam->privateGetValue(v), Status::Ok);
        QCOMPARE(v, 0);
        // Type 14 (upgrade) is always accepted.
        QCOMPARE(cam->privateSetMode(0x92), Status::Ok);
        QCOMPARE(cam->privateSetValue(13), Status::Ok);
    }

    // Every type is enabled here. Brightness is set to 90 and register 0x89, read back as type 2,
    // is set to 2. Writing the picture-reset register then returns type 2 to 0 and brightness to
    // 50.
    void resetRestoresDefaults()
    {
        auto cam = Bus::Instance()->camera(Bus::Instance()->plug(CameraDesc("DC5F5FFC_X_1")));
        QCOMPARE(cam->setProperty(PropBrightness, 90, 2), Status::Ok);
        QCOMPARE(cam->privateSetMode(0x89), Status::Ok);
        QCOMPARE(cam->privateSetValue(2), Status::Ok);
        QCOMPARE(cam->privateSetMode(0x8E), Status::Ok); // picture reset
        QCOMPARE(cam->privateSetValue(0), Status::Ok);
        QCOMPARE(cam->privateValue(2), 0);
        int32_t value = 0;
        uint8_t mode = 0;
        QCOMPARE(cam->getProperty(PropBrightness, value, mode), Status::Ok);
        QCOMPARE(value, 50);
    }

    // outcome is the value the calibration register shows when the run ends: 4 on success, 7 on
    // failure.
    void whiteBalanceCalibration_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::newRow("done") << 4;
        QTest::newRow("failure") << 7;
    }

    // Time comes from the VirtualClock, so the 2000 ms run passes only through advance. Writing 2
    // to type 1 starts the run. The register reads 3 at 0 and at 1000 ms, and the row's outcome at
    // 2000 ms.
    void whiteBalanceCalibration()
    {
        QFETCH(int, outcome);
        keelson::VirtualClock clock;
        DeviceDesc d = CameraDesc("08000000_X_1"); // bit 4: type 1
        d.whiteBalanceOutcome = outcome;
        d.whiteBalanceMs = 2000;
        auto cam = Bus::Instance()->camera(Bus::Instance()->plug(d));
        QCOMPARE(cam->privateSetMode(0x84), Status::Ok);
        QCOMPARE(cam->privateSetValue(2), Status::Ok);
        QCOMPARE(cam->privateValue(1), 3);
        clock.advance(1000);
        QCOMPARE(cam->privateValue(1), 3);
        clock.advance(1000);
        QCOMPARE(cam->privateValue(1), outcome);
        // Values above 2 are not switch values.
        QCOMPARE(cam->privateSetMode(0x84), Status::Ok);
        QCOMPARE(cam->privateSetValue(3), Status::BadValue);
    }

    // A camera of the default model offers all four stream types. A refused video mode leaves the
    // current mode as it was. Property values are checked, brightness has no automatic mode, and
    // rotation accepts 2 but not 3.
    void videoModesAndProperties()
    {
        auto cam = Bus::Instance()->camera(Bus::Instance()->plug(CameraDesc("X")));
        const auto formats = cam->videoFormats();
        for (int type : {StreamMjpeg, StreamH264, StreamYuy2, StreamNv12}) {
            QVERIFY(std::any_of(formats.begin(), formats.end(),
                                [type](const VideoFormat& f) { return f.streamType == type; }));
        }
        VideoMode m{StreamMjpeg, 1920, 1080, 5};
        QCOMPARE(cam->setVideoMode(m), Status::Ok);
        QCOMPARE(cam->videoMode(), m);
        QCOMPARE(cam->setVideoMode(VideoMode{StreamMjpeg, 1920, 1080, 60}), Status::NotSupported);
        QCOMPARE(cam->setVideoMode(VideoMode{StreamNv12, 1920, 1080, 30}), Status::NotSupported);
        QCOMPARE(cam->videoMode(), m);

        QCOMPARE(cam->setProperty(PropBrightness, 101, 2), Status::BadValue);
        QCOMPARE(cam->setProperty(PropHue, 1, 2), Status::NotSupported);
        QCOMPARE(cam->setProperty(PropBrightness, 1, 1), Status::BadValue); // no automatic mode
        QCOMPARE(cam->setProperty(PropWhiteBalance, 3000, 1), Status::Ok);
        // The pages switch to automatic with {0, 1}, a value outside most ranges: accepted, and the
        // last manual value stays for when the switch goes off again.
        QCOMPARE(cam->setProperty(PropExposure, -4, 2), Status::Ok);
        QCOMPARE(cam->setProperty(PropExposure, 0, 1), Status::Ok);
        int32_t value = 0;
        uint8_t mode = 0;
        QCOMPARE(cam->getProperty(PropExposure, value, mode), Status::Ok);
        QCOMPARE(value, -4);
        // The mode reads back as automatic, while the value keeps the manual -4.
        QCOMPARE(int(mode), 1);
        QCOMPARE(cam->setRotation(2), Status::Ok);
        QCOMPARE(cam->setRotation(3), Status::NotSupported);
        QCOMPARE(cam->rotation(), 2);
    }

    // The lite model has different video formats and no zoom: its zoom mode reads 0, while the
    // default model's does not. The second camera is given its own path.
    void modelsDiffer()
    {
        DeviceDesc lite = CameraDesc("X", "cam/1");
        lite.model = "lite";
        auto a = Bus::Instance()->camera(Bus::Instance()->plug(CameraDesc("X")));
        auto b = Bus::Instance()->camera(Bus::Instance()->plug(lite));
        QVERIFY(!(a->videoFormats() == b->videoFormats()));
        QVERIFY(a->properties()[PropZoom].mode != 0);
        QCOMPARE(b->properties()[PropZoom].mode, uint8_t(0));
    }

    // Mono 16-bit audio at 8, 16 and 32 kHz is accepted and read back, and 11025 Hz is refused.
    // Volumes 101 and -1 are refused. A speaker starts at its descriptor's volume.
    void microphoneAndSpeaker()
    {
        DeviceDesc md;
        md.kind = DeviceKind::Microphone;
        md.vid = 1;
        md.pid = 2;
        md.path = "mic/0";
        auto mic = Bus::Instance()->microphone(Bus::Instance()->plug(md));
        for (uint32_t rate : {8000u, 16000u, 32000u}) {
            AudioFormat f;
            f.channels = 1;
            f.sampleRate = rate;
            f.bitsPerSample = 16;
            QCOMPARE(mic->setAudioFormat(f), Status::Ok);
            QCOMPARE(mic->audioFormat(), f);
        }
        // Only the rate is set, and the other fields keep their defaults.
        AudioFormat odd;
        odd.sampleRate = 11025;
        QCOMPARE(mic->setAudioFormat(odd), Status::NotSupported);
        QCOMPARE(mic->setVolume(101), Status::BadValue);
        QCOMPARE(mic->setVolume(30), Status::Ok);
        int32_t v = 0;
        QCOMPARE(mic->getVolume(v), Status::Ok);
        QCOMPARE(v, 30);

        DeviceDesc sd;
        sd.kind = DeviceKind::Speaker;
        sd.name = "Spk";
        sd.soundCard = "Card";
        sd.endpoint = "Speakers (Card)";
        sd.path = "spk/0";
        sd.volume = 40;
        auto spk = Bus::Instance()->speaker(Bus::Instance()->plug(sd));
        QCOMPARE(spk->soundCard(), std::string("Card"));
        QCOMPARE(spk->getVolume(v), Status::Ok);
        QCOMPARE(v, 40);
        QCOMPARE(spk->setVolume(-1), Status::BadValue);
        QCOMPARE(spk->setVolume(75), Status::Ok);
        QCOMPARE(spk->getVolume(v), Status::Ok);
        QCOMPARE(v, 75);
    }

    // The subscriber records every event until unsubscribed, so the later plug of Y isn't seen:
    // exactly Plugged then Unplugged arrive for the first camera. A second unplug of the same id
    // returns false. The pointer kept from before stays usable, but the camera reports itself
    // unplugged and its calls return Unplugged.
    void plugAndUnplug()
    {
        std::vector<std::pair<BusEvent::Type, DeviceId>> events;
        const int token =
            Bus::Instance()->subscribe([&events](const BusEvent& e) { events.emplace_back(e.type, e.id); });
        const DeviceId id = Bus::Instance()->plug(CameraDesc("X"));
        auto cam = Bus::Instance()->camera(id);
        QVERIFY(cam->plugged());
        QVERIFY(Bus::Instance()->findSame(CameraDesc("X")));
        QVERIFY(Bus::Instance()->unplug(id));
        QVERIFY(!Bus::Instance()->unplug(id));
        Bus::Instance()->unsubscribe(token);
        Bus::Instance()->plug(CameraDesc("Y", "cam/9"));
        QCOMPARE(events.size(), size_t(2));
        QCOMPARE(events[0].first, BusEvent::Plugged);
        QCOMPARE(events[1].first, BusEvent::Unplugged);
        QCOMPARE(events[1].second, id);
        // A kept object answers Unplugged.
        QVERIFY(!cam->plugged());
        QCOMPARE(cam->setRotation(1), Status::Unplugged);
        QCOMPARE(cam->privateSetMode(0), Status::Unplugged);
        QVERIFY(!Bus::Instance()->find(id));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestBus)
#include "tst_bus.moc"
