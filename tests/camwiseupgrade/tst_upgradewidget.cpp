// The firmware-upgrade dialog burning into the simulated world: the path the camera of the current
// window takes, the exact camera reached, the texts of the result codes and the time-outs.
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <QTranslator>

#include "CLabel.h"
#include "Catalogue.h"
#include "ClockSettle.h"
#include "CompletedPage.h"
#include "DevRecordAccess.h"
#include "TestMain.h"
#include "UpgradeResultText.h"
#include "UpgradeTarget.h"
#include "UpgradeWidget.h"
#include "UpgradeWorld.h"

using camwise::CompletedPage;
using camwise::UpgradeWidget;

class TestUpgradeWidget : public QObject
{
    Q_OBJECT

private slots:

    // In English the success page's headline says what happened, in line with the text under it.
    void englishHeadlineSaysWhatHappened()
    {
        // The English translator is removed before any QCOMPARE, so a failing compare cannot
        // return early and leave it installed for the tests after this one.
        QTranslator english;
        QVERIFY(vistro::test::LoadCatalogue(english, "camwise", "en"));
        QCoreApplication::installTranslator(&english);
        CompletedPage page;
        page.setCurrentPage(CompletedPage::Success);
        page.setResultText(
            QCoreApplication::translate("camwise::UpgradeWidget", "UpdatedToTheLatestVetsWTwIMr"));
        // Both labels are read while the translator is still installed, so the compares below see
        // the texts as they were under English.
        const QString headline = page.findChild<camwise::CLabel*>("m_pSuccessResult")->text();
        const QString failed = page.findChild<camwise::CLabel*>("m_pFailedResult")->text();
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(headline, QStringLiteral("Firmware updated"));
        QCOMPARE(page.resultText(), QStringLiteral("The firmware was updated to the latest version."));
        QCOMPARE(failed, QStringLiteral("Update failed"));
    }
    // Test slots run in declaration order; the Qt Test framework calls cleanup() after each one,
    // including every data row of the data-driven tests.
    void initTestCase();
    void cleanup();
    void resultCodes_data();
    void resultCodes();
    void burnPaths_data();
    void burnPaths();
    void burnsTheCameraOfTheWindowNotTheFirstOfItsModel();
    void rejectedPackageFailsWithoutBurning();
    void burnerAnsweringFromForeignThread();
    void timeouts_data();
    void timeouts();
    void monikerWidening_data();
    void monikerWidening();

private:
    // m_world is the simulated device world shared by the tests: each test builds it with setUp()
    // and cleanup() tears it down, so every test starts with fresh cameras.
    UpgradeWorld m_world;
};

void TestUpgradeWidget::initTestCase()
{
    // Qt's test mode sends QStandardPaths lookups to test locations, so whatever the dialog writes
    // stays out of the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestUpgradeWidget::cleanup()
{
    m_world.tearDown();
}

// Each row holds a code passed to onProcessInfo, the translation key of the text it must show, and
// the page mode it must select. Code 0 is the only Success row. Both -1 (the time-out) and 7, a
// code with no key, end on Failed.
void TestUpgradeWidget::resultCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("mode");
    QTest::newRow("0 updated") << 0 << "UpdatedToTheLatestVetsWTwIMr" << int(CompletedPage::Success);
    QTest::newRow("1 no device") << 1 << "NoDeviceAvailable" << int(CompletedPage::Failed);
    QTest::newRow("2 init failed") << 2 << "InitializationFailed" << int(CompletedPage::Failed);
    QTest::newRow("3 burn failed") << 3 << "UpgradeFailed" << int(CompletedPage::Failed);
    QTest::newRow("4 nothing to force")
        << 4 << "NoAvailableDeviceToFroceBurner" << int(CompletedPage::Failed);
    QTest::newRow("5 wrong device") << 5 << "DeviceNotCompare" << int(CompletedPage::Failed);
    QTest::newRow("6 bad file") << 6 << "FileFormatError" << int(CompletedPage::Failed);
    QTest::newRow("-1 time-out") << -1 << "DeviceTimeoutjhGjmgts" << int(CompletedPage::Failed);
    QTest::newRow("7 unknown") << 7 << "" << int(CompletedPage::Failed);
}

void TestUpgradeWidget::resultCodes()
{
    QFETCH(int, code);
    QFETCH(QString, key);
    QFETCH(int, mode);
    UpgradeWidget dialog;
    dialog.onProcessInfo(code);
    QCOMPARE(dialog.completedPage()->currentMode(), mode);
    // An empty key stands for no text at all. Any other key is looked up in the same translation
    // context the dialog uses, so the compare holds in whatever language is installed.
    const QString expected =
        key.isEmpty() ? QString()
                      : QCoreApplication::translate("camwise::UpgradeWidget", key.toUtf8().constData());
    QCOMPARE(dialog.completedPage()->resultText(), expected);
    // The dialog takes the page's size, which fits the text.
    QCOMPARE(dialog.size(), dialog.completedPage()->size());
    // The page width is fixed at 360; only its height follows the text.
    QCOMPARE(dialog.completedPage()->width(), 360);
}

// Columns: the camera's serial, an alternative serial written into its record, whether window 1
// shows it, whether it is previewing, the burn call the flintbox journal must hold, how many
// signalStopPreview signals are expected, and whether the long time-out applies. Ordinary
// previewing cameras take ZV_Burner with one preview stop. Product fields PFFFFFF and P06FFFF take
// ZV_H3Burner with no stop. A camera that is not previewing, or not in any window, takes
// ZV_ForceBurner.
void TestUpgradeWidget::burnPaths_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("altSerial");
    QTest::addColumn<bool>("inWindow");
    QTest::addColumn<bool>("previewing");
    QTest::addColumn<QString>("burnCall");
    QTest::addColumn<int>("stopPreviews");
    QTest::addColumn<bool>("longTimeout");
    QTest::newRow("normal: previewing ordinary camera") << "0000000F_P060102_0001"
                                                        << "" << true << true << "ZV_Burner" << 1 << false;
    QTest::newRow("long: product PFFFFFF") << "0000000F_PFFFFFF_0001"
                                           << "" << true << true << "ZV_H3Burner" << 0 << true;
    QTest::newRow("long: product P06FFFF") << "0000000F_P06FFFF_0001"
                                           << "" << true << true << "ZV_H3Burner" << 0 << true;
    // The flag and the worker go by the same serial: the alternative one when the camera has it.
    QTest::newRow("long: alternative serial")
        << "0000000F"
        << "0000000F_PFFFFFF_9" << true << true << "ZV_H3Burner" << 0 << true;
    QTest::newRow("forced: camera not previewing") << "0000000F_P060102_0001"
                                                   << "" << true << false << "ZV_ForceBurner" << 0 << false;
    QTest::newRow("forced: no camera in the window")
        << "0000000F_P060102_0001"
        << "" << false << false << "ZV_ForceBurner" << 0 << false;
}

void TestUpgradeWidget::burnPaths()
{
    QFETCH(QString, serial);
    QFETCH(QString, altSerial);
    QFETCH(bool, inWindow);
    QFETCH(bool, previewing);
    QFETCH(QString, burnCall);
    QFETCH(int, stopPreviews);
    QFETCH(bool, longTimeout);
    // The world holds just one camera on port usb-1-1 with the row's serial, so it is the only
    // camera the dialog can pick.
    QVERIFY(m_world.setUp({UpgradeWorld::cameraDesc("usb-1-1", serial.toStdString())}));
    camwise::UsbDev* dev = m_world.camera("usb-1-1");
    // The alternative serial is written into the stored record in place, and only for the row that
    // has one.
    if (!altSerial.isEmpty()) {
        camwise::test::DevRecordAccess::edit(*dev,
                                             [&](const auto& f) { f.setAltSerial(altSerial.toStdString()); });
    }
    if (inWindow) {
        UpgradeWorld::showInWindow1(dev, previewing);
    }
    UpgradeWidget dialog;
    QSignalSpy stops(&dialog, &UpgradeWidget::signalStopPreview);
    // writePackage stamps the package with version 0x0201; the bus version compared after the burn
    // must equal it.
    dialog.setUpgradeInfo(3, m_world.writePackage(0x0201));
    dialog.startUpgrade();

    // isLongTimeout is read after startUpgrade returns, once the dialog has chosen its path from
    // the serial.
    QCOMPARE(dialog.isLongTimeout(), longTimeout);
    const auto burns = flintbox::test::Journal(burnCall.toStdString());
    QCOMPARE(int(burns.size()), 1);
    QCOMPARE(burns[0].result, 0);
    QCOMPARE(int(flintbox::test::Journal().size()), 3); // checkFirm, cleanCheckInfo, the burn
    // QTRY_COMPARE keeps processing events while it waits, so a stop signal that is delivered
    // through the event loop is still counted.
    QTRY_COMPARE(stops.count(), stopPreviews);
    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Success));
    QCOMPARE(UpgradeWorld::busVersion("usb-1-1"), uint16_t(0x0201));
    // Update mode (private type 14 = 13) is written only on the long path, then the camera settles.
    const bool updateMode = !trellis::test::Journal("USB_SetDeviceConfig").empty();
    // Row by row, this checks that the device config is written when, and only when, the row
    // expects ZV_H3Burner.
    QCOMPARE(updateMode, burnCall == "ZV_H3Burner");
    if (updateMode) {
        // On that path the virtual clock must have slept for at least 5000 + 3000 = 8000 ms.
        QVERIFY(m_world.clock->sleptMs() >= 5000 + 3000);
    }
}

// The default world has cameras on usb-1-1 and usb-1-2, both starting at version 0x0100. Window 1
// shows usb-1-2, so only that camera may receive the package.
void TestUpgradeWidget::burnsTheCameraOfTheWindowNotTheFirstOfItsModel()
{
    QVERIFY(m_world.setUp());
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-2"));
    // The device-change watcher's part: a refresh pass for each plug event of the burn.
    const int token = usbsim::Bus::Instance()->subscribe(
        [](const usbsim::BusEvent& e) { manager()->updateDevInfo(e.type == usbsim::BusEvent::Plugged); });
    UpgradeWidget dialog;
    dialog.setUpgradeInfo(2, m_world.writePackage(0x0305));
    dialog.startUpgrade();
    // The subscription is removed as soon as the burn returns, so the refresh passes run only for
    // plug events of this burn.
    usbsim::Bus::Instance()->unsubscribe(token);

    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Success));
    QCOMPARE(dialog.completedPage()->resultText(), camwise::upgradeResultText(0));
    QCOMPARE(UpgradeWorld::busVersion("usb-1-2"), uint16_t(0x0305));
    // The other camera keeps its old version on the bus and, a few lines down, in its record.
    QCOMPARE(UpgradeWorld::busVersion("usb-1-1"), uint16_t(0x0100));
    // The returning camera got a fresh record carrying its new version.
    QVERIFY(m_world.camera("usb-1-2"));
    QCOMPARE(m_world.camera("usb-1-2")->devInfo().dwBCD, 0x0305u);
    QCOMPARE(m_world.camera("usb-1-1")->devInfo().dwBCD, 0x0100u);
}

void TestUpgradeWidget::rejectedPackageFailsWithoutBurning()
{
    QVERIFY(m_world.setUp());
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-1"));
    UpgradeWidget dialog;
    // The false argument makes writePackage produce a package the dialog rejects. The dialog must
    // end with code 6's text, with no ZV_Burner call and the camera's version left at 0x0100.
    dialog.setUpgradeInfo(1, m_world.writePackage(0x0400, false));
    dialog.startUpgrade();
    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Failed));
    QCOMPARE(dialog.completedPage()->resultText(), camwise::upgradeResultText(6));
    QVERIFY(flintbox::test::Journal("ZV_Burner").empty());
    QCOMPARE(UpgradeWorld::busVersion("usb-1-1"), uint16_t(0x0100));
}

void TestUpgradeWidget::burnerAnsweringFromForeignThread()
{
    QVERIFY(m_world.setUp());
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-1"));
    // The burner's answer arrives on another thread with fault 3. The dialog must still end on
    // Failed with code 3's text.
    flintbox::test::SetAnswerFromForeignThread(true);
    flintbox::test::FailCall(flintbox::test::Fault("ZV_Burner", 3));
    UpgradeWidget dialog;
    dialog.setUpgradeInfo(1, m_world.writePackage(0x0500));
    dialog.startUpgrade();
    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Failed));
    QCOMPARE(dialog.completedPage()->resultText(), camwise::upgradeResultText(3));
}

// lastQuietTick is the last tick on which no time-out may fire: 120 for an ordinary camera and 300
// for one on the long path. The tick after it must end the wait.
void TestUpgradeWidget::timeouts_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("lastQuietTick");
    QTest::newRow("ordinary camera: 121st tick") << "0000000F_P060102_0001" << 120;
    QTest::newRow("long-path camera: 301st tick") << "0000000F_PFFFFFF_0001" << 300;
}

void TestUpgradeWidget::timeouts()
{
    QFETCH(QString, serial);
    QFETCH(int, lastQuietTick);
    QVERIFY(m_world.setUp({UpgradeWorld::cameraDesc("usb-1-1", serial.toStdString())}));
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-1"));
    UpgradeWidget dialog;
    QSignalSpy stopChase(&dialog, &UpgradeWidget::SignalStopChase);
    // A burner that never answers and leaves the camera alone (a burn would move the clock on its
    // own): only the tick count ends the wait.
    flintbox::test::SetSilent(true);
    for (const char* burn : {"ZV_Burner", "ZV_H3Burner"}) {
        flintbox::test::FailCall(flintbox::test::Fault(burn, 3));
    }
    dialog.setUpgradeInfo(1, m_world.writePackage(0x0600));
    dialog.startUpgrade();
    // Signals raised during startUpgrade are discarded, so the count below covers only the tick
    // loop.
    stopChase.clear();
    // The dialog's tick timer runs on the virtual clock: one second per tick, each looked at before
    // the next, so that the count is the dialog's own.
    const auto tick = [&] {
        m_world.clock->advance(UpgradeWidget::kTickMs);
        SETTLE(&dialog);
    };
    // Settling once before reading elapsedTicks lets the dialog count the ticks that the burn's
    // own clock moves already made due.
    SETTLE(&dialog);
    // The burn itself moved the clock (the long path's waits around update mode); the ticks the
    // dialog counted for that are part of its budget.
    const int counted = dialog.elapsedTicks();
    // The loop runs from counted + 1 up to lastQuietTick. An ordinary camera with counted 0 gets
    // ticks 1 to 120. On the long path, if the burn's 8000 ms had counted 8 ticks, ticks 9 to 300
    // would follow.
    for (int n = 1 + counted; n <= lastQuietTick; ++n) {
        tick();
    }
    QCOMPARE(stopChase.count(), 0);
    QVERIFY(dialog.completedPage()->resultText().isEmpty());
    // One tick beyond the budget, the 121st or the 301st, must raise SignalStopChase exactly once.
    tick();
    QTRY_COMPARE(stopChase.count(), 1);
    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Failed));
    QCOMPARE(dialog.completedPage()->resultText(), camwise::upgradeResultText(-1));
    // A result after the time-out still replaces the page.
    dialog.onProcessInfo(0);
    QCOMPARE(dialog.completedPage()->currentMode(), int(CompletedPage::Success));
}

// Each row pairs input bytes with the UTF-16 units expected out, including the closing 0. A byte
// of 0x80 or above takes the next byte as its low half, so 0xC3 followed by 0xA9 becomes 0xC3A9. A
// high byte with nothing after it stays 0xC3.
void TestUpgradeWidget::monikerWidening_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<int>>("wide");
    QTest::newRow("ascii") << QByteArray("@d:1") << QVector<int>{'@', 'd', ':', '1', 0};
    QTest::newRow("high byte joins the next")
        << QByteArray("a\xC3\xA9z") << QVector<int>{'a', 0xC3A9, 'z', 0};
    QTest::newRow("high byte last stays alone") << QByteArray("a\xC3") << QVector<int>{'a', 0xC3, 0};
}

void TestUpgradeWidget::monikerWidening()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<int>, wide);
    char16_t out[8];
    // Every slot starts with a filler value that matches no expected unit, so the closing 0 that
    // is checked must have been written by toMonikerWide.
    std::fill(std::begin(out), std::end(out), char16_t(0x7777));
    camwise::toMonikerWide(bytes.constData(), bytes.size(), out, 8);
    for (int i = 0; i < wide.size(); ++i) {
        QCOMPARE(int(out[i]), wide.at(i));
    }
    // Bounded: a long text is cut with its zero inside the buffer.
    char16_t small[3] = {1, 1, 1};
    const char longText[] = "abcdef";
    // Six characters into three units gives 'a', 'b' and then 0: the text is cut one unit early so
    // that the zero fits inside the buffer.
    camwise::toMonikerWide(longText, 6, small, 3);
    QCOMPARE(int(small[1]), int('b'));
    QCOMPARE(int(small[2]), 0);
}

VISTRO_TEST_MAIN(TestUpgradeWidget)
#include "tst_upgradewidget.moc"
