// The beauty container on the simulated world, hosted as the plug-in would host it: created with a
// parent before a preview starts, attached to the preview area as the central frame attaches the
// pages, detached before it is deleted. The master switch is worked from the keyboard; what reached
// the engine comes from the player library's journal, the stored switch from "TextSetting.db".
#include "BeautifulTypeParamFrame.h"
#include "BeautyMakeUpParamFrame.h"
#include "BeautyParamFrame.h"
#include "FaceBeautyBtnFrame.h"
#include "FaceBeautyParamFrame.h"
#include "FilterMakeUpWorld.h"
#include "FilterParamFrame.h"
#include "ParamPageKit.h"
#include "TestMain.h"
#include "TipInfoFrame.h"
#include "ui_BeautifulTypeParamFrame.h"
#include "ui_BeautyMakeUpParamFrame.h"
#include "ui_BeautyParamFrame.h"
#include "ui_FaceBeautyBtnFrame.h"
#include "ui_FaceBeautyParamFrame.h"
#include "ui_FilterParamFrame.h"

#include <QCheckBox>

using namespace filtermakeuptest;
using camwise::FaceBeautyParamFrame;

namespace {
// Engine function names for the master beauty switch and the light make-up switch, as recorded in
// the journal.
const char* const kBeautySwitch = "Reelo_FU_SetFaceBeautyEnable";
const char* const kMakeupSwitch = "Reelo_FU_SetLightMakeupEnable";

// A camera that is not flagged for beautification (no private type 23 in its capability field).
usbsim::DeviceDesc plainCamera(int n)
{
    return pagestest::camera(n, {}, "00000000");
}
} // namespace

// Hosts the container as the plug-in would: a parent widget owns the frame, and the preview area
// sees it through attach and detach.
class tst_FaceBeautyParamFrame : public QObject
{
    Q_OBJECT

    BeautyWorld world;
    // The host is the frame's Qt parent, so resetting the host deletes the frame.
    std::unique_ptr<QWidget> host;
    FaceBeautyParamFrame* frame = nullptr;

    QStringList stored()
    {
        // Reads back every row of the stored switch table; row() formats the single row the tests
        // expect.
        return world.db.rows(QStringLiteral("select Template, BeautyEnable from BeautyEnableTable"));
    }
    static QString row(int on) { return QStringLiteral("Template=1 BeautyEnable=%1").arg(on); }
    void storeSwitch(int on)
    {
        // Stores the switch under template 1 before build, so the frame starts from a known value.
        world.db.exec(QStringLiteral("insert into BeautyEnableTable values(1, %1)").arg(on));
    }
    bool setUp(const std::vector<usbsim::DeviceDesc>& cameras)
    {
        if (!world.setUp(cameras)) {
            return false;
        }
        // Tables are emptied and the player library is reset, so each test starts with no stored
        // rows, an empty journal and no faults.
        emptyAllTables(world);
        reelctl::test::Reset();
        return true;
    }
    void build()
    {
        // The frame is created with its parent before any preview starts, then attached, then
        // shown.
        host = std::make_unique<QWidget>();
        frame = new FaceBeautyParamFrame(host.get());
        world.area->attach(frame);
        host->show();
    }
    void destroy()
    {
        // The frame is detached from the preview area before its host deletes it.
        if (frame) {
            world.area->detach(frame);
        }
        host.reset();
        frame = nullptr;
    }
    void preview(const std::string& name) { world.pick(world.ui()->camCombox, world.cameraIndex(name)); }
    QCheckBox* box() const { return frame->form()->m_pFaceBeautyCheckBox; }
    void toggleBox()
    {
        box()->setFocus();
        // Space on the focused check box toggles it as a user would, so its signals run.
        QTest::keyClick(box(), Qt::Key_Space);
    }
    // One control of each sub-page: skin Buff, Whiten and Red rows, face-shape Big-eye, filter and
    // make-up levels.
    QList<bool> pagesEnabled() const
    {
        // These six checks follow the order of the rows in switchedOn_data: Buff, Whiten, Red,
        // Big-eye, filter level, make-up level.
        return {frame->skinPage()->form()->m_pBuffSlider->isEnabled(),
                frame->skinPage()->form()->m_pWhiteSlider->isEnabled(),
                frame->skinPage()->form()->m_pRedSlider->isEnabled(),
                frame->faceShapePage()->form()->m_pBigEyeSlider->isEnabled(),
                frame->filterPage()->form()->m_pFilterLevelSlider->isEnabled(),
                frame->makeUpPage()->form()->m_pFilterLevelSlider->isEnabled()};
    }
    QAbstractButton* pageBtn(int index) const { return frame->form()->faceBeautyBtnFrame->button(index); }

private slots:
    void initTestCase() { QVERIFY(world.setUpDatabase()); }

    void cleanup()
    {
        destroy();
        world.finish();
    }

    void switchedOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("enabled");
        // Device kind 2 enables every page; kind 1 enables only the Buff and Whiten rows.
        QTest::newRow("kind 2: every page") << 2 << QList<bool>({true, true, true, true, true, true});
        QTest::newRow("kind 1: Buff and Whiten only")
            << 1 << QList<bool>({true, true, false, false, false, false});
    }
    void switchedOn()
    {
        QFETCH(int, kind);
        QFETCH(QList<bool>, enabled);
        QVERIFY(setUp({beautyCamera(1, kind)}));
        build();
        // The box stays disabled until a camera is previewing.
        QVERIFY(!box()->isEnabled());
        preview("Camera 1");
        QVERIFY(box()->isEnabled());
        QVERIFY(!box()->isChecked());
        // The journal is cleared so that only the toggle's calls are checked.
        reelctl::test::ClearJournal();

        toggleBox();

        QVERIFY(box()->isChecked());
        QCOMPARE(stored(), QStringList{row(1)});
        // The first two calls must be the beauty switch and then the make-up switch; later calls
        // are not checked here.
        QCOMPARE(engineFunctions().mid(0, 2), QStringList({kBeautySwitch, kMakeupSwitch}));
        QCOMPARE(engine(kBeautySwitch).first(), QStringLiteral("enable=1"));
        QCOMPARE(engine(kMakeupSwitch), QStringList{"enable=1"});
        QCOMPARE(reelctl::test::Journal().front().loginId, world.port());
        QCOMPARE(pagesEnabled(), enabled);

        // Turning the box off stores 0, sends the make-up switch off and disables every sub-page
        // control.
        toggleBox();
        QCOMPARE(stored(), QStringList{row(0)});
        QCOMPARE(engine(kMakeupSwitch).last(), QStringLiteral("enable=0"));
        QCOMPARE(pagesEnabled(), QList<bool>({false, false, false, false, false, false}));
    }

    // The switch is stored whatever the engine answers.
    void refusedSwitchIsStored()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        build();
        preview("Camera 1");
        // Both switches are refused for every call in this test.
        reelctl::test::FailCall(reelctl::test::Fault(kBeautySwitch, REELO_ERR_NO_PORT).times(100));
        reelctl::test::FailCall(reelctl::test::Fault(kMakeupSwitch, REELO_ERR_NO_PORT).times(100));
        toggleBox();
        QCOMPARE(stored(), QStringList{row(1)});
    }

    // A start in window 2 while window 2 is current leaves window 1 alone; the same event while window 1
    // is current re-applies window 1's stored switch to its camera and stores nothing.
    void startInAnotherWindow()
    {
        QVERIFY(setUp({beautyCamera(1, 2), beautyCamera(2, 2)}));
        storeSwitch(1);
        build();
        preview("Camera 1");
        QVERIFY(box()->isChecked());
        // The port of window 1's camera is kept while window 1 is current, to check the re-applied
        // calls against it.
        const int port1 = world.port();
        QVERIFY(world.db.countUpdates("BeautyEnableTable"));

        world.switchWindow(2);
        reelctl::test::ClearJournal();
        preview("Camera 2");
        QVERIFY(pagestest::manager()->getUsbDev(2));
        QVERIFY(engine(kBeautySwitch).isEmpty());

        world.switchWindow(1);
        reelctl::test::ClearJournal();
        // The start event is delivered straight to the frame while window 1 is current.
        camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
        frame->notify(started);

        QCOMPARE(engine(kBeautySwitch).last(), QStringLiteral("enable=1"));
        QCOMPARE(engine(kMakeupSwitch), QStringList{"enable=1"});
        for (const auto& entry : reelctl::test::Journal(kMakeupSwitch)) {
            QCOMPARE(entry.loginId, port1);
        }
        // Re-applying the stored switch writes nothing to the database.
        QCOMPARE(world.db.updates(), 0);
        QCOMPARE(stored(), QStringList{row(1)});
    }

    // A start that finds window 1's camera without the beauty flag unchecks the box with its signals
    // on, so the checked switch is stored as off.
    void startWithoutTheBeautyFlag()
    {
        QVERIFY(setUp({plainCamera(1)}));
        // Here the preview runs before the frame is built, so the box is already enabled at build.
        preview("Camera 1");
        build();
        QVERIFY(box()->isEnabled());
        toggleBox();
        QCOMPARE(stored(), QStringList{row(1)});

        camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
        frame->notify(started);

        QVERIFY(!box()->isChecked());
        QVERIFY(!box()->isEnabled());
        QCOMPARE(stored(), QStringList{row(0)});
    }

    void stopClearsWithoutStoring()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        storeSwitch(1);
        build();
        preview("Camera 1");
        QVERIFY(box()->isChecked());
        QCOMPARE(pagesEnabled(), QList<bool>({true, true, true, true, true, true}));
        reelctl::test::ClearJournal();

        // Picking the last combo box entry stops the preview in window 1.
        world.pick(world.ui()->camCombox, world.ui()->camCombox->count() - 1); // stop the preview
        QVERIFY(!pagestest::manager()->getUsbDev(1));

        QVERIFY(!box()->isChecked());
        QVERIFY(!box()->isEnabled());
        QVERIFY(!frame->form()->m_pFaceBeautyLabel->isEnabled());
        QCOMPARE(pagesEnabled(), QList<bool>({false, false, false, false, false, false}));
        // The stop clears the box without storing, so the row still holds 1 and no switch call is
        // sent.
        QCOMPARE(stored(), QStringList{row(1)});
        QVERIFY(engine(kBeautySwitch).isEmpty());
    }

    void pageButtons()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        build();
        QCOMPARE(frame->currentPage(), frame->skinPage());
        QVERIFY(frame->skinPage()->isVisible());
        QVERIFY(pageBtn(0)->isChecked());

        // Clicking the button of the page already shown keeps the skin page in place.
        QTest::mouseClick(pageBtn(0), Qt::LeftButton);
        QCOMPARE(frame->currentPage(), frame->skinPage());
        QVERIFY(frame->skinPage()->isVisible());

        QTest::mouseClick(pageBtn(2), Qt::LeftButton);
        QCOMPARE(frame->currentIndex(), 2);
        QVERIFY(frame->filterPage()->isVisible());
        QVERIFY(!frame->skinPage()->isVisible());
        QVERIFY(pageBtn(2)->isChecked());
        // The parameter layout holds only the current page, at index 0.
        QCOMPARE(frame->form()->paramLayout->indexOf(frame->filterPage()), 0);
        QCOMPARE(frame->form()->paramLayout->count(), 1);

        // An index outside 0 to 3 shows no page; the next switch has nothing to take out.
        emit frame->form()->faceBeautyBtnFrame->signialSourceBtnClicked(7);
        QVERIFY(!frame->currentPage());
        QVERIFY(!frame->filterPage()->isVisible());
        QCOMPARE(frame->form()->paramLayout->count(), 0);
        QTest::mouseClick(pageBtn(3), Qt::LeftButton);
        QCOMPARE(frame->currentPage(), frame->makeUpPage());
        QVERIFY(frame->makeUpPage()->isVisible());
        QCOMPARE(frame->form()->paramLayout->count(), 1);
    }

    // Each button row keeps its own last click: a container built after an earlier one starts at skin.
    void secondContainerSwitchesPages()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        build();
        QTest::mouseClick(pageBtn(2), Qt::LeftButton);
        QVERIFY(frame->filterPage()->isVisible());
        destroy();

        build();
        QTest::mouseClick(pageBtn(2), Qt::LeftButton);
        QCOMPARE(frame->currentPage(), frame->filterPage());
        QVERIFY(frame->filterPage()->isVisible());
        QVERIFY(!frame->skinPage()->isVisible());
    }

    // Building with an empty table inserts the switch as off before any preview starts.
    void firstStartInsertsTheSwitchOff()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        build();
        QCOMPARE(stored(), QStringList{row(0)});
        preview("Camera 1");
        QVERIFY(!box()->isChecked());
    }

    void balloonAndTexts()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        build();
        camwise::TipInfoFrame* balloon = frame->tipFrame();
        // The balloon has no parent widget and stays hidden until the tip button asks for it.
        QVERIFY(!balloon->parent());
        QVERIFY(!balloon->isVisible());
        emit frame->form()->m_pFaceBeautyTipBtn->showTipInfoFrame();
        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->textLabel()->text(), QStringLiteral("Kestrel_Client.EnableFaceBeauty.msg"));
        // The balloon is placed by the shared helper from the tip button and the balloon's width.
        QCOMPARE(balloon->pos(),
                 camwise::parampage::balloonPosition(frame->form()->m_pFaceBeautyTipBtn, balloon->width()));
        emit frame->form()->m_pFaceBeautyTipBtn->hideTipInfoFrame();
        QVERIFY(!balloon->isVisible());

        QCOMPARE(frame->form()->m_pFaceBeautyLabel->strText(),
                 QStringLiteral("Kestrel_Client.FaceBeauty.name"));
        QCOMPARE(
            QStringList({pageBtn(0)->text(), pageBtn(1)->text(), pageBtn(2)->text(), pageBtn(3)->text()}),
            QStringList({"Beauty", "BeautifulType", "Filter", "Makeup"}));
        // Retranslating the button row keeps the make-up caption as it was.
        frame->form()->faceBeautyBtnFrame->retranslate();
        QCOMPARE(pageBtn(3)->text(), QStringLiteral("Makeup"));
    }

    // The layer keeps a port's levels while it is switched off: off takes Whiten away, on brings it back.
    void switchShowsInThePreview()
    {
        QVERIFY(setUp({beautyCamera(1, 2)}));
        storeSwitch(1);
        build();
        preview("Camera 1");
        QVERIFY(box()->isChecked());
        QWidget* video = world.area->getPreviewVideoWnd(1);
        // The Whiten slider reaches 100, unlike the filter and make-up sliders, which stop at 99.
        dragToEnd(frame->skinPage()->form()->m_pWhiteSlider, true);
        QCOMPARE(frame->skinPage()->form()->m_pWhiteSlider->value(), 100);
        QVERIFY(showFrames());
        const double on = meanOver(video->grab().toImage(), luma);

        toggleBox();
        QVERIFY(showFrames());
        const double off = meanOver(video->grab().toImage(), luma);
        // Switching off must darken the picture by more than 20 in mean luma; switching back on
        // must return within 3 of the first reading.
        QVERIFY2(off < on - 20, qPrintable(QStringLiteral("%1 -> %2").arg(on).arg(off)));

        toggleBox();
        QVERIFY(showFrames());
        const double again = meanOver(video->grab().toImage(), luma);
        QVERIFY2(qAbs(again - on) < 3, qPrintable(QStringLiteral("%1 -> %2").arg(on).arg(again)));
    }
};

VISTRO_TEST_MAIN(tst_FaceBeautyParamFrame)
#include "tst_facebeautyparamframe.moc"
