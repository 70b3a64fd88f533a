// The configuration manager's device tree over the simulated world, and the camera-microphone pairing
// that stands on it.
#include <QTest>

#include <cstring>
#include <vector>

#include "ParentDevice.h"
#include "TestMain.h"
#include "UsbSimTestSupport.h"
#include "usbsim/UsbSim.h"
#include "win32/CfgMgr.h"

using usbsim::DeviceKind;
using usbsimtest::Device;

namespace {

const char* const kCamPath =
    "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
const char* const kMicPath =
    "\\\\?\\usb#vid_2e1a&pid_4c01&mi_02#7&1a2b3c4d&0&0002#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave";
const char* const kOtherCamPath =
    "\\\\?\\USB#VID_2E1A&PID_4C05&MI_00#7&5e6f7a8b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
const char* const kParent = "USB\\VID_2E1A&PID_4C01\\DC5F5FFC_N200_0001";

QString idOf(DEVINST node)
{
    ULONG length = 0;
    if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS) {
        return QString();
    }
    // The size reported by CM_Get_Device_ID_Size leaves out the terminator: the failures test
    // shows it equals strlen(kParent). One more slot is therefore needed, since a buffer of
    // exactly that length is refused with CR_BUFFER_SMALL.
    std::vector<char16_t> buffer(length + 1);
    if (CM_Get_Device_IDW(node, buffer.data(), length + 1, 0) != CR_SUCCESS) {
        return QString();
    }
    return QString::fromUtf16(buffer.data());
}

} // namespace

class TestCfgMgr : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from the same three devices: the camera and the microphone share kParent,
    // and the second camera sits under a parent of its own. unplugAll runs first, so what an
    // earlier test unplugged or left behind does not carry over.
    void init()
    {
        usbsim::Bus::Instance()->unplugAll();
        usbsim::Bus::Instance()->plug(Device(DeviceKind::Camera, "DC5F5FFC_N200_0001", kCamPath, kParent));
        usbsim::Bus::Instance()->plug(Device(DeviceKind::Microphone, "MIC", kMicPath, kParent));
        usbsim::Bus::Instance()->plug(
            Device(DeviceKind::Camera, "C8200000_L100_0002", kOtherCamPath, "USB\\VID_2E1A&PID_4C05\\L100"));
    }
    void cleanup() { usbsim::Bus::Instance()->unplugAll(); }

    // The instance id is the path's part from the "usb#" marker, in either case, up to the "#{"
    // class suffix. Each '#' becomes '\' and the result is upper-cased. For example,
    // "usb#vid_1&pid_2#3" has no suffix and gives "USB\VID_1&PID_2\3". A path with no marker gives
    // an empty id.
    void instanceIdFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("lower case interface path")
            << kCamPath << "USB\\VID_2E1A&PID_4C01&MI_00\\7&1A2B3C4D&0&0000";
        // The lower-case "usb#" comes earlier in this path, yet the expected id starts at the
        // upper-case "USB#". So an upper-case marker is taken before a lower-case one.
        QTest::newRow("upper case found first") << "x\\usb#a#USB#VID_1&PID_2#5&0#{c}"
                                                << "USB\\VID_1&PID_2\\5&0";
        QTest::newRow("no class suffix") << "usb#vid_1&pid_2#3"
                                         << "USB\\VID_1&PID_2\\3";
        QTest::newRow("no usb at all") << "/dev/video0"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void instanceIdFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        QCOMPARE(QString::fromStdString(win32::DeviceInstanceIdFromPath(path.toStdString())), id);
    }

    // The node is located by a lower-case id but reports its id upper-cased, so lookups ignore
    // case. Its parent is the id it was plugged under, also upper-cased.
    void parentOfADeviceIsItsUsbParent()
    {
        DEVINST node = 0;
        QCOMPARE(CM_Locate_DevNodeA(&node, "usb\\vid_2e1a&pid_4c01&mi_00\\7&1a2b3c4d&0&0000", 0), CR_SUCCESS);
        QVERIFY(node != 0);
        QCOMPARE(idOf(node), QString("USB\\VID_2E1A&PID_4C01&MI_00\\7&1A2B3C4D&0&0000"));
        DEVINST parent = 0;
        QCOMPARE(CM_Get_Parent(&parent, node, 0), CR_SUCCESS);
        QCOMPARE(idOf(parent), QString(kParent).toUpper());
        // The parent is a node of its own, located by its id, with no parent in the simulated tree.
        DEVINST located = 0;
        QCOMPARE(CM_Locate_DevNodeA(&located, kParent, 0), CR_SUCCESS);
        QCOMPARE(located, parent);
        // The value is preset to non-zero so the check below proves that a failing CM_Get_Parent
        // writes 0 to its output.
        DEVINST grandParent = 123;
        QCOMPARE(CM_Get_Parent(&grandParent, parent, 0), CR_NO_SUCH_DEVNODE);
        QCOMPARE(grandParent, DEVINST(0));
    }

    void failures()
    {
        // Preset to 77 so the check below proves that a miss clears the output rather than leaving
        // it as it was.
        DEVINST node = 77;
        QCOMPARE(CM_Locate_DevNodeA(&node, "USB\\VID_FFFF&PID_FFFF\\1", 0), CR_NO_SUCH_DEVNODE);
        QCOMPARE(node, DEVINST(0));
        QCOMPARE(CM_Locate_DevNodeA(nullptr, kParent, 0), CR_INVALID_POINTER);
        QCOMPARE(CM_Locate_DevNodeA(&node, nullptr, 0), CR_INVALID_POINTER);
        // Any non-zero flags value is refused; 1 is enough to show it.
        QCOMPARE(CM_Locate_DevNodeA(&node, kParent, 1), CR_INVALID_FLAG);
        QCOMPARE(CM_Locate_DevNodeA(&node, "", 0), CR_INVALID_DEVICE_ID);
        // One character past MAX_DEVICE_ID_LEN is refused like the empty id.
        const std::string tooLong(MAX_DEVICE_ID_LEN + 1, 'A');
        QCOMPARE(CM_Locate_DevNodeA(&node, tooLong.c_str(), 0), CR_INVALID_DEVICE_ID);

        ULONG length = 5;
        // 0 is never a node, and 0xFFFFFF is a handle the simulated tree has not handed out. Both
        // give CR_INVALID_DEVNODE rather than CR_NO_SUCH_DEVNODE.
        QCOMPARE(CM_Get_Device_ID_Size(&length, 0, 0), CR_INVALID_DEVNODE);
        QCOMPARE(CM_Get_Device_ID_Size(&length, 0xFFFFFF, 0), CR_INVALID_DEVNODE);
        DEVINST parent = 0;
        QCOMPARE(CM_Get_Parent(&parent, 0xFFFFFF, 0), CR_INVALID_DEVNODE);

        // A buffer without room for the terminator is refused and left as it was.
        QCOMPARE(CM_Locate_DevNodeA(&node, kParent, 0), CR_SUCCESS);
        QCOMPARE(CM_Get_Device_ID_Size(&length, node, 0), CR_SUCCESS);
        QCOMPARE(length, ULONG(std::strlen(kParent)));
        // The buffer is exactly the reported length, one short of the terminator. It is filled
        // with 'x' so an untouched buffer can be told apart.
        std::vector<char16_t> buffer(length, u'x');
        QCOMPARE(CM_Get_Device_IDW(node, buffer.data(), length, 0), CR_BUFFER_SMALL);
        QCOMPARE(buffer.front(), u'x');
    }

    // A handle taken while the device was plugged goes stale after unplugAll. Looking the id up
    // again and asking the old handle for its parent both give CR_NO_SUCH_DEVNODE.
    void unpluggedDeviceIsNotFound()
    {
        DEVINST node = 0;
        QCOMPARE(CM_Locate_DevNodeA(&node, "USB\\VID_2E1A&PID_4C05&MI_00\\7&5E6F7A8B&0&0000", 0), CR_SUCCESS);
        usbsim::Bus::Instance()->unplugAll();
        DEVINST again = 0;
        QCOMPARE(CM_Locate_DevNodeA(&again, "USB\\VID_2E1A&PID_4C05&MI_00\\7&5E6F7A8B&0&0000", 0),
                 CR_NO_SUCH_DEVNODE);
        DEVINST parent = 0;
        QCOMPARE(CM_Get_Parent(&parent, node, 0), CR_NO_SUCH_DEVNODE);
    }

    // The pairing is symmetric. It is false whenever a path has no usb marker, or its device is
    // not plugged, even when both paths are the same.
    void sameParentDevice_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("camera and its microphone") << kCamPath << kMicPath << true;
        QTest::newRow("microphone and its camera") << kMicPath << kCamPath << true;
        QTest::newRow("camera of another parent") << kOtherCamPath << kMicPath << false;
        QTest::newRow("path without usb") << "/dev/sim/cam1" << kMicPath << false;
        QTest::newRow("two paths without usb") << "/dev/a"
                                               << "/dev/a" << false;
        QTest::newRow("device not present") << "\\\\?\\usb#vid_1111&pid_2222&mi_00#1#{x}"
                                            << "\\\\?\\usb#vid_1111&pid_2222&mi_00#1#{x}" << false;
    }
    void sameParentDevice()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(camwise::isSameParentDevice(a.toStdString(), b.toStdString()), same);
    }

    // getParentDeviceId goes from an interface path straight to its parent's upper-cased id. For a
    // path with no usb marker it gives an empty string.
    void parentIdOfAPath()
    {
        QCOMPARE(QString::fromStdString(camwise::getParentDeviceId(kMicPath)), QString(kParent).toUpper());
        QVERIFY(camwise::getParentDeviceId("/dev/sim/cam1").empty());
    }
};

VISTRO_TEST_GUILESS_MAIN(TestCfgMgr)
#include "tst_cfgmgr.moc"
