// The AI page on the simulated world, driven through its own controls: what a refresh shows, the
// switches with their mutual exclusion, the level and zoom sliders and their fields, Single, Reset,
// the preview events, the balloons, and best view followed through to the preview tile's picture.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>

#include <thread>

#include "AIParamFrame.h"
#include "CSlider.h"
#include "PagesWorld.h"
#include "ParamPageKit.h"
#include "TestMain.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"
#include "keelson/LogTestControl.h"
#include "ui_AIParamFrame.h"

using namespace pagestest;
using camwise::AIParamFrame;
using camwise::UsbDev;
using Values = QMap<int, int>;

namespace {

// Every private type the page works: 8, 18, 19, 20, 21, 22 and 24.
const char* const kAllAi = "001001F4";
// The switches and the reset, without the level and zoom types (21, 22, 24).
const char* const kNoLevels = "001001C0";

// Counts the waiting dialogs that open.
class DialogCounter : public QObject
{
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("camwise::CChaseDialog")) {
            ++shown;
        }
        return false;
    }
};

bool isWhite(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 100;
}

// The left edge of the tile's picture, at the height of the test scene's colour bars.
QRgb leftEdge(const QLabel* surface)
{
    const QImage image = surface->pixmap(Qt::ReturnByValue).toImage();
    if (image.isNull()) {
        return 0;
    }
    return image.pixel(int(0.03 * (image.width() - 1)), int(0.3 * (image.height() - 1)));
}

} // namespace

class tst_AIParamFrame : public QObject
{
    Q_OBJECT

private:
    PagesWorld world;
    std::unique_ptr<AIParamFrame> ai;
    DialogCounter dialogs;

    Ui::AIParamFrame* form() const { return ai->form(); }

    // The world with these cameras and the AI page attached to the preview area, as the central
    // frame attaches it.
    bool setUp(const std::vector<usbsim::DeviceDesc>& cameras)
    {
        if (!world.setUp(cameras)) {
            return false;
        }
        ai = std::make_unique<AIParamFrame>();
        world.area->attach(ai.get());
        ai->show();
        return true;
    }

    // Gives the camera these private values (and manual exposure) before its preview starts; the
    // preview start reads them back into the camera's record.
    void prime(const std::string& name, const Values& values, bool manualExposure = false)
    {
        UsbDev* dev = world.cameraNamed(name);
        QVERIFY(dev);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            QVERIFY(manager()->setPrivateParamInfo(dev, it.key(), it.value(), false));
        }
        if (manualExposure) {
            tagUSB_VIDEO_PROPERTY exposure{};
            exposure.lValue = dev->propertyValue(USB_GET_EXPOSURE).lValue;
            exposure.byMode = 2;
            QVERIFY(manager()->setParamInfo(dev, &exposure, USB_SET_EXPOSURE));
        }
    }

    // Starts the camera's preview in the current window through the preview page's camera list.
    bool startPreview(const std::string& name)
    {
        world.pick(world.ui()->camCombox, world.cameraIndex(name));
        UsbDev* dev = world.cameraNamed(name);
        return dev && dev->isPreviewing();
    }

    // One camera with these private values, previewing in window 1, the journal and counters cleared.
    bool previewing(const char* caps, const Values& values, bool manualExposure = false)
    {
        if (!setUp({camera(1, {}, caps)})) {
            return false;
        }
        prime("Camera 1", values, manualExposure);
        if (!startPreview("Camera 1")) {
            return false;
        }
        trellis::test::ClearJournal();
        dialogs.shown = 0;
        return true;
    }

    // What the page shows: each switch "on", "off" or "-" (disabled), each group of level controls
    // its number or "-", Single and Save/Reset "yes" or "-". A label out of step with its control
    // shows as "mixed".
    QString shown() const
    {
        auto aSwitch = [](const QWidget* label, const QCheckBox* box) -> QString {
            if (label->isEnabled() != box->isEnabled()) {
                return QStringLiteral("mixed");
            }
            if (!box->isEnabled()) {
                return box->isChecked() ? QStringLiteral("disabled-on") : QStringLiteral("-");
            }
            return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        };
        auto level = [](const QWidget* label, const QSlider* slider, const QLineEdit* field) -> QString {
            if (label->isEnabled() != slider->isEnabled() || field->isEnabled() != slider->isEnabled()) {
                return QStringLiteral("mixed");
            }
            if (field->text() != QString::number(slider->value())) {
                return QStringLiteral("field %1 slider %2").arg(field->text()).arg(slider->value());
            }
            return slider->isEnabled() ? QString::number(slider->value()) : QStringLiteral("-");
        };
        auto yes = [](const QWidget* w) {
            return w->isEnabled() ? QStringLiteral("yes") : QStringLiteral("-");
        };
        const Ui::AIParamFrame* f = form();
        const QString buttons = f->m_pSaveBtn->isEnabled() == f->m_pReSetBtn->isEnabled()
                                    ? yes(f->m_pSaveBtn)
                                    : QStringLiteral("mixed");
        return QStringList{
            "faceAE=" + aSwitch(f->m_pFaceAELabel, f->m_pFaceAECheckBox),
            "zoom=" + level(f->m_pZoomLabel, f->m_pFaceAESlider, f->m_pFaceAELineEdit),
            "bestView=" + aSwitch(f->m_pBestViewLabel, f->m_pBestViewCheckBox),
            "level=" + level(f->m_pBestViewSensLabel, f->m_pBestViewSlider, f->m_pBestViewLineEdit),
            "single=" + yes(f->m_pSignleBtn),
            "speaker=" + aSwitch(f->m_pSpeakerFollowLabel, f->m_pSpeakerFollowCheckBox),
            "speakerLevel=" +
                level(f->m_pSpeakerFollowSensLabel, f->m_pSpeakerFollowSlider, f->m_pSpeakerFollowLineEdit),
            "save=" + buttons}
            .join(QLatin1Char(' '));
    }

    // A click on the switch's indicator, where the user clicks it.
    static void click(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    }

    QCheckBox* aSwitch(const QString& name) const { return ai->findChild<QCheckBox*>(name); }

private slots:
    void initTestCase() { qApp->installEventFilter(&dialogs); }
    void init() { dialogs.shown = 0; }

    void cleanup()
    {
        trellis::test::ClearFaults();
        if (ai) {
            world.area->detach(ai.get());
            ai.reset();
        }
        world.tearDown();
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("manualExposure");
        QTest::addColumn<QString>("expected");

        QTest::newRow("face AE and best view on")
            << kAllAi << Values{{8, 1}, {18, 1}, {21, 3}, {24, 40}} << false
            << "faceAE=on zoom=40 bestView=on level=3 single=- speaker=off "
               "speakerLevel=- save=yes";
        QTest::newRow("speaker follow on, Single offered")
            << kAllAi << Values{{19, 1}, {21, 2}, {22, 4}} << false
            << "faceAE=off zoom=- bestView=off level=- single=yes speaker=on speakerLevel=4 save=yes";
        QTest::newRow("manual exposure: face AE off and unavailable although on")
            << kAllAi << Values{{8, 1}, {24, 40}} << true
            << "faceAE=- zoom=- bestView=off level=- single=yes speaker=off speakerLevel=- save=yes";
        // Face AE on lights the zoom's label even when the camera has no zoom type to offer.
        QTest::newRow("no level or zoom types")
            << kNoLevels << Values{{8, 1}, {18, 1}} << false
            << "faceAE=on zoom=mixed bestView=on level=- single=- speaker=off speakerLevel=- save=yes";
        QTest::newRow("values out of the sliders' ranges show the nearest bound")
            << kAllAi << Values{{8, 1}, {18, 1}, {21, 9}} << false
            << "faceAE=on zoom=1 bestView=on level=5 single=- speaker=off speakerLevel=- save=yes";
        QTest::newRow("no private types: only Save and Reset")
            << "00000000" << Values{} << false
            << "faceAE=- zoom=- bestView=- level=- single=- speaker=- speakerLevel=- save=yes";
    }

    // What the preview start shows, and a window switch shows the same without a word to the camera.
    void refresh()
    {
        QFETCH(QString, caps);
        QFETCH(Values, values);
        QFETCH(bool, manualExposure);
        QFETCH(QString, expected);
        QVERIFY(previewing(caps.toLatin1().constData(), values, manualExposure));
        QCOMPARE(shown(), expected);

        ai->onSourceBtnChanged(1);

        QCOMPARE(shown(), expected);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        QVERIFY(trellis::test::Journal("USB_GetDeviceConfig").empty());
    }

    void switches_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("face AE on offers the zoom")
            << kAllAi << Values{{24, 40}} << "m_pFaceAECheckBox" << QStringList{"8=1"}
            << "faceAE=on zoom=40 bestView=off level=- single=yes speaker=off speakerLevel=- save=yes";
        QTest::newRow("face AE off takes the zoom away")
            << kAllAi << Values{{8, 1}, {24, 40}} << "m_pFaceAECheckBox" << QStringList{"8=0"}
            << "faceAE=off zoom=- bestView=off level=- single=yes speaker=off speakerLevel=- save=yes";
        QTest::newRow("best view while speaker follow is on: speaker follow off first")
            << kAllAi << Values{{19, 1}, {21, 3}, {22, 4}} << "m_pBestViewCheckBox"
            << QStringList{"19=0", "18=1"}
            << "faceAE=off zoom=- bestView=on level=3 single=- speaker=off speakerLevel=- save=yes";
        QTest::newRow("speaker follow while best view is on: best view off first")
            << kAllAi << Values{{18, 1}, {21, 3}, {22, 4}} << "m_pSpeakerFollowCheckBox"
            << QStringList{"18=0", "19=1"}
            << "faceAE=off zoom=- bestView=off level=- single=yes speaker=on speakerLevel=4 save=yes";
        QTest::newRow("best view off offers Single")
            << kAllAi << Values{{18, 1}, {21, 3}} << "m_pBestViewCheckBox" << QStringList{"18=0"}
            << "faceAE=off zoom=- bestView=off level=- single=yes speaker=off speakerLevel=- save=yes";
        QTest::newRow("best view on without the level type")
            << kNoLevels << Values{} << "m_pBestViewCheckBox" << QStringList{"18=1"}
            << "faceAE=off zoom=- bestView=on level=- single=- speaker=off speakerLevel=- save=yes";
    }

    // Each write runs behind its own waiting dialog, with the device layer's pause.
    void switches()
    {
        QFETCH(QString, caps);
        QFETCH(Values, values);
        QFETCH(QString, clicked);
        QFETCH(QStringList, writes);
        QFETCH(QString, expected);
        QVERIFY(previewing(caps.toLatin1().constData(), values));
        const int64_t slept = world.clock->sleptMs();

        click(aSwitch(clicked));

        QCOMPARE(privateWrites(), writes);
        QCOMPARE(dialogs.shown, writes.size());
        QCOMPARE(world.clock->sleptMs() - slept, int64_t(1000 * writes.size()));
        QCOMPARE(shown(), expected);
        // The page's record follows what was written, so the next refresh shows the same.
        ai->onSourceBtnChanged(1);
        QCOMPARE(shown(), expected);
    }

    // A refused write shows nothing: the switch stays where the user put it, the record keeps the
    // camera's last value.
    void refusedSwitchKeepsItsPosition()
    {
        QVERIFY(previewing(kAllAi, Values{}));
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_PRIVATE_VALUE));

        click(form()->m_pBestViewCheckBox);

        QVERIFY(privateWrites().isEmpty());
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(form()->m_pBestViewCheckBox->isChecked());
        QVERIFY(world.tips().isEmpty());
        QCOMPARE(world.cameraNamed("Camera 1")->privateCap().value(18), 0);
    }

    void levels_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed"); // empty: one step of the arrow key on the slider
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("dialogCount");

        const Values faceAndBestView{{8, 1}, {18, 1}, {21, 3}, {24, 40}};
        QTest::newRow("zoom: one step, on the spot, without the pause")
            << faceAndBestView << "m_pFaceAESlider" << QString() << QStringList{"24=41"} << 41 << 0;
        QTest::newRow("zoom: typing 200 stops at 100")
            << faceAndBestView << "m_pFaceAESlider"
            << "200" << QStringList{"24=2", "24=20", "24=100"} << 100 << 0;
        QTest::newRow("zoom: typing 0 gives 1") << faceAndBestView << "m_pFaceAESlider"
                                                << "0" << QStringList{"24=1"} << 1 << 0;
        QTest::newRow("best-view level: one step behind the dialog")
            << faceAndBestView << "m_pBestViewSlider" << QString() << QStringList{"21=4"} << 4 << 1;
        QTest::newRow("best-view level: typing 0 gives 1") << faceAndBestView << "m_pBestViewSlider"
                                                           << "0" << QStringList{"21=1"} << 1 << 1;
        QTest::newRow("speaker-follow level: typing 9 stops at 5")
            << Values{{19, 1}, {22, 2}} << "m_pSpeakerFollowSlider"
            << "9" << QStringList{"22=5"} << 5 << 1;
    }

    void levels()
    {
        QFETCH(Values, values);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(QStringList, writes);
        QFETCH(int, value);
        QFETCH(int, dialogCount);
        QVERIFY(previewing(kAllAi, values));
        auto* control = ai->findChild<camwise::CSlider*>(slider);
        QLineEdit* field = control == form()->m_pFaceAESlider     ? form()->m_pFaceAELineEdit
                           : control == form()->m_pBestViewSlider ? form()->m_pBestViewLineEdit
                                                                  : form()->m_pSpeakerFollowLineEdit;
        QVERIFY(control->isEnabled() && field->isEnabled());
        const int64_t slept = world.clock->sleptMs();

        if (typed.isEmpty()) {
            QTest::keyClick(control, Qt::Key_Right);
        } else {
            field->selectAll();
            QTest::keyClicks(field, typed);
        }

        QCOMPARE(privateWrites(), writes);
        QCOMPARE(control->value(), value);
        QCOMPARE(field->text(), QString::number(value));
        QCOMPARE(dialogs.shown, dialogCount);
        // only the level writes take the device layer's pause; the zoom follows a drag step by step
        QCOMPARE(world.clock->sleptMs() - slept, int64_t(1000 * dialogCount));
    }

    // Single asks for level 0 at once; the page and the camera's record keep the last real level.
    void single()
    {
        QVERIFY(previewing(kAllAi, Values{{21, 3}}));
        QVERIFY(form()->m_pSignleBtn->isEnabled());
        const int64_t slept = world.clock->sleptMs();

        QTest::mouseClick(form()->m_pSignleBtn, Qt::LeftButton);

        QCOMPARE(privateWrites(), QStringList{"21=0"});
        QCOMPARE(dialogs.shown, 0);
        QCOMPARE(world.clock->sleptMs() - slept, int64_t(1000));
        QCOMPARE(world.cameraNamed("Camera 1")->privateCap().value(21), 3);
        ai->onSourceBtnChanged(1);
        QCOMPARE(form()->m_pBestViewSlider->value(), 3);
        QCOMPARE(form()->m_pBestViewLineEdit->text(), QStringLiteral("3"));
    }

    // The level flags follow the camera shown: one without type 21 after one with it.
    void levelSupportFollowsTheCamera()
    {
        QVERIFY(setUp({camera(1, {}, kAllAi), camera(2, {}, kNoLevels)}));
        QVERIFY(startPreview("Camera 1"));
        world.switchWindow(2);
        QVERIFY(startPreview("Camera 2"));
        world.switchWindow(1);
        ai->onSourceBtnChanged(1);
        world.switchWindow(2);
        ai->onSourceBtnChanged(2);
        trellis::test::ClearJournal();

        click(form()->m_pBestViewCheckBox);

        QCOMPARE(privateWrites(), QStringList{"18=1"});
        QCOMPARE(shown(), QStringLiteral("faceAE=off zoom=- bestView=on level=- single=- speaker=off "
                                         "speakerLevel=- save=yes"));
    }

    void reset_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("expected");
        // The camera puts best view, speaker follow and the levels back (type 20 leaves face AE alone);
        // face AE is offered again and follows its value although the exposure is manual.
        QTest::newRow("camera resets")
            << false
            << "faceAE=on zoom=1 bestView=off level=- single=yes speaker=off speakerLevel=- save=yes";
        QTest::newRow("reset refused: the page still re-reads")
            << true << "faceAE=on zoom=40 bestView=on level=4 single=- speaker=off speakerLevel=- save=yes";
    }

    void reset()
    {
        QFETCH(bool, refused);
        QFETCH(QString, expected);
        QVERIFY(previewing(kAllAi, Values{{8, 1}, {18, 1}, {21, 4}, {24, 40}}, true));
        QCOMPARE(shown(), QStringLiteral("faceAE=- zoom=- bestView=on level=4 single=- speaker=off "
                                         "speakerLevel=- save=yes"));
        if (refused) {
            trellis::test::FailCall(
                keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_PRIVATE_VALUE));
        }
        keelson::LogCapture log;
        const int64_t slept = world.clock->sleptMs();

        QTest::mouseClick(form()->m_pReSetBtn, Qt::LeftButton);

        QCOMPARE(privateWrites(), refused ? QStringList() : QStringList{"20=0"});
        QCOMPARE(log.contains(keelson::LogLevel::Error, "reset four error"), refused);
        QCOMPARE(dialogs.shown, 1);
        // the write's pause, the settling time, the re-read's pause and the pause after the refresh
        QCOMPARE(world.clock->sleptMs() - slept, int64_t(1000 + 1500 + 1000 + 500));
        QCOMPARE(shown(), expected);
    }

    // The preview may stop while the reset's dialog runs: the page then shows what the window shows
    // now, not the camera it had before the wait.
    void resetLooksTheCameraUpAfterTheWait()
    {
        QVERIFY(previewing(kAllAi, Values{{18, 1}, {21, 4}}));
        QMetaObject::invokeMethod(
            world.area.get(), [this] { world.area->onStopPreview(1); }, Qt::QueuedConnection);

        QTest::mouseClick(form()->m_pReSetBtn, Qt::LeftButton);

        QVERIFY(!manager()->getUsbDev(1));
        QCOMPARE(shown(),
                 QStringLiteral("faceAE=- zoom=- bestView=- level=- single=- speaker=- speakerLevel=- "
                                "save=-"));
    }

    // Started in any window, a preview fills the page from the current window's camera; stopped in
    // any window, it clears it; other events leave it alone; events from another thread arrive queued.
    void previewEvents()
    {
        const QString filled = QStringLiteral(
            "faceAE=off zoom=- bestView=on level=2 single=- speaker=off speakerLevel=- save=yes");
        const QString empty =
            QStringLiteral("faceAE=- zoom=- bestView=- level=- single=- speaker=- speakerLevel=- save=-");
        QVERIFY(setUp({camera(1, {}, kAllAi), camera(2, {}, kAllAi)}));
        QCOMPARE(shown(), empty);
        prime("Camera 1", Values{{18, 1}, {21, 2}});
        QVERIFY(startPreview("Camera 1"));
        QCOMPARE(shown(), filled);

        world.switchWindow(2);
        QVERIFY(startPreview("Camera 2"));
        world.switchWindow(1);
        ai->onSourceBtnChanged(1);
        QCOMPARE(shown(), filled);
        world.area->onStopPreview(2);
        QCOMPARE(shown(), empty);
        // the sliders keep their positions while the page is empty
        QCOMPARE(form()->m_pBestViewSlider->value(), 2);

        for (int code : {1, 2, 3, 4, 6, 8, 13}) {
            camwise::PreviewEvent event{code};
            ai->notify(event);
        }
        QCOMPARE(shown(), empty);
        camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
        ai->notify(started);
        QCOMPARE(shown(), filled);

        std::thread refresh([this] {
            camwise::PreviewEvent stopped{camwise::PreviewEvent::PreviewStopped};
            ai->notify(stopped);
        });
        refresh.join();
        QCOMPARE(shown(), filled);
        QTRY_COMPARE(shown(), empty);
    }

    // A page made while its window previews shows that camera; Save asks for the re-apply.
    void madeWhilePreviewingAndSave()
    {
        QVERIFY(previewing(kAllAi, Values{{19, 1}, {22, 3}}));
        AIParamFrame late;
        QCOMPARE(late.form()->m_pSpeakerFollowCheckBox->isChecked(), true);
        QVERIFY(late.form()->m_pSaveBtn->isEnabled());

        QSignalSpy save(ai.get(), &AIParamFrame::signalAIParamFrameSave);
        QTest::mouseClick(form()->m_pSaveBtn, Qt::LeftButton);
        QCOMPARE(save.count(), 1);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    // Without a camera the widget steps still happen and nothing reaches the SDK.
    void noCamera()
    {
        QVERIFY(setUp({camera(1, {}, kAllAi)}));
        form()->m_pFaceAESlider->setValue(7);
        QCOMPARE(form()->m_pFaceAELineEdit->text(), QStringLiteral("7"));
        ai->onBestViewChanged(Qt::Checked);
        QVERIFY(!form()->m_pSignleBtn->isEnabled());
        ai->onSingleBtnClicked();
        QTest::mouseClick(form()->m_pReSetBtn, Qt::LeftButton);
        ai->onResetBtnClicked();

        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        QCOMPARE(dialogs.shown, 1); // the switch's; Reset without a camera opens none
    }

    void balloons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("face AE") << "m_pFaceTipBtn" << 0 << "Kestrel_Client.FaceAE.msg";
        QTest::newRow("best view") << "m_pBestViewTipBtn" << 1 << "Kestrel_Client.BestView.msg";
        QTest::newRow("speaker follow")
            << "m_pSpeakerFollowTipBtn" << 2 << "Kestrel_Client.SpeakerFollow.msg";
    }

    void balloons()
    {
        QFETCH(QString, button);
        QFETCH(int, row);
        QFETCH(QString, text);
        QVERIFY(setUp({camera(1, {}, kAllAi)}));
        auto* tipButton = ai->findChild<camwise::TipInfoBtn*>(button);
        camwise::TipInfoFrame* balloon = std::vector<camwise::TipInfoFrame*>{
            ai->faceAETipFrame(), ai->bestViewTipFrame(), ai->speakerFollowTipFrame()}[size_t(row)];
        QVERIFY(!balloon->isVisible());

        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(tipButton, &enter);

        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->textLabel()->text(), text);
        QCOMPARE(balloon->pos(), camwise::parampage::balloonPosition(tipButton, balloon->width()));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tipButton, &leave);
        QVERIFY(!balloon->isVisible());
    }

    // Best view frames the people in the room: the tile's picture closes in on the scene's middle, so
    // the white bar at its left edge gives way to the yellow one, and comes back when it is off.
    void bestViewFramesThePicture()
    {
        QVERIFY(previewing(kAllAi, Values{}));
        QLabel* surface = world.area->getPreviewVideoWnd(1);
        auto edgeTurns = [surface](bool (*colour)(QRgb)) {
            return QTest::qWaitFor(
                [&] {
                    trellis::test::PumpFrames(1);
                    return colour(leftEdge(surface));
                },
                5000);
        };
        QVERIFY(edgeTurns(isWhite));

        click(form()->m_pBestViewCheckBox);
        QVERIFY(edgeTurns(isYellow));

        click(form()->m_pBestViewCheckBox);
        QVERIFY(edgeTurns(isWhite));
        QCOMPARE(privateWrites(), (QStringList{"18=1", "18=0"}));
    }
};

VISTRO_TEST_MAIN(tst_AIParamFrame)
#include "tst_aiparamframe.moc"
