// The HID updater against a scripted hidraw node: report sizes and ids, the stream they carry, the
// board's answer, and failed writes.
#include "Packets.h"
#include "TestMain.h"
#include "UpgradeFixture.h"
#include "VexloTestSupport.h"

#include <QTest>

using namespace vexlo;
using fake::FakeHid;

namespace {

// The data of a 64-byte input report; the fake puts the report id before it for a numbering device.
std::vector<uint8_t> answerReport(const char* text)
{
    std::vector<uint8_t> r(64, 0);
    for (size_t i = 0; text[i] && i < 64; ++i)
        r[i] = uint8_t(text[i]);
    return r;
}

} // namespace

class tst_UpgradeHid : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_data();
    void upgrade();
    void audioDevice();
};

void tst_UpgradeHid::upgrade_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("failWrite"); // index of the short write, -1 none
    QTest::addColumn<bool>("openable");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("reportId"); // the input reports' number, 0 for a device without numbers
    QTest::newRow("one report exactly")
        << 4016 << -1 << true << QByteArray("update ok") << 1 << "Use time" << 1 << 0;
    QTest::newRow("two reports") << 4017 << -1 << true << QByteArray("update ok") << 2 << "Use time" << 1
                                 << 0;
    QTest::newRow("short write: the stream again next tick")
        << 4017 << 1 << true << QByteArray("update ok") << 4 << "Use time" << 1 << 0;
    QTest::newRow("board reports an error")
        << 10 << -1 << true << QByteArray("update err") << 1 << "Upgrade fail" << 0 << 0;
    QTest::newRow("device never opens")
        << 10 << -1 << false << QByteArray("update ok") << 0 << "HID device open error" << 0 << 0;
    QTest::newRow("numbered reports: the id before the text")
        << 10 << -1 << true << QByteArray("update ok") << 1 << "Use time" << 1 << 3;
    QTest::newRow("numbered reports: an error")
        << 10 << -1 << true << QByteArray("update err") << 1 << "Upgrade fail" << 0 << 3;
    QTest::newRow("text filling the whole report")
        << 10 << -1 << true << QByteArray("update ok").leftJustified(64, '.') << 1 << "Use time" << 1 << 0;
}

void tst_UpgradeHid::upgrade()
{
    QFETCH(int, imageSize);
    QFETCH(int, failWrite);
    QFETCH(bool, openable);
    QFETCH(QByteArray, answer);
    QFETCH(int, writes);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, reportId);
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=Hid\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    fx.backend->failHidWriteAt = failWrite;
    fx.backend->hidAnswers.push_back(answerReport(answer.constData()));
    bool shown = false;
    fx.onWait = [&] {
        if (!shown && wroteCommand(fx.camera, "HU")) {
            fx.backend->addHid(
                FakeHid{0x0955, 0x6789, "/dev/hidraw4",
                        reportId ? fake::outputReportDescriptor(reportId, 4096) : std::vector<uint8_t>{},
                        openable, reportId});
            shown = true;
        }
    };
    fx.enumerateWhen = [&] { return fx.backend->hidAnswers.empty(); };

    QByteArray image(imageSize, '\0');
    for (int i = 0; i < imageSize; ++i)
        image[i] = char(i * 7 + 1);
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    QCOMPARE(fx.upgrade(cam, fx.writeImage(image)), result);
    QVERIFY2(lastText(fx.texts).contains(text), qPrintable(lastText(fx.texts)));
    QVERIFY(fx.texts.first().startsWith("Find device, wait for reboot to load hid devie..."));
    if (failWrite >= 0)
        QVERIFY(lastText(fx.texts).contains("Write upgrade data error, finish!"));

    QCOMPARE(int(fx.backend->hidWrites.size()), writes);
    QVERIFY(fx.backend->openHandles.empty()); // closed once the updater finished
    if (writes == 0)
        return;
    // The last complete stream: report id 0, the head, the image, zeros.
    const int reports = failWrite >= 0 ? writes / 2 : writes;
    QByteArray stream;
    for (int i = writes - reports; i < writes; ++i) {
        const std::vector<uint8_t>& r = fx.backend->hidWrites[size_t(i)];
        QCOMPARE(r.size(), size_t(4097));
        QCOMPARE(r[0], uint8_t(0));
        stream += QByteArray(reinterpret_cast<const char*>(r.data()) + 1, 4096);
    }
    QCOMPARE(stream.left(2), QByteArray("\x66\x99", 2));
    QCOMPARE(stream.mid(2, 14), QByteArray(14, '\0'));
    QCOMPARE(stream.mid(16, 4), QByteArray("IMG\0", 4));
    QCOMPARE(stream.mid(56, 24), QByteArray(24, '\0'));
    QCOMPARE(stream.mid(80, imageSize), image);
    QCOMPARE(stream.mid(80 + imageSize), QByteArray(stream.size() - 80 - imageSize, '\0'));
}

// A HID audio update device: told the transport, it reboots into the HID update mode, takes the
// image, and counts as back once its own id is present again, without an enumeration.
void tst_UpgradeHid::audioDevice()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=Hid\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    fx.backend->removeCameras();
    fx.backend->addHid(FakeHid{0x0EFF, 0xFFFF, "/dev/hidraw6", fake::outputReportDescriptor(0, 4096), true});
    fx.backend->hidAnswers.push_back(answerReport("update ok"));
    UvcDevInst* rec = fx.enumerate();
    QVERIFY(rec);
    QCOMPARE(rec->devType, 6);
    fx.onWait = [&] {
        if (fx.backend->hidWrites.size() == 1 &&
            fx.backend->findHid(parseUsbId(u"VID_0955&PID_6789")).empty())
            fx.backend->addHid(FakeHid{0x0955, 0x6789, "/dev/hidraw7", {}, true});
    };
    QCOMPARE(fx.upgrade(rec, fx.writeImage("image")), 1);
    // The mode report names the HID transport; then one report of stream.
    QCOMPARE(fx.backend->hidWrites.size(), size_t(2));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(fx.backend->hidWrites[0].data()), 10),
             QByteArray::fromHex("00990004ed8868696400"));
    QVERIFY(fx.texts.first().startsWith("Find device, wait for reboot to load hid devie..."));
    QVERIFY(lastText(fx.texts).contains("Use time"));
}

VISTRO_TEST_GUILESS_MAIN(tst_UpgradeHid)
#include "tst_upgradehid.moc"
