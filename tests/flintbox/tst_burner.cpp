// The burner on the simulated USB world: which packages pass, which camera a burn reaches, the codes
// it reports, and that the camera comes back with the package's version.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>

#include "TestMain.h"
#include "flintbox/FlintboxTestControl.h"
#include "flintbox/VistroBurnServer.h"
#include "keelson/TimeTestControl.h"
#include "usbsim/Bus.h"
#include "usbsim/UsbSimTestControl.h"
#include "usbsim/World.h"

using usbsim::Bus;

namespace {

// Serial and path both end in the given path, so two cameras of the same name and pid still differ
// once plugged at different paths; every camera starts at bcd 0x0100, the version the tests expect
// to find after a refused or failed burn.
usbsim::DeviceDesc CameraDesc(const std::string& name, const std::string& path, uint16_t pid = 0x0102)
{
    usbsim::DeviceDesc desc;
    desc.kind = usbsim::DeviceKind::Camera;
    desc.vid = 0x2E7E;
    desc.pid = pid;
    desc.serial = "0000000F_P060102_" + path;
    desc.name = name;
    desc.path = path;
    desc.bcd = 0x0100;
    return desc;
}

// Owns the moniker buffers of the entries it builds, as the upgrade worker does.
struct CameraList
{
    QList<DeviceInfo> list;
    // DeviceInfo::moniker only points into one of these buffers, so they must live as long as the
    // list; the arrays sit on the heap, so growing the vector moves the unique_ptrs but not the
    // text, and earlier monikers stay valid.
    std::vector<std::unique_ptr<char16_t[]>> buffers;

    // The entry's index is its position in the list, and its moniker is "@device:pnp:" followed by
    // the path, which is what ties the entry to one plugged camera.
    void add(const usbsim::DeviceDesc& desc)
    {
        DeviceInfo info;
        info.index = list.size();
        info.deviceName = QString::fromStdString(desc.name);
        info.serial = QString::fromStdString(desc.serial);
        info.vid = desc.vid;
        info.pid = desc.pid;
        // The trailing () zero-fills the buffer, and the loop stops one character short of
        // kMonikerChars, so the text always ends in a zero; a path that is too long is cut off.
        buffers.emplace_back(new char16_t[DeviceInfo::kMonikerChars]());
        const std::string text = "@device:pnp:" + desc.path;
        for (size_t i = 0; i < text.size() && i + 1 < DeviceInfo::kMonikerChars; ++i) {
            // Going through unsigned char widens each byte without sign extension, one code unit
            // per byte.
            buffers.back()[i] = static_cast<unsigned char>(text[i]);
        }
        info.moniker = buffers.back().get();
        list.append(info);
    }
};

// Reads the bcd of the camera plugged at path right now; 0 means no camera is there.
uint16_t VersionAt(const std::string& path)
{
    for (const auto& device : Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
        if (device->desc().path == path) {
            return device->desc().bcd;
        }
    }
    return 0;
}

} // namespace

class TestBurner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void packageHeaderIsByteExact();
    void packageCheck_data();
    void packageCheck();
    void burnerReachesTheCameraOfItsPath();
    void burnerFailures_data();
    void burnerFailures();
    void longPathBurnsTheCameraInUpdateMode();
    void forcedPath_data();
    void forcedPath();
    void answerFromForeignThread();
    void samplePackageUpgradesTheSimulatedCameras();

private:
    QString writePackage(const std::string& bytes, const QString& name = "fw.bin");
    QTemporaryDir m_dir;
    // Recreated in init, so sleptMs counts only the waits of the current test.
    std::unique_ptr<keelson::VirtualClock> m_clock;
};

// Truncate lets calls that reuse the default name "fw.bin" replace the earlier package in the
// shared directory.
QString TestBurner::writePackage(const std::string& bytes, const QString& name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

// Each test starts from a world it owns, with flintbox's test state reset and a new virtual clock.
void TestBurner::init()
{
    usbsim::test::TakeOverWorld();
    flintbox::test::Reset();
    m_clock.reset(new keelson::VirtualClock);
}

// Unplugging everything and resetting flintbox again keeps the cameras and scripted faults of one
// test or data row out of the next.
void TestBurner::cleanup()
{
    m_clock.reset();
    Bus::Instance()->unplugAll();
    flintbox::test::Reset();
}

void TestBurner::packageHeaderIsByteExact()
{
    // The package is a 48-byte header followed by the payload, so "abc" gives 48 + 3 = 51 bytes;
    // the first 16 header bytes are compared exactly and the next 32 must be the payload's hash.
    const std::string bytes = flintbox::test::BuildPackage(0x0102, 0x2E7E, 0x0203, "abc");
    QCOMPARE(bytes.size(), size_t(48 + 3));
    const QByteArray head = QByteArray::fromStdString(bytes.substr(0, 16));
    QCOMPARE(head.toHex(), QByteArray("5646575001000201"
                                      "7e2e030203000000"));
    // SHA-256 of "abc".
    QCOMPARE(QByteArray::fromStdString(bytes.substr(16, 32)).toHex(),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

void TestBurner::packageCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // A 1000-byte payload, so byte 100 in the rows below lies inside the payload (payload byte
    // 52), while bytes 0 and 4 lie in the header.
    const std::string good = flintbox::test::BuildPackage(0x0200, 0, 0, std::string(1000, 'x'));
    QTest::newRow("well formed") << QByteArray::fromStdString(good) << true;
    // A package with no payload still passes.
    QTest::newRow("empty payload") << QByteArray::fromStdString(flintbox::test::BuildPackage(1, 0, 0, ""))
                                   << true;
    std::string bad = good;
    bad[0] = 'X';
    QTest::newRow("wrong magic") << QByteArray::fromStdString(bad) << false;
    bad = good;
    bad[4] = 2;
    QTest::newRow("unknown format") << QByteArray::fromStdString(bad) << false;
    bad = good;
    bad[100] ^= 1;
    QTest::newRow("payload changed") << QByteArray::fromStdString(bad) << false;
    // The file size must be exactly header plus payload: one byte short or one byte extra are both
    // refused.
    QTest::newRow("truncated payload") << QByteArray::fromStdString(good.substr(0, good.size() - 1)) << false;
    QTest::newRow("trailing bytes") << QByteArray::fromStdString(good + "y") << false;
    // Twenty bytes end partway through the header's hash.
    QTest::newRow("shorter than a header") << QByteArray::fromStdString(good.substr(0, 20)) << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

// checkFirm and cleanCheckInfo must agree on every row; cleanCheckInfo writes the absolute path
// into its out parameter only on success and leaves the "untouched" marker on refusal.
void TestBurner::packageCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    const QString path = writePackage(bytes.toStdString());
    VistroBurnServer burner;
    QCOMPARE(burner.checkFirm(path.toStdString()), accepted);
    std::string clean = "untouched";
    QCOMPARE(burner.cleanCheckInfo(path.toStdString(), clean), accepted);
    QCOMPARE(clean, accepted ? QFileInfo(path).absoluteFilePath().toStdString() : std::string("untouched"));
    QVERIFY(!burner.checkFirm(m_dir.filePath("missing.bin").toStdString()));
    QVERIFY(!burner.checkFirm(""));
}

// The list is built in bus order, so index 1 is the entry whose moniker names usb-2; only that
// camera may change version.
void TestBurner::burnerReachesTheCameraOfItsPath()
{
    // Two cameras of the same model: the entry's path, not its name, picks the camera.
    Bus::Instance()->plug(CameraDesc("Vistro Cam", "usb-1"));
    Bus::Instance()->plug(CameraDesc("Vistro Cam", "usb-2"));
    CameraList cameras;
    for (const auto& device : Bus::Instance()->devices()) {
        cameras.add(device->desc());
    }
    const QString package = writePackage(flintbox::test::BuildPackage(0x0102, 0x2E7E, 0x0102, "fw"));
    std::vector<usbsim::BusEvent> events;
    // Subscribed only around the burn, so events holds just what the burn did to the bus.
    const int token = Bus::Instance()->subscribe([&](const usbsim::BusEvent& e) { events.push_back(e); });

    VistroBurnServer burner;
    QSignalSpy done(&burner, &VistroBurnServer::completeSignal);
    // completeSignal is counted right after the call with no waiting, so the burner must answer
    // before ZV_Burner returns.
    burner.ZV_Burner(1, cameras.list, package, package);
    Bus::Instance()->unsubscribe(token);

    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), int(BurnOk));
    QCOMPARE(VersionAt("usb-2"), uint16_t(0x0102));
    QCOMPARE(VersionAt("usb-1"), uint16_t(0x0100));
    // It left the bus and came back on its own port.
    QCOMPARE(int(events.size()), 2);
    QCOMPARE(events[0].type, usbsim::BusEvent::Unplugged);
    QCOMPARE(events[1].type, usbsim::BusEvent::Plugged);
    QCOMPARE(events[1].desc.path, std::string("usb-2"));
    // The burn's waits go through the virtual clock, which records 3000 ms in all.
    QCOMPARE(m_clock->sleptMs(), int64_t(3000));
    const auto journal = flintbox::test::Journal("ZV_Burner");
    QCOMPARE(int(journal.size()), 1);
    QCOMPARE(journal[0].detail, std::string("Vistro Cam usb-2"));
}

void TestBurner::burnerFailures_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("entryPath");
    QTest::addColumn<int>("packagePid");
    QTest::addColumn<bool>("goodPackage");
    QTest::addColumn<int>("injected");
    QTest::addColumn<int>("code");
    // One entry in the list makes index 1 one past its end; "usb-9" names a camera that is not
    // plugged, since only usb-1 is.
    QTest::newRow("index past the list") << 1 << "usb-1" << 0 << true << 0 << int(BurnNoDevice);
    QTest::newRow("negative index") << -1 << "usb-1" << 0 << true << 0 << int(BurnNoDevice);
    QTest::newRow("camera no longer plugged") << 0 << "usb-9" << 0 << true << 0 << int(BurnNoDevice);
    // 0x0999 differs from the plugged camera's pid 0x0102, while a pid of 0 is accepted.
    QTest::newRow("package for another product")
        << 0 << "usb-1" << 0x0999 << true << 0 << int(BurnDeviceMismatch);
    QTest::newRow("package changed after the check")
        << 0 << "usb-1" << 0 << false << 0 << int(BurnBadPackage);
    // For the injected rows the fault's code is the code expected back.
    QTest::newRow("burn fails") << 0 << "usb-1" << 0 << true << int(BurnFailed) << int(BurnFailed);
    QTest::newRow("device times out") << 0 << "usb-1" << 0 << true << int(BurnTimeout) << int(BurnTimeout);
}

void TestBurner::burnerFailures()
{
    QFETCH(int, index);
    QFETCH(QString, entryPath);
    QFETCH(int, packagePid);
    QFETCH(bool, goodPackage);
    QFETCH(int, injected);
    QFETCH(int, code);
    Bus::Instance()->plug(CameraDesc("Vistro Cam", "usb-1"));
    CameraList cameras;
    cameras.add(CameraDesc("Vistro Cam", entryPath.toStdString()));
    // Version 0x0300 would show on the camera after any burn, so the final check that it is still
    // 0x0100 proves no row burned.
    std::string bytes = flintbox::test::BuildPackage(0x0300, 0, static_cast<uint16_t>(packagePid), "fw");
    if (!goodPackage) {
        // Flipping the last payload byte breaks the hash; the same file is given as both package
        // and checked package.
        bytes.back() ^= 1;
    }
    const QString package = writePackage(bytes);
    if (injected != 0) {
        flintbox::test::FailCall(flintbox::test::Fault("ZV_Burner", injected));
    }
    VistroBurnServer burner;
    QSignalSpy done(&burner, &VistroBurnServer::completeSignal);
    burner.ZV_Burner(index, cameras.list, package, package);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), code);
    QCOMPARE(VersionAt("usb-1"), uint16_t(0x0100));
}

// The first call finds only a camera that is not in update mode and answers BurnNoDevice; after a
// second camera is switched into update mode, the burn reaches that one alone, leaves usb-1 at
// 0x0100, and the switched camera object is no longer plugged while usb-2 reads the new version.
void TestBurner::longPathBurnsTheCameraInUpdateMode()
{
    const QString package = writePackage(flintbox::test::BuildPackage(0x0205, 0, 0, "fw"));
    VistroBurnServer burner;
    QSignalSpy done(&burner, &VistroBurnServer::completeSignal);
    Bus::Instance()->plug(CameraDesc("H3", "usb-1"));
    burner.ZV_H3Burner(package);
    QCOMPARE(done.takeFirst().at(0).toInt(), int(BurnNoDevice));

    const auto id = Bus::Instance()->plug(CameraDesc("H3", "usb-2"));
    auto camera = Bus::Instance()->camera(id);
    // Update mode as the SDK's private protocol writes it: register of type 14, then the value 13.
    QCOMPARE(camera->privateSetMode(usbsim::Camera::PrivateIdOfType(14)), usbsim::Status::Ok);
    QCOMPARE(camera->privateSetValue(13), usbsim::Status::Ok);
    burner.ZV_H3Burner(package);
    QCOMPARE(done.takeFirst().at(0).toInt(), int(BurnOk));
    QCOMPARE(VersionAt("usb-2"), uint16_t(0x0205));
    QCOMPARE(VersionAt("usb-1"), uint16_t(0x0100));
    QVERIFY(!camera->plugged());

    // The long path checks the package as well.
    burner.ZV_H3Burner(writePackage("not a package", "bad.bin"));
    QCOMPARE(done.takeFirst().at(0).toInt(), int(BurnBadPackage));
}

void TestBurner::forcedPath_data()
{
    QTest::addColumn<bool>("plugCamera");
    QTest::addColumn<int>("packagePid");
    QTest::addColumn<int>("code");
    // A package pid of 0 suits any product; 0x0999 suits no plugged camera, which answers like no
    // camera at all.
    QTest::newRow("camera accepts the package") << true << 0x0102 << int(BurnOk);
    QTest::newRow("any product") << true << 0 << int(BurnOk);
    QTest::newRow("no camera") << false << 0 << int(BurnNoForceDevice);
    QTest::newRow("no camera for the product") << true << 0x0999 << int(BurnNoForceDevice);
}

void TestBurner::forcedPath()
{
    QFETCH(bool, plugCamera);
    QFETCH(int, packagePid);
    QFETCH(int, code);
    if (plugCamera) {
        Bus::Instance()->plug(CameraDesc("Vistro Cam", "usb-1"));
    }
    const QString package =
        writePackage(flintbox::test::BuildPackage(0x0400, 0, static_cast<uint16_t>(packagePid), "f"));
    VistroBurnServer burner;
    QSignalSpy done(&burner, &VistroBurnServer::completeSignal);
    burner.ZV_ForceBurner(package);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), code);
    if (plugCamera) {
        // The camera carries the package's version 0x0400 only when the code is BurnOk.
        QCOMPARE(VersionAt("usb-1"), uint16_t(code == BurnOk ? 0x0400 : 0x0100));
    }
}

void TestBurner::answerFromForeignThread()
{
    // The flag makes flintbox answer from a thread other than the caller's.
    flintbox::test::SetAnswerFromForeignThread(true);
    VistroBurnServer burner;
    std::atomic<bool> foreign{false};
    std::atomic<int> answers{0};
    // DirectConnection runs the lambda in the emitting thread, so comparing it with the test
    // object's thread shows where the answer came from; the atomics are written from that thread.
    connect(
        &burner, &VistroBurnServer::completeSignal, &burner,
        [&](int) {
            foreign = QThread::currentThread() != thread();
            ++answers;
        },
        Qt::DirectConnection);
    // A missing package ends in a refusal; only when and where the answer came are checked.
    burner.ZV_ForceBurner(m_dir.filePath("missing.bin"));
    // The answer came, from another thread, before the call returned.
    QCOMPARE(answers.load(), 1);
    QVERIFY(foreign);
}

// The package the build writes into the program folder passes the checks of the maintenance page's
// upgrade and burns into each camera of the default simulated world.
void TestBurner::samplePackageUpgradesTheSimulatedCameras()
{
    // The package comes from the build's output folder named by VISTRO_BIN_DIR.
    const QString package =
        qEnvironmentVariable("VISTRO_BIN_DIR") + "/samples/simulated-camera-firmware-0200.bin";
    QVERIFY2(QFile::exists(package), qPrintable(package));
    VistroBurnServer burner;
    QVERIFY(burner.checkFirm(package.toStdString()));
    std::string clean;
    QVERIFY(burner.cleanCheckInfo(package.toStdString(), clean));

    for (const usbsim::DeviceDesc& desc : usbsim::World::DefaultDevices()) {
        Bus::Instance()->plug(desc);
    }
    CameraList cameras;
    std::vector<std::string> paths;
    for (const auto& device : Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
        cameras.add(device->desc());
        paths.push_back(device->desc().path);
    }
    // The default world holds two cameras; each is checked not to be at 0x0200 yet, so the compare
    // after its burn proves the burn changed it.
    QCOMPARE(cameras.list.size(), 2);
    for (int i = 0; i < cameras.list.size(); ++i) {
        QVERIFY(VersionAt(paths[size_t(i)]) != 0x0200);
        // A new spy for each camera, so the count covers only this burn.
        QSignalSpy done(&burner, &VistroBurnServer::completeSignal);
        // The cleaned path from cleanCheckInfo goes in as the fourth argument; index i and
        // paths[i] match because both were filled in the same loop.
        burner.ZV_Burner(i, cameras.list, package, QString::fromStdString(clean));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toInt(), int(BurnOk));
        QCOMPARE(VersionAt(paths[size_t(i)]), uint16_t(0x0200));
    }
}

VISTRO_TEST_GUILESS_MAIN(TestBurner)
#include "tst_burner.moc"
