// The information exports on the scripted back end: the requests they send, byte for byte, what they
// make of the answers, and the records they refuse.
#include "FakeBackend.h"
#include "TestMain.h"
#include "VexloTestControl.h"
#include "VexloTestSupport.h"
#include "vexlo.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace vexlo;
using fake::FakeBackend;
using fake::FakeCamera;
using fake::XuRequest;

namespace {

// A 32-unit field of a device record, read up to its terminator or its end.
QString field(const VexloChar (&s)[32])
{
    // The cap of 32 stops reading at the field's end when the record holds no terminator.
    return vexloText(s, 32);
}

QString infoMsg(int which)
{
    // Slot 0 holds the read task's text and slot 1 the set task's, as getInfo and setInfo check.
    VexloChar out[VEXLO_INFO_MSG_CHARS];
    KT_UVC_GetInfoMsg(which, out);
    return vexloText(out, VEXLO_INFO_MSG_CHARS);
}

std::vector<uint8_t> chunk(const QByteArray& s)
{
    // Eleven bytes with at most ten copied, so the last byte is always zero; "SN1" gives its three
    // bytes followed by eight zeros.
    std::vector<uint8_t> v(11, 0);
    std::copy(s.begin(), s.begin() + std::min(10, s.size()), v.begin());
    return v;
}

// The camera's answers for a text group: ten characters per selector.
void putText(FakeCamera* cam, int first, const QByteArray& s)
{
    // Selectors first, first + 1 and first + 2 take characters 0-9, 10-19 and 20-29. mid past the
    // end gives an empty slice, so "UVC Camera 4K" at 12 leaves selector 14 all zeros.
    for (int i = 0; i < 3; ++i)
        cam->registers[first + i] = chunk(s.mid(10 * i));
}

void setText(VexloChar* field, const QString& s)
{
    // Writes no terminator and at most 32 units; the callers start from a zeroed record, whose
    // zeros end the text.
    for (int i = 0; i < s.size() && i < 32; ++i)
        field[i] = s.at(i).unicode();
}

// "selector:set/get:hex" per request.
QStringList describe(const std::vector<XuRequest>& journal, bool withData = true)
{
    // A read shows as "3r" and a write as "9w" plus its bytes in hex. Without data, writes are
    // left bare so they can be counted.
    QStringList out;
    for (const XuRequest& r : journal) {
        QString line = QString("%1%2").arg(r.selector).arg(r.set ? "w" : "r");
        if (withData && r.set)
            line +=
                ":" + QByteArray(reinterpret_cast<const char*>(r.data.data()), int(r.data.size())).toHex();
        out << line;
    }
    return out;
}

} // namespace

// Every slot runs between init and cleanup, so each test starts with a new back end, a library
// started on its own configuration file, and one camera.
class tst_DevInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void getInfo_data();
    void getInfo();
    void setInfo_data();
    void setInfo();
    void serialVersionReboot();
    void firmwareVersion_data();
    void firmwareVersion();
    void invalidRecords_data();
    void invalidRecords();
    void nonCameraRecords_data();
    void nonCameraRecords();
    void secondReaderRefused();

private:
    UvcDevInst* camera();
    std::shared_ptr<FakeBackend> m_backend;
    FakeCamera* m_cam = nullptr;
    QTemporaryDir m_dir;
};

void tst_DevInfo::init()
{
    const QString ini = m_dir.filePath("vexlo.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The two DeviceShow lines are the texts that nonCameraRecords expects for the HID and serial
    // audio records.
    f.write("[Language]\nlang=en\n[HidForUpdate]\nDeviceShow=Speaker updater\n[CdcForUpdate]\nDeviceShow=Mic "
            "updater\n");
    f.close();
    m_backend = std::make_shared<FakeBackend>();
    test::InstallBackend(m_backend);
    QCOMPARE(KT_UVC_Init(0, reinterpret_cast<const char16_t*>(ini.utf16())), 1);
    // Added after Init; the enumeration in camera() finds it.
    m_cam = FakeCamera::create("Camera");
    m_backend->addCamera(m_cam);
}

void tst_DevInfo::cleanup()
{
    // The result is checked only after the back end is uninstalled, so a failed Deinit does not
    // skip the teardown. A liveCount of 0 shows that each fake camera was released.
    const int deinit = KT_UVC_Deinit();
    test::InstallBackend(nullptr);
    m_cam->release();
    m_backend->removeCameras();
    m_backend.reset();
    QCOMPARE(deinit, 1);
    QCOMPARE(FakeCamera::liveCount(), 0);
}

UvcDevInst* tst_DevInfo::camera()
{
    // Exactly one record is expected. The journal and sleeps are cleared so that a test sees only
    // what its own calls send and wait.
    if (KT_UVC_EnumDevice() != 1 || KT_UVC_GetDevCount() != 1)
        return nullptr;
    m_cam->journal.clear();
    m_backend->sleeps.clear();
    return KT_UVC_GetDevInst(0);
}

void tst_DevInfo::getInfo_data()
{
    QTest::addColumn<QByteArray>("manufacturer");
    QTest::addColumn<QByteArray>("audio");
    QTest::addColumn<int>("failing"); // a selector that never answers, 0 none
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result");

    // A read moves to the next selector only while a chunk is full of text: 9r alone for "SN1",
    // 12r and 13r for the thirteen-character video name, 3r and 4r for an eleven-character maker.
    const QStringList full{"3r", "4r", "6r", "7r", "9r", "12r", "13r", "15r", "22r"};
    QTest::newRow("whole record") << QByteArray("Korvath Inc") << QByteArray("Mic Array") << 0 << full
                                  << "Get info OK" << 1;
    QStringList noMaker = full;
    // Drops 4r, because a first byte of zero ends the manufacturer at selector 3.
    noMaker.removeAt(1);
    QTest::newRow("empty manufacturer: zero first byte ends the text")
        << QByteArray() << QByteArray("Mic Array") << 0 << noMaker << "Get info OK" << 1;
    QTest::newRow("vendor name as audio answer: no audio interface")
        << QByteArray("Korvath Inc") << QByteArray("Korvath\0xyz", 11) << 0 << full << "Get info OK" << 1;
    QTest::newRow("audio read fails")
        << QByteArray("Korvath Inc") << QByteArray() << 22 << full << "Get Audio interface error" << 1;
    // Selector 6 is read three times, then the read stops there and returns 0.
    QTest::newRow("product never answers")
        << QByteArray("Korvath Inc") << QByteArray("Mic") << 6 << QStringList{"3r", "4r", "6r", "6r", "6r"}
        << "Get Product error" << 0;
}

void tst_DevInfo::getInfo()
{
    QFETCH(QByteArray, manufacturer);
    QFETCH(QByteArray, audio);
    QFETCH(int, failing);
    QFETCH(QStringList, reads);
    QFETCH(QString, message);
    QFETCH(int, result);
    putText(m_cam, 3, manufacturer);
    putText(m_cam, 6, "ABCDEFGHIJ"); // exactly ten: selector 7 answers zeros, 8 is not read
    putText(m_cam, 9, "SN1");
    putText(m_cam, 12, "UVC Camera 4K");
    // Read back low byte first: 5A 2E give vid 0x2E5A, 02 E8 give pid 0xE802, and 00 01 give bcd
    // 0x0100.
    m_cam->registers[15] = {0x5A, 0x2E, 0x02, 0xE8, 0x00, 0x01, 0, 0, 0, 0, 0};
    std::vector<uint8_t> a(audio.begin(), audio.end());
    a.resize(32, 0);
    m_cam->registers[22] = a;
    // 100 failures outlast any retries, so the selector never answers within the call.
    if (failing)
        m_cam->failNext(failing, 100);
    UvcDevInst* inst = camera();
    QVERIFY(inst);

    UvcDevInfo info;
    // The 0xAB fill exposes any field the call leaves unwritten, so an empty product after a
    // failure shows that the call wrote its terminator.
    std::memset(&info, 0xAB, sizeof info);
    QCOMPARE(KT_UVC_GetDevInfo(inst, &info), result);
    QCOMPARE(describe(m_cam->journal), reads);
    QCOMPARE(infoMsg(0), message);
    QCOMPARE(field(info.manuFacture), QString(manufacturer));
    // The manufacturer is read first, so its flag is set in every row, even when the product read
    // fails.
    QCOMPARE(info.manuFactureValid, 1u);
    if (failing == 6) {
        // What was read before the failure comes back with its flags.
        QCOMPARE(info.productValid, 0u);
        QCOMPARE(info.vidPidBcdValid, 0u);
        QCOMPARE(field(info.product), QString());
        return;
    }
    QCOMPARE(field(info.product), QString("ABCDEFGHIJ"));
    QCOMPARE(field(info.serial), QString("SN1"));
    QCOMPARE(field(info.videoIntf), QString("UVC Camera 4K"));
    QCOMPARE(info.productValid + info.serialValid + info.videoIntfValid + info.vidPidBcdValid, 4u);
    QCOMPARE(info.vid, 0x2E5Au);
    QCOMPARE(info.pid, 0xE802u);
    QCOMPARE(info.bcd, 0x0100u);
    // No audio text is expected when its read failed or when the answer starts with the vendor
    // name.
    const bool hasAudio = failing != 22 && !audio.startsWith("Korvath");
    QCOMPARE(info.audioIntfValid, hasAudio ? 1u : 0u);
    QCOMPARE(field(info.audioIntf), hasAudio ? QString(audio) : QString());
    // Each step waits 8 ms.
    QCOMPARE(m_backend->sleeps.front(), 8);
}

void tst_DevInfo::setInfo_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<uint>("vid");
    QTest::addColumn<int>("failing");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result");

    const QStringList maker{"3w:4b6f7276617468204963"
                            "00", // "Korvath Ic", ten characters
                            "4w:00000000000000000000"
                            "00"}; // the rest: empty
    const QStringList product{"6w:4142434445464748494a00", "7w:0000000000000000000000"};
    const QStringList serialVideo{"9w:534e3100000000000000"
                                  "00",
                                  "12w:55564300000000000000"
                                  "00"};
    const QString vidPid = "15w:5a2e02e8000100000000"
                           "00";
    // One 32-byte write: three text bytes followed by 29 zero bytes, which are the 58 hex digits.
    const QString audio = "22w:4d6963" + QString(58, '0');
    const QStringList finish{"2w:a0000000000000000000"
                             "00",
                             "2w:aa020000000000000000"
                             "00"};

    // Each write is a fixed-size request. A ten-character text is followed by an all-zero write on
    // the next selector, while a shorter one ends in its own.
    QTest::newRow("whole record") << "Korvath Ic" << 0x2E5Au << 0
                                  << maker + product + serialVideo + QStringList{vidPid, audio} + finish
                                  << "Set Info OK" << 1;
    QTest::newRow("empty manufacturer starts with the product")
        << "" << 0x2E5Au << 0 << product + serialVideo + QStringList{vidPid, audio} + finish << "Set Info OK"
        << 1;
    // A vid of 0 skips selector 15, and the other fields are still written.
    QTest::newRow("vid 0: selector 15 not written")
        << "" << 0u << 0 << product + serialVideo + QStringList{audio} + finish << "Set Info OK" << 1;
    // Selector 9 is written nine times, then the call gives up with 0 and writes nothing after it.
    QTest::newRow("serial never accepted") << "" << 0u << 9
                                           << product + QVector<QString>(9, "9w:534e3100000000000000"
                                                                            "00")
                                                            .toList()
                                           << "Set Serial error" << 0;
}

void tst_DevInfo::setInfo()
{
    QFETCH(QString, manufacturer);
    QFETCH(uint, vid);
    QFETCH(int, failing);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(int, result);
    if (failing)
        m_cam->failNext(failing, 100);
    UvcDevInst* inst = camera();
    QVERIFY(inst);
    // Taken before the set, so the last check shows that KT_UVC_SetDevInfo leaves slot 0 alone.
    const QString readText = infoMsg(0);
    UvcDevInfo info{};
    setText(info.manuFacture, manufacturer);
    setText(info.product, "ABCDEFGHIJ");
    setText(info.serial, "SN1");
    setText(info.videoIntf, "UVC");
    setText(info.audioIntf, "Mic");
    info.vid = vid;
    info.pid = 0xE802;
    info.bcd = 0x0100;
    QCOMPARE(KT_UVC_SetDevInfo(inst, &info), result);
    QCOMPARE(describe(m_cam->journal), requests);
    QCOMPARE(infoMsg(1), message);
    QCOMPARE(infoMsg(0), readText); // the read task's text is its own
}

void tst_DevInfo::serialVersionReboot()
{
    UvcDevInst* inst = camera();
    QVERIFY(inst);
    // At most 30 characters, in three selectors, then commit and reboot.
    QCOMPARE(KT_UVC_SetSerial(inst, u"0123456789abcdefghijKLMNOPQRST-cut"), 1);
    // The 34-unit text is cut after its 30th unit; each write carries ten units and a zero byte.
    QCOMPARE(describe(m_cam->journal), QStringList({"9w:3031323334353637383900", "10w:6162636465666768696a00",
                                                    "11w:4b4c4d4e4f505152535400",
                                                    "2w:a0000000000000000000"
                                                    "00",
                                                    "2w:aa020000000000000000"
                                                    "00"}));
    QCOMPARE(m_backend->sleeps.front(), 8);

    // Writes that fail still give 1 for a valid camera.
    m_cam->journal.clear();
    // With three failures each on 9 and 10, selector 9 is written three times and no more, and the
    // call still returns 1.
    m_cam->failNext(9, 3);
    m_cam->failNext(10, 3);
    QCOMPARE(KT_UVC_SetSerial(inst, u"S"), 1);
    QCOMPARE(describe(m_cam->journal, false).count("9w"), 3);

    m_cam->journal.clear();
    QCOMPARE(KT_UVC_RebootDev(inst), 1);
    QCOMPARE(describe(m_cam->journal), QStringList({"2w:aa020000000000000000"
                                                    "00"}));
    m_cam->journal.clear();
    // With selector 2 failing three times, the reboot sends three writes and returns 0.
    m_cam->failNext(2, 3);
    QCOMPARE(KT_UVC_RebootDev(inst), 0);
    QCOMPARE(m_cam->journal.size(), size_t(3));
}

void tst_DevInfo::firmwareVersion_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<uint>("version");
    const QByteArray word = QByteArray::fromHex("15cdc30a"); // 2021-03-15 ... as the camera sends it
    // The first four bytes form a little-endian word, so 15 cd c3 0a reads as 0x0AC3CD15. The word
    // counts only when bytes 4 to 7 are zero.
    QTest::newRow("word and four zero bytes") << word + QByteArray(7, '\0') << 0x0AC3CD15u;
    QTest::newRow("bytes 4-7 not zero") << word + QByteArray::fromHex("00000100") + QByteArray(3, '\0') << 0u;
    // 4096 comes back as 0, while 4097 comes back unchanged.
    QTest::newRow("4096 is no version") << QByteArray::fromHex("00100000") + QByteArray(7, '\0') << 0u;
    QTest::newRow("4097") << QByteArray::fromHex("01100000") + QByteArray(7, '\0') << 4097u;
}

void tst_DevInfo::firmwareVersion()
{
    QFETCH(QByteArray, answer);
    QFETCH(uint, version);
    m_cam->versionAnswer.assign(answer.begin(), answer.end());
    UvcDevInst* inst = camera();
    QVERIFY(inst);
    QCOMPARE(KT_UVC_GetFirmwareVersion(inst), version);
    // The query is one 11-byte write on selector 2 followed by one read.
    QCOMPARE(describe(m_cam->journal), QStringList({"2w:5645525349000000000000", "2r"}));
}

void tst_DevInfo::invalidRecords_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("null record") << 0;
    QTest::newRow("check is not the NOT of pDev") << 1;
    QTest::newRow("record of an earlier enumeration") << 2;
    QTest::newRow("empty slot") << 3;
}

void tst_DevInfo::invalidRecords()
{
    QFETCH(int, kind);
    UvcDevInst* inst = camera();
    QVERIFY(inst);
    UvcDevInst copy = *inst;
    UvcDevInst* rec = nullptr;
    if (kind == 1) {
        // Flipping one bit breaks the check field's relation to pDev, as the row's name puts it.
        copy.check ^= 1;
        rec = &copy;
    } else if (kind == 2) {
        // The camera is gone and another one took its slot.
        m_backend->removeCameras();
        FakeCamera* other = FakeCamera::create("Other");
        m_backend->addCamera(other);
        other->release();
        QCOMPARE(KT_UVC_EnumDevice(), 1);
        // Confirms that the slot now holds a different device, so the copy is out of date.
        QVERIFY(KT_UVC_GetDevInst(0)->pDev != copy.pDev);
        rec = &copy;
    } else if (kind == 3) {
        // Index 7, with only one device enumerated.
        rec = KT_UVC_GetDevInst(7);
    }
    m_cam->journal.clear();
    UvcDevInfo info{};
    QCOMPARE(KT_UVC_GetDevInfo(rec, &info), 0);
    QCOMPARE(infoMsg(0), QString("Can't find camera, read error"));
    QCOMPARE(KT_UVC_SetDevInfo(rec, &info), 0);
    QCOMPARE(infoMsg(1), QString("Can't find camera, set error"));
    QCOMPARE(KT_UVC_SetSerial(rec, u"X"), 0);
    QCOMPARE(KT_UVC_RebootDev(rec), 0);
    QCOMPARE(KT_UVC_GetFirmwareVersion(rec), 0u);
    // No refused call reached the camera.
    QVERIFY(m_cam->journal.empty());
}

void tst_DevInfo::nonCameraRecords_data()
{
    QTest::addColumn<int>("devType");
    QTest::addColumn<QString>("expected");
    QTest::newRow("update drive: its mount point") << 3 << "/media/camera-update";
    QTest::newRow("DFU device") << 4 << "DFU Device";
    QTest::newRow("HID update mode") << 5 << "HID Device";
    QTest::newRow("HID audio: its configured text") << 6 << "Speaker updater";
    QTest::newRow("serial audio: its configured text") << 7 << "Mic updater";
    // The serial path has 41 units and the record keeps 31 of them, so the 32nd unit of the field
    // holds the terminator over the 0xAB fill.
    QTest::newRow("serial update mode: name cut to 31") << 2 << "/dev/serial/by-id/usb-Korvath_Ca";
}

void tst_DevInfo::nonCameraRecords()
{
    QFETCH(int, devType);
    QFETCH(QString, expected);
    // The camera from init is removed, so the one added device is the only record.
    m_backend->removeCameras();
    switch (devType) {
    case 2:
        m_backend->addSerial(0x0EFF, 0x9999, "/dev/serial/by-id/usb-Korvath_Camera-if00");
        break;
    case 3:
        m_backend->addDrive(0x0EFF, 0x0666, "/media/camera-update");
        break;
    case 4:
        m_backend->addUsb(0x0955, 0x701A);
        break;
    case 5:
        m_backend->addHid({0x0955, 0x6789, "/dev/hidraw1", {}, true});
        break;
    case 6:
        m_backend->addHid({0x0EFF, 0xFFFF, "/dev/hidraw2", fake::outputReportDescriptor(0, 4096), true});
        break;
    case 7:
        m_backend->addSerial(0x0EFF, 0xAAAA, "/dev/ttyACM0");
        break;
    }
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    UvcDevInst* rec = KT_UVC_GetDevInst(0);
    // The record's devType must match the row's number.
    QCOMPARE(rec->devType, devType);
    UvcDevInfo info;
    std::memset(&info, 0xAB, sizeof info);
    QCOMPARE(KT_UVC_GetDevInfo(rec, &info), 1);
    QCOMPARE(info.productValid, 1u);
    // Non-camera records fill only product and videoIntf, both with the same text, and set only
    // productValid.
    QCOMPARE(info.manuFactureValid + info.serialValid + info.videoIntfValid + info.audioIntfValid, 0u);
    QCOMPARE(field(info.product), expected.left(31));
    QCOMPARE(field(info.videoIntf), expected.left(31));
}

void tst_DevInfo::secondReaderRefused()
{
    UvcDevInst* inst = camera();
    QVERIFY(inst);
    putText(m_cam, 3, "K");
    int nested = -1;
    // Runs while the camera handles a query of the outer read. The nested == -1 test makes the
    // nested read happen once, and it must return 0.
    m_cam->onQuery = [&] {
        if (nested == -1) {
            UvcDevInfo other{};
            nested = KT_UVC_GetDevInfo(inst, &other);
        }
    };
    UvcDevInfo info{};
    // Its result is the read tests' matter (this fake answers the first field only): here the refusal
    // of the nested read and the text read count.
    (void)KT_UVC_GetDevInfo(inst, &info);
    QCOMPARE(nested, 0);
    QCOMPARE(field(info.manuFacture), QString("K"));
    m_cam->onQuery = nullptr;
}

VISTRO_TEST_GUILESS_MAIN(tst_DevInfo)
#include "tst_devinfo.moc"
