// The DFU updater inside KT_UVC_Upgrade: the camera switched with the DFU mode request, the DFU
// device it comes back as, the image downloaded without its header, the camera's return, and the
// progress text the message sink builds.
#include "DfuTestControl.h"
#include "FakeDfu.h"
#include "TestMain.h"
#include "UpdaterDfu.h"
#include "UpgradeFixture.h"

#include <QTest>

using namespace vexlo;

class tst_UpgradeDfu : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_data();
    void upgrade();
    void messageSink();
};

void tst_UpgradeDfu::upgrade_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("cameraReturns");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("download and the camera back") << "good" << true << 1 << "Use time";
    QTest::newRow("reset in manifestation, camera back") << "leaves" << true << 1 << "Use time";
    QTest::newRow("reset in manifestation, camera never back")
        << "leaves" << false << 0 << "The device did not come back after the upgrade";
    QTest::newRow("error status") << "error" << true << 0 << "Upgrade fail\r\n";
    QTest::newRow("DFU device never shows up")
        << "absent" << true << 0 << "The update device did not show up, finish!\r\n";
}

// Each row scripts a fake DFU device through the fixture's wait hook. The DFU device appears only
// after the camera has received its first request, and cameras come back only once the empty
// closing block has arrived, so the updater's stages run in their real order.
void tst_UpgradeDfu::upgrade()
{
    QFETCH(QString, device);
    QFETCH(bool, cameraReturns);
    QFETCH(int, result);
    QFETCH(QString, text);
    UpgradeFixture fx;
    auto usb = std::make_shared<fake::FakeDfuUsb>();
    usb->script.pollMs = 20;
    if (device == "leaves") {
        usb->script.leaveAfterManifest = true;
        usb->script.manifest = {6};
    }
    if (device == "error")
        usb->script.errorAtBlock = 1;
    test::InstallDfuUsb(usb);
    QVERIFY(fx.init("[Language]\nlang=en\n[Update]\nUpdateType=DFU\n"));
    test::SetUpgradeLimits(UpgradeLimits{60, 60, 60});
    UvcDevInst* cam = fx.enumerate();
    QVERIFY(cam);
    // Cleared after enumeration, so journal[0] is the first request the upgrade sends to the
    // camera.
    fx.camera->journal.clear();
    bool switched = false;
    // On the first wait that finds a request in the journal, the camera is swapped for a USB
    // device 0955:701A. In the "absent" row that swap never happens.
    fx.onWait = [&] {
        if (!switched && device != "absent" && !fx.camera->journal.empty()) {
            fx.backend->addUsb(0x0955, 0x701A);
            fx.backend->removeCameras();
            switched = true;
        }
        // The camera is added back only after the download ended with its empty block, and only if
        // it is not listed already.
        if (switched && cameraReturns && usb->gotEmptyBlock && !fx.backend->hasCameras())
            fx.backend->addCamera(fx.camera);
    };
    // Enumeration answers only once the empty block was received, so a rescan made before that
    // time finds no camera.
    fx.enumerateWhen = [&] { return usb->gotEmptyBlock; };

    const QByteArray image(3000, 'x');
    QCOMPARE(fx.upgrade(cam, fx.writeImage(image)), result);
    // Removed before the checks: a failing QVERIFY returns at once and would leave this fake
    // installed for later tests.
    test::InstallDfuUsb(nullptr);
    QVERIFY2(lastText(fx.texts).contains(text), qPrintable(lastText(fx.texts)));
    // Switched by the DFU mode request, image-area update.
    QCOMPARE(fx.camera->journal[0].data, (std::vector<uint8_t>{0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // With no DFU device, the updater sends nothing beyond the mode request.
    if (device == "absent")
        return;
    QVERIFY(lastText(fx.texts).contains("Opening DFU capable USB device...\r\n"));
    // The error status stops the download at block 1, so the received bytes are not the whole
    // image.
    if (device == "error")
        return;
    // The image alone, without the update header.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(usb->received.data()), int(usb->received.size())),
             image);
    // The fake counts no session still open at the end.
    QCOMPARE(usb->sessions, 0);
}

// The progress text: a bar redraw repaints one line, a repeated message shows once with one '='.
void tst_UpgradeDfu::messageSink()
{
    CUVCUpdaterDfu dfu;
    dfu.dfuMessageSink("Copying data from PC to DFU device\n");
    // A message starting with '\r' replaces the current line: the 20% bar is gone, and only the
    // 40% bar is kept.
    dfu.dfuMessageSink("\rDownload\t[=    ]  20%          200 bytes");
    dfu.dfuMessageSink("\rDownload\t[==   ]  40%          400 bytes");
    QCOMPARE(QString::fromStdU16String(dfu.composedText()),
             QString::fromStdU16String(u"Copying data from PC to DFU device\r\n"
                                       u"Download\t[==   ]  40%          400 bytes"));
    // The first copy is printed and each later copy adds one '=', so three copies give "==".
    dfu.dfuMessageSink("state(7) = dfuMANIFEST, status(0) = No error condition is present\n");
    dfu.dfuMessageSink("state(7) = dfuMANIFEST, status(0) = No error condition is present\n");
    dfu.dfuMessageSink("state(7) = dfuMANIFEST, status(0) = No error condition is present\n");
    // A different message first closes the '=' line with "\r\n", and its own trailing "\n" becomes
    // "\r\n".
    dfu.dfuMessageSink("\nDone!\n");
    QCOMPARE(QString::fromStdU16String(dfu.composedText()),
             QString::fromStdU16String(u"Copying data from PC to DFU device\r\n"
                                       u"Download\t[==   ]  40%          400 bytes\r\n"
                                       u"state(7) = dfuMANIFEST, status(0) = No error condition is "
                                       u"present\r\n==\r\n\nDone!\r\n"));
}

VISTRO_TEST_GUILESS_MAIN(tst_UpgradeDfu)
#include "tst_upgradedfu.moc"
