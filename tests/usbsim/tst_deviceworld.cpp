// Which world a process uses: the switch, the device file and the machine's cameras, and how udev's
// video4linux nodes count (on a umockdev test bed: a camera, our own loopback output, an output-only
// node, nothing). The udev cases run with umockdev's preload library (the test's environment sets it).
#include <umockdev.h>

#include <QTest>

#include "TestMain.h"
#include "usbsim/DeviceWorld.h"

using namespace usbsim;

namespace {

// A USB camera's interface with uvcvideo bound, and its capture node.
const char* kUvcCamera = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/video4linux/video0
N: video0
E: DEVNAME=/dev/video0
E: SUBSYSTEM=video4linux
E: ID_V4L_CAPABILITIES=:capture:
A: dev=81:0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: DEVTYPE=usb_interface
E: DRIVER=uvcvideo
E: SUBSYSTEM=usb
L: driver=../../../../../../bus/usb/drivers/uvcvideo
A: bInterfaceNumber=00
)";

// v4l2loopback's node is virtual: no parent, no driver. Fed by a producer it reports capture.
const char* kVirtualLoopback = R"(P: /devices/virtual/video4linux/video4
N: video4
E: DEVNAME=/dev/video4
E: SUBSYSTEM=video4linux
E: ID_V4L_CAPABILITIES=:capture:
A: dev=81:4
)";

// The same module where it registers a platform device of its own.
const char* kPlatformLoopback = R"(P: /devices/platform/v4l2loopback/video4linux/video5
N: video5
E: DEVNAME=/dev/video5
E: SUBSYSTEM=video4linux
E: ID_V4L_CAPABILITIES=:capture:
A: dev=81:5

P: /devices/platform/v4l2loopback
E: DRIVER=v4l2loopback
E: SUBSYSTEM=platform
L: driver=../../../bus/platform/drivers/v4l2loopback
)";

// A real driver's output-only node (an encoder's input, a display).
const char* kOutputOnly = R"(P: /devices/platform/vivid.0/video4linux/video6
N: video6
E: DEVNAME=/dev/video6
E: SUBSYSTEM=video4linux
E: ID_V4L_CAPABILITIES=:video_output:
A: dev=81:6

P: /devices/platform/vivid.0
E: DRIVER=vivid
E: SUBSYSTEM=platform
L: driver=../../../bus/platform/drivers/vivid
)";

} // namespace

class tst_DeviceWorld : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void udevNodes_data();
    void udevNodes();
    void testsRunSimulated();
};

void tst_DeviceWorld::decision_data()
{
    QTest::addColumn<QByteArray>("worldSwitch"); // "-" for unset
    QTest::addColumn<QByteArray>("devicesFile");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("real");
    QTest::addColumn<bool>("askedMachine");

    QTest::newRow("nothing set, a camera") << QByteArray("-") << QByteArray("-") << true << true << true;
    QTest::newRow("nothing set, no camera") << QByteArray("-") << QByteArray("-") << false << false << true;
    QTest::newRow("empty values count as unset") << QByteArray("") << QByteArray("") << true << true << true;
    QTest::newRow("a device file keeps the simulated world")
        << QByteArray("-") << QByteArray("/tmp/d.json") << true << false << false;
    QTest::newRow("switch forces simulated over a camera")
        << QByteArray("simulated") << QByteArray("-") << true << false << false;
    QTest::newRow("switch forces real without a camera")
        << QByteArray("real") << QByteArray("-") << false << true << false;
    QTest::newRow("switch wins over a device file")
        << QByteArray("real") << QByteArray("/tmp/d.json") << false << true << false;
    QTest::newRow("unknown switch value is ignored")
        << QByteArray("Real ") << QByteArray("-") << true << true << true;
    QTest::newRow("unknown switch then the device file")
        << QByteArray("sim") << QByteArray("/tmp/d.json") << true << false << false;
}

void tst_DeviceWorld::decision()
{
    QFETCH(QByteArray, worldSwitch);
    QFETCH(QByteArray, devicesFile);
    QFETCH(bool, camera);
    QFETCH(bool, real);
    QFETCH(bool, askedMachine);
    int asked = 0;
    const WorldChoice c = DecideDeviceWorld(worldSwitch == "-" ? nullptr : worldSwitch.constData(),
                                            devicesFile == "-" ? nullptr : devicesFile.constData(), [&] {
                                                ++asked;
                                                return camera;
                                            });
    QCOMPARE(c.world == DeviceWorld::Real, real);
    QCOMPARE(asked, askedMachine ? 1 : 0);
    QVERIFY(!c.reason.empty());
    if (worldSwitch != "-" && worldSwitch != "" && worldSwitch != "real" && worldSwitch != "simulated") {
        QVERIFY2(QByteArray::fromStdString(c.reason).contains("ignored"), c.reason.c_str());
    }
}

void tst_DeviceWorld::udevNodes_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("real");

    QTest::newRow("no video4linux node") << QStringList() << false;
    QTest::newRow("a USB camera") << QStringList{kUvcCamera} << true;
    QTest::newRow("only our loopback output") << QStringList{kVirtualLoopback} << false;
    QTest::newRow("loopback on a platform device") << QStringList{kPlatformLoopback} << false;
    QTest::newRow("an output-only node") << QStringList{kOutputOnly} << false;
    QTest::newRow("loopback beside a camera") << QStringList{kVirtualLoopback, kUvcCamera} << true;
}

void tst_DeviceWorld::udevNodes()
{
    QFETCH(QStringList, devices);
    QFETCH(bool, real);
    // Asked before a test bed exists: making one starts GLib's threads, which ThreadSanitizer (where
    // the preload is not set up) cannot see into.
    if (!qgetenv("LD_PRELOAD").contains("umockdev")) {
        QSKIP("not under umockdev's preload library");
    }
    UMockdevTestbed* bed = umockdev_testbed_new();
    QVERIFY(umockdev_in_mock_environment());
    for (const QString& d : devices) {
        GError* error = nullptr;
        const bool ok = umockdev_testbed_add_from_string(bed, d.toUtf8().constData(), &error);
        if (error) {
            qWarning("%s", error->message);
            g_error_free(error);
        }
        QVERIFY(ok);
    }
    const bool found = HasRealCaptureDevice();
    g_object_unref(bed);
    QCOMPARE(found, real);
}

// CTest's registration sets the switch for every test, so no test meets this machine's cameras.
void tst_DeviceWorld::testsRunSimulated()
{
    QCOMPARE(qgetenv("VISTRO_DEVICE_WORLD"), QByteArray("simulated"));
    QVERIFY(ChosenDeviceWorld() == DeviceWorld::Simulated);
    QVERIFY(ChosenDeviceWorld() == DeviceWorld::Simulated);
}

VISTRO_TEST_GUILESS_MAIN(tst_DeviceWorld)
#include "tst_deviceworld.moc"
