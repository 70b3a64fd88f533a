// The maintenance page: the version and serial it shows, the package check before an upgrade, and an
// upgrade followed through to the camera that comes back with its new version.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "CLabel.h"
#include "CamMaintainFrame.h"
#include "CompletedPage.h"
#include "DevRecordAccess.h"
#include "MaintainInfo.h"
#include "TestMain.h"
#include "UpgradeWidget.h"
#include "UpgradeWorld.h"
#include "quillet/CPathFrame.h"
#include "quillet/CToolTip.h"
#include "quillet/QuilletSkin.h"

using camwise::CamMaintainFrame;

class TestMaintainFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void serialText_data();
    void serialText();
    void showsTheCameraOfTheWindow_data();
    void showsTheCameraOfTheWindow();
    void upgradeWithoutPackageOnlyTips();
    void packageTipStaysClearOfThePointer_data();
    void packageTipStaysClearOfThePointer();
    void upgradeBurnsAndThePageShowsTheNewVersion();
    void resultDialogStandsOverTheProgram();

private:
    // Reads a value label's text, found by its object name.
    static QString value(CamMaintainFrame& page, const char* name)
    {
        return page.findChild<camwise::CLabel*>(name)->strText();
    }
    // One fixture for every test function; cleanup tears it down after each.
    UpgradeWorld m_world;
};

void TestMaintainFrame::initTestCase()
{
    // Points QStandardPaths at test locations so the page's files stay out of the user's folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMaintainFrame::cleanup()
{
    // Runs after every test function, a failed one included, so the next setUp starts from an
    // empty bus.
    m_world.tearDown();
}

void TestMaintainFrame::serialText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no separator: whole") << "ABC123"
                                         << "ABC123";
    QTest::newRow("two parts: second") << "A_B"
                                       << "B";
    QTest::newRow("four parts: third") << "A_B_D_E"
                                       << "D";
    // Splitting keeps the empty part (A, empty, D), so the third part is D.
    QTest::newRow("empty middle part kept") << "A__D"
                                            << "D";
    // A and an empty part make two parts, so the second, empty one is shown.
    QTest::newRow("trailing separator: empty") << "A_"
                                               << "";
}

void TestMaintainFrame::serialText()
{
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QCOMPARE(camwise::maintainSerialText(source), shown);
}

void TestMaintainFrame::showsTheCameraOfTheWindow_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("altSerial");
    QTest::addColumn<QString>("shown");
    QTest::newRow("own serial") << "0000000F_P060102_SN77"
                                << ""
                                << "SN77";
    // The own serial has no separator; ALT9 being shown means the page takes the third part of the
    // alternative serial instead.
    QTest::newRow("alternative serial") << "SN&1"
                                        << "0000000F_P060102_ALT9"
                                        << "ALT9";
}

void TestMaintainFrame::showsTheCameraOfTheWindow()
{
    QFETCH(QString, serial);
    QFETCH(QString, altSerial);
    QFETCH(QString, shown);
    usbsim::DeviceDesc desc = UpgradeWorld::cameraDesc("usb-1-1", serial.toStdString());
    // Shown by the page in decimal: 0x0102 is 1 * 256 + 2 = 258.
    desc.bcd = 0x0102;
    QVERIFY(m_world.setUp({desc}));
    camwise::UsbDev* dev = m_world.camera("usb-1-1");
    if (!altSerial.isEmpty()) {
        camwise::test::DevRecordAccess::edit(*dev,
                                             [&](const auto& f) { f.setAltSerial(altSerial.toStdString()); });
    }
    UpgradeWorld::showInWindow1(dev);
    CamMaintainFrame page;
    QCOMPARE(value(page, "m_pVisionNumValue"), QString("258"));
    QCOMPARE(value(page, "m_pOrderNumValue"), shown);
    // Enabled as soon as a camera previews in window 1, before any package is chosen.
    QVERIFY(page.findChild<QPushButton*>("m_pUpgradeBtn")->isEnabled());

    // A language change keeps both values.
    page.retranslate();
    QCOMPARE(value(page, "m_pVisionNumValue"), QString("258"));
    QCOMPARE(value(page, "m_pOrderNumValue"), shown);

    // The preview stopping clears them, its start fills them again.
    camwise::PreviewEvent stopped{camwise::PreviewEvent::PreviewStopped};
    // A stop clears both values; the start below fills them from the camera again.
    page.notify(stopped);
    QCOMPARE(value(page, "m_pVisionNumValue"), QString());
    QCOMPARE(value(page, "m_pOrderNumValue"), QString());
    camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
    page.notify(started);
    QCOMPARE(value(page, "m_pOrderNumValue"), shown);
}

void TestMaintainFrame::upgradeWithoutPackageOnlyTips()
{
    QVERIFY(m_world.setUp());
    CamMaintainFrame page;
    // No package path has been set, so the click can only warn.
    QTest::mouseClick(page.findChild<QPushButton*>("m_pUpgradeBtn"), Qt::LeftButton);
    QCOMPARE(quillet::CToolTip::text(),
             QCoreApplication::translate("camwise::CamMaintainFrame", "PleaseSelectTheFile"));
    // No upgrade dialog is created and, below, nothing reaches the package layer.
    QVERIFY(!page.upgradeWidget());
    QVERIFY(flintbox::test::Journal().empty());
}

// The tip must not open under the pointer that clicked Upgrade: a window mapped under the pointer
// takes it from the page, and the leave that follows closes a tool tip within 300 ms.
void TestMaintainFrame::packageTipStaysClearOfThePointer_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("white") << int(quillet::SkinWhiteRed);
    QTest::newRow("black") << int(quillet::SkinBlackRed);
}

void TestMaintainFrame::packageTipStaysClearOfThePointer()
{
    QFETCH(int, skin);
    QVERIFY(m_world.setUp());
    // Each skin is tried because the tip's size, and so its place, may follow the style sheet,
    // which is reset at the end.
    quillet::ApplySkin(skin);
    CamMaintainFrame page;
    page.resize(272, 569);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* upgrade = page.findChild<QPushButton*>("m_pUpgradeBtn");
    // Near the top-left, the centre and near the top-right of the button, so the tip must avoid
    // the pointer wherever it clicked.
    for (const QPoint& at : {QPoint(4, 2), upgrade->rect().center(), QPoint(upgrade->width() - 4, 2)}) {
        quillet::CToolTip::hideText();
        // The cursor is moved to the click point too, so the pointer the tip must avoid is really
        // there.
        QCursor::setPos(upgrade->mapToGlobal(at));
        QTest::mouseClick(upgrade, Qt::LeftButton, Qt::NoModifier, at);
        QWidget* tip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // qtooltip_label is the object name of Qt's tool tip window; the visible one is taken.
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
                tip = w;
            }
        }
        QVERIFY(tip);
        QCOMPARE(quillet::CToolTip::text(),
                 QCoreApplication::translate("camwise::CamMaintainFrame", "PleaseSelectTheFile"));
        // Over the picker it names, clear of the button.
        auto* picker = page.findChild<QWidget*>("m_pPathLineEdit");
        // The tip's bottom lies above the picker's top edge.
        QVERIFY(tip->geometry().bottom() < picker->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY2(!tip->geometry().contains(upgrade->mapToGlobal(at)),
                 qPrintable(QStringLiteral("tip %1,%2 %3x%4 covers the pointer")
                                .arg(tip->x())
                                .arg(tip->y())
                                .arg(tip->width())
                                .arg(tip->height())));
    }
    quillet::CToolTip::hideText();
    qApp->setStyleSheet(QString());
}

void TestMaintainFrame::upgradeBurnsAndThePageShowsTheNewVersion()
{
    QVERIFY(m_world.setUp());
    // Window 1 shows the second camera of the model.
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-2"));
    // The device-change watcher's part: a refresh pass for each plug event of the burn.
    const int token = usbsim::Bus::Instance()->subscribe(
        [](const usbsim::BusEvent& e) { manager()->updateDevInfo(e.type == usbsim::BusEvent::Plugged); });
    CamMaintainFrame page;
    // Each burn asks the page's owner to close the preview; the first argument is the window, 1
    // here.
    QSignalSpy closes(&page, &CamMaintainFrame::signalClosePreview);
    page.findChild<quillet::CPathFrame*>("m_pPathLineEdit")->SetPath(m_world.writePackage(0x0305));
    auto* upgrade = page.findChild<QPushButton*>("m_pUpgradeBtn");

    QTest::mouseClick(upgrade, Qt::LeftButton);
    camwise::UpgradeWidget* dialog = page.upgradeWidget();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The completed page already shows Success when the click returns.
    QCOMPARE(dialog->completedPage()->currentMode(), int(camwise::CompletedPage::Success));
    QTRY_COMPARE(closes.count(), 1);
    QCOMPARE(closes.at(0).at(0).toInt(), 1);
    // 0x0305 reached only usb-1-2, the camera in window 1; usb-1-1 keeps 0x0100.
    QCOMPARE(UpgradeWorld::busVersion("usb-1-2"), uint16_t(0x0305));
    QCOMPARE(UpgradeWorld::busVersion("usb-1-1"), uint16_t(0x0100));

    // The camera comes back; once its preview runs again in window 1 the page shows the new version.
    camwise::PreviewEvent stopped{camwise::PreviewEvent::PreviewStopped};
    page.notify(stopped);
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-2"));
    camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
    page.notify(started);
    // 773 is 0x0305 in decimal.
    QCOMPARE(value(page, "m_pVisionNumValue"), QString("773"));

    // A second upgrade reuses the dialog and asks once more to stop the preview.
    page.findChild<quillet::CPathFrame*>("m_pPathLineEdit")->SetPath(m_world.writePackage(0x0306));
    QTest::mouseClick(upgrade, Qt::LeftButton);
    // The second burn has run by now; the checks that follow read the spy and the bus, not the
    // manager.
    usbsim::Bus::Instance()->unsubscribe(token);
    QCOMPARE(page.upgradeWidget(), dialog);
    // The page holds a single upgrade dialog across both runs.
    QCOMPARE(page.findChildren<camwise::UpgradeWidget*>().size(), 1);
    QTRY_COMPARE(closes.count(), 2);
    QCOMPARE(UpgradeWorld::busVersion("usb-1-2"), uint16_t(0x0306));
}

void TestMaintainFrame::resultDialogStandsOverTheProgram()
{
    // Without a window manager nobody places the dialog: it must not open at the screen's corner, far
    // from a program window that stands elsewhere.
    QVERIFY(m_world.setUp());
    UpgradeWorld::showInWindow1(m_world.camera("usb-1-2"));
    QWidget program;
    // The program's centre is at (420, 310) plus any frame the platform adds.
    program.setGeometry(120, 90, 600, 440);
    auto* page = new CamMaintainFrame(&program);
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program));
    page->findChild<quillet::CPathFrame*>("m_pPathLineEdit")->SetPath(m_world.writePackage(0x0305));

    QTest::mouseClick(page->findChild<QPushButton*>("m_pUpgradeBtn"), Qt::LeftButton);
    camwise::UpgradeWidget* dialog = page->upgradeWidget();
    QVERIFY(dialog && dialog->isVisible());
    // The frame geometry includes any frame the platform adds, so it is compared with the
    // program's frame.
    const QRect shown = dialog->frameGeometry();
    QVERIFY2(program.frameGeometry().contains(shown),
             qPrintable(QString("dialog at %1,%2").arg(shown.x()).arg(shown.y())));
    // Within 1 px of the program's centre, which leaves room for halving an odd size difference.
    QVERIFY(qAbs(shown.center().x() - program.frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(shown.center().y() - program.frameGeometry().center().y()) <= 1);
}

VISTRO_TEST_MAIN(TestMaintainFrame)
#include "tst_maintainframe.moc"
