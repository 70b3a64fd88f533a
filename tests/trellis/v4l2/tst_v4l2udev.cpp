// The V4L2 back end's enumeration and the device tree's parent lookup on udev, under umockdev: which
// video4linux nodes are cameras, their identity from the USB parent, and the pairing of a camera with
// the audio function of the same USB device.
// GLib's headers name a field "signals": they come before Qt's, which defines it as a keyword.
#include <umockdev.h>

#include <QTest>

#include "DeviceChangeWindow.h"
#include "ScriptedDevice.h"
#include "TestMain.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "v4l2/V4l2Devices.h"
#include "win32/CfgMgr.h"
#include "win32/DeviceNotify.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using trellis::v4l2::CameraNode;

namespace {

// What a registered window is told: (arrival, interface path) of every capture-class notification.
struct Heard
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<bool, std::string>> changes;
};
Heard g_heard;

LRESULT HearDeviceChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE && lParam) {
        const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
        if (record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
            record->dbcc_classguid == KSCATEGORY_VIDEO) {
            std::lock_guard<std::mutex> lock(g_heard.mutex);
            g_heard.changes.emplace_back(wParam == DBT_DEVICEARRIVAL,
                                         QString::fromUtf16(record->dbcc_name).toStdString());
            g_heard.changed.notify_all();
        }
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

class TestV4l2Udev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void capturesNodesOnUsbOnly();
    void cameraPairsWithItsAudioFunction();
    void sdkListsUdevCameras();
    void hotPlugNotifies();

private:
    gchar* usbDevice(const char* name, const char* vid, const char* pid, const char* serial);
    gchar* usbInterface(const gchar* usb, const char* name, const char* number);
    // The node's sys path; adding it is its "add" event.
    std::string videoNode(const gchar* parent, const char* name, const char* caps);

    UMockdevTestbed* m_bed = nullptr;
};

void TestV4l2Udev::initTestCase()
{
    g_autoptr(UMockdevTestbed) bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
        QSKIP("needs umockdev's preload library (run through umockdev-wrapper)");
    }
    // This test is about the machine's own devices; the test bed stands in for them.
    qputenv("VISTRO_DEVICE_WORLD", "real");
}

void TestV4l2Udev::init()
{
    m_bed = umockdev_testbed_new();
    QVERIFY(m_bed);
    gchar* cam = usbDevice("1-3", "046d", "0825", "5A1B2C3D");
    gchar* video = usbInterface(cam, "1-3:1.0", "00");
    videoNode(video, "video0", ":capture:");
    videoNode(video, "video1", ":"); // the UVC metadata node
    g_free(usbInterface(cam, "1-3:1.2", "02"));
    gchar* other = usbDevice("1-4", "2e1a", "4c01", "");
    gchar* otherVideo = usbInterface(other, "1-4:1.0", "00");
    videoNode(otherVideo, "video10", ":capture:");
    // Our own virtual camera's output: a capture node without a USB parent.
    videoNode(nullptr, "video9", ":capture:");
    g_free(otherVideo);
    g_free(other);
    g_free(video);
    g_free(cam);
}

void TestV4l2Udev::cleanup()
{
    trellis::test::UseV4l2(nullptr, nullptr);
    trellis::test::Reset();
    g_clear_object(&m_bed);
}

gchar* TestV4l2Udev::usbDevice(const char* name, const char* vid, const char* pid, const char* serial)
{
    return umockdev_testbed_add_device(m_bed, "usb", name, nullptr, "idVendor", vid, "idProduct", pid,
                                       "serial", serial, "bcdDevice", "0012", "product", "Desk Cam C270",
                                       "manufacturer", "Maker", nullptr, "DEVTYPE", "usb_device", nullptr);
}

gchar* TestV4l2Udev::usbInterface(const gchar* usb, const char* name, const char* number)
{
    return umockdev_testbed_add_device(m_bed, "usb", name, usb, "bInterfaceNumber", number, nullptr,
                                       "DEVTYPE", "usb_interface", nullptr);
}

std::string TestV4l2Udev::videoNode(const gchar* parent, const char* name, const char* caps)
{
    const QByteArray devname = QByteArray("/dev/") + name;
    g_autofree gchar* syspath =
        umockdev_testbed_add_device(m_bed, "video4linux", name, parent, "name", "Video Capture", nullptr,
                                    "DEVNAME", devname.constData(), "ID_V4L_CAPABILITIES", caps, nullptr);
    return syspath ? std::string(syspath) : std::string();
}

void TestV4l2Udev::capturesNodesOnUsbOnly()
{
    const std::vector<CameraNode> nodes = trellis::v4l2::ListCameraNodes();
    QCOMPARE(nodes.size(), size_t(2));
    QCOMPARE(nodes[0].devnode, std::string("/dev/video0"));
    QCOMPARE(nodes[0].vid, 0x046Du);
    QCOMPARE(nodes[0].pid, 0x0825u);
    QCOMPARE(nodes[0].bcd, 0x0012u);
    QCOMPARE(nodes[0].serial, std::string("5A1B2C3D"));
    QCOMPARE(nodes[0].name, std::string("Desk Cam C270"));
    QCOMPARE(nodes[0].interfaceName, std::string("1-3:1.0"));
    QCOMPARE(nodes[0].usbDevice, std::string("1-3"));
    QCOMPARE(nodes[1].devnode, std::string("/dev/video10"));
    QCOMPARE(nodes[1].vid, 0x2E1Au);
    QCOMPARE(nodes[1].serial, std::string());
}

void TestV4l2Udev::cameraPairsWithItsAudioFunction()
{
    const std::vector<CameraNode> nodes = trellis::v4l2::ListCameraNodes();
    QCOMPARE(nodes.size(), size_t(2));
    const std::string camera = win32::DeviceInstanceIdFromPath(nodes[0].path());
    QCOMPARE(ParentIdOf(camera), nodes[0].parentId());
    // The audio function of the same USB device has the same parent; the other camera another.
    const std::string audio = trellis::v4l2::UsbInterfaceInstanceId(0x046D, 0x0825, 2, "1-3:1.2");
    QCOMPARE(ParentIdOf(audio), nodes[0].parentId());
    QCOMPARE(ParentIdOf(win32::DeviceInstanceIdFromPath(nodes[1].path())), nodes[1].parentId());
    QVERIFY(nodes[0].parentId() != nodes[1].parentId());

    // Ids that name no present interface: wrong product, wrong interface number, not a kernel name.
    DEVINST node = 0;
    for (const std::string& id : {trellis::v4l2::UsbInterfaceInstanceId(0x046D, 0x0826, 0, "1-3:1.0"),
                                  trellis::v4l2::UsbInterfaceInstanceId(0x046D, 0x0825, 1, "1-3:1.0"),
                                  std::string("USB\\VID_046D&PID_0825&MI_00\\../../1-3")}) {
        QCOMPARE(CM_Locate_DevNodeA(&node, id.c_str(), 0), CR_NO_SUCH_DEVNODE);
    }
    // The USB device itself is a node without a parent of its own.
    QCOMPARE(CM_Locate_DevNodeA(&node, nodes[0].parentId().c_str(), 0), CR_SUCCESS);
    DEVINST parent = 0;
    QCOMPARE(CM_Get_Parent(&parent, node, 0), CR_NO_SUCH_DEVNODE);

    // Unplugged: the camera's node can no longer be found.
    umockdev_testbed_remove_device(m_bed, "/sys/devices/1-3");
    QCOMPARE(CM_Locate_DevNodeA(&node, camera.c_str(), 0), CR_NO_SUCH_DEVNODE);
}

void TestV4l2Udev::sdkListsUdevCameras()
{
    // udev's list, with a scripted kernel behind the nodes.
    trellis::v4l2::test::ScriptedDevice dev("/dev/video0");
    dev.addUvcDefaults();
    trellis::test::Reset();
    trellis::test::UseV4l2(&dev, nullptr);
    QVERIFY(USB_Init());
    uint8_t flag = 1;
    QCOMPARE(USB_GetDeviceCountEx(&flag), 2);
    tagUSB_DEVICE_INFO infos[2];
    QVERIFY(USB_EnumDevices(2, infos));
    QCOMPARE(QByteArray(infos[0].szSerialNumber), QByteArray("5A1B2C3D"));
    QCOMPARE(QByteArray(infos[0].szParentId), QByteArray("USB\\VID_046D&PID_0825\\1-3"));
    QCOMPARE(infos[1].dwVID, 0x2E1Au);
}

void TestV4l2Udev::hotPlugNotifies()
{
    DeviceChangeWindow window(u"V4l2HotPlug", HearDeviceChange);
    QVERIFY(window.registered());

    auto waitFor = [](size_t count) {
        std::unique_lock<std::mutex> lock(g_heard.mutex);
        return g_heard.changed.wait_for(lock, std::chrono::seconds(30),
                                        [&] { return g_heard.changes.size() >= count; });
    };
    // A camera plugged in: one arrival with the path the SDK lists; the metadata node says nothing.
    // It comes first, so that the listener is done with the camera once it told of the arrival: the
    // lookup below must not run beside it (umockdev's preload maps descriptors to paths through
    // buffers every thread shares).
    gchar* cam = usbDevice("2-1", "0c45", "6366", "SN9");
    gchar* intf = usbInterface(cam, "2-1:1.0", "00");
    videoNode(intf, "video21", ":");
    const std::string syspath = videoNode(intf, "video20", ":capture:");
    QVERIFY(waitFor(1));
    std::string path;
    for (const CameraNode& node : trellis::v4l2::ListCameraNodes()) {
        if (node.devnode == "/dev/video20") {
            path = node.path();
        }
    }
    QVERIFY(!path.empty());
    // Unplugged: its removal carries the same path, though its attributes are gone.
    umockdev_testbed_uevent(m_bed, syspath.c_str(), "remove");
    QVERIFY(waitFor(2));
    {
        std::lock_guard<std::mutex> lock(g_heard.mutex);
        QCOMPARE(g_heard.changes.size(), size_t(2));
        // Each interface class gets its own path; all name the camera's device instance.
        const std::string id = win32::DeviceInstanceIdFromPath(path);
        QVERIFY(g_heard.changes[0].first);
        QCOMPARE(win32::DeviceInstanceIdFromPath(g_heard.changes[0].second), id);
        QVERIFY(!g_heard.changes[1].first);
        QCOMPARE(win32::DeviceInstanceIdFromPath(g_heard.changes[1].second), id);
    }
    g_free(intf);
    g_free(cam);
}

VISTRO_TEST_GUILESS_MAIN(TestV4l2Udev)
#include "tst_v4l2udev.moc"
