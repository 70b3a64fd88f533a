// The on-screen-text page on the simulated world, driven through its own controls: the stored rows
// per window, the 3100 records the camera gets (golden bytes and the SDK's journal), the re-send on
// every preview start, the text-line position exchanged with the preview area, refusals, and the text
// followed through to the preview tile's pixels.
#include <QTemporaryDir>

#include <thread>

#include "OsdRecord.h"
#include "OsdWorld.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "keelson/LogTestControl.h"

using namespace osdtest;
using namespace pagestest;
using camwise::TextSettingInfo;
using Rows = QVector<TextSettingInfo>;

Q_DECLARE_METATYPE(Rows)

namespace {

TextSettingInfo row(int id, bool waterMark, bool textOverLay, const QString& text = QString())
{
    TextSettingInfo info;
    info.ID = id;
    info.WaterMask = waterMark;
    info.TextOverLay = textOverLay;
    info.Text = text;
    return info;
}

// Fixed part of every record the page builds: enable, line count 2, the 1408 x 1152 plane, line 1 at
// (0, 900) and line 2 at (0, 100).
const char kPlane[] = "4:0200 8:8005000080040000 148:84030000 248:64000000 ";
const char kEnabled[] = "0:01 ";
const char kWaterMark[] = "152:204e4f5256414e45 "; // " NORVANE"
const char kAb12[] = "252:61623132 ";

const QString kCjk = QString::fromUtf8("\xe4\xb8\xad"); // U+4E2D, three bytes in UTF-8

// The simulated camera draws on-screen text in this colour.
bool isTextColour(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 50 && qGreen(c) < 140 && qBlue(c) < 60;
}

// Text-coloured pixels of the surface's picture in the band where a line placed at plane row y starts.
int textPixelsAt(const QLabel* surface, int planeY)
{
    const QImage image = surface->pixmap(Qt::ReturnByValue).toImage();
    if (image.isNull()) {
        return -1;
    }
    const int top = planeY * image.height() / 1152;
    const int bottom = qMin(image.height(), top + 2 * qMax(8, image.height() / 24));
    int count = 0;
    for (int y = qMax(0, top); y < bottom; ++y) {
        for (int x = 0; x < image.width() / 2; ++x) {
            count += isTextColour(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class tst_TextSettingParamFrame : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    OsdWorld world;

    Ui::TextSettingParamFrame* form() const { return world.form(); }
    QByteArray sent() const { return bytesOf(world.osd->osdConfig()); }

    // Delivers frames and waits until window 1's surface shows the text colour at the line's row (or,
    // with want false, a newly painted frame without it).
    bool textShownAt(int planeY, bool want)
    {
        QLabel* surface = world.area->getPreviewVideoWnd(1);
        return QTest::qWaitFor(
            [&] {
                const int64_t painted = trellis::test::PaintedFrames();
                trellis::test::PumpFrames(1);
                if (!QTest::qWaitFor([&] { return trellis::test::PaintedFrames() > painted; }, 1000)) {
                    return false;
                }
                return (textPixelsAt(surface, planeY) > 0) == want;
            },
            5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        OsdWorld::useDataFolder(m_data.path());
    }

    void cleanup()
    {
        trellis::test::ClearFaults();
        world.tearDownOsd();
    }

    void storedRowsAtConstruction_data()
    {
        QTest::addColumn<Rows>("stored");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first start: four default rows")
            << Rows{} << QStringList{"1 0 0 ||", "2 0 0 ||", "3 0 0 ||", "4 0 0 ||"};
        QTest::newRow("a missing row is added, stored rows stay")
            << Rows{row(1, true, true, "keep"), row(3, false, true, "x"), row(4, false, false)}
            << QStringList{"1 1 1 |keep|", "2 0 0 ||", "3 0 1 |x|", "4 0 0 ||"};
        QTest::newRow("four rows: nothing is written")
            << Rows{row(1, false, true, "a"), row(2, false, false), row(3, false, false), row(4, true, false)}
            << QStringList{"1 0 1 |a|", "2 0 0 ||", "3 0 0 ||", "4 1 0 ||"};
    }

    // Without a previewing camera the inputs are off and empty, and nothing reaches a camera.
    void storedRowsAtConstruction()
    {
        QFETCH(Rows, stored);
        QFETCH(QStringList, after);
        QVERIFY(world.setUpOsd({camera(1)}, stored));

        QCOMPARE(world.rows(), after);
        QVERIFY(!form()->m_pTextOverLaySwitch->isChecked());
        QVERIFY(!form()->m_pTextOverLaySwitch->isEnabled());
        QVERIFY(!form()->m_pTextContentLineEdit->isEnabled());
        QVERIFY(form()->m_pTextContentLineEdit->text().isEmpty());
        QVERIFY(form()->m_pWaterMarkSwitch->isHidden());
        QVERIFY(form()->m_pWaterMarkLabel->isHidden());
        QVERIFY(form()->m_pPathLineEdit->isHidden());
        QVERIFY(form()->m_pConfirmBtn->isVisible());
        QCOMPARE(form()->m_pPathLineEdit->GetFileMode(), int(QFileDialog::ExistingFile));
        QVERIFY(form()->m_pPathLineEdit->GetPathSelEdit()->isReadOnly());
        QCOMPARE(bytesOf(world.osd->osdConfig()), QByteArray(int(sizeof(UsbOsdConfig)), '\0'));

        world.confirm();
        QVERIFY(OsdWorld::osdWrites().isEmpty());
        QCOMPARE(world.rows(), after);
    }

    // The record of each overlay mode, byte for byte, and what the window keeps of it. The hidden
    // watermark switch follows the window's stored row; the text switch, the field and Confirm are
    // used as the user uses them.
    void recordOfEachMode_data()
    {
        QTest::addColumn<bool>("storedWaterMark");
        QTest::addColumn<bool>("switchText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("length");

        QTest::newRow("text only: ab12") << false << true << "ab12" << QString(kEnabled) + kPlane + kAb12
                                         << "enable=1 [0,900 \"\"] [0,100 \"ab12\"]"
                                         << "1 0 1 |ab12|" << 4;
        QTest::newRow("watermark and text")
            << true << true << "ab12" << QString(kEnabled) + kPlane + kWaterMark + kAb12
            << "enable=1 [0,900 \" NORVANE\"] [0,100 \"ab12\"]"
            << "1 1 1 |ab12|" << 4;
        QTest::newRow("watermark only") << true << false << "" << QString(kEnabled) + kPlane + kWaterMark
                                        << "enable=1 [0,900 \" NORVANE\"] [0,100 \"\"]"
                                        << "1 1 0 ||" << 0;
        QTest::newRow("neither: enable 0, empty lines")
            << false << false << "" << QString(kPlane) << "enable=0 [0,900 \"\"] [0,100 \"\"]"
            << "1 0 0 ||" << 0;
        QTest::newRow("33 CJK characters: 30 whole ones sent, the full text counted")
            << false << true << kCjk.repeated(33)
            << QString(kEnabled) + kPlane + "252:" + QString("e4b8ad").repeated(30)
            << QString("enable=1 [0,900 \"\"] [0,100 \"%1\"]").arg(kCjk.repeated(30))
            << "1 0 1 |" + kCjk.repeated(30) + "|" << 33;
    }

    void recordOfEachMode()
    {
        QFETCH(bool, storedWaterMark);
        QFETCH(bool, switchText);
        QFETCH(QString, typed);
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, storedWaterMark, false), row(2, false, false),
                                             row(3, false, false), row(4, false, false)}));
        QVERIFY(world.startPreview("Camera 1"));
        QCOMPARE(form()->m_pWaterMarkSwitch->isChecked(), storedWaterMark);
        if (switchText) {
            OsdWorld::click(form()->m_pTextOverLaySwitch);
            QVERIFY(form()->m_pTextContentLineEdit->isEnabled());
            world.type(typed);
        }
        QSignalSpy points(world.osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint);
        trellis::test::ClearJournal();

        world.confirm();

        QFETCH(QString, record);
        const QByteArray expected = golden(record);
        QVERIFY2(sent() == expected, firstDifference(sent(), expected).constData());
        QFETCH(QString, journal);
        QCOMPARE(OsdWorld::osdWrites(), QStringList{journal});
        QFETCH(QString, row);
        QCOMPARE(world.rows().value(0), row);
        QFETCH(int, length);
        QCOMPARE(points.count(), 1);
        QCOMPARE(points.at(0), (QVariantList{1, QPoint(0, 100), length}));
        // The camera's record keeps the text line as sent.
        QCOMPARE(QByteArray(world.cameraNamed("Camera 1")->osdParam().struLine[1].szText, 92),
                 expected.mid(252, 92));
    }

    // A stored text with blanks around it (the field's validator keeps blanks out of typing) is shown
    // as stored, then sent and stored trimmed.
    void surroundingBlanksAreTrimmed()
    {
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, false, true, "  ab12  ")}));
        QVERIFY(world.startPreview("Camera 1"));

        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("  ab12  "));
        const QByteArray expected = golden(QString(kEnabled) + kPlane + kAb12);
        QVERIFY2(sent() == expected, firstDifference(sent(), expected).constData());
        QCOMPARE(world.rows().value(0), QStringLiteral("1 0 1 |ab12|"));
    }

    void typedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters and digits") << "aZ09"
                                            << "aZ09";
        QTest::newRow("blanks and punctuation are refused") << "a b-c_d!'e\""
                                                            << "abcde";
        QTest::newRow("CJK from both ends of the range")
            << QString::fromUtf8("\xe4\xb8\x80\xe9\xbe\xa5") << QString::fromUtf8("\xe4\xb8\x80\xe9\xbe\xa5");
        QTest::newRow("letters outside the range are refused") << QString::fromUtf8("a\xc3\xa9\xe3\x83\xbc"
                                                                                    "b")
                                                               << "ab";
        QTest::newRow("a 34th character is refused") << QString(34, 'x') << QString(33, 'x');
    }

    void typedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type(typed);
        QCOMPARE(form()->m_pTextContentLineEdit->text(), kept);
    }

    // Switching the text off keeps the typed text for the window; switching it on shows it again.
    void textSwitchedOffAndOnAgain()
    {
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type("ab12");
        world.confirm();
        trellis::test::ClearJournal();

        OsdWorld::click(form()->m_pTextOverLaySwitch);
        QVERIFY(form()->m_pTextContentLineEdit->text().isEmpty());
        QVERIFY(!form()->m_pTextContentLineEdit->isEnabled());
        QCOMPARE(OsdWorld::osdWrites(), QStringList{"enable=0 [0,900 \"\"] [0,100 \"\"]"});
        QCOMPARE(world.rows().value(0), QStringLiteral("1 0 0 ||"));

        OsdWorld::click(form()->m_pTextOverLaySwitch);
        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("ab12"));
        QVERIFY(form()->m_pTextContentLineEdit->isEnabled());
        QCOMPARE(OsdWorld::osdWrites().value(1), QStringLiteral("enable=1 [0,900 \"\"] [0,100 \"ab12\"]"));
        QCOMPARE(world.rows().value(0), QStringLiteral("1 0 1 |ab12|"));
    }

    // Stopping the current window's preview clears the inputs and sends nothing; the next start shows
    // and re-sends what the window remembers. A start in another window re-sends the current one's.
    void previewStopAndStartAgain()
    {
        QVERIFY(world.setUpOsd({camera(1), camera(2)}));
        QVERIFY(world.startPreview("Camera 1"));
        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type("ab12");
        world.confirm();
        const QStringList stored = world.rows();
        trellis::test::ClearJournal();

        world.stopPreview();
        QVERIFY(!form()->m_pTextOverLaySwitch->isChecked());
        QVERIFY(!form()->m_pTextOverLaySwitch->isEnabled());
        QVERIFY(!form()->m_pTextContentLineEdit->isEnabled());
        QVERIFY(form()->m_pTextContentLineEdit->text().isEmpty());
        QVERIFY(OsdWorld::osdWrites().isEmpty());
        QCOMPARE(world.rows(), stored);

        QVERIFY(world.startPreview("Camera 2"));
        QVERIFY(form()->m_pTextOverLaySwitch->isChecked());
        QVERIFY(form()->m_pTextContentLineEdit->isEnabled());
        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("ab12"));
        const auto writes = trellis::test::Journal("USB_SetDeviceConfig");
        QCOMPARE(OsdWorld::osdWrites(), QStringList{"enable=1 [0,900 \"\"] [0,100 \"ab12\"]"});
        QCOMPARE(writes.back().loginId, world.cameraNamed("Camera 2")->loginId());
        QCOMPARE(world.rows(), stored);
    }

    // Each window shows its own row; a window without a previewing camera shows the inputs off.
    void windowSwitch()
    {
        QVERIFY(world.setUpOsd({camera(1), camera(2)}, {row(1, false, true, "one"), row(2, false, false),
                                                        row(3, false, true, "three"), row(4, false, false)}));
        QVERIFY(world.startPreview("Camera 1"));
        world.switchWindow(2);
        world.osd->onSourceBtnChanged(2);
        QVERIFY(world.startPreview("Camera 2"));
        QVERIFY(!form()->m_pTextOverLaySwitch->isChecked());
        QVERIFY(form()->m_pTextOverLaySwitch->isEnabled());
        QVERIFY(!form()->m_pTextContentLineEdit->isEnabled());

        world.switchWindow(1);
        world.osd->onSourceBtnChanged(1);
        QVERIFY(form()->m_pTextOverLaySwitch->isChecked());
        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("one"));
        QVERIFY(form()->m_pTextContentLineEdit->isEnabled());

        trellis::test::ClearJournal();
        world.switchWindow(3);
        world.osd->onSourceBtnChanged(3);
        QVERIFY(!form()->m_pTextOverLaySwitch->isEnabled());
        QVERIFY(!form()->m_pTextOverLaySwitch->isChecked());
        QVERIFY(!form()->m_pTextContentLineEdit->isEnabled());
        QVERIFY(form()->m_pTextContentLineEdit->text().isEmpty());
        // showing a window never writes to a camera
        QVERIFY(OsdWorld::osdWrites().isEmpty());
    }

    // The preview area moves the text line: the last accepted record goes again with the new position.
    void moveOsd_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("record");
        QTest::newRow("before any accepted record: zeros but the position")
            << false << false << "244:2c01000058020000";
        QTest::newRow("after ab12 was accepted")
            << true << false << QString(kEnabled) + kPlane + kAb12 + "244:2c01000058020000";
        QTest::newRow("refused") << true << true
                                 << QString(kEnabled) + kPlane + kAb12 + "244:2c01000058020000";
    }

    void moveOsd()
    {
        QFETCH(bool, accepted);
        QFETCH(bool, refused);
        QFETCH(QString, record);
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        if (accepted) {
            OsdWorld::click(form()->m_pTextOverLaySwitch);
            world.type("ab12");
            world.confirm();
        } else {
            // a page built while the preview runs has had nothing accepted yet
            world.rebuildPage();
        }
        trellis::test::ClearJournal();
        if (refused) {
            trellis::test::FailCall(keelson::test::Fault("USB_SetDeviceConfig", 23).onCommand(USB_SET_OSD));
            QTest::ignoreMessage(QtDebugMsg, "KWB SET_OSD_FAILED");
        }
        QSignalSpy points(world.osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint);

        emit world.area->signalMoveOSDPoint(QPoint(300, 600));

        const auto writes = trellis::test::Journal("USB_SetDeviceConfig");
        QCOMPARE(int(writes.size()), 1);
        QCOMPARE(writes[0].error, refused ? 23 : 0);
        QCOMPARE(world.osd->osdPoint(), QPoint(300, 600));
        const QByteArray expected = golden(record);
        QVERIFY2(sent() == expected, firstDifference(sent(), expected).constData());
        if (refused) {
            QCOMPARE(points.count(), 0);
        } else {
            QCOMPARE(points.count(), 1);
            QCOMPARE(points.at(0), (QVariantList{1, QPoint(300, 600), accepted ? 4 : 0}));
        }
    }

    void moveOsdWithoutCamera()
    {
        QVERIFY(world.setUpOsd({camera(1)}));
        QSignalSpy points(world.osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint);
        emit world.area->signalMoveOSDPoint(QPoint(300, 600));
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        QCOMPARE(world.osd->osdPoint(), QPoint(0, 100));
        QCOMPARE(points.count(), 0);
    }

    // A refused record changes nothing the page keeps; the switch and field keep what the user set.
    void refusedRecordKeepsTheWindowsState()
    {
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type("ab12");
        world.confirm();
        const QByteArray accepted = sent();
        const QStringList stored = world.rows();
        keelson::LogCapture log;
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 23).onCommand(USB_SET_OSD).times(2));
        QSignalSpy points(world.osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint);

        OsdWorld::click(form()->m_pTextOverLaySwitch); // off: refused
        QVERIFY(!form()->m_pTextOverLaySwitch->isChecked());
        OsdWorld::click(form()->m_pTextOverLaySwitch); // on again: refused, the kept text is back
        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("ab12"));

        QCOMPARE(sent(), accepted);
        QCOMPARE(world.rows(), stored);
        QCOMPARE(points.count(), 0);
        QCOMPARE(log.count("USB_SET_OSD Failed, ErrorCode:23"), 2);
        QVERIFY(form()->m_pTextOverLaySwitch->isChecked());
    }

    // A stored watermark shows the hidden switch on and the picture block, and puts " NORVANE" on
    // line 1 in both editions; the neutral edition hides the title.
    void storedWaterMark_data()
    {
        QTest::addColumn<int>("edition");
        QTest::newRow("brand") << 0;
        QTest::newRow("neutral") << 1;
    }

    void storedWaterMark()
    {
        QFETCH(int, edition);
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, true, false)}));
        OsdWorld::setEdition(edition);
        QCOMPARE(basalt::AppConfig::Instance()->getAppType(), edition);
        world.rebuildPage();
        QCOMPARE(form()->m_pCameraCtrLabel->isHidden(), edition == 1);

        QVERIFY(world.startPreview("Camera 1"));

        QVERIFY(form()->m_pWaterMarkSwitch->isChecked());
        QVERIFY(form()->m_pWaterMarkSwitch->isHidden());
        QVERIFY(form()->m_pPathLineEdit->isVisible());
        QVERIFY(form()->m_pTransSlider->isVisible());
        QCOMPARE(OsdWorld::osdWrites(), QStringList{"enable=1 [0,900 \" NORVANE\"] [0,100 \"\"]"});
    }

    // The watermark switch sends through the waiting dialog's pool task; the page's state follows the
    // accepted record once the task is back.
    void waterMarkSwitchSendsBehindTheWaitingDialog()
    {
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type("ab12");
        world.confirm();
        trellis::test::ClearJournal();
        QSignalSpy points(world.osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint);

        form()->m_pWaterMarkSwitch->setChecked(true);

        QCOMPARE(OsdWorld::osdWrites(), QStringList{"enable=1 [0,900 \" NORVANE\"] [0,100 \"ab12\"]"});
        const QByteArray expected = golden(QString(kEnabled) + kPlane + kWaterMark + kAb12);
        QVERIFY2(sent() == expected, firstDifference(sent(), expected).constData());
        QCOMPARE(world.rows().value(0), QStringLiteral("1 1 1 |ab12|"));
        QCOMPARE(points.count(), 1);
        QVERIFY(form()->m_pPathLineEdit->isVisible());

        form()->m_pWaterMarkSwitch->setChecked(false);
        QVERIFY(form()->m_pPathLineEdit->isHidden());
        QCOMPARE(world.rows().value(0), QStringLiteral("1 0 1 |ab12|"));
    }

    // A text with quotes reaches the table and comes back unchanged in a page built afterwards.
    void quotesAreStoredAndReadBack()
    {
        const QString text = QStringLiteral("it's \"x\" '); drop table T; --");
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, false, true, text)}));
        QVERIFY(world.startPreview("Camera 1"));
        QCOMPARE(world.rows().value(0), "1 0 1 |" + text + "|");

        world.rebuildPage();
        world.osd->onSourceBtnChanged(1);
        QCOMPARE(form()->m_pTextContentLineEdit->text(), text);
        QCOMPARE(world.rows().size(), 4);
    }

    // Preview events reach the page's slots on the GUI thread, also when raised on another thread.
    void previewEvents_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sends");
        QTest::newRow("5 preview started re-sends") << 5 << 1;
        QTest::newRow("7 preview stopped sends nothing") << 7 << 0;
        QTest::newRow("6 start failed is ignored") << 6 << 0;
        QTest::newRow("8 stop failed is ignored") << 8 << 0;
        QTest::newRow("1 camera added is ignored") << 1 << 0;
    }

    void previewEvents()
    {
        QFETCH(int, code);
        QFETCH(int, sends);
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, false, true, "ab12")}));
        QVERIFY(world.startPreview("Camera 1"));
        trellis::test::ClearJournal();

        std::thread refresh([this, code] {
            camwise::PreviewEvent event{code};
            world.osd->notify(event);
        });
        refresh.join();
        QVERIFY(OsdWorld::osdWrites().isEmpty()); // queued to the GUI thread
        QCoreApplication::processEvents();

        QCOMPARE(OsdWorld::osdWrites().size(), sends);
        QVERIFY(form()->m_pTextOverLaySwitch->isChecked());
        QCOMPARE(form()->m_pTextContentLineEdit->text(), QStringLiteral("ab12"));
    }

    // The transparency field and slider follow each other while a camera previews; no overlay is
    // asked of the camera or player, as the page holds no picture.
    void transparencyControls()
    {
        QVERIFY(world.setUpOsd({camera(1)}, {row(1, true, false)}));
        form()->m_pTransSlider->setValue(40);
        QCOMPARE(form()->m_pTransLineEdit->text(), QString()); // no camera: nothing follows

        QVERIFY(world.startPreview("Camera 1"));
        trellis::test::ClearJournal();
        QTest::keyClick(form()->m_pTransSlider, Qt::Key_End);
        QCOMPARE(form()->m_pTransLineEdit->text(), QStringLiteral("100"));
        form()->m_pTransLineEdit->clear();
        QTest::keyClicks(form()->m_pTransLineEdit, "35");
        QCOMPARE(form()->m_pTransSlider->value(), 35);
        QCOMPARE(form()->m_pTransLineEdit->text(), QStringLiteral("35"));
        QVERIFY(trellis::test::Journal().empty());
    }

    // The typed text followed to window 1's pixels: drawn at the line's place once confirmed, moved
    // with the line, gone when the text is switched off.
    void textReachesThePreviewPixels()
    {
        QVERIFY(world.setUpOsd({camera(1)}));
        QVERIFY(world.startPreview("Camera 1"));
        QVERIFY(textShownAt(100, false));

        OsdWorld::click(form()->m_pTextOverLaySwitch);
        world.type("ab12");
        QVERIFY(textShownAt(100, false)); // typed, not yet confirmed
        world.confirm();
        QVERIFY(textShownAt(100, true));
        QVERIFY(textShownAt(700, false));

        emit world.area->signalMoveOSDPoint(QPoint(0, 700));
        QVERIFY(textShownAt(700, true));
        QVERIFY(textShownAt(100, false));

        OsdWorld::click(form()->m_pTextOverLaySwitch);
        QVERIFY(textShownAt(700, false));
    }
};

VISTRO_TEST_MAIN(tst_TextSettingParamFrame)
#include "tst_textsettingparamframe.moc"
