// The device file of a running program: parsing, applying, the default world and the watcher.
#include <QTest>

#include <QTemporaryDir>

#include "TestMain.h"
#include "ThreadIds.h"
#include "keelson/LogTestControl.h"
#include "keelson/ProcessThreads.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbSimTestControl.h"

using namespace usbsim;

namespace {

// Maps each device on the bus, in the bus's order, to a kind word, so a test can compare the whole
// plugged set as one list. Any kind other than camera or microphone is reported as "speaker".
QStringList Kinds()
{
    QStringList out;
    for (const auto& d : Bus::Instance()->devices()) {
        out << (d->kind() == DeviceKind::Camera       ? "camera"
                : d->kind() == DeviceKind::Microphone ? "microphone"
                                                      : "speaker");
    }
    return out;
}

// A device file with a camera and two microphones. The camera's vid and pid are hex strings while
// the microphones' are plain numbers, so both spellings must parse. The camera and the first
// microphone share parent "P1", and the second microphone has no parent and no formats.
const char* kTwoMicrophones = R"({"devices": [
  {"kind": "camera", "vid": "0x2E1A", "pid": "0x4C01", "serial": "DC5F5FFC_A_1", "name": "Cam A",
   "path": "cam/a", "parent": "P1",
   "formats": [{"type": "MJPEG", "width": 1280, "height": 720, "fps": [30, 15]}]},
  {"kind": "microphone", "vid": 11802, "pid": 19457, "serial": "M1", "name": "Mic 1", "path": "mic/1",
   "parent": "P1", "audioFormats": [{"channels": 1, "rate": 16000, "bits": 16}]},
  {"kind": "microphone", "vid": 11802, "pid": 19458, "serial": "M2", "name": "Mic 2", "path": "mic/2"}
]})";

} // namespace

class TestWorld : public QObject
{
    Q_OBJECT

private slots:
    void init() { test::TakeOverWorld(); }
    void cleanup()
    {
        // Taking the world over again and dropping the variable keeps the next test from starting
        // on this test's devices or device file.
        test::TakeOverWorld();
        qunsetenv("VISTRO_DEVICES");
    }

    // With no VISTRO_DEVICES set, a started world plugs two cameras, then one microphone and one
    // speaker. The microphone shares the first camera's parent, and the two cameras differ in
    // model and serial.
    void defaultWorld()
    {
        qunsetenv("VISTRO_DEVICES");
        // The world is released first so that EnsureStarted runs its own start path rather than
        // the test's takeover.
        test::ReleaseWorld();
        World::EnsureStarted();
        QCOMPARE(Kinds(), QStringList({"camera", "camera", "microphone", "speaker"}));
        const auto cams = Bus::Instance()->devices(DeviceKind::Camera);
        const auto mic = Bus::Instance()->devices(DeviceKind::Microphone).front();
        QCOMPARE(mic->desc().parentId, cams[0]->desc().parentId);
        QVERIFY(cams[0]->desc().model != cams[1]->desc().model);
        QVERIFY(cams[0]->desc().serial != cams[1]->desc().serial);
        // A second start plugs nothing more.
        World::EnsureStarted();
        // Still four devices: the second EnsureStarted did not plug the default set again.
        QCOMPARE(Bus::Instance()->devices().size(), size_t(4));
    }

    // Every row is written over a file that has already plugged one camera. A refused row must
    // leave that camera in place, which is what `before` records.
    void deviceFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("kinds");
        const QStringList before{"camera"}; // what the previous file plugged
        QTest::newRow("two microphones")
            << QByteArray(kTwoMicrophones) << true << QStringList({"camera", "microphone", "microphone"});
        QTest::newRow("bare list") << QByteArray(R"([{"kind": "speaker", "name": "S"}])") << true
                                   << QStringList({"speaker"});
        // A file of whitespace only is accepted and means that no device is plugged, so the first
        // camera is unplugged.
        QTest::newRow("empty file: no devices") << QByteArray("  \n") << true << QStringList();
        QTest::newRow("malformed JSON keeps devices") << QByteArray("{\"devices\": [") << false << before;
        QTest::newRow("unknown kind keeps devices")
            << QByteArray(R"([{"kind": "printer"}])") << false << before;
        QTest::newRow("zero vid keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 0, "pid": 1}])") << false << before;
        QTest::newRow("bad frame rate keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1, "pid": 1, "formats": [{"type": "MJPEG",
                "width": 64, "height": 64, "fps": ["x"]}]}])")
            << false << before;
        // Numbers far outside every field's range are refused before they become integers.
        QTest::newRow("vid 1e300 keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1e300, "pid": 1}])") << false << before;
        QTest::newRow("channel -1e300 keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1, "pid": 1, "channel": -1e300}])") << false
            << before;
        QTest::newRow("width 1e19 keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1, "pid": 1, "formats": [{"type": "MJPEG",
                "width": 1e19, "height": 64, "fps": [30]}]}])")
            << false << before;
        QTest::newRow("frame rate 1e300 keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1, "pid": 1, "formats": [{"type": "MJPEG",
                "width": 64, "height": 64, "fps": [1e300]}]}])")
            << false << before;
        QTest::newRow("stream type 1e300 keeps devices")
            << QByteArray(R"([{"kind": "camera", "vid": 1, "pid": 1, "formats": [{"type": 1e300,
                "width": 64, "height": 64, "fps": [30]}]}])")
            << false << before;
        // The name is 300 characters long and the device is otherwise valid, so only the name's
        // length can cause the refusal.
        QTest::newRow("overlong name keeps devices")
            << QByteArray("[{\"kind\": \"camera\", \"vid\": 1, \"pid\": 1, \"name\": \"" +
                          QByteArray(300, 'n') + "\"}]")
            << false << before;
    }

    // The one-camera file is applied first, so every row starts from the same plugged state. The
    // file is then rewritten with the row's text and applied again.
    void deviceFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QFETCH(QStringList, kinds);
        QTemporaryDir dir;
        const QString path = dir.filePath("devices.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"([{"kind": "camera", "vid": 1, "pid": 1, "serial": "S", "path": "first"}])");
        f.close();
        QVERIFY(World::ApplyFile(path.toStdString()));
        QCOMPARE(Kinds(), QStringList({"camera"}));

        // Truncate matters here: without it, a row text shorter than the first file would leave
        // that file's tail behind it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // The capture is created before the second apply so that the refusal message lands in it.
        keelson::LogCapture log;
        std::string error;
        QCOMPARE(World::ApplyFile(path.toStdString(), &error), accepted);
        QCOMPARE(Kinds(), kinds);
        // The error text is filled exactly when the file is refused, and stays empty when it is
        // accepted.
        QCOMPARE(error.empty(), accepted);
        if (!accepted) {
            QVERIFY(log.contains("devices stay as they are"));
        }
    }

    // A list that differs by one device changes only that device. The camera keeps its id across
    // the second Apply, so it was not unplugged and plugged again.
    void applyKeepsUnchangedDevices()
    {
        std::vector<DeviceDesc> list;
        // The lambda gives the error string a scope of its own, since only the result of the parse
        // is checked.
        QVERIFY([&] {
            std::string e;
            return World::ParseDevices(kTwoMicrophones, list, e);
        }());
        World::Apply(list);
        const DeviceId camId = Bus::Instance()->devices().front()->id();
        // The last entry of kTwoMicrophones is Mic 2.
        list.pop_back(); // the second microphone is unplugged
        World::Apply(list);
        QCOMPARE(Kinds(), QStringList({"camera", "microphone"}));
        QCOMPARE(Bus::Instance()->devices().front()->id(), camId); // not replugged
    }

    // With VISTRO_DEVICES naming a file, starting the world reads that file and starts exactly one
    // new thread. That thread is found as the difference between the thread ids taken before and
    // after the start.
    void watcherFollowsEdits()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("devices.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"([{"kind": "speaker", "name": "S"}])");
        f.close();
        qputenv("VISTRO_DEVICES", path.toLocal8Bit());
        test::ReleaseWorld();
        const QSet<QString> before = vistro::test::ThreadIds();
        World::EnsureStarted();
        const QSet<QString> watcher = vistro::test::ThreadIds() - before;
        QCOMPARE(watcher.size(), 1);
        QCOMPARE(Kinds(), QStringList({"speaker"}));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kTwoMicrophones);
        f.close();
        // QTRY_COMPARE polls until the watcher has seen the edit and applied it.
        QTRY_COMPARE(Kinds(), QStringList({"camera", "microphone", "microphone"}));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not json");
        f.close();
        // The wait gives the watcher time to read the broken file; since the file is refused, the
        // three devices must still be there afterwards.
        QTest::qWait(200);
        QCOMPARE(Kinds(), QStringList({"camera", "microphone", "microphone"}));
        // The world lives until the statics go; its watcher ends with the program's threads.
        keelson::StopProcessThreads();
        // An empty intersection means the watcher's thread has ended.
        QCOMPARE(vistro::test::ThreadIds() & watcher, QSet<QString>());
    }
};

VISTRO_TEST_GUILESS_MAIN(TestWorld)
#include "tst_world.moc"
