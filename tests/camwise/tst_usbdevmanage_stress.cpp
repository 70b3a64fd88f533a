// Hot-plug stress on the camera manager: one thread plugs and unplugs a camera and its microphone
// 200 times with a refresh pass after each change, another runs adding passes as the notification
// thread would, while others look records up, copy the lists, keep pointers across removals and read
// and write parameters. Meant to run under the address sanitizer (or the thread sanitizer).
#include <QTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestMain.h"
#include "UsbSimTestSupport.h"
#include "devices/UsbDevManage.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDev;
using camwise::CDevManageObserver;
using camwise::UsbDev;
using camwise::UsbDevManage;

namespace {

constexpr int kIterations = 200;

class CountingObserver : public CDevManageObserver
{
public:
    explicit CountingObserver(UsbDevManage* manager) : m_manager(manager) {}
    void notify(Param& param) override
    {
        // The preview area's own lookups, from inside the notification.
        for (UsbDev* dev : m_manager->getUsbDevList()) {
            (void)dev->identity();
        }
        m_manager->getUsbDev(param.value);
        if (param.code >= 1 && param.code <= 4) {
            counts[param.code].fetch_add(1);
        }
    }
    std::atomic<int> counts[5] = {};

private:
    UsbDevManage* m_manager;
};

usbsim::DeviceDesc desc(usbsim::DeviceKind kind, const std::string& serial, const std::string& path)
{
    const bool camera = kind == usbsim::DeviceKind::Camera;
    usbsim::DeviceDesc d =
        usbsimtest::Device(kind, serial, path, "parent-" + serial, 0x2E1A, camera ? 0x4C01 : 0x4C02);
    d.name = camera ? "Stress Cam" : "Stress Mic";
    return d;
}

} // namespace

class TestUsbDevManageStress : public QObject
{
    Q_OBJECT

private slots:
    void plugAndUnplugWhileOthersUseTheRecords()
    {
        trellis::test::Reset();
        QVERIFY(CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit());
        keelson::VirtualClock clock;
        usbsim::Bus* bus = usbsim::Bus::Instance();

        UsbDevManage manager;
        CountingObserver observer(&manager);

        const auto stable = desc(usbsim::DeviceKind::Camera, "DC5F5FFC_STABLE", "port-stable");
        const auto flapCam = desc(usbsim::DeviceKind::Camera, "80000000_FLAP", "port-flap");
        const auto flapMic = desc(usbsim::DeviceKind::Microphone, "80000000_FLAP", "port-flap-mic");
        const std::string flapId = "11802#19457#80000000_FLAP";
        const std::string micId = "11802#19458#80000000_FLAP";
        bus->plug(stable);
        manager.updateDevInfo(true);
        QCOMPARE(static_cast<int>(manager.getUsbDevList().size()), 1);
        manager.attach(&observer);

        std::atomic<bool> done{false};
        std::atomic<long> lookups{0};
        std::atomic<long> reads{0};
        std::atomic<int> badRecords{0};
        std::atomic<int> tornMicrophones{0};
        // The threads that use the records, each counted once it has been through its loop once.
        constexpr int kUsers = 3;
        std::atomic<int> usersRunning{0};

        std::thread plugger([&] {
            // However late a busy machine starts the other threads, each one has used the records
            // before the first plug, so the plugging always meets them.
            while (usersRunning < kUsers) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kIterations; ++i) {
                const auto cam = bus->plug(flapCam);
                const auto mic = bus->plug(flapMic);
                manager.updateDevInfo(true);
                bus->unplug(cam);
                bus->unplug(mic);
                manager.updateDevInfo(false);
            }
            done = true;
        });
        // Arrivals also start refresh passes of their own.
        std::thread refresher([&] {
            while (!done) {
                manager.updateDevInfo(true);
                std::this_thread::yield();
            }
        });

        // A listed, live record always has a login; the second read covers a record listed in between.
        auto unloggedWhileListed = [](auto* dev, auto findListed) {
            return dev->loginId() < 0 && findListed(dev->identity()) == dev && dev->loginId() < 0 &&
                   !dev->isRetired();
        };
        // A microphone's formats are read once per login: within one login a count of formats always
        // describes the table beside it (the login is read before and after, and ids never repeat).
        auto torn = [](const AudioDev* dev) {
            const int32_t login = dev->loginId();
            const int count = dev->audioCapCount();
            const AudioDev::AudioCaps caps = dev->audioCaps();
            return login >= 0 && dev->loginId() == login && count > 0 && caps[0].nChannels == 0;
        };
        auto lookup = [&] {
            std::vector<UsbDev*> held; // pointers kept across removals, as pages do
            std::vector<AudioDev*> heldMics;
            bool first = true;
            while (!done || first) {
                for (UsbDev* dev : manager.getUsbDevList()) {
                    // The copy may list a record that has been retired since (its login then reads -1), or
                    // retired and taken again for the same camera, which has no login until it is listed.
                    if (unloggedWhileListed(
                            dev, [&](const std::string& id) { return manager.getUsbDevById(id); }) ||
                        dev->serialNumber().empty()) {
                        ++badRecords;
                    }
                    if (held.size() < 64) {
                        held.push_back(dev);
                    }
                }
                for (AudioDev* dev : manager.getAudioDevList()) {
                    if (dev->audioCapCount() <= 0 && unloggedWhileListed(dev, [&](const std::string& id) {
                            return manager.getAudioDevById(id);
                        })) {
                        ++badRecords;
                    }
                    if (heldMics.size() < 64) {
                        heldMics.push_back(dev);
                    }
                }
                if (UsbDev* dev = manager.getUsbDevById(flapId)) {
                    badRecords += dev->serialNumber() == "80000000_FLAP" ? 0 : 1;
                }
                if (AudioDev* dev = manager.getAudioDevById(micId)) {
                    badRecords += dev->deviceName() == "Stress Mic" ? 0 : 1;
                }
                if (UsbDev* dev = manager.getUsbDev(0)) {
                    (void)dev->identity();
                }
                for (UsbDev* dev : held) {
                    badRecords += dev->deviceName() == "Stress Cam" ? 0 : 1;
                }
                for (AudioDev* dev : heldMics) {
                    badRecords += dev->serialNumber() == "80000000_FLAP" ? 0 : 1;
                    tornMicrophones += torn(dev) ? 1 : 0;
                }
                ++lookups;
                if (first) {
                    first = false;
                    ++usersRunning;
                }
            }
        };
        std::thread lookupA(lookup);
        std::thread lookupB(lookup);

        // One pool task at a time per device, as the waiting dialog ensures.
        std::thread parameters([&] {
            bool first = true;
            while (!done || first) {
                for (UsbDev* dev : manager.getUsbDevList()) {
                    // Records may be retired under these calls: their results say nothing here.
                    std::ignore = manager.getParamInfo(dev, USB_GET_BRIGHTNESS);
                    std::ignore = manager.getPrivateParamInfo(dev, false);
                    int w = 0, h = 0, r = 0, t = 0;
                    manager.getDefaultPreviewParam(w, h, r, t, dev);
                    tagUSB_VIDEO_PROPERTY value;
                    std::memset(&value, 0, sizeof(value));
                    value.lValue = dev->propertyValue(USB_GET_BRIGHTNESS).lValue;
                    value.byMode = 2;
                    std::ignore = manager.setParamInfo(dev, &value, USB_SET_BRIGHTNESS);
                }
                for (AudioDev* mic : manager.getAudioDevList()) {
                    std::ignore = manager.getAudioCap(mic, USB_GET_AUDIO_CAP);
                }
                ++reads;
                if (first) {
                    first = false;
                    ++usersRunning;
                }
            }
        });

        plugger.join();
        refresher.join();
        lookupA.join();
        lookupB.join();
        parameters.join();
        manager.detach(&observer);

        QCOMPARE(badRecords.load(), 0);
        QCOMPARE(tornMicrophones.load(), 0);
        QVERIFY(lookups.load() > 0);
        QVERIFY(reads.load() > 0);
        QCOMPARE(observer.counts[1].load(), kIterations);
        QCOMPARE(observer.counts[2].load(), kIterations);
        QCOMPARE(observer.counts[3].load(), kIterations);
        // A microphone may also leave silently through an adding pass that ran after its unplug.
        QVERIFY(observer.counts[4].load() <= kIterations);
        const auto cameras = manager.getUsbDevList();
        QCOMPARE(static_cast<int>(cameras.size()), 1);
        QCOMPARE(cameras.front()->serialNumber(), stable.serial);
        QVERIFY(manager.getAudioDevList().empty());
        trellis::test::Reset();
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUsbDevManageStress)
#include "tst_usbdevmanage_stress.moc"
