// Device discovery on the scripted back end: identification, the table's order and rules, the
// release of what an enumeration drops, and QueryMagic.
#include "Discovery.h"
#include "FakeBackend.h"
#include "Module.h"
#include "TestMain.h"
#include "VexloTestControl.h"
#include "VexloTestSupport.h"
#include "vexlo.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vexlo;
using fake::FakeBackend;
using fake::FakeCamera;
using fake::FakeHid;

namespace {

// Takes an explicit length, so literals with embedded zero bytes keep all their bytes. A call such
// as bytes("\x55\0...", 11) would otherwise stop at the first zero.
std::vector<uint8_t> bytes(const char* s, size_t n)
{
    return std::vector<uint8_t>(s, s + n);
}

} // namespace

// Each test function gets a new fake back end, installed before the library is initialised, plus
// an ini file in a temporary directory.
class tst_Discovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void identification_data();
    void identification();
    void tableOrder_data();
    void tableOrder();
    void droppedRecordsAreReleased();
    void queryMagic();

private:
    void initWith(const QByteArray& ini);
    QStringList table() const;

    std::shared_ptr<FakeBackend> m_backend;
    QTemporaryDir m_dir;
};

// Writes the ini, then deinitialises and initialises the library again so it reads the new
// settings. Deinit must return 1 even right after init.
void tst_Discovery::initWith(const QByteArray& ini)
{
    const QString path = m_dir.filePath("vexlo.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini);
    f.close();
    // init() has already initialised with an empty ini. tableOrder calls this again, so the
    // earlier state must be torn down first.
    QCOMPARE(KT_UVC_Deinit(), 1);
    QCOMPARE(KT_UVC_Init(0, reinterpret_cast<const char16_t*>(path.utf16())), 1);
}

void tst_Discovery::init()
{
    m_backend = std::make_shared<FakeBackend>();
    // The back end is installed before initWith, so KT_UVC_Init finds it.
    test::InstallBackend(m_backend);
    initWith("");
}

void tst_Discovery::cleanup()
{
    // Deinit runs while the back end is still installed. Its result is compared only after the
    // fake is uninstalled, so a failing compare still leaves no back end installed for the next
    // test.
    const int deinit = KT_UVC_Deinit();
    test::InstallBackend(nullptr);
    m_backend->removeCameras();
    m_backend.reset();
    QCOMPARE(deinit, 1);
    // Every FakeCamera must be freed by now, including any held by table records.
    QCOMPARE(FakeCamera::liveCount(), 0);
}

// One record per line: "type name".
QStringList tst_Discovery::table() const
{
    QStringList out;
    for (int i = 0; i < KT_UVC_GetDevCount(); ++i) {
        const UvcDevInst* r = KT_UVC_GetDevInst(i);
        // trimmed drops the trailing space when devName is null, so a camera appears as just "1".
        out << QString("%1 %2").arg(r->devType).arg(vexloText(r->devName)).trimmed();
    }
    return out;
}

void tst_Discovery::identification_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("failSet");   // failed set requests before the camera answers
    QTest::addColumn<bool>("notFound"); // the unit is absent
    QTest::addColumn<bool>("listed");
    // requests counts the camera's journal entries. A good identification is a set followed by a
    // read of the answer, which is two entries.
    QTest::addColumn<int>("requests");
    QTest::newRow("Korvath") << QByteArray("Korvath\0", 8) << 0 << false << true << 2;
    QTest::newRow("Uvc-Cam") << QByteArray("Uvc-Cam\0", 8) << 0 << false << true << 2;
    // The 8-byte answer is accepted only when the name ends in its zero inside those bytes, so
    // "KorvathX" is refused.
    QTest::newRow("Korvath without its zero") << QByteArray("KorvathX", 8) << 0 << false << false << 2;
    QTest::newRow("another maker") << QByteArray("Webcam\0\0", 8) << 0 << false << false << 2;
    // One failed set is retried, giving failed set, set and read: three entries. After two
    // failures it gives up with two entries and no record.
    QTest::newRow("one failed set is tried again") << QByteArray("Korvath\0", 8) << 1 << false << true << 3;
    QTest::newRow("two failed sets give up") << QByteArray("Korvath\0", 8) << 2 << false << false << 2;
    QTest::newRow("no unit ends at the first answer") << QByteArray() << 0 << true << false << 1;
}

void tst_Discovery::identification()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, failSet);
    QFETCH(bool, notFound);
    QFETCH(bool, listed);
    QFETCH(int, requests);
    FakeCamera* cam = FakeCamera::create("Camera A");
    cam->identifyAnswer = bytes(answer.constData(), size_t(answer.size()));
    cam->noUnit = notFound;
    if (failSet)
        cam->failNext(2, failSet);
    m_backend->addCamera(cam);
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(listed ? 1 : 0));
    QCOMPARE(int(cam->journal.size()), requests);
    QVERIFY(cam->journal[0].set);
    // Every identification starts with the same 11-byte set request, whatever the camera answers.
    QCOMPARE(cam->journal[0].data, bytes("\x55\0\0\0\0\0\0\0\0\0\0", 11));
    if (listed) {
        const UvcDevInst* r = KT_UVC_GetDevInst(0);
        QCOMPARE(r->devType, 1);
        QCOMPARE(static_cast<void*>(r->pDev), static_cast<void*>(cam));
        // check holds the bitwise complement of the camera pointer stored in pDev.
        QCOMPARE(r->check, ~reinterpret_cast<uintptr_t>(cam));
        QVERIFY(!r->devName);
        // The answer is read 5 ms after the request; a failed try waits 200 ms.
        QCOMPARE(m_backend->sleeps, (failSet ? std::vector<int>{200, 5} : std::vector<int>{5}));
    }
    cam->release();
}

void tst_Discovery::tableOrder_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QStringList>("devices"); // drive, serialmode, dfu, hidmode, cdc, hid, hidwrong
    QTest::addColumn<QStringList>("expected");

    const QByteArray none;
    // In the expectations, 1 is a camera, 2 serial update mode, 3 the update drive, 4 DFU, 5 HID
    // update mode, 6 HID audio and 7 serial audio. The numbers match the row names and the UvcDev
    // types used in queryMagic.
    QTest::newRow("two cameras and an update drive")
        << none << 2 << QStringList{"drive"} << QStringList{"1", "1", "3 /media/cam"};
    QTest::newRow("camera and serial update mode")
        << none << 1 << QStringList{"serialmode"} << QStringList{"1", "2 /dev/ttyACM3"};
    QTest::newRow("camera and DFU device")
        << none << 1 << QStringList{"dfu"} << QStringList{"1", "4 DFU Device"};
    QTest::newRow("camera and HID update mode")
        << none << 1 << QStringList{"hidmode"} << QStringList{"1", "5 /dev/hidraw5"};
    // With both update forms present only the drive is listed. Cameras and update devices sort
    // before audio devices.
    QTest::newRow("drive wins over serial mode")
        << none << 0 << QStringList{"serialmode", "drive"} << QStringList{"3 /media/cam"};
    QTest::newRow("an update-mode device hides the audio devices")
        << none << 0 << QStringList{"dfu", "cdc", "hid"} << QStringList{"4 DFU Device"};
    // With default priorities and both audio devices, only the serial one is kept.
    QTest::newRow("audio devices, default priorities: serial")
        << none << 0 << QStringList{"cdc", "hid"} << QStringList{"7 /dev/ttyACM7"};
    QTest::newRow("HID priority 3: HID in slot 0")
        << QByteArray("[HidForUpdate]\nPriority=3\n") << 0 << QStringList{"cdc", "hid"}
        << QStringList{"6 /dev/hidraw6"};
    // With a camera present the HID device is chosen over the serial one, and it follows the
    // camera.
    QTest::newRow("camera and both audio devices: HID after the camera")
        << none << 1 << QStringList{"cdc", "hid"} << QStringList{"1", "6 /dev/hidraw6"};
    QTest::newRow("HID alone") << none << 0 << QStringList{"hid"} << QStringList{"6 /dev/hidraw6"};
    // By default a HID audio device must use report id 0 and report size 4096. ReportId and
    // ReportSize in the ini replace those values.
    QTest::newRow("HID with another report layout is not listed")
        << none << 0 << QStringList{"hidwrong"} << QStringList{};
    QTest::newRow("configured report layout")
        << QByteArray("[HidForUpdate]\nReportId=2\nReportSize=64\n") << 0 << QStringList{"hidwrong"}
        << QStringList{"6 /dev/hidraw9"};
    QTest::newRow("priority 0 in both sections: no audio device")
        << QByteArray("[HidForUpdate]\nPriority=0\n[CdcForUpdate]\nPriority=0\n") << 0
        << QStringList{"cdc", "hid"} << QStringList{};
    // UsbId replaces the default serial id, so only the 1234:0001 port is listed.
    QTest::newRow("configured serial id") << QByteArray("[CdcForUpdate]\nUsbId=USB\\VID_1234&PID_0001\n") << 0
                                          << QStringList{"cdc", "cdcother"} << QStringList{"7 /dev/ttyUSB1"};
}

void tst_Discovery::tableOrder()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, cameras);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, expected);
    initWith(ini);
    for (int i = 0; i < cameras; ++i) {
        FakeCamera* cam = FakeCamera::create("Camera");
        m_backend->addCamera(cam);
        cam->release();
    }
    for (const QString& d : devices) {
        // Audio devices share vendor 0x0EFF with the drive and the serial update mode, and the
        // product id sets each role.
        if (d == "drive")
            m_backend->addDrive(0x0EFF, 0x0666, "/media/cam");
        else if (d == "serialmode")
            m_backend->addSerial(0x0EFF, 0x9999, "/dev/ttyACM3");
        else if (d == "dfu")
            m_backend->addUsb(0x0955, 0x701A);
        else if (d == "hidmode")
            m_backend->addHid(FakeHid{0x0955, 0x6789, "/dev/hidraw5", {}, true});
        else if (d == "cdc")
            m_backend->addSerial(0x0EFF, 0xAAAA, "/dev/ttyACM7");
        else if (d == "cdcother")
            m_backend->addSerial(0x1234, 0x0001, "/dev/ttyUSB1");
        else if (d == "hid")
            m_backend->addHid(
                FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw6", fake::outputReportDescriptor(0, 4096), true});
        else if (d == "hidwrong")
            m_backend->addHid(
                FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw9", fake::outputReportDescriptor(2, 64), true});
    }
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(table(), expected);
    // Only a listed HID audio device keeps its handle, in `check`.
    const bool hidListed = !expected.isEmpty() && expected.last().startsWith("6 ");
    // Any handle opened while probing HID devices that were not listed is closed before EnumDevice
    // returns.
    QCOMPARE(int(m_backend->openHandles.size()), hidListed ? 1 : 0);
    if (hidListed)
        QCOMPARE(KT_UVC_GetDevInst(KT_UVC_GetDevCount() - 1)->check,
                 uintptr_t(m_backend->openHandles.front()));
}

// A record whose device has gone is released at the next enumeration. Until then the table keeps
// the camera alive.
void tst_Discovery::droppedRecordsAreReleased()
{
    FakeCamera* cam = FakeCamera::create("Camera");
    m_backend->addCamera(cam);
    cam->release();
    m_backend->addHid(FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw6", fake::outputReportDescriptor(0, 4096), true});
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(table(), QStringList({"1", "6 /dev/hidraw6"}));
    m_backend->removeCameras();
    QCOMPARE(FakeCamera::liveCount(), 1); // the table holds it
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(FakeCamera::liveCount(), 0);
    // The old HID record closed its handle, and the record built by the second enumeration holds
    // the one that remains.
    QCOMPARE(m_backend->openHandles.size(), size_t(1)); // the new record's handle only
    QCOMPARE(KT_UVC_Deinit(), 1);
    QVERIFY(m_backend->openHandles.empty());
    // After Deinit the first slot reads as empty, with type 0.
    QCOMPARE(KT_UVC_GetDevInst(0)->devType, 0);
}

void tst_Discovery::queryMagic()
{
    // Token 0 clears the enumerated flag and never confirms.
    FakeCamera* cam = FakeCamera::create("Camera");
    m_backend->addCamera(cam);
    cam->release();
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    // Any nonzero token is confirmed after an enumeration that found a camera.
    QCOMPARE(QueryMagic(7), 1);
    QCOMPARE(QueryMagic(0), 0);
    QCOMPARE(QueryMagic(7), 0); // no enumeration since
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(QueryMagic(7), 1);

    // An enumeration that finds no camera does not confirm.
    m_backend->removeCameras();
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(QueryMagic(7), 0);

    // An audio update device being upgraded is looked up directly.
    module().upgradingDevType = UvcDevSerialAudio;
    QCOMPARE(QueryMagic(7), 0);
    m_backend->addSerial(0x0EFF, 0xAAAA, "/dev/ttyACM7");
    QCOMPARE(QueryMagic(7), 1);
    module().upgradingDevType = UvcDevHidAudio;
    QCOMPARE(QueryMagic(7), 0);
    m_backend->addHid(FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw6", {}, true});
    QCOMPARE(QueryMagic(7), 1);
    // Reset so the module setting does not leak into later tests.
    module().upgradingDevType = 0;
}

VISTRO_TEST_GUILESS_MAIN(tst_Discovery)
#include "tst_discovery.moc"
