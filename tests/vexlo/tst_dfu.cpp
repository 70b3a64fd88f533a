// The DFU download against a scripted DFU device: the blocks and their numbers, the status polling
// and its bound, the start state, the manifestation phase, the device match, the quirk table and
// the functional descriptor.
#include "Dfu.h"
#include "FakeDfu.h"
#include "TestMain.h"
#include "VexloTestSupport.h"

#include <QTest>

using namespace vexlo;
using fake::FakeDfuUsb;

namespace {

// Bundles a fake USB back end with a DfuEnv whose callbacks record instead of acting. Sleeps are
// logged and advance a virtual clock, so time-out paths run instantly and the same way every time.
// Messages are gathered into one string that the tests search.
struct Harness
{
    Harness()
    {
        // env keeps a pointer to the usb member, and the lambdas below capture this. A Harness
        // must therefore stay where it was built: a copy's env would still point at the original
        // object.
        env.usb = &usb;
        env.sleepMs = [this](int ms) {
            sleeps.push_back(ms);
            // Each requested sleep advances now, so tickMs reports the sum of all sleeps. For
            // example, two 7 ms waits move the clock from 0 to 14.
            now += uint32_t(ms);
        };
        env.tickMs = [this] { return now; };
        env.message = [this](const std::string& t) { text += QString::fromStdString(t); };
        // The match rule limits which devices the downloader accepts. The match test shows that
        // dfuDevice's default vendor is this 0x0955, so the default fake device counts as ours.
        env.match = parseUsbId(u"USB\\VID_0955&PID_701A");
    }
    // A new DfuDownloader is built on every call. Only the fake and the Harness fields carry state
    // from one download to the next.
    DfuOutcome download(const QByteArray& image)
    {
        return DfuDownloader(env).download(reinterpret_cast<const uint8_t*>(image.constData()),
                                           size_t(image.size()));
    }
    FakeDfuUsb usb;
    DfuEnv env;
    std::vector<int> sleeps;
    uint32_t now = 0;
    QString text;
};

// Copies the bytes the fake gathered from all blocks into a QByteArray, so they can be compared
// with the whole image in one step.
QByteArray received(const FakeDfuUsb& usb)
{
    return QByteArray(reinterpret_cast<const char*>(usb.received.data()), int(usb.received.size()));
}

} // namespace

class tst_Dfu : public QObject
{
    Q_OBJECT

private slots:
    void download_data();
    void download();
    void startState_data();
    void startState();
    void failures_data();
    void failures();
    void manifestation_data();
    void manifestation();
    void match_data();
    void match();
    void quirks_data();
    void quirks();
    void dfuMode_data();
    void dfuMode();
    void pollQuirk();
    void functionalDescriptor_data();
    void functionalDescriptor();
    void descriptorByRequest_data();
    void descriptorByRequest();
};

void tst_Dfu::download_data()
{
    // Rows work out as follows. 3*64+1 = 193 bytes at 64 per block gives 64, 64, 64, 1, which is
    // four blocks. 512 at 256 gives two full blocks with no short one.
    QTest::addColumn<int>("transfer"); // the device's wTransferSize
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockBytes"); // what one block carries
    QTest::addColumn<int>("blocks");
    QTest::newRow("3T+1: a last block of one byte") << 64 << 3 * 64 + 1 << 64 << 4;
    QTest::newRow("exact multiple: no short block") << 256 << 512 << 256 << 2;
    QTest::newRow("one byte") << 1024 << 1 << 1024 << 1;
    // A block carries at most 4096 bytes, even when the device offers 8192. So 10000 bytes go out
    // as 4096, 4096 and 1808, which is three blocks.
    QTest::newRow("transfer size past what usbfs takes") << 8192 << 10000 << 4096 << 3;
}

void tst_Dfu::download()
{
    QFETCH(int, transfer);
    QFETCH(int, size);
    QFETCH(int, blockBytes);
    QFETCH(int, blocks);
    Harness h;
    h.usb.deviceList[0] = FakeDfuUsb::dfuDevice(uint16_t(transfer));
    h.usb.script.pollMs = 7;
    const QByteArray image = bytePattern(size);
    // A plain success runs through start check, blocks, empty block and manifestation, with the
    // fake's default script.
    QCOMPARE(h.download(image), DfuDone);

    QCOMPARE(received(h.usb), image);
    const auto dn = h.usb.downloads();
    // blocks + 1 because the zero-length block that ends the download is also a DNLOAD request.
    QCOMPARE(int(dn.size()), blocks + 1);
    for (int i = 0; i < blocks; ++i) {
        // Block numbers start at 0 and rise by one for each block, and the index field stays 0
        // throughout.
        QCOMPARE(int(dn[size_t(i)].value), i);
        QCOMPARE(int(dn[size_t(i)].index), 0);
        // Every block but the last is full. The last carries the remainder: 193 - 3*64 = 1 in the
        // first row, and 10000 - 2*4096 = 1808 in the last.
        QCOMPARE(int(dn[size_t(i)].length), i + 1 < blocks ? blockBytes : size - (blocks - 1) * blockBytes);
    }
    // The empty block carries the next number.
    QCOMPARE(int(dn.back().value), blocks);
    QCOMPARE(int(dn.back().length), 0);
    QVERIFY(h.usb.gotEmptyBlock);
    // One poll wait per block (busy once), then the manifestation waits.
    QCOMPARE(std::vector<int>(h.sleeps.begin(), h.sleeps.begin() + blocks),
             std::vector<int>(size_t(blocks), 7));
    QVERIFY(h.text.contains("Download done."));
    // The transfer size printed is the one the device reported, not the 4096 cap the blocks
    // actually use.
    QVERIFY(h.text.contains(QString("Device returned transfer size %1").arg(transfer)));
    QVERIFY(h.text.contains("100%"));
    // Both counters at zero show that the download ended the libusb session and closed every
    // handle it opened. The failure tests check the same on their error paths.
    QCOMPARE(h.usb.sessions, 0);
    QCOMPARE(h.usb.openHandles, 0);
}

void tst_Dfu::startState_data()
{
    // state is the bState the fake reports before any block. request is the class request expected
    // second in the journal: 4 is CLRSTATUS and 6 is ABORT in the DFU standard.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("request"); // sent before the first block, 0 none
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("dfuIDLE") << 2 << 0 << true << "";
    QTest::newRow("dfuERROR: CLRSTATUS") << 10 << 4 << true << "Clearing status";
    QTest::newRow("dfuDNLOAD-IDLE: ABORT") << 5 << 6 << true << "Aborting previous request";
    QTest::newRow("dfuUPLOAD-IDLE: ABORT") << 9 << 6 << true << "Aborting previous request";
    // Any start state other than the idle, error and two idle-transfer states ends the download
    // before a block is sent. The state is printed by number and name.
    QTest::newRow("appIDLE: not in DFU mode") << 0 << 0 << false << "state(0) = appIDLE";
    QTest::newRow("dfuMANIFEST-WAIT-RESET") << 8 << 0 << false << "state(8) = dfuMANIFEST-WAIT-RESET";
}

void tst_Dfu::startState()
{
    QFETCH(int, state);
    QFETCH(int, request);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    Harness h;
    h.usb.script.startState = uint8_t(state);
    // Only the dfuERROR row gives a nonzero status along with its state.
    h.usb.script.startStatus = state == 10 ? 14 : 0;
    QCOMPARE(h.download(bytePattern(100)), ok ? DfuDone : DfuFailed);
    QVERIFY2(h.text.contains(text), qPrintable(h.text));
    // GETSTATUS comes first; the clearing request, when needed, before any block.
    QCOMPARE(int(h.usb.journal[0].request), 3);
    if (request)
        QCOMPARE(int(h.usb.journal[1].request), request);
    // A refused start never sends a block, and an accepted start always does.
    QCOMPARE(h.usb.downloads().empty(), !ok);
    QCOMPARE(h.usb.sessions, 0);
    QCOMPARE(h.usb.openHandles, 0);
}

void tst_Dfu::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    // blocksTaken is how many block numbers the fake recorded before the failure. Rows that fail
    // during setup record none.
    QTest::addColumn<int>("blocksTaken");
    // errorAtBlock 2 lets blocks 0, 1 and 2 through, so three numbers are recorded before the
    // error status stops the run.
    QTest::newRow("error status at a middle block")
        << "error"
        << " failed!\nstate(10) = dfuERROR, status(6) = Program memory function failed\n"
        << 3;
    QTest::newRow("device stalls a block") << "stall"
                                           << "Error during download\n"
                                           << 1;
    QTest::newRow("status request fails") << "status"
                                          << "Error during download get_status\n"
                                          << 1;
    // With alwaysBusy, polling continues until the waits add up to exactly 60000 ms, as the check
    // in failures confirms.
    QTest::newRow("device stays busy") << "busy"
                                       << "Device stayed busy for 60000 ms\n"
                                       << 1;
    // Setup failures end in "\r\n" where block failures end in "\n". An unopenable device gives
    // the same text as an empty bus.
    QTest::newRow("no update device") << "absent"
                                      << "No DFU capable USB device available\r\n"
                                      << 0;
    QTest::newRow("libusb fails") << "init"
                                  << "unable to initialize libusb: -99\r\n"
                                  << 0;
    QTest::newRow("interface taken") << "claim"
                                     << "Cannot claim interface\r\n"
                                     << 0;
    QTest::newRow("no transfer size") << "transfer0"
                                      << "Transfer size must be specified\r\n"
                                      << 0;
    QTest::newRow("cannot be opened") << "open"
                                      << "No DFU capable USB device available\r\n"
                                      << 0;
}

void tst_Dfu::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(int, blocksTaken);
    Harness h;
    // A 64-byte transfer size splits the 320-byte image below into five blocks, so faults at block
    // 1 or 2 land mid-download.
    h.usb.deviceList[0] = FakeDfuUsb::dfuDevice(64);
    h.usb.script.pollMs = 100;
    if (fault == "error")
        h.usb.script.errorAtBlock = 2;
    else if (fault == "stall")
        h.usb.script.stallAtBlock = 1;
    else if (fault == "status")
        h.usb.script.failStatusAt = 2; // the start check, block 0, then block 1's
    else if (fault == "busy")
        h.usb.script.alwaysBusy = true;
    else if (fault == "absent")
        h.usb.deviceList.clear();
    else if (fault == "init")
        h.usb.initResult = -99;
    else if (fault == "claim")
        h.usb.claimable = false;
    else if (fault == "transfer0")
        h.usb.deviceList[0] = FakeDfuUsb::dfuDevice(0);
    else if (fault == "open")
        h.usb.openable = false;
    QCOMPARE(h.download(bytePattern(64 * 5)), DfuFailed);
    QVERIFY2(h.text.contains(text), qPrintable(h.text));
    QCOMPARE(int(h.usb.blockNumbers.size()), blocksTaken);
    // No failure path sends the empty closing block, so the device is never told the image is
    // complete.
    QVERIFY(!h.usb.gotEmptyBlock);
    if (fault == "busy") {
        int waited = 0;
        for (int s : h.sleeps)
            waited += s;
        QCOMPARE(waited, 60000);
    }
    QCOMPARE(h.usb.sessions, 0);
    QCOMPARE(h.usb.openHandles, 0);
}

void tst_Dfu::manifestation_data()
{
    // states is loaded into the fake's manifestation script. The empty row, whose name is "resets
    // at the empty block", adds no manifestation states.
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<bool>("leave");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("tolerant device back to dfuIDLE")
        << QByteArray("\x06\x07\x02") << false << int(DfuDone) << "state(7) = dfuMANIFEST";
    QTest::newRow("waits for reset") << QByteArray("\x06\x08") << false << int(DfuDone) << "\nDone!\n";
    // Per the row name, a device already in dfuIDLE never manifested. "Done!" is still printed,
    // but the outcome is a failure.
    QTest::newRow("dfuIDLE at once: never manifested")
        << QByteArray("\x02") << false << int(DfuFailed) << "\nDone!\n";
    QTest::newRow("leaves manifestation in dfuERROR")
        << QByteArray("\x06\x0A") << false << int(DfuFailed) << "state(10) = dfuERROR";
    // DfuDeviceGone is its own outcome, separate from DfuFailed, for a device that leaves the bus
    // after the empty block.
    QTest::newRow("resets during manifestation")
        << QByteArray("\x06") << true << int(DfuDeviceGone) << "Device left during manifestation";
    QTest::newRow("resets at the empty block")
        << QByteArray() << true << int(DfuDeviceGone) << "Device left during manifestation";
    QTest::newRow("stays in manifestation")
        << QByteArray("\x07") << false << int(DfuFailed) << "Device stayed in manifestation";
}

void tst_Dfu::manifestation()
{
    QFETCH(QByteArray, states);
    QFETCH(bool, leave);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    Harness h;
    h.usb.script.manifest.assign(states.begin(), states.end());
    h.usb.script.leaveAfterManifest = leave;
    // The string index is set both in the script and in the fake's string table. This lets the
    // downloader fetch "flash ok" and print it whenever the script has at least one state.
    h.usb.script.statusStringIndex = 5;
    h.usb.strings[5] = "flash ok";
    QCOMPARE(int(h.download(bytePattern(3000))), outcome);
    QVERIFY2(h.text.contains(text), qPrintable(h.text));
    if (!states.isEmpty())
        QVERIFY(h.text.contains("Device return string: flash ok\n"));
    // The manifestation waits are bounded: the poll time-outs and the extra second per state.
    int waited = 0;
    for (int s : h.sleeps)
        waited += s;
    // The bound works out to 60000 + 120000 + 1000 = 181000 ms of virtual time in total.
    QVERIFY(waited <= 60000 + 120000 + 1000);
    QCOMPARE(h.usb.sessions, 0);
}

void tst_Dfu::match_data()
{
    // found is how many interfaces search returns. dfuMode is checked on the first one only.
    QTest::addColumn<QString>("bus");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("dfuMode");
    QTest::newRow("another vendor's DFU device is ignored") << "other" << 0 << false;
    QTest::newRow("ours beside another vendor's") << "other+ours" << 1 << true;
    QTest::newRow("run-time interface of ours") << "runtime" << 1 << false;
    QTest::newRow("DFU mode at alternate index 1 only") << "alt1" << 0 << false;
    QTest::newRow("run-time protocol 0 is not ours") << "protocol0" << 0 << false;
}

void tst_Dfu::match()
{
    QFETCH(QString, bus);
    QFETCH(int, found);
    QFETCH(bool, dfuMode);
    Harness h;
    h.usb.deviceList.clear();
    // 0483:DF11 serves as the other vendor's DFU device; the match rule must skip it.
    if (bus.startsWith("other"))
        h.usb.deviceList.push_back(FakeDfuUsb::dfuDevice(1024, 0x0483, 0xDF11));
    if (bus.endsWith("ours"))
        h.usb.deviceList.push_back(FakeDfuUsb::dfuDevice(1024));
    // The fourth argument is the interface protocol. Per the rows, 1 is a run-time interface of
    // ours, and 0 is not accepted.
    if (bus == "runtime")
        h.usb.deviceList.push_back(FakeDfuUsb::dfuDevice(1024, 0x0955, 0x701A, 1));
    if (bus == "protocol0")
        h.usb.deviceList.push_back(FakeDfuUsb::dfuDevice(1024, 0x0955, 0x701A, 0));
    if (bus == "alt1") {
        // A vendor-class alternate (0xFF) is put in front, which moves the DFU alternate to index
        // 1. search then finds nothing on this device.
        DfuDeviceDesc d = FakeDfuUsb::dfuDevice(1024);
        DfuAltSetting first = d.configs[0].interfaces[0].altsettings[0];
        first.interfaceClass = 0xFF; // a vendor alternate first
        d.configs[0].interfaces[0].altsettings.insert(d.configs[0].interfaces[0].altsettings.begin(), first);
        h.usb.deviceList.push_back(d);
    }
    // String indexes 3 and 4 supply the serial number and the interface name checked below.
    h.usb.strings = {{3, "SN42"}, {4, "@Flash"}};
    // search needs a session already open, so this test opens and closes one around the call
    // itself. download, in contrast, manages its own session.
    QVERIFY(h.usb.init() == 0);
    const std::list<DfuInterface> list = DfuDownloader(h.env).search();
    h.usb.exit();
    QCOMPARE(int(list.size()), found);
    // Every device that search opened must carry the update vendor id. Another vendor's device is
    // therefore turned away by its ids alone, without being opened.
    for (size_t i : h.usb.opened) // nothing but the update device is opened
        QCOMPARE(h.usb.devices()[i].vid, uint16_t(0x0955));
    if (!found)
        return;
    const DfuInterface& dif = list.front();
    QCOMPARE(dif.dfuMode, dfuMode);
    QCOMPARE(dif.vid, uint16_t(0x0955));
    QCOMPARE(dif.transferSize, uint16_t(1024));
    QCOMPARE(dif.dfuVersion, uint16_t(0x0110));
    QCOMPARE(dif.serial, std::string("SN42"));
    QCOMPARE(dif.name, std::string("@Flash"));
    QCOMPARE(int(dif.bus), 1);
    QCOMPARE(int(dif.address), 7);
}

void tst_Dfu::quirks_data()
{
    // The rows probe the edges of each table entry. Examples: the first and last product of a
    // range; 1457:5126 matches and 5127, one past it, does not; entries that need one exact bcd
    // value.
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("bcd");
    QTest::addColumn<int>("quirks");
    QTest::newRow("1D50 first product") << 0x1D50 << 0x5117 << 0x1234 << int(QuirkPollTimeout);
    QTest::newRow("1457 last product") << 0x1457 << 0x5126 << 0 << int(QuirkPollTimeout);
    QTest::newRow("1457 past the range") << 0x1457 << 0x5127 << 0 << 0;
    QTest::newRow("0763:2806") << 0x0763 << 0x2806 << 7 << int(QuirkPollTimeout);
    QTest::newRow("0908:02C4 bcd 0") << 0x0908 << 0x02C4 << 0 << int(QuirkPollTimeout);
    QTest::newRow("0908:02C5 bcd 0") << 0x0908 << 0x02C5 << 0 << int(QuirkPollTimeout);
    QTest::newRow("0908:02C4 other bcd") << 0x0908 << 0x02C4 << 1 << 0;
    QTest::newRow("16C0:076B") << 0x16C0 << 0x076B << 0x9999 << int(QuirkPollTimeout);
    // QuirkForceDfu11 applies to 1EAF:0003 only at bcd 0x0200; 0x0201 gets no quirk.
    QTest::newRow("1EAF:0003 bcd 0200") << 0x1EAF << 0x0003 << 0x0200 << int(QuirkForceDfu11);
    QTest::newRow("1EAF:0003 other bcd") << 0x1EAF << 0x0003 << 0x0201 << 0;
    QTest::newRow("the update device") << 0x0955 << 0x701A << 0x0100 << 0;
}

void tst_Dfu::quirks()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, bcd);
    QFETCH(int, quirks);
    QCOMPARE(int(dfuQuirks(uint16_t(vid), uint16_t(pid), uint16_t(bcd))), quirks);
}

void tst_Dfu::dfuMode_data()
{
    // Protocol 2 means DFU mode and protocol 1 means run-time. The rows test two exceptions:
    // version 0x011A counts protocol 0 as DFU mode, and 1FC9:000C counts protocol 1 as DFU mode
    // while 000D does not.
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("dfuMode");
    QTest::newRow("protocol 2") << 0x0955 << 0x701A << 0x0110 << 2 << true;
    QTest::newRow("protocol 1: run-time") << 0x0955 << 0x701A << 0x0110 << 1 << false;
    QTest::newRow("version 011A with protocol 0") << 0x0483 << 0xDF11 << 0x011A << 0 << true;
    QTest::newRow("version 011A with protocol 1") << 0x0483 << 0xDF11 << 0x011A << 1 << false;
    QTest::newRow("1FC9:000C with protocol 1") << 0x1FC9 << 0x000C << 0x0100 << 1 << true;
    QTest::newRow("1FC9:000D with protocol 1") << 0x1FC9 << 0x000D << 0x0100 << 1 << false;
}

void tst_Dfu::dfuMode()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, version);
    QFETCH(int, protocol);
    QFETCH(bool, dfuMode);
    QCOMPARE(dfuModeInterface(uint16_t(vid), uint16_t(pid), uint16_t(version), uint8_t(protocol)), dfuMode);
}

// A device with the poll-time-out quirk that asks for 1000 ms is polled every 5 ms.
void tst_Dfu::pollQuirk()
{
    Harness h;
    h.usb.script.pollMs = 1000;
    QVERIFY(h.usb.init() == 0);
    DfuInterface dif;
    DfuStatus st;
    // With no quirks set, the poll time-out comes back exactly as the device gave it.
    QVERIFY(DfuDownloader(h.env).getStatus(1, dif, st));
    QCOMPARE(st.pollTimeoutMs, 1000u);
    // 16C0:076B is a QuirkPollTimeout entry in the quirks rows, and with it the 1000 ms request is
    // replaced by 5 ms.
    dif.quirks = dfuQuirks(0x16C0, 0x076B, 0);
    QVERIFY(DfuDownloader(h.env).getStatus(1, dif, st));
    QCOMPARE(st.pollTimeoutMs, 5u);
    // The state is still read normally; 2 is dfuIDLE.
    QCOMPARE(int(st.bState), 2);
    h.usb.exit();
}

void tst_Dfu::functionalDescriptor_data()
{
    // result is the number of bytes copied into out, capped at 9. It is 0 when no functional
    // descriptor is present and -1 when a length byte breaks the walk through the list.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("result");
    QTest::newRow("after another descriptor") << QByteArray::fromHex("0424000009210bff0000041001") << 9;
    QTest::newRow("7-byte descriptor") << QByteArray::fromHex("07210bff000004") << 7;
    QTest::newRow("longer than 9: first 9 kept") << QByteArray::fromHex("0b210bff0000041001aabb") << 9;
    QTest::newRow("none") << QByteArray::fromHex("0424000005240102ff") << 0;
    QTest::newRow("empty list") << QByteArray() << 0;
    // A zero length cannot advance the walk to the next descriptor, so it is reported as -1 and
    // not treated as the end of the list.
    QTest::newRow("zero length") << QByteArray::fromHex("0024000009210bff0000041001") << -1;
    QTest::newRow("length past the buffer") << QByteArray::fromHex("09210bff0000") << -1;
    QTest::newRow("second runs past") << QByteArray::fromHex("04240000ff21") << -1;
}

void tst_Dfu::functionalDescriptor()
{
    QFETCH(QByteArray, list);
    QFETCH(int, result);
    uint8_t out[9] = {};
    const std::vector<uint8_t> bytes(list.begin(), list.end());
    QCOMPARE(findFunctionalDescriptor(bytes, out), result);
    // out is checked only on success. Byte 1 is the type 0x21, and bytes 5 and 6 hold the transfer
    // size, low byte first: 0x400 is 1024.
    if (result > 0) {
        QCOMPARE(out[1], uint8_t(0x21));
        QCOMPARE(out[5] | out[6] << 8, 0x400);
    }
}

void tst_Dfu::descriptorByRequest_data()
{
    // With functionalByRequest the descriptor is missing from the configuration, so search asks
    // the device for it. The answer's length decides the result: 9 bytes give a full descriptor, 7
    // bytes mean DFU 1.0, 5 bytes carry no transfer size, and an empty answer is a stall. The
    // version falls back to 0x0100 in the last three cases.
    QTest::addColumn<QByteArray>("answer"); // what GET_DESCRIPTOR gives, empty: a stall
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("9 bytes from the device")
        << QByteArray::fromHex("09210bff0000021001") << 512 << 0x0110 << "";
    QTest::newRow("7 bytes: DFU 1.0") << QByteArray::fromHex("07210bff000002") << 512 << 0x0100
                                      << "Deducing device DFU version from functional descriptor length\n";
    QTest::newRow("5 bytes: no transfer size")
        << QByteArray::fromHex("05210bff00") << 0 << 0x0100 << "Warning: Transfer size can not be detected\n";
    QTest::newRow("none at all") << QByteArray() << 0 << 0x0100
                                 << "Device has DFU interface, but has no DFU functional descriptor";
}

void tst_Dfu::descriptorByRequest()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, transfer);
    QFETCH(int, version);
    QFETCH(QString, text);
    Harness h;
    h.usb.functionalByRequest = true;
    h.usb.requestedDescriptor.assign(answer.begin(), answer.end());
    QVERIFY(h.usb.init() == 0);
    const std::list<DfuInterface> list = DfuDownloader(h.env).search();
    h.usb.exit();
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(int(list.front().transferSize), transfer);
    QCOMPARE(int(list.front().dfuVersion), version);
    QVERIFY2(h.text.contains(text), qPrintable(h.text));
    // A wValue of 0x2100 puts descriptor type 0x21 in the high byte and index 0 in the low byte,
    // the GET_DESCRIPTOR layout.
    QCOMPARE(int(h.usb.journal[0].value), 0x2100);
}

VISTRO_TEST_GUILESS_MAIN(tst_Dfu)
#include "tst_dfu.moc"
