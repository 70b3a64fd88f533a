// The camera manager on the simulated USB world: enumeration, login, refresh passes and their events,
// lookups, the private-capability field, device configuration with its caches and the private
// protocols checked against the SDK's call journal.
#include <QTest>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DevRecordAccess.h"
#include "TestMain.h"
#include "UsbSimTestSupport.h"
#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDev;
using camwise::CDevManageObserver;
using camwise::UsbDev;
using camwise::UsbDevManage;
using camwise::test::DevRecordAccess;

namespace {

using Event = QPair<int, int>;
using Obs = camwise::CDevManageObserver;

// Records the events; inside each notification it looks records up the way the preview area does,
// which would deadlock if the manager held its list lock while notifying.
class EventRecorder : public CDevManageObserver
{
public:
    explicit EventRecorder(UsbDevManage* manager) : m_manager(manager) {}
    // Runs for every add or remove event. In the removal events of these tests, param.value is the
    // window index of the record, for example 2 for a camera shown in Window2, and it is 0 for a
    // device in no window.
    void notify(Param& param) override
    {
        events.append(Event(param.code, param.value));
        // The list size at the moment of the notification shows whether the record was already
        // taken out of the list before observers were told.
        camerasSeen.append(static_cast<int>(m_manager->getUsbDevList().size()));
        m_manager->getAudioDevList();
        m_manager->getUsbDev(param.value);
    }
    // The code and value of each notification, in arrival order; tests clear it between phases.
    QList<Event> events;
    // The number of listed cameras seen inside each notification, one entry per event.
    QList<int> camerasSeen;

private:
    // Not owned. The fixture detaches and destroys the recorder before it destroys the manager.
    UsbDevManage* m_manager;
};

// Builds a simulated device whose parent name is "parent-" followed by its path, so devices on
// different paths get different parents.
usbsim::DeviceDesc deviceDesc(usbsim::DeviceKind kind, const std::string& serial, const std::string& path,
                              uint16_t vid, uint16_t pid)
{
    return usbsimtest::Device(kind, serial, path, "parent-" + path, vid, pid);
}

// The defaults give every camera the same VID, PID and bcdDevice. alternativeSerialFromASibling
// overrides bcd to tell siblings apart.
usbsim::DeviceDesc cameraDesc(const std::string& serial, const std::string& path, uint16_t vid = 0x2E1A,
                              uint16_t pid = 0x4C01, uint16_t bcd = 0x0100)
{
    usbsim::DeviceDesc d = deviceDesc(usbsim::DeviceKind::Camera, serial, path, vid, pid);
    d.bcd = bcd;
    return d;
}

// Microphones share the cameras' default VID and PID, so only the kind, serial and path tell a
// camera and its microphone apart.
usbsim::DeviceDesc microphoneDesc(const std::string& serial, const std::string& path, uint16_t vid = 0x2E1A,
                                  uint16_t pid = 0x4C01)
{
    return deviceDesc(usbsim::DeviceKind::Microphone, serial, path, vid, pid);
}

// The identity the manager is expected to report: decimal VID, '#', decimal PID, '#', serial. With
// the camera defaults this is "11802#19457#" followed by the serial.
std::string identityOf(const usbsim::DeviceDesc& d)
{
    return std::to_string(d.vid) + "#" + std::to_string(d.pid) + "#" + d.serial;
}

// The process-wide simulated bus that every helper plugs into and unplugs from.
usbsim::Bus* simBus()
{
    return usbsim::Bus::Instance();
}

// "command:detail" of every configuration call, "command:failed" for a refused one.
QStringList configCalls()
{
    QStringList out;
    for (const auto& e : trellis::test::Journal()) {
        // Only set and get configuration calls count. Logins, enumeration and stream calls in the
        // journal are skipped.
        if (e.function != "USB_SetDeviceConfig" && e.function != "USB_GetDeviceConfig") {
            continue;
        }
        // Reads get a "get " prefix and no detail, so "get 3041" and "3042:value=255" tell a read
        // from a write.
        const QString prefix = e.function == "USB_GetDeviceConfig" ? "get " : "";
        // A refused call of either kind ends in ":failed", for example "get 3041:failed" or
        // "3034:failed".
        if (e.error != 0) {
            out << prefix + QString::number(e.command) + ":failed";
        } else if (e.function == "USB_GetDeviceConfig") {
            out << prefix + QString::number(e.command);
        } else {
            out << QString::number(e.command) + ":" + QString::fromStdString(e.detail);
        }
    }
    return out;
}

// Counts the journal's reads of one command, refused ones included. This shows whether a cached
// read went back to the device: after one refusal and one fill the count is 2.
int configCallCount(int command)
{
    int n = 0;
    for (const auto& e : trellis::test::Journal("USB_GetDeviceConfig")) {
        n += e.command == command ? 1 : 0;
    }
    return n;
}

// Describes one video capability entry: stream type, size, the rates to list and the count to
// store. The count may disagree with the list, to test clamping.
struct CapSpec
{
    int type;
    int width;
    int height;
    QList<qint64> rates;
    int count; // -1: the number of rates
};

} // namespace

// Registered so CapSpec lists can be QTest data columns.
Q_DECLARE_METATYPE(CapSpec)
Q_DECLARE_METATYPE(QList<CapSpec>)

class TestUsbDevManage : public QObject
{
    Q_OBJECT

private:
    // A virtual clock built per test. The private protocols are judged by the milliseconds that
    // sleptMs reports, not by real waiting.
    std::unique_ptr<keelson::VirtualClock> m_clock;
    // A fresh manager per test, built in init after the SDK has been initialised.
    std::unique_ptr<UsbDevManage> m_manager;
    // Attached for the whole test, so every event of every pass reaches it.
    std::unique_ptr<EventRecorder> m_recorder;

    UsbDevManage* manager() { return m_manager.get(); }

    // Enumeration record of a plugged device, straight from the SDK.
    tagUSB_DEVICE_INFO recordOf(const usbsim::DeviceDesc& desc)
    {
        // The array is sized to the manager's own limit, and the count is clamped to it, so the
        // enumeration never writes past its end.
        tagUSB_DEVICE_INFO records[UsbDevManage::kMaxDevices];
        uint8_t flag = 1;
        const int count = std::min(USB_GetDeviceCountEx(&flag), UsbDevManage::kMaxDevices);
        // A failed enumeration returns a value-initialised record.
        if (USB_EnumDevices(count, records) == 0) {
            return {};
        }
        // Matches on serial and path together, because a camera and its microphone share a serial
        // in several tests.
        for (int i = 0; i < count; ++i) {
            if (camwise::devText(records[i].szSerialNumber) == desc.serial &&
                camwise::devText(records[i].szDevicePath) == desc.path) {
                return records[i];
            }
        }
        // No match also gives an all-zero record, the same as a failed enumeration.
        tagUSB_DEVICE_INFO none;
        std::memset(&none, 0, sizeof(none));
        return none;
    }

    // A logged-in camera record that no pass has touched.
    std::unique_ptr<UsbDev> loggedInCamera(const usbsim::DeviceDesc& desc)
    {
        // Plugs the device, builds a record from its enumeration entry and logs it in directly,
        // without an update pass, so no observer event fires.
        simBus()->plug(desc);
        std::unique_ptr<UsbDev> dev(new UsbDev(recordOf(desc)));
        if (!manager()->logIn(dev.get())) {
            return nullptr;
        }
        // Parses the private-capability field from the serial, so the record carries the flags its
        // serial implies.
        DevRecordAccess::parsePrivateCap(*dev, dev->serialNumber());
        // The login's own calls are cleared, so each test's journal starts with the calls it makes
        // itself.
        trellis::test::ClearJournal();
        return dev;
    }

    // A logged-in record that no pass has touched, for a read of `command`: a microphone's for 3002,
    // else a camera's. Neither when the login failed.
    void loggedInRecordFor(int command, std::unique_ptr<UsbDev>& cam, std::unique_ptr<AudioDev>& mic)
    {
        // 3002 is the audio-format read, the only one asked of a microphone record here. Every
        // other command gets a camera record.
        if (command != 3002) {
            cam = loggedInCamera(cameraDesc("80000000_C", "cam"));
            return;
        }
        const auto desc = microphoneDesc("M_1", "mic");
        simBus()->plug(desc);
        mic.reset(new AudioDev(recordOf(desc)));
        // A failed microphone login leaves mic null, so the caller's check that one record exists
        // fails.
        if (!manager()->logInAudioDev(mic.get()))
            mic.reset();
        trellis::test::ClearJournal();
    }

    // Builds a camera record, never logged in, from a zeroed enumeration entry. Its video
    // capability table holds exactly the given entries, for queries that only read that table.
    static std::unique_ptr<UsbDev> cameraWithCaps(const QList<CapSpec>& caps)
    {
        tagUSB_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        std::unique_ptr<UsbDev> dev(new UsbDev(info));
        DevRecordAccess::edit(*dev, [&](const DevRecordAccess::Fields& f) {
            int i = 0;
            for (const CapSpec& c : caps) {
                UsbVideoCap& cap = f.videoCap(i++);
                cap.byStreamType = static_cast<int8_t>(c.type);
                cap.dwWidth = c.width;
                cap.dwHeight = c.height;
                // A count of -1 stores the number of listed rates. Any other value is stored as
                // given, so a count can exceed the rates listed or the table's size.
                cap.dwFrameRateNum = c.count != -1 ? c.count : c.rates.size();
                // Rates beyond the table's USB_FRAME_RATE_COUNT slots are not written.
                for (int r = 0; r < c.rates.size() && r < USB_FRAME_RATE_COUNT; ++r) {
                    cap.llFrameRate[r] = c.rates[r];
                }
            }
            // The stored entry count is the number of entries written, starting from index 0.
            f.videoCapCount() = i;
        });
        return dev;
    }

private slots:
    void init()
    {
        // The SDK is reset and initialised before the clock and manager exist, and the recorder is
        // attached last, so it sees every event of the test.
        trellis::test::Reset();
        QVERIFY(CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit());
        m_clock.reset(new keelson::VirtualClock);
        m_manager.reset(new UsbDevManage);
        m_recorder.reset(new EventRecorder(m_manager.get()));
        m_manager->attach(m_recorder.get());
    }

    void cleanup()
    {
        // Teardown runs in reverse order: the recorder is detached before it is destroyed, and the
        // SDK is reset only after the manager is gone.
        m_manager->detach(m_recorder.get());
        m_recorder.reset();
        m_manager.reset(); // records stay allocated by design
        m_clock.reset();
        trellis::test::Reset();
    }

    void firstEnumerationOfTheDefaultWorld()
    {
        const auto world = usbsim::World::DefaultDevices();
        for (const auto& d : world) {
            simBus()->plug(d);
        }
        keelson::LogCapture log;
        // init runs before the first pass. The adding pass (true) then logs in and reads every
        // device it finds.
        manager()->init();
        manager()->updateDevInfo(true);

        // Events in enumeration order: both cameras, then the microphone; the speaker is not the SDK's.
        QCOMPARE(m_recorder->events,
                 (QList<Event>{{Obs::CameraAdded, 0}, {Obs::CameraAdded, 0}, {Obs::MicrophoneAdded, 0}}));
        // Three logins: one for each SDK device, and none for the speaker.
        QCOMPARE(trellis::test::LoginCount(), 3);
        QCOMPARE(static_cast<int>(trellis::test::Journal("USB_Login").size()), 3);

        const auto cameras = manager()->getUsbDevList();
        QCOMPARE(static_cast<int>(cameras.size()), 2);
        auto it = cameras.begin();
        // Cameras are listed in enumeration order, so the i-th record matches world[i].
        for (int i = 0; i < 2; ++i, ++it) {
            UsbDev* cam = *it;
            QCOMPARE(cam->identity(), identityOf(world[i]));
            QCOMPARE(cam->deviceName(), world[i].name);
            QCOMPARE(cam->devicePath(), world[i].path);
            QVERIFY(cam->loginId() >= 0);
            // A newly listed camera sits in no window and has no preview handle.
            QCOMPARE(cam->windowIndex(), camwise::WindowNone);
            QCOMPARE(cam->previewHandle(), -1);
            QVERIFY(cam->propertyCapsRead());
            // Its video-format count equals the simulated camera's, so the pass filled the
            // capability table.
            const auto sim = simBus()->camera(simBus()->findSame(world[i])->id());
            QCOMPARE(cam->videoCapCount(), static_cast<int>(sim->videoFormats().size()));
            QVERIFY(cam->privateCap().bParsed);
            QVERIFY(cam->privateCap().bHasPrivateCap);
        }
        // "DC5F5FFC" sets every flag.
        for (int type = 1; type <= 24; ++type) {
            // Type 14 is reported unsupported even with every flag set; parsePrivateCap_data
            // expects the same exception.
            QCOMPARE(cameras.front()->privateCap().isSupported(type), type != 14);
        }
        // The private read at login runs before the serial is parsed, so it sends nothing.
        for (const auto& e : trellis::test::Journal("USB_SetDeviceConfig")) {
            QVERIFY(e.command != USB_SET_PRIVATE_MODE);
        }

        const auto mics = manager()->getAudioDevList();
        QCOMPARE(static_cast<int>(mics.size()), 1);
        QCOMPARE(mics.front()->identity(), identityOf(world[2]));
        QVERIFY(mics.front()->loginId() >= 0);
        QCOMPARE(mics.front()->audioCapCount(),
                 static_cast<int>(
                     simBus()->microphone(simBus()->findSame(world[2])->id())->audioFormats().size()));
        // Log lines are matched as literal text, so rewording them breaks these checks.
        QCOMPARE(log.count("Video Device LogIn Success"), 2);
        QVERIFY(log.contains("Add Audio Device Success. listUsbAudioDevInfo size:1"));

        // A second adding pass finds nothing new.
        trellis::test::ClearJournal();
        manager()->updateDevInfo(true);
        QCOMPARE(m_recorder->events.size(), 3);
        QVERIFY(trellis::test::Journal("USB_Login").empty());
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 2);
    }

    void unplugOfACameraShownInAWindow()
    {
        const auto world = usbsim::World::DefaultDevices();
        for (const auto& d : world) {
            simBus()->plug(d);
        }
        manager()->updateDevInfo(true);
        UsbDev* shown = manager()->getUsbDevById(identityOf(world[0]));
        QVERIFY(shown);
        // Places the first camera in Window2 directly on the record, as a page would, so
        // getUsbDev(2) finds it.
        DevRecordAccess::edit(*shown, [](const auto& f) { f.windowIndex() = camwise::Window2; });
        QCOMPARE(manager()->getUsbDev(2), shown);

        m_recorder->events.clear();
        m_recorder->camerasSeen.clear();
        simBus()->unplug(simBus()->findSame(world[0])->id());
        // A removal pass (false) drops each record whose device is gone and announces it.
        manager()->updateDevInfo(false);

        // The removal event carries the window index the camera was in, 2 here.
        QCOMPARE(m_recorder->events, (QList<Event>{{Obs::CameraRemoved, 2}}));
        QCOMPARE(m_recorder->camerasSeen, (QList<int>{1})); // already gone from the list when told
        QVERIFY(!manager()->getUsbDev(2));
        QVERIFY(!manager()->getUsbDevById(identityOf(world[0])));
        // The pointer the page held is still a readable record.
        QCOMPARE(shown->serialNumber(), world[0].serial);
        // The record keeps its window index after removal; only the manager's lists forget it.
        QCOMPARE(shown->windowIndex(), camwise::Window2);

        m_recorder->events.clear();
        simBus()->unplug(simBus()->findSame(world[1])->id());
        simBus()->unplug(simBus()->findSame(world[2])->id());
        manager()->updateDevInfo(false);
        // Removal events come cameras first, then microphones, each with value 0 because neither
        // device was in a window.
        QCOMPARE(m_recorder->events, (QList<Event>{{Obs::CameraRemoved, 0}, {Obs::MicrophoneRemoved, 0}}));
        QVERIFY(manager()->getUsbDevList().empty());
        QVERIFY(manager()->getAudioDevList().empty());
    }

    void addingPassDropsOnlyVanishedMicrophonesSilently()
    {
        const auto cam = cameraDesc("80000000_A", "cam-a");
        const auto mic = microphoneDesc("80000000_A", "mic-a");
        const auto camId = simBus()->plug(cam);
        const auto micId = simBus()->plug(mic);
        manager()->updateDevInfo(true);
        m_recorder->events.clear();

        simBus()->unplug(camId);
        simBus()->unplug(micId);
        // An adding pass after both devices are gone drops the microphone but keeps the camera,
        // and raises no event for either.
        manager()->updateDevInfo(true);
        QVERIFY(m_recorder->events.isEmpty());
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 1); // never removed by an adding pass
        QVERIFY(manager()->getAudioDevList().empty());

        // Plugged back before a removal pass ran: the same record.
        UsbDev* before = manager()->getUsbDevList().front();
        simBus()->plug(cam);
        manager()->updateDevInfo(true);
        // The same pointer and still one entry: because the camera was never removed, its record
        // is reused instead of a new one being made.
        QCOMPARE(manager()->getUsbDevList().front(), before);
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 1);
    }

    // Error paths of the adding pass: a refused login is logged, leaves nothing listed and is tried
    // again by the next pass; a refused capability read of a camera still announces it; a refused
    // format read of a microphone keeps it listed without an announcement.
    void addingPassFailures_data()
    {
        // Each row gives the kind of device, the SDK function to refuse, the command to narrow the
        // fault to (0 for any), the expected events, the expected log text and whether the device
        // ends up listed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("command");
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<bool>("listed");
        QTest::newRow("camera login refused")
            << "camera"
            << "USB_Login" << 0 << QList<Event>{} << "Video Device LogIn failed" << false;
        QTest::newRow("microphone login refused")
            << "microphone"
            << "USB_Login" << 0 << QList<Event>{} << "Audio Device LogIn failed" << false;
        QTest::newRow("camera capability read refused")
            << "camera"
            << "USB_GetDeviceConfig" << int(USB_GET_VIDEO_CAP) << QList<Event>{{Obs::CameraAdded, 0}}
            << "USB_GetDeviceConfig Failed,command:3001" << true;
        QTest::newRow("microphone format read refused")
            << "microphone"
            << "USB_GetDeviceConfig" << int(USB_GET_AUDIO_CAP) << QList<Event>{}
            << "USB_GetDeviceConfig Failed,command:3002" << true;
    }

    void addingPassFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, function);
        QFETCH(int, command);
        QFETCH(QList<Event>, events);
        QFETCH(QString, logText);
        QFETCH(bool, listed);
        const bool camera = kind == "camera";
        simBus()->plug(camera ? cameraDesc("80000000_F", "cam-f") : microphoneDesc("80000000_F", "mic-f"));
        // times(1) refuses only the first matching call. onCommand narrows a configuration fault
        // to one command, so the login itself still succeeds.
        trellis::test::Fault fault(function.toStdString(), 19);
        // With command 0 the fault applies to any call of the function, as for the two login rows.
        if (command) {
            fault.onCommand(command);
        }
        trellis::test::FailCall(fault.times(1));
        keelson::LogCapture log;
        manager()->updateDevInfo(true);

        auto listedCount = [&] {
            return static_cast<int>(camera ? manager()->getUsbDevList().size()
                                           : manager()->getAudioDevList().size());
        };
        QCOMPARE(m_recorder->events, events);
        QVERIFY2(log.contains(logText.toStdString()), log.dump().c_str());
        QCOMPARE(listedCount(), listed ? 1 : 0);
        QCOMPARE(trellis::test::LoginCount(), listed ? 1 : 0); // a discarded record holds no login
        if (camera && listed) {
            // A camera whose capability read was refused is listed with an empty video table.
            QCOMPARE(manager()->getUsbDevList().front()->videoCapCount(), 0);
        }
        if (!camera && listed) {
            QCOMPARE(manager()->getAudioDevList().front()->audioCapCount(), 0);
        }

        // The next pass: a refused login is tried again; a listed device is not logged in twice.
        trellis::test::ClearJournal();
        m_recorder->events.clear();
        // The second pass runs without the fault, so a refused login is retried and now succeeds.
        manager()->updateDevInfo(true);
        QCOMPARE(listedCount(), 1);
        QCOMPARE(static_cast<int>(trellis::test::Journal("USB_Login").size()), listed ? 0 : 1);
        const QList<Event> added{{camera ? Obs::CameraAdded : Obs::MicrophoneAdded, 0}};
        // The retry announces only a device that was not listed before; a device that was already
        // listed raises no second event.
        QCOMPARE(m_recorder->events, listed ? QList<Event>{} : added);
    }

    // Two cameras taking turns on one port a thousand times cost one record and one SDK login each; a
    // record reused for its own camera starts exactly as a new one, and a record handed out earlier
    // stays readable.
    void plugCyclesKeepMemoryFlat()
    {
        std::set<UsbDev*> cameras;
        std::set<AudioDev*> microphones;
        UsbDev* heldByAPage = nullptr;
        for (int cycle = 0; cycle < 1000; ++cycle) {
            const bool odd = cycle % 2 != 0;
            const std::string serial = odd ? "40000000_F" : "80000000_F"; // type 5 or type 3
            const auto camId = simBus()->plug(cameraDesc(serial, "cam-f"));
            // The camera and microphone share a serial but sit on different paths.
            const auto micId = simBus()->plug(microphoneDesc(serial, "mic-f"));
            manager()->updateDevInfo(true);
            QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 1);
            UsbDev* cam = manager()->getUsbDevList().front();
            cameras.insert(cam);
            microphones.insert(manager()->getAudioDevList().front());
            QCOMPARE(cam->serialNumber(), serial);
            QCOMPARE(cam->privateCap().isSupported(5), odd);
            QCOMPARE(cam->privateCap().isSupported(3), !odd);
            QVERIFY(cam->videoCapCount() > 0);
            QVERIFY(cam->propertyCapsRead());
            // The edit at the end of this camera's previous cycle set these fields. A reused
            // record must come back with all of them reset to these starting values.
            QCOMPARE(cam->windowIndex(), camwise::WindowNone);
            QCOMPARE(cam->previewHandle(), -1);
            QCOMPARE(cam->recordHandle(), -1);
            QCOMPARE(cam->playerPort(), -1);
            QVERIFY(!cam->hasAltSerial());
            QVERIFY(manager()->getAudioDevList().front()->audioCapCount() > 0);
            // What a page and the preview leave behind on the record before the unplug.
            DevRecordAccess::edit(*cam, [](const auto& f) {
                f.windowIndex() = camwise::Window3;
                f.previewHandle() = 77;
                f.previewing() = true;
                f.playerPort() = 5;
                f.hasAltSerial() = true;
            });
            if (cycle == 0) {
                heldByAPage = cam;
            }
            simBus()->unplug(camId);
            simBus()->unplug(micId);
            // Each cycle's removal event carries Window3, the index just written. The final count
            // of a thousand (CameraRemoved, 3) events relies on this.
            manager()->updateDevInfo(false);
            QVERIFY(manager()->getUsbDevList().empty());
            // The bound of 4 holds on every cycle, so logins do not grow with the number of
            // cycles.
            QVERIFY(trellis::test::LoginCount() <= 4);
            QVERIFY(!heldByAPage->serialNumber().empty()); // still a readable record
        }
        // Two records of each kind for a thousand cycles: one per serial, reused every time that
        // serial returns.
        QCOMPARE(static_cast<int>(cameras.size()), 2);
        QCOMPARE(static_cast<int>(microphones.size()), 2);
        QCOMPARE(m_recorder->events.count(Event(Obs::CameraRemoved, 3)), 1000);
    }

    // A page that still holds the record of an unplugged camera while other cameras come and go on the
    // same port: the record stays that camera's, reports it gone, and nothing sent through it reaches
    // the camera that is plugged now.
    void heldRecordNeverBecomesAnotherCamera()
    {
        simBus()->plug(cameraDesc("80000000_H0", "cam-h"));
        simBus()->plug(microphoneDesc("80000000_H0", "mic-h"));
        manager()->updateDevInfo(true);
        UsbDev* held = manager()->getUsbDevList().front();
        AudioDev* heldMic = manager()->getAudioDevList().front();
        const std::string identity = held->identity();
        const std::string micIdentity = heldMic->identity();
        // A listed record is not retired.
        QVERIFY(!held->isRetired());
        for (int cycle = 1; cycle <= 6; ++cycle) {
            // Each cycle unplugs everything and runs a removal pass, which retires both held
            // records and sets their login ids to -1.
            simBus()->unplugAll();
            manager()->updateDevInfo(false);
            QVERIFY(held->isRetired());
            QVERIFY(heldMic->isRetired());
            QCOMPARE(held->loginId(), -1);
            QCOMPARE(heldMic->loginId(), -1);

            // Each cycle plugs a camera and a microphone with a new serial on the same paths. The
            // held records match the newcomers by path but not by identity.
            const std::string serial = "80000000_H" + std::to_string(cycle);
            simBus()->plug(cameraDesc(serial, "cam-h"));
            simBus()->plug(microphoneDesc(serial, "mic-h"));
            manager()->updateDevInfo(true);
            UsbDev* cam = manager()->getUsbDevList().front();
            AudioDev* mic = manager()->getAudioDevList().front();
            // The newcomers get fresh records; the held ones keep their old identities and stay
            // retired.
            QVERIFY(cam != held);
            QVERIFY(mic != heldMic);
            QCOMPARE(held->identity(), identity);
            QCOMPARE(heldMic->identity(), micIdentity);
            QVERIFY(held->isRetired());

            // The journal is cleared so the checks below see only the calls made through the
            // retired records.
            trellis::test::ClearJournal();
            UsbVideoParam video{};
            video.dwStreamType = USB_STREAM_MJPEG;
            video.dwWidth = 640;
            video.dwHeight = 480;
            video.dwFrameRate = 30;
            // Every parameter operation through the retired camera record is refused, whatever the
            // command.
            QVERIFY(!manager()->setParamInfo(held, &video, USB_SET_VIDEO_PARAM));
            QVERIFY(!manager()->getParamInfo(held, USB_GET_VIDEO_PARAM));
            QVERIFY(!manager()->setPrivateParamInfo(held, 3, 1, false));
            UsbStreamCallbackParam stream{};
            stream.dwSize = sizeof(stream);
            stream.dwStreamType = USB_STREAM_MJPEG;
            stream.fnStreamCallBack = [](int, tagUSB_FRAME_INFO*, void*) {};
            stream.byChannel = 1;
            // Both stream starts through retired records report failure with a negative result.
            QVERIFY(manager()->startVideoStreamCallBack(held, &stream) < 0);
            QVERIFY(manager()->startAudioStreamCallBack(heldMic, &stream) < 0);
            UsbPreviewParam preview{};
            preview.dwSize = sizeof(preview);
            preview.byChannel = 1;
            QVERIFY(!manager()->startPreview(held, &preview, camwise::Window1));
            // A refused preview leaves the window index unset, so getUsbDev(1) finds no camera in
            // that window.
            QCOMPARE(held->windowIndex(), camwise::WindowNone);
            QVERIFY(!manager()->getUsbDev(1));
            // No SDK call in this cycle carried the login id of the camera or microphone plugged
            // now, so nothing reached them through the held records.
            for (const auto& call : trellis::test::Journal()) {
                QVERIFY2(call.loginId != cam->loginId() && call.loginId != mic->loginId(),
                         call.function.c_str());
            }
            // No stream channel was opened by any of the refused starts.
            QCOMPARE(trellis::test::ChannelCount(), 0);
        }
    }

    // An observer may ask for the microphone comparison from inside its notification.
    void compareFromAnObserver()
    {
        class Comparing : public CDevManageObserver
        {
        public:
            explicit Comparing(UsbDevManage* m) : manager(m) {}
            void notify(Param&) override
            {
                // Calls back into the manager from inside the notification, on every event of both
                // passes.
                manager->compareSDKAndStorage();
                ++calls;
            }
            UsbDevManage* manager;
            int calls = 0;
        } observer(manager());
        manager()->attach(&observer);
        const auto cam = simBus()->plug(cameraDesc("80000000_C", "cam-c"));
        const auto mic1 = simBus()->plug(microphoneDesc("80000000_C", "mic-c"));
        const auto mic2 = simBus()->plug(microphoneDesc("80000000_D", "mic-d"));
        manager()->updateDevInfo(true);
        // Three events on adding: the camera and both microphones.
        QCOMPARE(observer.calls, 3);
        simBus()->unplug(mic1);
        simBus()->unplug(mic2);
        simBus()->unplug(cam);
        manager()->updateDevInfo(false);
        // Three more on removal, each of which again ran the comparison from inside the
        // notification.
        QCOMPARE(observer.calls, 6);
        QCOMPARE(m_recorder->events.count(Event(Obs::MicrophoneRemoved, 0)), 2);
        QVERIFY(manager()->getAudioDevList().empty());
        manager()->compareSDKAndStorage(); // and from outside a pass as before
        manager()->detach(&observer);
    }

    void failedEnumerationKeepsTheDevices_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("adding");
        QTest::newRow("count fails, removal pass") << "USB_GetDeviceCountEx" << false;
        QTest::newRow("count fails, adding pass") << "USB_GetDeviceCountEx" << true;
        QTest::newRow("enumeration fails, removal pass") << "USB_EnumDevices" << false;
        QTest::newRow("enumeration fails, adding pass") << "USB_EnumDevices" << true;
    }

    void failedEnumerationKeepsTheDevices()
    {
        QFETCH(QString, function);
        QFETCH(bool, adding);
        const auto world = usbsim::World::DefaultDevices();
        for (const auto& d : world) {
            simBus()->plug(d);
        }
        manager()->updateDevInfo(true);
        m_recorder->events.clear();
        // Gone for real, but the failed pass cannot know it.
        simBus()->unplug(simBus()->findSame(world[1])->id());
        simBus()->unplug(simBus()->findSame(world[2])->id());

        keelson::LogCapture log;
        trellis::test::FailCall(trellis::test::Fault(function.toStdString(), USB_ERR_INJECTED));
        // Whether the pass adds or removes, a failed count or enumeration changes nothing: no
        // events, every record kept, and an error logged.
        manager()->updateDevInfo(adding);
        QVERIFY(m_recorder->events.isEmpty());
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 2);
        QCOMPARE(static_cast<int>(manager()->getAudioDevList().size()), 1);
        QVERIFY2(log.contains(keelson::LogLevel::Error, "device records kept"), log.dump().c_str());

        // The next good removal pass takes them away.
        manager()->updateDevInfo(false);
        // The second camera and the microphone were unplugged, so one camera is still listed.
        QCOMPARE(m_recorder->events, (QList<Event>{{Obs::CameraRemoved, 0}, {Obs::MicrophoneRemoved, 0}}));
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 1);
    }

    void recordsWithVidOrPidZeroAreSkipped_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera, VID 0") << 0 << 0x4C01 << true;
        QTest::newRow("camera, PID 0") << 0x2E1A << 0 << true;
        QTest::newRow("microphone, VID 0") << 0 << 0x4C01 << false;
        QTest::newRow("microphone, PID 0") << 0x2E1A << 0 << false;
    }

    void recordsWithVidOrPidZeroAreSkipped()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(bool, camera);
        simBus()->plug(camera ? cameraDesc("80000000_Z", "zero", vid, pid)
                              : microphoneDesc("Z", "zero", vid, pid));
        // A zero VID or PID alone is enough for the device to be skipped before any login.
        manager()->updateDevInfo(true);
        QVERIFY(trellis::test::Journal("USB_Login").empty());
        QVERIFY(manager()->getUsbDevList().empty());
        QVERIFY(manager()->getAudioDevList().empty());
        QVERIFY(m_recorder->events.isEmpty());
    }

    void moreThanFortyDevicesAreClamped()
    {
        std::vector<usbsim::DeviceId> ids;
        // 45 cameras on distinct ports, with serials C0 to C44 in plug order.
        for (int i = 0; i < 45; ++i) {
            ids.push_back(simBus()->plug(cameraDesc("C" + std::to_string(i), "port-" + std::to_string(i))));
        }
        manager()->updateDevInfo(true);
        // Only 40 fit one enumeration. The journal detail shows the SDK was asked for 40 while 45
        // were present.
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 40);
        const auto enums = trellis::test::Journal("USB_EnumDevices");
        QVERIFY(!enums.empty());
        QCOMPARE(QString::fromStdString(enums.back().detail), QString("count=40 present=45"));
        // The last listed is C39, so the first 40 in plug order are the ones kept.
        QCOMPARE(manager()->getUsbDevList().back()->serialNumber(), std::string("C39"));

        // With more devices than one enumeration holds nothing is known to be gone.
        manager()->updateDevInfo(false);
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 40);

        // Back within 40: the unplugged ones go, the rest come in.
        for (int i = 0; i < 10; ++i) {
            // Unplugging C0 to C9 leaves 35 present, which is within the limit again.
            simBus()->unplug(ids[i]);
        }
        m_recorder->events.clear();
        manager()->updateDevInfo(false);
        // Ten removal events leave 30 listed. The next adding pass brings in C40 to C44, which did
        // not fit before, for 35.
        QCOMPARE(m_recorder->events.size(), 10);
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 30);
        manager()->updateDevInfo(true);
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 35);
    }

    void parsePrivateCap_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("altSerial");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("parsed");

        // The expected types for a serial whose field sets every position: 1 to 24, without 14.
        QList<int> all;
        for (int t = 1; t <= 24; ++t) {
            if (t != 14) {
                all << t;
            }
        }
        QTest::newRow("8 and seven zeros: type 3 only") << "80000000_X_1"
                                                        << "" << QList<int>{3} << true;
        QTest::newRow("every position of the table") << "DC5F5FFC_X_1"
                                                     << "" << all << true;
        // Without an underscore the serial is not parsed at all, so bParsed stays false. Every
        // other row parses, even a row that yields no flags.
        QTest::newRow("no underscore: nothing") << "80000000X1"
                                                << "" << QList<int>{} << false;
        // The field is read as two groups of four characters. A group that is not hexadecimal adds
        // nothing, while the other group still counts.
        QTest::newRow("first group not hexadecimal") << "ZZZZ4000_X"
                                                     << "" << QList<int>{12} << true;
        QTest::newRow("second group not hexadecimal") << "0800ZZZZ_X"
                                                      << "" << QList<int>{1} << true;
        QTest::newRow("lower-case hexadecimal") << "0c000000_X"
                                                << "" << QList<int>{1, 4} << true;
        QTest::newRow("positions that carry nothing") << "20008000_X"
                                                      << "" << QList<int>{} << true;
        // Fewer than four characters before the underscore are parsed but yield no flags.
        QTest::newRow("shorter than four characters") << "8_"
                                                      << "" << QList<int>{} << true;
        QTest::newRow("five characters: short second group") << "0001F_"
                                                             << "" << QList<int>{11} << true;
        // When the record has an alternative serial, that serial is parsed instead of the one
        // passed in, so a serial without an underscore still yields flags.
        QTest::newRow("alternative serial wins") << "ABC&1"
                                                 << "80000000_Y" << QList<int>{3} << true;
    }

    void parsePrivateCap()
    {
        QFETCH(QString, serial);
        QFETCH(QString, altSerial);
        QFETCH(QList<int>, types);
        QFETCH(bool, parsed);
        tagUSB_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        UsbDev dev(info);
        if (!altSerial.isEmpty()) {
            // The alternative serial is placed on the record before parsing.
            DevRecordAccess::edit(dev, [&](const auto& f) { f.setAltSerial(altSerial.toStdString()); });
        }
        DevRecordAccess::parsePrivateCap(dev, serial.toStdString());
        QCOMPARE(dev.privateCap().bParsed, parsed);
        // bHasPrivateCap is true exactly when at least one type is supported.
        QCOMPARE(dev.privateCap().bHasPrivateCap, !types.isEmpty());
        QList<int> supported;
        // Scans 0 to 25, so a type reported outside 1 to 24 would show up in the comparison.
        for (int t = 0; t <= 25; ++t) {
            if (dev.privateCap().isSupported(t)) {
                supported << t;
            }
        }
        QCOMPARE(supported, types);
    }

    void flagsOfAnEarlierParseStay()
    {
        tagUSB_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        UsbDev dev(info);
        DevRecordAccess::parsePrivateCap(dev, "80000000_X");
        // A second parse, of a serial without an underscore, clears bHasPrivateCap but leaves
        // bParsed and the earlier flags set.
        DevRecordAccess::parsePrivateCap(dev, "NOFIELD");
        QVERIFY(!dev.privateCap().bHasPrivateCap); // so the private read does nothing
        QVERIFY(dev.privateCap().isSupported(3));
        QVERIFY(dev.privateCap().bParsed);
        // With bHasPrivateCap clear, the private read fails and sends nothing, even though type 3
        // is still flagged.
        QVERIFY(!manager()->getPrivateParamInfo(&dev, false));
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    void alternativeSerialFromASibling()
    {
        // Same VID and PID but another bcdDevice: not a sibling, although listed first.
        simBus()->plug(cameraDesc("DC5F5FFC_OTHER", "p0", 0x2E1A, 0x4C01, 0x0200));
        simBus()->plug(cameraDesc("80000000_SIB", "p1", 0x2E1A, 0x4C01, 0x0100));
        simBus()->plug(cameraDesc("MI_00&ABC", "p2", 0x2E1A, 0x4C01, 0x0100)); // has '_': keeps its own
        // Its serial has no underscore, so it borrows one from a sibling: a camera with the same
        // VID, PID and bcdDevice.
        simBus()->plug(cameraDesc("7&1A2B&0", "p3", 0x2E1A, 0x4C01, 0x0100));
        manager()->updateDevInfo(true);

        // The identity uses the decimal values of the camera defaults: 0x2E1A is 11802 and 0x4C01
        // is 19457.
        UsbDev* u = manager()->getUsbDevById("11802#19457#7&1A2B&0");
        QVERIFY(u);
        QVERIFY(u->hasAltSerial());
        // p0 is ruled out by its bcdDevice. Of the two qualifying siblings, p1, the earlier in
        // enumeration order, is the one lent.
        QCOMPARE(u->altSerial(), std::string("80000000_SIB"));
        QVERIFY(u->privateCap().bHasPrivateCap);
        QVERIFY(u->privateCap().isSupported(3));
        QVERIFY(!u->privateCap().isSupported(5));
        for (UsbDev* other : manager()->getUsbDevList()) {
            // Only the camera without an underscore received an alternative serial.
            QCOMPARE(other->hasAltSerial(), other == u);
        }
        // Once given, kept even after the sibling is gone.
        simBus()->unplug(simBus()->findSame(cameraDesc("80000000_SIB", "p1", 0x2E1A, 0x4C01, 0x0100))->id());
        manager()->updateDevInfo(false);
        QVERIFY(u->hasAltSerial());
        QVERIFY(u->privateCap().isSupported(3));
    }

    void getUsbDevById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("expected"); // index into the plugged cameras, -1 null
        QTest::newRow("plain") << "1133#2085#ABC" << 0;
        // The same query as the plain row. With two cameras sharing VID, PID and serial, it must
        // return the one on port-1.
        QTest::newRow("identical cameras: the first") << "1133#2085#ABC" << 0;
        // Empty pieces between separators are dropped, so the id still splits into three pieces.
        QTest::newRow("doubled separator counts once") << "1133##2085#ABC" << 0;
        QTest::newRow("leading and trailing separators") << "#1133#2085#ABC#" << 0;
        QTest::newRow("other product") << "1133#2086#XYZ" << 2;
        QTest::newRow("two pieces") << "1133#2085" << -1;
        // Any count of pieces other than three never matches.
        QTest::newRow("four pieces") << "1133#2085#ABC#1" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("no separator") << "00FF00FF" << -1;
        QTest::newRow("serial differs") << "1133#2085#XYZ" << -1;
        // A non-numeric VID converts to 0, which matches no camera.
        QTest::newRow("VID not a number reads 0") << "x#2085#ABC" << -1;
        // 0x46D is 1133 in hexadecimal, but the VID is read as decimal only, so it does not match
        // 1133.
        QTest::newRow("hexadecimal VID") << "0x46D#2085#ABC" << -1;
    }

    void getUsbDevById()
    {
        QFETCH(QString, id);
        QFETCH(int, expected);
        const std::vector<usbsim::DeviceDesc> descs = {cameraDesc("ABC", "port-1", 1133, 2085),
                                                       cameraDesc("ABC", "port-2", 1133, 2085),
                                                       cameraDesc("XYZ", "port-3", 1133, 2086)};
        for (const auto& d : descs) {
            simBus()->plug(d);
        }
        manager()->updateDevInfo(true);
        QCOMPARE(static_cast<int>(manager()->getUsbDevList().size()), 3); // paths differ: two records
        UsbDev* found = manager()->getUsbDevById(id.toStdString());
        if (expected < 0) {
            QVERIFY(!found);
        } else {
            QVERIFY(found);
            // Records are compared by path, because the first two cameras share their identity.
            QCOMPARE(found->devicePath(), descs[expected].path);
        }
    }

    void lookupsByWindowAndMicrophoneIdentity()
    {
        simBus()->plug(cameraDesc("A_1", "a"));
        simBus()->plug(cameraDesc("B_1", "b"));
        simBus()->plug(microphoneDesc("M_1", "m", 1133, 2085));
        manager()->updateDevInfo(true);
        const auto cams = manager()->getUsbDevList();
        UsbDev* a = cams.front();
        UsbDev* b = cams.back();
        // getUsbDev(0) returns the first camera not placed in any window. Once a is moved to
        // Window1, b takes its place.
        QCOMPARE(manager()->getUsbDev(0), a);
        DevRecordAccess::edit(*a, [](const auto& f) { f.windowIndex() = camwise::Window1; });
        QCOMPARE(manager()->getUsbDev(0), b);
        QCOMPARE(manager()->getUsbDev(1), a);
        // No camera sits in window 3, and index 5 finds nothing either.
        QVERIFY(!manager()->getUsbDev(3));
        QVERIFY(!manager()->getUsbDev(5));
        // Microphones tolerate a doubled separator the same way cameras do, and are likewise not
        // found with only two pieces.
        QVERIFY(manager()->getAudioDevById("1133##2085#M_1"));
        QVERIFY(!manager()->getAudioDevById("1133#2085"));
    }

    void cachedCapabilityReads_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("failFirst");
        QTest::newRow("3001 read once") << 3001 << false;
        QTest::newRow("3001 asked again after a failed read") << 3001 << true;
        QTest::newRow("3014 read once") << 3014 << false;
        QTest::newRow("3014 asked again after a failed read") << 3014 << true;
        QTest::newRow("3002 read once") << 3002 << false;
        QTest::newRow("3002 asked again after a failed read") << 3002 << true;
    }

    void cachedCapabilityReads()
    {
        QFETCH(int, command);
        QFETCH(bool, failFirst);
        std::unique_ptr<UsbDev> cam;
        std::unique_ptr<AudioDev> mic;
        loggedInRecordFor(command, cam, mic);
        QVERIFY(cam || mic);
        // Microphones answer 3002 through getAudioCap; cameras answer 3001 and 3014 through
        // getParamInfo.
        auto read = [&]() {
            return mic ? manager()->getAudioCap(mic.get(), command)
                       : manager()->getParamInfo(cam.get(), command);
        };
        // What marks each read as cached: a non-empty table for the format reads, and
        // propertyCapsRead for the property ranges of 3014.
        auto cached = [&]() {
            if (mic) {
                return mic->audioCapCount() > 0;
            }
            return command == 3001 ? cam->videoCapCount() > 0 : cam->propertyCapsRead();
        };

        if (failFirst) {
            keelson::LogCapture log;
            trellis::test::FailCall(
                trellis::test::Fault("USB_GetDeviceConfig", USB_ERR_INJECTED).onCommand(command));
            // The refused read leaves no cache behind, so the next read must go to the device
            // again.
            QVERIFY(!read());
            QVERIFY(!cached());
            QVERIFY(log.contains(keelson::LogLevel::Error, "USB_GetDeviceConfig Failed,command:" +
                                                               std::to_string(command) + ",errorCode:99"));
        }
        QVERIFY(read());
        QVERIFY(cached());
        QVERIFY(read());
        // One device read per fill, and the second read is served from the record. With a failure
        // first the count is 2: the refused read and the filling read.
        QCOMPARE(configCallCount(command), failFirst ? 2 : 1);
        if (mic) {
            const auto sim = simBus()->microphone(simBus()->devices().front()->id());
            QCOMPARE(mic->audioCapCount(), static_cast<int>(sim->audioFormats().size()));
        } else if (command == 3001) {
            const auto sim = simBus()->camera(simBus()->devices().front()->id());
            QCOMPARE(cam->videoCapCount(), static_cast<int>(sim->videoFormats().size()));
        }
    }

    // Two readers find a capability table empty and both ask the device; one of them is refused. Once
    // one read has filled the table, whatever arrives second (the refusal included) leaves it whole: a
    // count, or read mark, never stands beside a table a late failure cleared.
    void aLateFailedReadKeepsTheTable_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("refused"); // one of the two reads; else both answered
        for (bool refused : {true, false}) {
            const char* how = refused ? ", one refused" : ", both answered";
            QTest::addRow("3001 video formats%s", how) << 3001 << refused;
            QTest::addRow("3014 property ranges%s", how) << 3014 << refused;
            QTest::addRow("3002 audio formats%s", how) << 3002 << refused;
        }
    }

    void aLateFailedReadKeepsTheTable()
    {
        QFETCH(int, command);
        QFETCH(bool, refused);
        std::unique_ptr<UsbDev> cam;
        std::unique_ptr<AudioDev> mic;
        loggedInRecordFor(command, cam, mic);
        QVERIFY(cam || mic);
        auto read = [&] {
            return mic ? manager()->getAudioCap(mic.get(), command)
                       : manager()->getParamInfo(cam.get(), command);
        };
        // Each round resets the record to an unread state, so both threads find nothing cached and
        // both ask the device.
        auto empty = [&] {
            if (mic) {
                DevRecordAccess::edit(*mic, [](const DevRecordAccess::AudioFields& f) {
                    f.audioCapCount() = 0;
                    for (int i = 0; i < USB_AUDIO_CAP_COUNT; ++i) {
                        std::memset(&f.audioCap(i), 0, sizeof(UsbAudioParam));
                    }
                });
                return;
            }
            DevRecordAccess::edit(*cam, [](const DevRecordAccess::Fields& f) {
                f.videoCapCount() = 0;
                for (int i = 0; i < USB_VIDEO_CAP_COUNT; ++i) {
                    std::memset(&f.videoCap(i), 0, sizeof(UsbVideoCap));
                }
                f.propertyCapsRead() = false;
                std::memset(&f.propertyCaps(), 0, sizeof(UsbPropertyCap));
            });
        };
        // Filled means the mark is set; torn means the mark stands beside an empty first entry.
        auto filled = [&] {
            if (mic) {
                return mic->audioCapCount() > 0;
            }
            return command == 3001 ? cam->videoCapCount() > 0 : cam->propertyCapsRead();
        };
        auto torn = [&] {
            if (mic) {
                return mic->audioCapCount() > 0 && mic->audioCaps()[0].nChannels == 0;
            }
            if (command == 3001) {
                return cam->videoCapCount() > 0 && cam->videoCap(0).dwFrameRateNum == 0;
            }
            return cam->propertyCapsRead() && cam->propertyCap(0).lMin == 0 && cam->propertyCap(0).lMax == 0;
        };

        // A thousand rounds give the two readers many chances to interleave in different orders.
        constexpr int kRounds = 1000;
        int filledRounds = 0;
        for (int round = 0; round < kRounds; ++round) {
            empty();
            // The previous round's faults are dropped, so each round refuses at most one read.
            trellis::test::ClearFaults();
            if (refused) {
                trellis::test::FailCall(trellis::test::Fault("USB_GetDeviceConfig", USB_ERR_INJECTED)
                                            .onCommand(command)
                                            .times(1));
            }
            // Both threads spin until both have started, so their reads overlap as closely as
            // possible.
            std::atomic<int> ready{0};
            std::atomic<int> good{0};
            auto reader = [&] {
                ++ready;
                while (ready < 2) {
                    std::this_thread::yield();
                }
                good += read() ? 1 : 0;
            };
            std::thread a(reader);
            std::thread b(reader);
            a.join();
            b.join();
            // Checked on every round rather than only at the end, so one bad interleaving fails
            // with its round number.
            QVERIFY2(!torn(), qPrintable(QString("round %1").arg(round)));
            // A read that finds the table filled by the other one tells it read: the table is there.
            QVERIFY2(refused ? good >= 1 : good == 2,
                     qPrintable(QString("round %1: %2 reads told good").arg(round).arg(good.load())));
            filledRounds += filled() ? 1 : 0;
        }
        // The good answer of each round fills the table, whichever of the two came first.
        QCOMPARE(filledRounds, kRounds);
    }

    void propertyReadsAndWrites()
    {
        auto cam = loggedInCamera(cameraDesc("80000000_C", "cam"));
        QVERIFY(cam);
        const auto sim = simBus()->camera(simBus()->devices().front()->id());

        // Every supported property, in the fixed order, after the block of 3014.
        QVERIFY(manager()->getParamInfo(cam.get(), USB_GET_PROPERTY_CAP));
        trellis::test::ClearJournal();
        QVERIFY(manager()->getAllPropertyInfo(cam.get()));
        QStringList expected;
        // Property commands are read in this order, each only when the simulated camera's entry
        // has a non-zero mode. (command - 3015) / 2 maps each get command to its entry; for
        // example, 3029 maps to 7 and 3039 to 12.
        for (int command : {3029, 3015, 3017, 3023, 3021, 3043, 3049, 3045, 3051, 3035, 3037, 3039}) {
            if (sim->properties()[(command - 3015) / 2].mode != 0) {
                expected << "get " + QString::number(command);
            }
        }
        // At least one property must be read, otherwise the order check would pass with nothing to
        // compare.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(configCalls(), expected);
        // The read fills the record's cached brightness, which now matches the simulated camera.
        QCOMPARE(cam->propertyValue(USB_GET_BRIGHTNESS).lValue,
                 sim->properties()[usbsim::PropBrightness].value);

        // A write of the table's length reaches the device; the record's cache is the caller's business.
        const usbsim::Property brightness = sim->properties()[usbsim::PropBrightness];
        tagUSB_VIDEO_PROPERTY value;
        std::memset(&value, 0, sizeof(value));
        value.lValue = brightness.max;
        value.byMode = 2;
        QVERIFY(manager()->setParamInfo(cam.get(), &value, USB_SET_BRIGHTNESS));
        QCOMPARE(sim->properties()[usbsim::PropBrightness].value, brightness.max);
        QCOMPARE(cam->propertyValue(USB_SET_BRIGHTNESS).lValue, brightness.value);

        // A command outside the table goes out with an empty input descriptor; its result is returned.
        keelson::LogCapture log;
        trellis::test::ClearJournal();
        // 3008 has no entry in the property table. The simulated device refuses it, and the false
        // result is passed back to the caller.
        QVERIFY(!manager()->setParamInfo(cam.get(), &value, 3008));
        QCOMPARE(configCalls(), QStringList{"3008:failed"});
        QVERIFY(
            log.contains(keelson::LogLevel::Error, "USB_SetDeviceConfig Failed, Command:3008,ErrorCode:"));

        // Null arguments never reach the SDK.
        trellis::test::ClearJournal();
        QVERIFY(!manager()->setParamInfo(cam.get(), nullptr, USB_SET_BRIGHTNESS));
        QVERIFY(!manager()->setParamInfo(nullptr, &value, USB_SET_BRIGHTNESS));
        QVERIFY(!manager()->getParamInfo(nullptr, USB_GET_BRIGHTNESS));
        // The log lines show that USB_SET_BRIGHTNESS is 3016 and USB_GET_BRIGHTNESS is 3015.
        QVERIFY(log.contains(keelson::LogLevel::Error, "setParamInfo error,command:3016,usbDev is nullptr"));
        QVERIFY(log.contains(keelson::LogLevel::Error, "getParamInfo error,command:3015,usbDev is nullptr"));
        QVERIFY(trellis::test::Journal().empty());
    }

    void privateWriteProtocol_data()
    {
        // Each row gives the type, the value, the command to refuse (0 for none), the result, the
        // expected configuration calls and the value of type 3's slot afterwards.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("failCommand"); // 0: none
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("slot"); // value of type 3's slot afterwards

        // A full write is three calls: mode 0, a mode that depends on the type, then the value.
        // Only after all three is the type's slot updated.
        QTest::newRow("supported type")
            << 3 << 1 << 0 << true << QStringList{"3034:mode=0", "3034:mode=128", "3042:value=1"} << 1;
        // Type 2's flag is clear for this serial, so only the idle write goes out and the call
        // returns false.
        QTest::newRow("flag clear: only the idle write")
            << 2 << 1 << 0 << false << QStringList{"3034:mode=0"} << -7;
        // Type 14 is written even though no flag reports it. Its slot is not type 3's, so the slot
        // checked here stays at -7.
        QTest::newRow("type 14 is sent without a flag")
            << 14 << 13 << 0 << true << QStringList{"3034:mode=0", "3034:mode=146", "3042:value=13"} << -7;
        // A refused value write leaves the slot at -7 and the call returns false.
        QTest::newRow("failure of the value write")
            << 3 << 1 << 3042 << false << QStringList{"3034:mode=0", "3034:mode=128", "3042:failed"} << -7;
        QTest::newRow("failure of the idle write")
            << 3 << 1 << 3034 << false << QStringList{"3034:failed"} << -7;
        // Type 25 lies outside 1 to 24, so only the idle write goes out and the call returns
        // false.
        QTest::newRow("type outside the table") << 25 << 1 << 0 << false << QStringList{"3034:mode=0"} << -7;
    }

    void privateWriteProtocol()
    {
        QFETCH(int, type);
        QFETCH(int, value);
        QFETCH(int, failCommand);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);
        QFETCH(int, slot);
        auto cam = loggedInCamera(cameraDesc("80000000_P", "cam"));
        QVERIFY(cam);
        // Marks type 3's slot, so an untouched slot reads -7 afterwards.
        DevRecordAccess::edit(*cam, [](const auto& f) { f.privateCap().iType3 = -7; });
        if (failCommand) {
            trellis::test::FailCall(
                trellis::test::Fault("USB_SetDeviceConfig", USB_ERR_INJECTED).onCommand(failCommand));
        }
        keelson::LogCapture log;
        const int64_t slept = m_clock->sleptMs();
        QCOMPARE(manager()->setPrivateParamInfo(cam.get(), type, value, true), result);
        QCOMPARE(configCalls(), calls);
        QCOMPARE(cam->privateCap().iType3, slot);
        // The write sleeps 1000 ms in total once the sequence gets past its first write. It does
        // not sleep at all when it stops there.
        QCOMPARE(m_clock->sleptMs() - slept, calls.size() > 1 ? int64_t(1000) : int64_t(0));
        // The success line is logged exactly when the call returns true.
        QCOMPARE(log.contains(keelson::LogLevel::Info,
                              "setPrivateParamInfo Success. iType:" + std::to_string(type)),
                 result);
    }

    void privateWriteOfType21KeepsAZeroOut()
    {
        auto cam = loggedInCamera(cameraDesc("DC5F5FFC_ALL", "cam"));
        QVERIFY(cam);
        QVERIFY(manager()->setPrivateParamInfo(cam.get(), 21, 1, false));
        QCOMPARE(cam->privateCap().iType21, 1);
        trellis::test::ClearJournal();
        // Writing 0 still sends the full sequence, but iType21 stays 1, so a zero value is not
        // copied into the slot.
        QVERIFY(manager()->setPrivateParamInfo(cam.get(), 21, 0, false));
        QCOMPARE(configCalls(), (QStringList{"3034:mode=0", "3034:mode=154", "3042:value=0"}));
        QCOMPARE(cam->privateCap().iType21, 1);
        // With false as the last argument no sleep is taken, unlike the writes in
        // privateWriteProtocol, which pass true.
        QCOMPARE(m_clock->sleptMs(), int64_t(0));
    }

    void privateReadProtocol_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("failFunction");
        QTest::addColumn<int>("failCommand");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("slot"); // type 3 afterwards

        // After the two mode writes, the read runs as two pairs of a selecting write followed by a
        // value read.
        const QStringList full{"3034:mode=0", "3034:mode=255",  "3042:value=128",
                               "get 3041",    "3042:value=255", "get 3041"};
        QTest::newRow("type 3 only") << "80000000_R"
                                     << "" << 0 << true << full << 1;
        // A refused value read is logged and skipped. The call still succeeds, but type 3's slot
        // keeps -7.
        QTest::newRow("a failed value read does not end it")
            << "80000000_R"
            << "USB_GetDeviceConfig" << 3041 << true
            << QStringList{"3034:mode=0",     "3034:mode=255",  "3042:value=128",
                           "get 3041:failed", "3042:value=255", "get 3041"}
            << -7;
        // A refused selecting write stops the sequence at once, and the call fails.
        QTest::newRow("a failed selection ends it")
            << "80000000_R"
            << "USB_SetDeviceConfig" << 3042 << false
            << QStringList{"3034:mode=0", "3034:mode=255", "3042:failed"} << -7;
        // Without an underscore in the serial no capability is known, so nothing is sent, no sleep
        // is taken and the call fails.
        QTest::newRow("no capability field: nothing sent") << "NOFIELD"
                                                           << "" << 0 << false << QStringList{} << -7;
    }

    void privateReadProtocol()
    {
        QFETCH(QString, serial);
        QFETCH(QString, failFunction);
        QFETCH(int, failCommand);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);
        QFETCH(int, slot);
        auto cam = loggedInCamera(cameraDesc(serial.toStdString(), "cam"));
        QVERIFY(cam);
        // Writes type 3 once when it is supported. The slot is then overwritten with -7, so only
        // the read under test can refill it.
        if (cam->privateCap().isSupported(3)) {
            QVERIFY(manager()->setPrivateParamInfo(cam.get(), 3, 1, false));
        }
        DevRecordAccess::edit(*cam, [](const auto& f) { f.privateCap().iType3 = -7; });
        trellis::test::ClearJournal();
        if (!failFunction.isEmpty()) {
            trellis::test::FailCall(
                trellis::test::Fault(failFunction.toStdString(), USB_ERR_INJECTED).onCommand(failCommand));
        }
        keelson::LogCapture log;
        const int64_t slept = m_clock->sleptMs();
        QCOMPARE(manager()->getPrivateParamInfo(cam.get(), true), result);
        QCOMPARE(configCalls(), calls);
        QCOMPARE(cam->privateCap().iType3, slot);
        // Any read that sends calls sleeps 1000 ms in total.
        QCOMPARE(m_clock->sleptMs() - slept, calls.isEmpty() ? int64_t(0) : int64_t(1000));
        if (failFunction == "USB_GetDeviceConfig") {
            QVERIFY(log.contains(keelson::LogLevel::Error,
                                 "USB_GetDeviceConfig Failed,PrivateType:3,errorCode:99"));
        }
    }

    void whiteBalanceRead_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("type 1 supported")
            << "08000000_W" << QStringList{"3034:mode=0", "3034:mode=255",  "3042:value=132",
                                           "get 3041",    "3042:value=255", "get 3041"};
        // Without type 1's flag, the selecting write and value read for type 1 are left out, and
        // only the closing pair remains.
        QTest::newRow("type 1 not supported")
            << "80000000_W" << QStringList{"3034:mode=0", "3034:mode=255", "3042:value=255", "get 3041"};
    }

    void whiteBalanceRead()
    {
        QFETCH(QString, serial);
        QFETCH(QStringList, calls);
        auto cam = loggedInCamera(cameraDesc(serial.toStdString(), "cam"));
        QVERIFY(cam);
        DevRecordAccess::edit(*cam, [](const auto& f) { f.privateCap().iType1 = -7; });
        QVERIFY(manager()->getWhiteBalanceParamInfo(cam.get()));
        QCOMPARE(configCalls(), calls);
        // The read sleeps 1000 ms whether type 1 is supported or not.
        QCOMPARE(m_clock->sleptMs(), int64_t(1000));
        // The type 1 slot is rewritten exactly when the serial flags type 1.
        QCOMPARE(cam->privateCap().iType1 != -7, cam->privateCap().isSupported(1));
    }

    void audioFormatWrite()
    {
        const auto desc = microphoneDesc("M_1", "mic");
        simBus()->plug(desc);
        // A record on the stack, logged in directly without a pass, so the manager's lists never
        // hold it.
        AudioDev mic(recordOf(desc));
        QVERIFY(manager()->logInAudioDev(&mic));
        QVERIFY(manager()->getAudioCap(&mic, USB_GET_AUDIO_CAP));
        UsbAudioParam first;
        QVERIFY(manager()->getFirstAudioParam(&mic, first));
        // Writes the last format in the capability table; the simulated microphone then reports
        // that format's sample rate.
        UsbAudioParam chosen = mic.audioCaps()[mic.audioCapCount() - 1];
        QVERIFY(manager()->setAudioParamInfo(&mic, &chosen, USB_SET_AUDIO_PARAM));
        const auto sim = simBus()->microphone(simBus()->devices().front()->id());
        QCOMPARE(sim->audioFormat().sampleRate, chosen.nSamplesPerSec);
        // A null format or a null record is refused without reaching the device.
        QVERIFY(!manager()->setAudioParamInfo(&mic, nullptr, USB_SET_AUDIO_PARAM));
        QVERIFY(!manager()->getAudioCap(nullptr, USB_GET_AUDIO_CAP));
    }

    void defaultPreviewParam_data()
    {
        QTest::addColumn<QList<CapSpec>>("caps");
        QTest::addColumn<QList<int>>("expected"); // width, height, frame rate, stream type

        // MJPEG (101) is preferred. The largest MJPEG area wins, 1920x1080, with the lowest of its
        // rates, 5.
        QTest::newRow("largest MJPEG at its lowest rate")
            << QList<CapSpec>{{101, 1280, 720, {30, 25, 15}, -1}, {101, 1920, 1080, {30, 5}, -1}}
            << QList<int>{1920, 1080, 5, 101};
        // Two MJPEG entries of the same size pool their rates, giving the lowest of 30, 25 and 20,
        // which is 20.
        QTest::newRow("lowest rate over every entry of that size")
            << QList<CapSpec>{{103, 640, 480, {30}, -1},
                              {101, 1920, 1080, {30}, -1},
                              {101, 1920, 1080, {25, 20}, -1}}
            << QList<int>{1920, 1080, 20, 101};
        // A larger H264 entry loses to a smaller MJPEG one.
        QTest::newRow("MJPEG not first")
            << QList<CapSpec>{{102, 1920, 1080, {30}, -1}, {101, 640, 480, {15, 30}, -1}}
            << QList<int>{640, 480, 15, 101};
        // 1280x720 and 720x1280 both cover 921600 pixels, and the tie goes to the entry listed
        // first.
        QTest::newRow("equal areas: the first in the table")
            << QList<CapSpec>{{101, 1280, 720, {30}, -1}, {101, 720, 1280, {15}, -1}}
            << QList<int>{1280, 720, 30, 101};
        // Without any MJPEG entry, the first entry is used with rate 10 rather than its lowest
        // rate, 5.
        QTest::newRow("only YUY2: the first entry")
            << QList<CapSpec>{{103, 1280, 720, {10, 5}, -1}, {103, 640, 480, {30}, -1}}
            << QList<int>{1280, 720, 10, 103};
        // The type byte is signed: a byte above 127 comes back as the negative code the queries match.
        QTest::newRow("type byte above 127")
            << QList<CapSpec>{{0xC9, 640, 480, {30}, -1}} << QList<int>{640, 480, 30, -55};
        // An empty table sets every output to 0.
        QTest::newRow("no entries") << QList<CapSpec>{} << QList<int>{0, 0, 0, 0};
        QList<qint64> fifty;
        for (int i = 0; i < USB_FRAME_RATE_COUNT; ++i) {
            fifty << 30;
        }
        // The first entry claims 60 rates, but only its USB_FRAME_RATE_COUNT stored slots, all 30,
        // count. The second entry has the smaller area, so its rate of 1 plays no part.
        QTest::newRow("frame-rate count above 50 is clamped")
            << QList<CapSpec>{{101, 1920, 1080, fifty, 60}, {101, 640, 480, {1, 1, 1}, -1}}
            << QList<int>{1920, 1080, 30, 101};
        // A negative count lists no rates, so the rate is 0, but the size and type still come from
        // the largest MJPEG entry.
        QTest::newRow("negative frame-rate count lists nothing")
            << QList<CapSpec>{{101, 1920, 1080, {5}, -3}, {103, 640, 480, {30}, -1}}
            << QList<int>{1920, 1080, 0, 101};
    }

    void defaultPreviewParam()
    {
        QFETCH(QList<CapSpec>, caps);
        QFETCH(QList<int>, expected);
        auto dev = cameraWithCaps(caps);
        // Outputs start at -1, so an output the call never wrote would show.
        int width = -1, height = -1, rate = -1, type = -1;
        manager()->getDefaultPreviewParam(width, height, rate, type, dev.get());
        QCOMPARE((QList<int>{width, height, rate, type}), expected);
        // The default choice is one the capability queries accept.
        if (rate > 0) {
            QVERIFY(manager()->isVideoParamSupported(dev.get(), width, height, rate, type));
        }

        // With a null record the outputs still hold the previous answer.
        manager()->getDefaultPreviewParam(width, height, rate, type, nullptr);
        QCOMPARE((QList<int>{width, height, rate, type}), expected);
    }

    void capabilityQueries()
    {
        QList<qint64> fifty;
        for (int i = 0; i < USB_FRAME_RATE_COUNT; ++i) {
            fifty << 30;
        }
        // The table holds MJPEG 1280x720 at 30 or 25, H264 1920x1080 at 30, MJPEG 640x480 at 15,
        // MJPEG 1920x1080 claiming 1000 rates of 30, and YUY2 320x240 at 7.
        auto dev = cameraWithCaps({{101, 1280, 720, {30, 25}, -1},
                                   {102, 1920, 1080, {30}, -1},
                                   {101, 640, 480, {15}, -1},
                                   {101, 1920, 1080, fifty, 1000},
                                   {103, 320, 240, {7}, -1}});
        UsbDevManage& m = *manager();
        QVERIFY(m.isVideoParamSupported(dev.get(), 1280, 720, 25, 101));
        QVERIFY(!m.isVideoParamSupported(dev.get(), 1280, 720, 25, 102));
        // Rate 15 is listed only for 640x480, not for 1280x720.
        QVERIFY(!m.isVideoParamSupported(dev.get(), 1280, 720, 15, 101));
        // The rate of the next entry is not part of a clamped entry.
        QVERIFY(!m.isVideoParamSupported(dev.get(), 1920, 1080, 7, 101));
        QVERIFY(!m.isVideoParamSupported(nullptr, 1280, 720, 25, 101));
        // 30 is returned from that entry's rates 30 and 25. There is no YUY2 entry at 1280x720, so
        // that query gives 0.
        QCOMPARE(m.getFrameRate(dev.get(), 1280, 720, 101), 30);
        QCOMPARE(m.getFrameRate(dev.get(), 1280, 720, 103), 0);
        // Each query returns the first entry with that rate and type: the H264 entry for 102, and
        // 1280x720 for MJPEG, although 1920x1080 also offers 30.
        QCOMPARE(m.getResolution(dev.get(), 30, 102), (std::pair<int, int>(1920, 1080)));
        QCOMPARE(m.getResolution(dev.get(), 30, 101), (std::pair<int, int>(1280, 720)));
        // No entry has rate 99, so the result is 0x0.
        QCOMPARE(m.getResolution(dev.get(), 99, 101), (std::pair<int, int>(0, 0)));
        int w = -1, h = -1, r = -1;
        m.getVideoParamByStreamType(w, h, r, 101, dev.get()); // the last MJPEG entry
        QCOMPARE((QList<int>{w, h, r}), (QList<int>{1920, 1080, 30}));
        // There is no NV12 (104) entry, so the outputs keep the previous answer.
        m.getVideoParamByStreamType(w, h, r, 104, dev.get());
        QCOMPARE((QList<int>{w, h, r}), (QList<int>{1920, 1080, 30}));
        std::vector<int64_t> rates;
        QVERIFY(m.getFrameRates(dev.get(), 1920, 1080, 101, rates));
        // The clamped entry yields all USB_FRAME_RATE_COUNT of its stored rates.
        QCOMPARE(static_cast<int>(rates.size()), USB_FRAME_RATE_COUNT);
        std::vector<std::pair<int, int>> sizes;
        QVERIFY(m.getResolutions(dev.get(), 30, 101, sizes));
        // Two sizes offer MJPEG at 30: 1280x720 and 1920x1080.
        QCOMPARE(static_cast<int>(sizes.size()), 2);
        std::vector<char> types;
        QVERIFY(m.getStreamTypes(dev.get(), 1920, 1080, 30, types));
        // Two types offer 1920x1080 at 30: H264 and MJPEG.
        QCOMPARE(static_cast<int>(types.size()), 2);

        // The caller's type is compared as it is: only its low byte is MJPEG's for these.
        for (const int type : {101 + 256, 101 - 256, 101 + 512}) {
            // 357, -155 and 613 all share MJPEG's low byte, 101, yet none of them matches and
            // every output is left as set.
            QVERIFY(!m.isVideoParamSupported(dev.get(), 1280, 720, 30, type));
            QCOMPARE(m.getFrameRate(dev.get(), 1280, 720, type), 0);
            QCOMPARE(m.getResolution(dev.get(), 30, type), (std::pair<int, int>(0, 0)));
            w = h = r = -1;
            m.getVideoParamByStreamType(w, h, r, type, dev.get());
            QCOMPARE((QList<int>{w, h, r}), (QList<int>{-1, -1, -1}));
            rates.clear();
            QVERIFY(!m.getFrameRates(dev.get(), 1280, 720, type, rates));
            sizes.clear();
            QVERIFY(!m.getResolutions(dev.get(), 30, type, sizes));
        }

        // A count beyond the table is clamped to the table.
        DevRecordAccess::edit(*dev, [](const auto& f) { f.videoCapCount() = 1000; });
        // No entry is 1x1 at rate 1, so the scan bounded by the table returns false.
        QVERIFY(!m.isVideoParamSupported(dev.get(), 1, 1, 1, 101));
    }

    void previewType_data()
    {
        QTest::addColumn<int>("streamType");
        QTest::addColumn<int>("previewType");
        // Each known stream type maps to its own preview code; H264 (102) maps to 201, while MJPEG
        // (101) maps to 202.
        QTest::newRow("MJPEG") << 101 << 202;
        QTest::newRow("H264") << 102 << 201;
        QTest::newRow("YUY2") << 103 << 203;
        QTest::newRow("NV12") << 104 << 204;
        // An unknown stream type falls back to MJPEG's preview code, 202.
        QTest::newRow("unknown code") << 7 << 202;
    }

    void previewType()
    {
        QFETCH(int, streamType);
        QFETCH(int, previewType);
        QCOMPARE(manager()->getPreviewType(streamType), previewType);
    }

    void unterminatedDeviceTextsAreBounded()
    {
        tagUSB_DEVICE_INFO info;
        // Every byte of the record is 'A', so no text field ends in a zero byte. VID and PID are
        // then set to 1 and 2.
        std::memset(&info, 'A', sizeof(info));
        info.dwVID = 1;
        info.dwPID = 2;
        UsbDev dev(info);
        // Each text is cut at its field's size: 32 for the name, 48 for the serial and 260 for the
        // path.
        QCOMPARE(dev.deviceName(), std::string(32, 'A'));
        QCOMPARE(dev.serialNumber(), std::string(48, 'A'));
        QCOMPARE(dev.devicePath(), std::string(260, 'A'));
        QCOMPARE(dev.identity(), "1#2#" + std::string(48, 'A'));
        QVERIFY(dev.isSameDevice(info));
        AudioDev mic(info);
        QVERIFY(mic.isSameDevice(info));
        tagUSB_DEVICE_INFO other = info;
        other.szDevicePath[259] = 'B';
        QVERIFY(!dev.isSameDevice(other)); // every byte of the path counts
        QVERIFY(mic.isSameDevice(other));  // a microphone is matched by its name instead
        // Changing the name's last byte, at index 31, is what makes the microphone differ.
        other.szDeviceName[31] = 'B';
        QVERIFY(!mic.isSameDevice(other));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUsbDevManage)
#include "tst_usbdevmanage.moc"
