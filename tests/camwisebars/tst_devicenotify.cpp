// Hot-plug: the device-change service fed by the simulated world, the notification thread and its
// refresh threads against a test handler, the camera manager's records and events after plugging,
// and a burst of plugs and unplugs while a preview runs.
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceNotify.h"
#include "PreviewWorld.h"
#include "TestMain.h"
#include "UsbSimTestSupport.h"
#include "win32/DeviceNotifyTestControl.h"

using camwise::CDevManageObserver;
using previewtest::manager;

namespace {

// Records what reaches it and runs the product's logic; counts refreshes that run at the same time.
class TestHandler : public camwise::IDeviceChangeHandler
{
public:
    long DeviceChange(unsigned int message, unsigned int wParam, long lParam) override
    {
        // lParam is read as a broadcast header, and a zero lParam gives a null header, which the
        // nodes-changed row sends.
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // One entry is recorded per broadcast in arrival order, with -1 as the type when there
            // is no header; for device-interface records, names also gets the interface path.
            changes.push_back({wParam, header ? int(header->dbch_devicetype) : -1});
            if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
                names.push_back(QString::fromUtf16(record->dbcc_name));
            }
        }
        // The lock's scope ends before forwarding, so the product's handling, which can lead back
        // into refreshDevices, never runs while this call holds the mutex.
        return camwise::handleDeviceChange(this, message, wParam, lParam);
    }

    // running is raised on entry and lowered once the real refresh returns, and maxRunning keeps
    // the highest count seen, so a value of 1 at the end shows that no two refreshes overlapped.
    bool refreshDevices(bool bAdd) override
    {
        const int now = ++running;
        int seen = maxRunning.load();
        // This raises maxRunning to now only when now is larger. A failed compare_exchange_weak
        // reloads seen, so the loop stops once any thread has stored an equal or larger value.
        // Example: seen 1 and now 2 stores 2; seen 2 and now 1 stores nothing.
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        // The optional hook runs while this refresh already counts as running, so a test can hold
        // a refresh open at that point.
        if (gate) {
            gate();
        }
        const bool result = camwise::refreshDeviceList(bAdd);
        // running is lowered before the entry is recorded and waiters are woken. A waiter that
        // finds the new entry under the mutex therefore also sees running back down, which the
        // check after unregistering relies on.
        --running;
        {
            std::lock_guard<std::mutex> lock(mutex);
            refreshes.push_back(bAdd);
        }
        changed.notify_all();
        return result;
    }

    // Waits until n refreshes have ended, letting the GUI thread handle what they queued.
    bool waitForRefreshes(size_t n)
    {
        // The 60-second limit covers the whole wait, not each pass.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Queued GUI work runs before the mutex is taken, so it never runs while this thread
            // holds the lock that refreshes need to record themselves.
            QCoreApplication::processEvents();
            std::unique_lock<std::mutex> lock(mutex);
            if (refreshes.size() >= n) {
                // Reaching n is not enough: more than n ended refreshes returns false, so surplus
                // refreshes fail the test. Example: n = 6 with 7 recorded gives false.
                return refreshes.size() == n;
            }
            // Each sleep lasts at most 5 ms so that processEvents runs often. A satisfied
            // predicate loops back to the size check rather than returning here.
            if (changed.wait_until(
                    lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                    [&] { return refreshes.size() >= n; })) {
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
        }
    }

    // Swapping empties the record, so a later waitForRefreshes counts only refreshes that end
    // after this call.
    std::vector<bool> takeRefreshes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<bool> out;
        out.swap(refreshes);
        return out;
    }

    // Holds one broadcast as DeviceChange saw it: its wParam, and its header type or -1.
    struct Change
    {
        unsigned int code;
        int deviceType;
    };
    // The mutex guards changes, names and refreshes. The two counters are atomics and are read
    // without it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Change> changes;
    QStringList names;
    std::vector<bool> refreshes;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    // When set, the hook is called inside each refresh.
    std::function<void()> gate;
};

// Stores each manager notification's code in order under a lock; take hands them over and leaves
// the list empty.
class EventRecorder : public CDevManageObserver
{
public:
    void notify(Param& param) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes.append(param.code);
    }
    QList<int> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QList<int> out;
        out.swap(codes);
        return out;
    }
    std::mutex mutex;
    QList<int> codes;
};

// Each call gives a simulated camera whose interface path embeds port and whose instance id ends
// in serial, so two cameras built with different ports and serials stay distinct.
usbsim::DeviceDesc camera(const std::string& serial, const std::string& port)
{
    return usbsimtest::Device(usbsim::DeviceKind::Camera, serial,
                              "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#" + port +
                                  "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                              "USB\\VID_2E1A&PID_4C01\\" + serial);
}

} // namespace

class TestDeviceNotify : public QObject
{
    Q_OBJECT

private:
    // The virtual clock is replaced for each test; burstDuringPreview drops it because the preview
    // world brings its own.
    std::unique_ptr<keelson::VirtualClock> m_clock;

private slots:
    void init()
    {
        // The SDK starts once: its login ids never repeat, so no record retired by one test names a
        // login of a later one.
        static const bool sdkReady = [] {
            // Being a static initializer, this runs once per process, whatever the number of
            // tests.
            trellis::test::Reset();
            return CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit();
        }();
        QVERIFY(sdkReady);
        // Each test starts with no injected faults, a reset Win32 fake whose journal and window
        // count begin at zero, and an empty bus.
        trellis::test::ClearFaults();
        win32::test::Reset();
        m_clock.reset(new keelson::VirtualClock);
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
    }

    void cleanup()
    {
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
        m_clock.reset();
        // Every test must have unregistered its handler by the time it ends.
        QCOMPARE(camwise::deviceNotifyHandler(), nullptr);
    }

    // A camera's plug and unplug reach the hidden window once per interface class; each starts one
    // refresh, the refreshes never overlap, and the manager ends with the right records and events.
    void plugAndUnplugRefresh()
    {
        TestHandler handler;
        EventRecorder events;
        manager()->attach(&events);
        // Registering creates exactly one hidden window.
        QVERIFY(camwise::registerDeviceNotifyHandler(&handler));
        QCOMPARE(win32::test::RegisteredWindowCount(), 1);
        QVERIFY(!camwise::registerDeviceNotifyHandler(&handler)); // one handler at a time

        // The first camera's id is kept so that it can be unplugged later.
        const usbsim::DeviceId first = usbsim::Bus::Instance()->plug(camera("CAM_A", "7&aa&0&0000"));
        usbsim::Bus::Instance()->plug(camera("CAM_B", "7&bb&0&0000"));
        // Two plugs give six refreshes, three per camera, all of them additions (true).
        QVERIFY(handler.waitForRefreshes(6));
        QCOMPARE(handler.takeRefreshes(), std::vector<bool>(6, true));
        // Three refreshes per plug still leave one record and one CameraAdded per camera.
        QCOMPARE(manager()->getUsbDevList().size(), size_t(2));
        QCOMPARE(events.take(),
                 (QList<int>{CDevManageObserver::CameraAdded, CDevManageObserver::CameraAdded}));
        {
            std::lock_guard<std::mutex> lock(handler.mutex);
            QCOMPARE(handler.names.size(), 6);
            // The paths carry both ports. The first one checked ends in a class suffix different
            // from the one camera() built it with, so the broadcasts cover more interface paths
            // than the one given to the device.
            QVERIFY(handler.names.contains("\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&aa&0&0000#"
                                           "{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
            QVERIFY(handler.names.contains("\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&bb&0&0000#"
                                           "{65e8773d-8f56-11d0-a3b9-00a0c9223196}"));
        }

        // Unplugging one camera gives three refreshes, all of them removals (false).
        QVERIFY(usbsim::Bus::Instance()->unplug(first));
        QVERIFY(handler.waitForRefreshes(3));
        QCOMPARE(handler.takeRefreshes(), std::vector<bool>(3, false));
        const auto cameras = manager()->getUsbDevList();
        QCOMPARE(cameras.size(), size_t(1));
        QCOMPARE(cameras.front()->serialNumber(), std::string("CAM_B"));
        QCOMPARE(events.take(), (QList<int>{CDevManageObserver::CameraRemoved}));
        // Across all nine refreshes, no two ran at once.
        QCOMPARE(handler.maxRunning.load(), 1);

        camwise::unregisterDeviceNotifyHandler(&handler);
        manager()->detach(&events);
        // Unregistering removes the window and posts a single thread message, the exit message;
        // the journal counts every post since init reset it.
        QCOMPARE(win32::test::RegisteredWindowCount(), 0);
        QCOMPARE(win32::test::Journal("PostThreadMessageW").size(), size_t(1));
        QCOMPARE(win32::test::Journal("PostThreadMessageW").front().command,
                 int(camwise::kDeviceNotifyExitMessage));
    }

    void otherEventsStartNoRefresh_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("deviceType");
        // Each row is a broadcast that must start no refresh; -1 sends no header at all.
        QTest::newRow("arrival of a volume") << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_VOLUME);
        QTest::newRow("removal of a port") << int(DBT_DEVICEREMOVECOMPLETE) << int(DBT_DEVTYP_PORT);
        QTest::newRow("arrival of a handle") << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_HANDLE);
        QTest::newRow("query remove") << int(DBT_DEVICEQUERYREMOVE) << int(DBT_DEVTYP_DEVICEINTERFACE);
        QTest::newRow("query remove failed")
            << int(DBT_DEVICEQUERYREMOVEFAILED) << int(DBT_DEVTYP_DEVICEINTERFACE);
        QTest::newRow("remove pending") << int(DBT_DEVICEREMOVEPENDING) << int(DBT_DEVTYP_DEVICEINTERFACE);
        QTest::newRow("type specific") << int(DBT_DEVICETYPESPECIFIC) << int(DBT_DEVTYP_DEVICEINTERFACE);
        QTest::newRow("nodes changed") << int(DBT_DEVNODES_CHANGED) << -1;
    }

    // Only device-interface arrivals and removals refresh. A following interface arrival marks the end:
    // the window handles its messages in order.
    void otherEventsStartNoRefresh()
    {
        QFETCH(int, code);
        QFETCH(int, deviceType);
        TestHandler handler;
        QVERIFY(camwise::registerDeviceNotifyHandler(&handler));
        // The volume record only carries a generic header here: just its size and type are set, so
        // the handler sees the row's type.
        DEV_BROADCAST_VOLUME volume{};
        volume.dbcv_size = sizeof(volume);
        volume.dbcv_devicetype = DWORD(deviceType);
        win32::test::BroadcastDeviceChange(
            WPARAM(code), deviceType < 0 ? nullptr : reinterpret_cast<DEV_BROADCAST_HDR*>(&volume));
        // The marker is an interface arrival with an empty name. Because the window handles
        // messages in order, once its refresh ends the row's broadcast has already been handled,
        // so a single true refresh shows the row started none.
        DEV_BROADCAST_DEVICEINTERFACE_W marker{};
        marker.dbcc_size = sizeof(marker);
        marker.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        win32::test::BroadcastDeviceChange(DBT_DEVICEARRIVAL, reinterpret_cast<DEV_BROADCAST_HDR*>(&marker));
        QVERIFY(handler.waitForRefreshes(1));
        // Unregistering before reading means no further change arrives while the counts are
        // checked.
        camwise::unregisterDeviceNotifyHandler(&handler);
        QCOMPARE(handler.takeRefreshes(), std::vector<bool>{true});
        // The two changes are the row's broadcast and the marker; the first keeps the row's code
        // and type.
        QCOMPARE(handler.changes.size(), size_t(2));
        QCOMPARE(int(handler.changes[0].code), code);
        QCOMPARE(handler.changes[0].deviceType, deviceType);
    }

    // A refresh that runs while the handler is unregistered finishes before unregistering returns, and
    // nothing reaches the handler afterwards.
    void unregisterWaitsForRunningRefresh()
    {
        TestHandler handler;
        std::atomic<bool> finished{false};
        std::atomic<bool> entered{false};
        // The gate records entry, then keeps the refresh running until the registered handler
        // reads null. The refresh is therefore still in progress while unregistering has begun.
        handler.gate = [&] {
            entered = true;
            while (camwise::deviceNotifyHandler() != nullptr) {
                std::this_thread::yield();
            }
        };
        QVERIFY(camwise::registerDeviceNotifyHandler(&handler));
        DEV_BROADCAST_DEVICEINTERFACE_W arrival{};
        arrival.dbcc_size = sizeof(arrival);
        arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        win32::test::BroadcastDeviceChange(DBT_DEVICEARRIVAL, reinterpret_cast<DEV_BROADCAST_HDR*>(&arrival));
        // Unregistering starts only once the refresh is inside the gate.
        while (!entered) {
            std::this_thread::yield();
        }
        camwise::unregisterDeviceNotifyHandler(&handler);
        // Once unregistering has returned, the refresh must have left (running back to 0) and have
        // been recorded exactly once.
        finished = handler.running.load() == 0 && handler.takeRefreshes().size() == 1;
        QVERIFY(finished);

        const size_t changes = handler.changes.size();
        // A plug after unregistering finds no registered window and adds no change to the handler.
        usbsim::Bus::Instance()->plug(camera("CAM_LATE", "7&cc&0&0000"));
        QCOMPARE(win32::test::RegisteredWindowCount(), 0);
        QCOMPARE(handler.changes.size(), changes);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("registered");
        // Each row fails one Win32 call with ERROR_INVALID_PARAMETER. registered says whether
        // registration still reports success, which only the device-registration failure does.
        QTest::newRow("window class") << "RegisterClassW" << false;
        QTest::newRow("window") << "CreateWindowExW" << false;
        QTest::newRow("device registration") << "RegisterDeviceNotificationW" << true;
    }

    // Without a window there is no handler; without the device registration the loop runs and hears
    // of no device, and both end cleanly.
    void startFailures()
    {
        QFETCH(QString, function);
        QFETCH(bool, registered);
        win32::test::FailCall(keelson::test::Fault(function.toStdString(), ERROR_INVALID_PARAMETER));
        TestHandler handler;
        QCOMPARE(camwise::registerDeviceNotifyHandler(&handler), registered);
        QCOMPARE(camwise::deviceNotifyHandler(), registered ? &handler : nullptr);
        // In every row the plug must reach nothing: either no window exists, or no device
        // registration does.
        usbsim::Bus::Instance()->plug(camera("CAM_C", "7&dd&0&0000"));
        camwise::unregisterDeviceNotifyHandler(&handler);
        QCOMPARE(handler.changes.size(), size_t(0));
        QCOMPARE(win32::test::RegisteredWindowCount(), 0);
        // The service starts again once the fault is gone.
        QVERIFY(camwise::registerDeviceNotifyHandler(&handler));
        camwise::unregisterDeviceNotifyHandler(&handler);
    }

    void interfaceHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("recordSize"); // 0: as long as the path needs
        QTest::addColumn<QString>("id");
        // The expected ids show the mapping: drop the leading "\\?\" and the last '#' part, turn
        // the remaining '#' into '\', and uppercase. For example, "...mi_00#7&1a&0&0000#{...}"
        // becomes "USB\VID_2E1A&PID_4C01&MI_00\7&1A&0&0000".
        QTest::newRow("camera interface")
            << "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&1a&0&0000#{65e8773d-8f56-11d0}" << 0
            << "USB\\VID_2E1A&PID_4C01&MI_00\\7&1A&0&0000";
        QTest::newRow("no class part") << "\\\\?\\usb" << 0 << "USB";
        QTest::newRow("name cut by the record's size") << "\\\\?\\usb#vid_1#sn#{x}" << 28 + 2 * 10 << "USB";
        QTest::newRow("header only") << "\\\\?\\usb#a#b" << 28 << "";
    }

    // The instance id of an interface path, read no further than the record reaches.
    void interfaceHelpers()
    {
        QFETCH(QString, path);
        QFETCH(int, recordSize);
        QFETCH(QString, id);
        // The buffer holds 32 + n UTF-16 units (64 + 2n bytes), more than the record plus the
        // path, so the name is followed by zeros.
        std::vector<char16_t> buffer(32 + size_t(path.size()), u'\0');
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(buffer.data());
        // A recordSize of 0 means the struct's size plus two bytes for each path character.
        const int size =
            recordSize ? recordSize : int(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) + path.size() * 2;
        record->dbcc_size = DWORD(size);
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        for (int i = 0; i < path.size(); ++i) {
            record->dbcc_name[i] = path.at(i).unicode();
        }
        QCOMPARE(camwise::deviceIdOfInterface(record), id);
        // The lowest set bit picks the letter. 0x14 has bits 2 and 4 set, so it gives 'C'; a mask
        // of 0 and bit 26, which lies past 'Z', both give '\0'.
        QCOMPARE(camwise::firstDriveFromMask(0), '\0');
        QCOMPARE(camwise::firstDriveFromMask(0x1), 'A');
        QCOMPARE(camwise::firstDriveFromMask(0x14), 'C');
        QCOMPARE(camwise::firstDriveFromMask(1ul << 26), '\0');
    }

    // Fifty plugs and unplugs of the second camera while the first one previews in window 1: every
    // notification is refreshed, the preview keeps its camera and the records end as they began.
    void burstDuringPreview()
    {
        m_clock.reset(); // the world runs its own
        previewtest::PreviewWorld world;
        QVERIFY(world.setUp());
        EventRecorder events;
        manager()->attach(&events);
        QVERIFY(world.area->startPreview(world.cameras[0], USB_STREAM_MJPEG, camwise::Window1));
        // The page's state at this point is taken so that it does not mix into what follows.
        world.page.taken();
        TestHandler handler;
        QVERIFY(camwise::registerDeviceNotifyHandler(&handler));

        // devices[1] is plugged back in after each unplug, so each round ends with the second
        // camera present.
        const auto devices = usbsim::World::DefaultDevices();
        usbsim::DeviceId second = world.cameraIds[1];
        for (int i = 0; i < 25; ++i) {
            QVERIFY(usbsim::Bus::Instance()->unplug(second));
            second = usbsim::Bus::Instance()->plug(devices[1]);
        }
        // There are 25 unplugs and 25 plugs, with three refreshes each, so 150 refreshes in all.
        QVERIFY(handler.waitForRefreshes(150));
        // One more pass delivers GUI work queued by the last refresh before the events are
        // counted.
        QCoreApplication::processEvents();
        camwise::unregisterDeviceNotifyHandler(&handler);
        QCOMPARE(handler.maxRunning.load(), 1);

        manager()->detach(&events);
        // Refreshes that find the camera back already may skip a removal and its addition, never one alone.
        const QList<int> codes = events.take();
        // Additions must equal removals and there can be at most 25 of each; the size check rules
        // out any other code.
        const int removed = codes.count(CDevManageObserver::CameraRemoved);
        QCOMPARE(codes.count(CDevManageObserver::CameraAdded), removed);
        QVERIFY(removed <= 25);
        QCOMPARE(codes.size(), 2 * removed);
        const auto cameras = manager()->getUsbDevList();
        QCOMPARE(cameras.size(), size_t(2));
        // Index 1 still names the camera that was previewing, so the burst did not renumber it.
        QCOMPARE(manager()->getUsbDev(1), world.cameras[0]);
        QCOMPARE(world.cameras[0]->windowIndex(), camwise::Window1);
        world.tearDown();
    }
};

VISTRO_TEST_MAIN(TestDeviceNotify)
#include "tst_devicenotify.moc"
