// The SDK's exported functions on V4L2 cameras: enumeration records, login, configuration commands
// and their errors, with a scripted node in place of udev and the kernel.
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>

#include "ScriptedDevice.h"
#include "TestMain.h"
#include "V4l2Fixture.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "v4l2/V4l2Devices.h"
#include "win32/CfgMgr.h"

using trellis::v4l2::CameraNode;
using trellis::v4l2::test::ScriptedDevice;
using v4l2test::DeskCam;
using v4l2test::Get;
using v4l2test::Set;

// Qt Test calls init before and cleanup after each private slot, so every test starts from a reset
// SDK that sees one scripted UVC node at /dev/video0.
class TestV4l2Sdk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enumerationRecords();
    void loginChecksIdentityAndNode();
    void readCommands_data();
    void readCommands();
    void writeCommands_data();
    void writeCommands();
    void busyUnpluggedAndBack();

private:
    // Returns the login id from the fixture's login at that enumeration index; callers treat a
    // negative id as a failed login.
    int login(int index = 1);

    // Owned here but handed to the SDK as a raw pointer in init, so cleanup must unhook the SDK
    // before destroying it, or the SDK would keep a dangling pointer.
    std::unique_ptr<ScriptedDevice> m_dev;
    // The node list the SDK's enumeration sees; tests edit it between calls to add, drop or swap
    // nodes.
    std::vector<CameraNode> m_nodes;
};

// The order matters: state left by an earlier test is cleared first, then the node and its list
// are hooked in, and USB_Init runs last so it starts on the scripted V4L2 back end.
void TestV4l2Sdk::init()
{
    trellis::test::Reset();
    m_dev = std::make_unique<ScriptedDevice>("/dev/video0");
    m_dev->addUvcDefaults();
    m_nodes = {DeskCam()};
    // The lambda returns m_nodes by value on each call, so any later edit to m_nodes shows in the
    // next enumeration.
    trellis::test::UseV4l2(m_dev.get(), [this] { return m_nodes; });
    QVERIFY(USB_Init());
}

// Unhooks before m_dev.reset(), the reverse of init.
void TestV4l2Sdk::cleanup()
{
    trellis::test::UseV4l2(nullptr, nullptr);
    trellis::test::Reset();
    m_dev.reset();
}

int TestV4l2Sdk::login(int index)
{
    return v4l2test::LoginCamera(index);
}

void TestV4l2Sdk::enumerationRecords()
{
    // A second node with no serial and its own USB interface and device, so the two records must
    // still get distinct indices.
    m_nodes.push_back(DeskCam("/dev/video2"));
    m_nodes.back().serial = "";
    m_nodes.back().interfaceName = "1-4:1.0";
    m_nodes.back().usbDevice = "1-4";
    uint8_t flag = 1;
    QCOMPARE(USB_GetDeviceCountEx(&flag), 2);
    tagUSB_DEVICE_INFO infos[3];
    // Three slots for two nodes: the third shows what the SDK writes past the present devices.
    QVERIFY(USB_EnumDevices(3, infos));
    QCOMPARE(infos[0].dwVID, 0x046Du);
    QCOMPARE(infos[0].dwPID, 0x0825u);
    QCOMPARE(infos[0].dwBCD, 0x0012u);
    QCOMPARE(infos[0].byDeviceType, uint8_t(USB_DEVICE_TYPE_CAMERA));
    QCOMPARE(QByteArray(infos[0].szDeviceName), QByteArray("Desk Cam C270"));
    QCOMPARE(QByteArray(infos[0].szSerialNumber), QByteArray("5A1B2C3D"));
    QCOMPARE(infos[2].dwSize, 0u); // past the present devices: zeroed
    QVERIFY(infos[0].dwIndex != infos[1].dwIndex);

    // The path carries the USB interface's instance id, and the parent id names the USB device, so the
    // device tree's parent lookup can pair the camera with its audio function.
    const std::string path(infos[0].szDevicePath);
    QVERIFY(path.find("usb") != std::string::npos);
    // The default DeskCam's interface 1-3:1.0 ends the instance id and its USB device 1-3 ends the
    // parent id.
    QCOMPARE(win32::DeviceInstanceIdFromPath(path), std::string("USB\\VID_046D&PID_0825&MI_00\\1-3:1.0"));
    QCOMPARE(QByteArray(infos[0].szParentId), QByteArray("USB\\VID_046D&PID_0825\\1-3"));

    // A node keeps its index while it stays; the next enumeration without it shifts nothing else.
    const uint32_t second = infos[1].dwIndex;
    // Dropping the first node: a one-slot enumeration now yields the node that was second, with
    // the index it had.
    m_nodes.erase(m_nodes.begin());
    QVERIFY(USB_EnumDevices(1, infos));
    QCOMPARE(infos[0].dwIndex, second);
}

void TestV4l2Sdk::loginChecksIdentityAndNode()
{
    tagUSB_DEVICE_INFO info;
    QVERIFY(USB_EnumDevices(1, &info));
    UsbLoginRequest req{};
    req.dwSize = sizeof(req);
    req.dwDevIndex = info.dwIndex;
    req.dwVID = info.dwVID;
    req.dwPID = info.dwPID;
    // VID, PID and index match but the serial does not, so the login is refused.
    std::strcpy(req.szSerialNumber, "other");
    UsbLoginResult res{};
    res.dwSize = sizeof(res);
    QCOMPARE(USB_Login(&req, &res), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_NOT_FOUND));

    // Copying the whole array carries the serial exactly as enumerated, terminator included.
    std::memcpy(req.szSerialNumber, info.szSerialNumber, sizeof(req.szSerialNumber));
    const int id = USB_Login(&req, &res);
    QVERIFY(id >= 0);
    QCOMPARE(res.byDeviceType, uint8_t(USB_DEVICE_TYPE_CAMERA));
    QCOMPARE(res.dwBCD, 0x0012u);
    QCOMPARE(QByteArray(res.szDeviceName), QByteArray("Desk Cam C270"));
    // One handle: the node the successful login keeps open.
    QCOMPARE(m_dev->openHandles(), 1);

    // A node that answers as no capture node (a metadata node listed by mistake) is not logged into,
    // and its handle does not stay open.
    m_dev->setIdentity("uvcvideo", "Desk Cam", "usb-1", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
    QCOMPARE(USB_Login(&req, &res), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_NOT_FOUND));
    // Still one handle, the first login's: the refused login closed the node it probed.
    QCOMPARE(m_dev->openHandles(), 1);

    // Listed by udev but gone before the login.
    m_nodes = {DeskCam("/dev/video7")};
    QVERIFY(USB_EnumDevices(1, &info));
    req.dwDevIndex = info.dwIndex;
    QCOMPARE(USB_Login(&req, &res), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_NOT_FOUND));
}

void TestV4l2Sdk::readCommands_data()
{
    // An error of 0 marks a read expected to succeed.
    QTest::addColumn<uint>("command");
    QTest::addColumn<uint>("length");
    QTest::addColumn<int>("error");
    QTest::newRow("3001 capabilities") << uint(USB_GET_VIDEO_CAP) << uint(sizeof(UsbVideoCap) * 100) << 0;
    QTest::newRow("3003 current stream") << uint(USB_GET_VIDEO_PARAM) << uint(sizeof(UsbVideoParam)) << 0;
    QTest::newRow("3014 property capabilities")
        << uint(USB_GET_PROPERTY_CAP) << uint(sizeof(UsbPropertyCap)) << 0;
    QTest::newRow("3015 brightness") << uint(USB_GET_BRIGHTNESS) << 36u << 0;
    QTest::newRow("3029 white balance") << uint(USB_GET_WHITE_BALANCE) << 36u << 0;
    QTest::newRow("3043 zoom: no control") << uint(USB_GET_ZOOM) << 36u << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("3053 microphone volume on a camera")
        << uint(USB_GET_MIC_VOLUME) << 36u << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("3041 private value") << uint(USB_GET_PRIVATE_VALUE) << 36u << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("3009 rotation") << uint(USB_GET_ROTATE) << 128u << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("3001 with a short buffer") << uint(USB_GET_VIDEO_CAP) << 416u << int(USB_ERR_BUF_SIZE);
    QTest::newRow("3002 audio formats on a camera")
        << uint(USB_GET_AUDIO_CAP) << 2000u << int(USB_ERR_NOT_SUPPORT);
}

void TestV4l2Sdk::readCommands()
{
    QFETCH(uint, command);
    QFETCH(uint, length);
    QFETCH(int, error);
    const int id = login();
    QVERIFY(id >= 0);
    // Filled with 0xA5 so that a failed read can be shown to have left every byte untouched.
    std::vector<uint8_t> record(length, 0xA5);
    // Get returns 1 on success and 0 on failure, and the last error is 0 after a success.
    QCOMPARE(Get(id, command, record.data(), length), error ? 0 : 1);
    QCOMPARE(USB_GetLastError(), error);
    if (error) {
        QVERIFY(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xA5; }));
        return;
    }
    if (command == USB_GET_VIDEO_CAP) {
        const auto* caps = reinterpret_cast<const UsbVideoCap*>(record.data());
        QCOMPARE(int(caps[0].byStreamType), int(USB_STREAM_MJPEG));
        QCOMPARE(caps[0].dwWidth, 640);
        QCOMPARE(caps[6].byStreamType, int8_t(USB_STREAM_H264));
        // The buffer held 0xA5 here, so this zero was written by the SDK after the table's last
        // entry.
        QCOMPARE(caps[7].dwFrameRateNum, 0); // the table ends
    } else if (command == USB_GET_VIDEO_PARAM) {
        const auto* p = reinterpret_cast<const UsbVideoParam*>(record.data());
        QCOMPARE(p->dwStreamType, int32_t(USB_STREAM_MJPEG));
        QCOMPARE(p->dwFrameRate, 30);
    } else if (command == USB_GET_PROPERTY_CAP) {
        const auto* caps = reinterpret_cast<const UsbPropertyCap*>(record.data());
        QCOMPARE(caps->struProperty[0].lMin, -64);
        // With the codes in the row names, zoom sits at (3043 - 3015) / 2 = 14, since each get
        // code is followed by its set code; mode 0 there matches the failed zoom read.
        QCOMPARE(caps->struProperty[(USB_GET_ZOOM - USB_GET_BRIGHTNESS) / 2].byMode, uint8_t(0));
    } else if (command == USB_GET_WHITE_BALANCE) {
        const auto* p = reinterpret_cast<const tagUSB_VIDEO_PROPERTY*>(record.data());
        QCOMPARE(p->lValue, 4600);
        QCOMPARE(p->byMode, uint8_t(1));
    }
}

void TestV4l2Sdk::writeCommands_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("error");
    // Each lambda packs one record as raw bytes, as Set takes them.
    auto video = [](int32_t type, int32_t w, int32_t h, int32_t fps) {
        UsbVideoParam p{};
        p.dwStreamType = type;
        p.dwWidth = w;
        p.dwHeight = h;
        p.dwFrameRate = fps;
        return QByteArray(reinterpret_cast<const char*>(&p), sizeof(p));
    };
    auto property = [](int32_t value, uint8_t mode) {
        tagUSB_VIDEO_PROPERTY p{};
        p.lValue = value;
        p.byMode = mode;
        return QByteArray(reinterpret_cast<const char*>(&p), sizeof(p));
    };
    UsbPrivateParam priv{};
    priv.lValue = 0x91;
    QTest::newRow("3004 a listed format")
        << uint(USB_SET_VIDEO_PARAM) << video(USB_STREAM_YUY2, 1280, 720, 15) << 0;
    // MJPEG is listed but not at 800x600, so the format is refused as a parameter error.
    QTest::newRow("3004 a size the driver lacks")
        << uint(USB_SET_VIDEO_PARAM) << video(USB_STREAM_MJPEG, 800, 600, 30) << int(USB_ERR_PARAMETER);
    // NV12 is not among the node's stream types at all.
    QTest::newRow("3004 a type the camera lacks")
        << uint(USB_SET_VIDEO_PARAM) << video(USB_STREAM_NV12, 640, 360, 30) << int(USB_ERR_PARAMETER);
    QTest::newRow("3016 brightness") << uint(USB_SET_BRIGHTNESS) << property(10, 2) << 0;
    QTest::newRow("3016 brightness past its range")
        << uint(USB_SET_BRIGHTNESS) << property(100, 2) << int(USB_ERR_PARAMETER);
    QTest::newRow("3046 exposure automatic") << uint(USB_SET_EXPOSURE) << property(0, 1) << 0;
    QTest::newRow("3034 private mode: anti-flicker select")
        << uint(USB_SET_PRIVATE_MODE) << QByteArray(reinterpret_cast<const char*>(&priv), sizeof(priv))
        << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("3042 private value")
        << uint(USB_SET_PRIVATE_VALUE) << QByteArray(reinterpret_cast<const char*>(&priv), sizeof(priv))
        << int(USB_ERR_NOT_SUPPORT);
    // A record of the wrong length is refused with USB_ERR_BUF_SIZE rather than read.
    QTest::newRow("3016 with a 20-byte record")
        << uint(USB_SET_BRIGHTNESS) << QByteArray(20, '\0') << int(USB_ERR_BUF_SIZE);
}

void TestV4l2Sdk::writeCommands()
{
    QFETCH(uint, command);
    QFETCH(QByteArray, record);
    QFETCH(int, error);
    const int id = login();
    QVERIFY(id >= 0);
    // Set returns 1 on success and 0 on failure, like Get.
    QCOMPARE(Set(id, command, record.constData(), uint32_t(record.size())), error ? 0 : 1);
    QCOMPARE(USB_GetLastError(), error);
    if (command == USB_SET_VIDEO_PARAM) {
        // Applied, or the previous format kept.
        UsbVideoParam now{};
        QVERIFY(Get(id, USB_GET_VIDEO_PARAM, &now, sizeof(now)));
        // 1280 is the width of the only row expected to succeed; any refused format must leave the
        // default 640 in place.
        QCOMPARE(now.dwWidth, error ? 640 : 1280);
    }
    // Every configuration call is journaled with its error, so the newest entry must carry this
    // row's error.
    const auto journal = trellis::test::Journal("USB_SetDeviceConfig");
    QCOMPARE(journal.back().error, error);
}

void TestV4l2Sdk::busyUnpluggedAndBack()
{
    const int id = login();
    QVERIFY(id >= 0);
    // Another program streams the camera: its format cannot change under it.
    const int other = m_dev->open("/dev/video0", O_RDWR);
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // Holding MMAP buffers on that handle claims the stream, so the login's format change below
    // fails and the SDK reports USB_ERR_ALLOC.
    QCOMPARE(m_dev->ioctl(other, VIDIOC_REQBUFS, &req), 0);
    UsbVideoParam p{};
    p.dwStreamType = USB_STREAM_MJPEG;
    p.dwWidth = 1280;
    p.dwHeight = 720;
    p.dwFrameRate = 30;
    QCOMPARE(Set(id, USB_SET_VIDEO_PARAM, &p, sizeof(p)), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_ALLOC));
    // Closing the other handle releases its buffers, so the steps below are not seen as busy.
    m_dev->close(other);

    m_dev->unplug();
    std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT);
    // While unplugged every command fails with USB_ERR_DEVICE_OFFLINE, even though the node is
    // still listed.
    QCOMPARE(Get(id, USB_GET_VIDEO_CAP, caps.data(), uint32_t(caps.size() * sizeof(UsbVideoCap))), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_OFFLINE));

    // Plugged back: the same login serves again on a new handle.
    m_dev->replug();
    QCOMPARE(Get(id, USB_GET_VIDEO_CAP, caps.data(), uint32_t(caps.size() * sizeof(UsbVideoCap))), 1);
    // One handle: the SDK reopened the node and kept no handle from before the unplug.
    QCOMPARE(m_dev->openHandles(), 1);

    m_dev->unplug();
    // The node is gone from the list as well, so this time the login has no node to reopen.
    m_nodes.clear();
    QCOMPARE(Get(id, USB_GET_VIDEO_CAP, caps.data(), uint32_t(caps.size() * sizeof(UsbVideoCap))), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_OFFLINE));
    uint8_t flag = 1;
    QCOMPARE(USB_GetDeviceCountEx(&flag), 0);
}

VISTRO_TEST_GUILESS_MAIN(TestV4l2Sdk)
#include "tst_v4l2sdk.moc"
