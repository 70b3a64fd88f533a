// The serial updater against a pseudo-terminal board: the preamble and image it receives, its
// answers, and the failures at each step.
#include "Image.h"
#include "Messages.h"
#include "PtyBoard.h"
#include "TestMain.h"
#include "Updaters.h"
#include "UpgradeFixture.h"
#include "VexloTestSupport.h"

#include <QTest>

#include <memory>

using namespace vexlo;

namespace {

} // namespace

// Drives the serial updater through UpgradeFixture against PtyBoard pseudo-terminals that stand in
// for the board: the fixture's onWait hook plays the camera and board side at each wait, and
// enumerateWhen decides when the camera counts as back.
class tst_UpgradeSerial : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_data();
    void upgrade();
    void portNeverOpens();
    void replyParser_data();
    void replyParser();
    void serialAudioPrelude();
    void cameraAlreadyInUpdateMode();
};

// Each row gives the image size, how the first board behaves, the board that replaces it after a
// hang-up (-1 for none), the board's reply, text the last message must contain, and the updater's
// result (1 success, 0 failure).
void tst_UpgradeSerial::upgrade_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("firstBoard");  // PtyBoard::Mode
    QTest::addColumn<int>("secondBoard"); // -1: none
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    const int answer = int(PtyBoard::Mode::Answer), hangUp = int(PtyBoard::Mode::HangUpAfterPreamble),
              silent = int(PtyBoard::Mode::Silent);
    // The same bytes parse to success in the "whole frame" row of replyParser_data.
    const QByteArray ok(".0\x09update ok#", 13);
    QTest::newRow("small image") << 5 << answer << -1 << ok << "Use time" << 1;
    QTest::newRow("one full piece, no remainder") << 0x200000 << answer << -1 << ok << "Use time" << 1;
    // The first board hangs up after the preamble; the camera comes back on a second board that
    // answers, so one retry still ends in success.
    QTest::newRow("a piece fails once: the camera's port again, then done")
        << 0x200000 << hangUp << answer << ok << "Use time" << 1;
    // Both boards hang up, so the retry fails as well and the updater gives up with the write
    // error.
    QTest::newRow("a piece fails twice")
        << 0x200000 << hangUp << hangUp << ok << "Write COM data error, finish!" << 0;
    QTest::newRow("board reports an error")
        << 64 << answer << -1 << QByteArray(".0\x0aupdate err#", 14) << "Upgrade fail" << 0;
    QTest::newRow("board never answers")
        << 64 << silent << -1 << ok << "No answer from the board, finish!" << 0;
}

void tst_UpgradeSerial::upgrade()
{
    QFETCH(int, imageSize);
    QFETCH(int, firstBoard);
    QFETCH(int, secondBoard);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QFETCH(int, result);
    // Each row gets its own fixture; the settings select the serial update type.
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=Com\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    // The board exists before enumeration so its port path is known when onWait announces it.
    std::unique_ptr<PtyBoard> board(new PtyBoard(PtyBoard::Mode(firstBoard), answer.toStdString()));
    std::unique_ptr<PtyBoard> second;
    QVERIFY(board->ok());
    // Keeps the camera's update port from being announced more than once.
    bool portShown = false;
    fx.onWait = [&] {
        // The update port only shows up once the camera was sent COMUPDATE, as a camera that
        // reboots into update mode.
        if (!portShown && wroteCommand(fx.camera, "COMUPDATE")) {
            fx.backend->addSerial(0x0EFF, 0x9999, board->port());
            portShown = true;
        }
        // The board in use catches up: the preamble after its 10 ms wait, the image once it is sent.
        PtyBoard* current = second ? second.get() : board.get();
        if (!fx.backend->sleeps.empty() && fx.backend->sleeps.back() == 10)
            current->waitPreamble();
        if (lastText(fx.texts).endsWith("Board upgrade info:\r\n"))
            current->waitImage();
        // The camera comes back on another port after the first board hung up.
        if (board->hungUp() && secondBoard >= 0 && !second) {
            second.reset(new PtyBoard(PtyBoard::Mode(secondBoard), answer.toStdString()));
            fx.backend->clearSerials();
            fx.backend->addSerial(0x0EFF, 0x9999, second->port());
        }
    };
    // The camera is enumerated again only after the board in use has sent its reply.
    fx.enumerateWhen = [&] { return (second ? second : board)->answered(); };

    const QByteArray image = bytePattern(imageSize);
    // What the board must receive: large images carry a refreshed checksum at 252.
    std::vector<uint8_t> sent(image.begin(), image.end());
    stampImage(sent, PrepareInputs{});
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    // The image goes through a file written by the fixture, as the updater reads it.
    QCOMPARE(fx.upgrade(cam, fx.writeImage(image)), result);
    QVERIFY2(lastText(fx.texts).contains(text), qPrintable(lastText(fx.texts)));
    QVERIFY(fx.texts.first().startsWith("Find device, wait for reboot to load COM..."));
    // The second message names the first board's port, even in rows where a second board finishes
    // the job.
    QVERIFY(fx.texts.at(1).contains(QString::fromStdString(board->port()) + " load ok"));
    if (firstBoard == int(PtyBoard::Mode::HangUpAfterPreamble))
        QVERIFY(lastText(fx.texts).contains(QString::fromUtf16(kComWriteRetry2)));
    // Rows that fail without an answering first board stop here; the "board reports an error" row
    // still checks its bytes because its board read everything.
    if (result != 1 && firstBoard != int(PtyBoard::Mode::Answer))
        return;

    // What the board took in: the preamble, then the image.
    const std::vector<unsigned char> got = (second ? second : board)->received();
    // A 69-byte preamble precedes the image: a 5-byte image gives 74 bytes.
    QCOMPARE(got.size(), size_t(69 + imageSize));
    const QByteArray bytes(reinterpret_cast<const char*>(got.data()), int(got.size()));
    // The length field counts the image plus 64 and takes the first three bytes of the value as
    // stored in memory; a 5-byte image gives 69.
    const uint32_t length = uint32_t(imageSize + 64);
    QCOMPARE(bytes.left(5),
             QByteArray("\x66\x99", 2) + QByteArray(reinterpret_cast<const char*>(&length), 3));
    QCOMPARE(bytes.mid(5, 4), QByteArray("IMG\0", 4));
    // Bytes 9 to 44 are not checked; 45 to 68 must be zero.
    QCOMPARE(bytes.mid(45, 24), QByteArray(24, '\0'));
    QCOMPARE(bytes.mid(69), QByteArray(reinterpret_cast<const char*>(sent.data()), int(sent.size())));
}

// A port path inside the test folder that never exists, so every open attempt fails.
void tst_UpgradeSerial::portNeverOpens()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=Com\nComWaitBeforeWrite=0\n"));
    fx.onWait = [&] {
        // The port is listed again each time it is missing for that id.
        if (wroteCommand(fx.camera, "COMUPDATE") &&
            fx.backend->findSerialPort(parseUsbId(u"VID_0EFF&PID_9999")).empty())
            fx.backend->addSerial(0x0EFF, 0x9999, fx.dir.filePath("no-such-tty").toStdString());
    };
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    QCOMPARE(fx.upgrade(cam, fx.writeImage("image")), 0);
    const QString last = lastText(fx.texts);
    // Failed opens are reported at every tenth attempt up to 100, and the updater gives up before
    // a 110th report.
    for (int n = 10; n <= 100; n += 10)
        QVERIFY2(last.contains(QString("Open err %1 times").arg(n)), qPrintable(last));
    QVERIFY(!last.contains("Open err 110 times"));
    QVERIFY(last.endsWith("COM open error\r\n"));
}

// Each row feeds its reads to one parser in order and expects one result per read (0 undecided, 1
// error, 2 success), together with the texts handed to the callback.
void tst_UpgradeSerial::replyParser_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("frames");
    const QByteArray ok(".0\x09update ok#", 13);
    QTest::newRow("whole frame") << QByteArrayList{ok} << QList<int>{2} << QStringList{"update ok"};
    // A frame split across reads stays undecided until the read that completes it.
    QTest::newRow("trailing byte in the next read")
        << QByteArrayList{ok.left(12), "#"} << QList<int>{0, 2} << QStringList{"update ok"};
    QTest::newRow("error") << QByteArrayList{QByteArray(".0\x0aupdate err#", 14)} << QList<int>{1}
                           << QStringList{"update err"};
    // A text that holds both verdicts counts as success.
    QTest::newRow("both texts: success") << QByteArrayList{QByteArray(".0\x14update err update ok#", 24)}
                                         << QList<int>{2} << QStringList{"update err update ok"};
    // Bytes before a frame are skipped, a frame with no verdict is still reported, and the later
    // frame decides.
    QTest::newRow("noise, a text without verdict, then the verdict")
        << QByteArrayList{QByteArray("x.1.0\x05hello#.0\x09update ok#", 25)} << QList<int>{2}
        << QStringList{"hello", "update ok"};
    // Once a verdict is reached, the rest of the same read is not parsed.
    QTest::newRow("bytes after the verdict are dropped")
        << QByteArrayList{ok + QByteArray(".0\x0aupdate err#", 14)} << QList<int>{2}
        << QStringList{"update ok"};
    // The frame's text is 191 letters plus "update ok", 200 characters, so the verdict falls past
    // the 127 that are kept and the read stays undecided.
    QByteArray longFrame(".0\xc8", 3);
    longFrame += QByteArray(191, 'a') + "update ok" + "#";
    QTest::newRow("text past 127 bytes is dropped")
        << QByteArrayList{longFrame} << QList<int>{0} << QStringList{QString(127, 'a')};
}

void tst_UpgradeSerial::replyParser()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, frames);
    // One parser serves every read of a row, so a partial frame carries over to the next feed.
    BoardReplyParser parser;
    QStringList seen;
    QList<int> got;
    for (const QByteArray& r : reads)
        got << int(parser.feed(reinterpret_cast<const uint8_t*>(r.constData()), size_t(r.size()),
                               [&](const std::string& t) { seen << QString::fromStdString(t); }));
    QCOMPARE(got, results);
    QCOMPARE(seen, frames);
}

// A serial audio update device is told the transport in a 64-byte frame on its own port first.
void tst_UpgradeSerial::serialAudioPrelude()
{
    UpgradeFixture fx;
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=Com\n"));
    test::SetUpgradeLimits(UpgradeLimits{20, 20, 20});
    // A silent board never replies, so the update can only fail.
    PtyBoard audio(PtyBoard::Mode::Silent);
    QVERIFY(audio.ok());
    // Only the serial device remains, and it enumerates with devType 7.
    fx.backend->removeCameras();
    fx.backend->addSerial(0x0EFF, 0xAAAA, audio.port());
    UvcDevInst* rec = fx.enumerate();
    QVERIFY(rec);
    QCOMPARE(rec->devType, 7);
    QCOMPARE(fx.upgrade(rec, fx.writeImage("image")), 0);
    // Waits until the device has taken in the whole 64-byte frame before its bytes are compared.
    audio.waitFor(64);
    const std::vector<unsigned char> got = audio.received();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), int(got.size())),
             QByteArray::fromHex("990004e988636f6d00") + QByteArray(64 - 9, '\0'));
    // The serial updater then waits for the camera's update port, which never shows up.
    QVERIFY(lastText(fx.texts).startsWith("Find device, wait for reboot to load COM..."));
    QVERIFY(lastText(fx.texts).contains("The update device did not show up, finish!"));
}

// A camera found already in serial update mode is written at once; any camera that shows up after
// the board's answer counts as its return.
void tst_UpgradeSerial::cameraAlreadyInUpdateMode()
{
    UpgradeFixture fx;
    // The settings name no update type; the serial path follows from the device that was found.
    QVERIFY(fx.init("[Language]\nlang=en\n"));
    PtyBoard board;
    QVERIFY(board.ok());
    // Only the board's port is listed, so the device found is the camera in update mode, named
    // after the port.
    fx.backend->removeCameras();
    fx.backend->addSerial(0x0EFF, 0x9999, board.port());
    UvcDevInst* rec = fx.enumerate();
    QVERIFY(rec);
    QCOMPARE(rec->devType, 2);
    QCOMPARE(QString::fromUtf16(rec->devName), QString::fromStdString(board.port()));
    bool back = false;
    fx.onWait = [&] {
        if (!fx.backend->sleeps.empty() && fx.backend->sleeps.back() == 10)
            board.waitPreamble();
        if (lastText(fx.texts).endsWith("Board upgrade info:\r\n"))
            board.waitImage();
        // Once the board has answered, its port goes away and the camera reappears.
        if (board.answered() && !back) {
            fx.backend->clearSerials();
            fx.backend->addCamera(fx.camera);
            back = true;
        }
    };
    fx.enumerateWhen = [&] { return back; };
    QCOMPARE(fx.upgrade(rec, fx.writeImage("image")), 1);
    // No "Find device" message comes first, because no reboot is awaited.
    QVERIFY(fx.texts.first().startsWith(QString::fromStdString(board.port()) + " load ok"));
    // The preamble plus the five bytes of "image".
    QCOMPARE(board.received().size(), size_t(69 + 5));
    // The camera is already in update mode, so it is never told to enter it.
    QVERIFY(!wroteCommand(fx.camera, "COMUPDATE"));
}

VISTRO_TEST_GUILESS_MAIN(tst_UpgradeSerial)
#include "tst_upgradeserial.moc"
