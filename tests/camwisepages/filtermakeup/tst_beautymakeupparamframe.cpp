// The make-up page on the simulated world: a camera previewing in window 1 through the preview area,
// the page switched on as the container does, worked through its style tiles, slider and level field.
// What reached the engine comes from the player library's journal; rows are read back from
// "TextSetting.db".
#include "BeautyMakeUpParamFrame.h"
#include "FilterMakeUpWorld.h"
#include "TestMain.h"
#include "ui_BeautyMakeUpParamFrame.h"

using namespace filtermakeuptest;
using camwise::BeautyMakeUpParamFrame;

namespace {
// Engine function names as they appear in the player library's journal; engine() and
// engineFunctions() filter and list entries by these names.
const char* const kMakeup = "Reelo_FU_SetMakeupEffects";
const char* const kSwitch = "Reelo_FU_SetLightMakeupEnable";
// Tile indexes in the page's tile order, matching the caption list in formAndTexts: Remover is 0,
// Punk is 3 and Winter is 10.
const int kRemover = 0;
const int kPunk = 3;
const int kWinter = 10;
} // namespace

class tst_BeautyMakeUpParamFrame : public QObject, TileLevelPageFixture<BeautyMakeUpParamFrame>
{
    Q_OBJECT

public:
    // The three strings name the table and its name and level columns, which stored(), storeRow()
    // and row() read and write for this page.
    tst_BeautyMakeUpParamFrame() : TileLevelPageFixture("MakeupTable", "MakeupName", "MakeupLevel") {}

private:
    // Collects every tile index whose tile shows the selection mark; the tests compare it with a
    // one-element list, so exactly one marked tile is expected each time.
    QList<int> selected() const
    {
        QList<int> out;
        for (int i = 0; i < BeautyMakeUpParamFrame::kMakeupCount; ++i) {
            if (isSelected(page->tile(i))) {
                out << i;
            }
        }
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(world.setUpDatabase()); }

    void cleanup()
    {
        // The page is released before the world is finished, so the next test builds a fresh page
        // on a fresh world.
        page.reset();
        world.finish();
    }

    // "mitao" is none of the styles: the next page keeps "Remover" while showing the stored level.
    void firstStart()
    {
        QVERIFY(start(2));
        build();
        // The first start inserts "mitao" at 50, yet this page still shows Remover at level 0.
        QCOMPARE(stored(), QStringList{row("mitao", 50)});
        QCOMPARE(selected(), QList<int>{kRemover});
        QCOMPARE(slider()->value(), 0);
        QCOMPARE(levelBox()->text(), QStringLiteral("0"));

        // A second build reads the inserted row: the slider shows 50, and the style stays Remover
        // because "mitao" matches no tile.
        page.reset();
        build();
        QCOMPARE(selected(), QList<int>{kRemover});
        QCOMPARE(page->makeupType(), kRemover);
        QCOMPARE(slider()->value(), 50);
        QCOMPARE(stored(), QStringList{row("mitao", 50)});
        // Neither build sent anything to the engine.
        QVERIFY(reelctl::test::Journal().empty());
    }

    void removerIsCurrentUntilAnotherStyle()
    {
        QVERIFY(start(2));
        storeRow("Remover", 40);
        build();
        // Remover is already current, so clicking it sends nothing.
        clickTile(page->tile(kRemover));
        QVERIFY(reelctl::test::Journal().empty());

        clickTile(page->tile(kPunk));
        QCOMPARE(stored(), QStringList{row("Punk", 40)});
        // The journal is cleared so that only the calls from the next Remover click are compared.
        reelctl::test::ClearJournal();
        clickTile(page->tile(kRemover));

        // Going back to Remover sends the light make-up switch once and then two make-up calls,
        // both with engine id 0 at the kept level 40.
        QCOMPARE(engineFunctions(), QStringList({kSwitch, kMakeup, kMakeup}));
        QCOMPARE(engine(kSwitch), QStringList{"enable=1"});
        QCOMPARE(engine(kMakeup), QStringList({"id=0 level=40", "id=0 level=40"}));
        // Every call went to the port of the camera previewing in window 1.
        for (const auto& entry : reelctl::test::Journal()) {
            QCOMPARE(entry.loginId, world.port());
        }
        QCOMPARE(stored(), QStringList{row("Remover", 40)});
        QCOMPARE(selected(), QList<int>{kRemover});
    }

    void selectedStyleClickedDoesNothing()
    {
        QVERIFY(start(2));
        storeRow("Punk", 40);
        build();
        // The update count is taken here, so the check below expects no further update from
        // clicking the current style.
        QVERIFY(world.db.countUpdates("MakeupTable"));
        clickTile(page->tile(kPunk));
        QVERIFY(reelctl::test::Journal().empty());
        QCOMPARE(world.db.updates(), 0);
    }

    void choiceWithoutACameraIsKeptInMemory()
    {
        QVERIFY(start(2, false));
        storeRow("Plum", 30);
        build(false);
        // The tile is enabled by hand because a page built without a preview disables its tiles,
        // as clearedPage shows.
        page->tile(kPunk)->setEnabled(true);
        clickTile(page->tile(kPunk));
        QCOMPARE(selected(), QList<int>{kPunk});
        QVERIFY(reelctl::test::Journal().empty());
        QCOMPARE(stored(), QStringList{row("Plum", 30)});

        // Starting Camera 1 in the combo box and switching the page on, in that order, is how the
        // container brings the page up.
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        page->setBeautyEnabled(true);
        QCOMPARE(selected(), QList<int>{kPunk});
        QCOMPARE(page->makeupType(), kPunk);
        QCOMPARE(stored(), QStringList{row("Plum", 30)});
        // The next accepted level change stores the style from memory.
        keyTo(slider(), 31);
        QCOMPARE(engine(kMakeup).last(), QStringLiteral("id=3 level=31"));
        QCOMPARE(stored(), QStringList{row("Punk", 31)});
    }

    void levelField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shown");
        // The emptied field has put the slider at 0 already; the letters follow its "0".
        QTest::newRow("not a number") << "abc" << 0 << "0abc";
        // 150 is above the slider's maximum of 99, so the level clamps to 99 and the field shows
        // the clamped value.
        QTest::newRow("above the slider") << "150" << 99 << "99";
    }
    void levelField()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QString, shown);
        QVERIFY(start(2));
        storeRow("Punk", 20);
        build();
        // Typing goes through the field's own handling: the slider moves, the level reaches the
        // engine and the row is stored.
        typeInto(levelBox(), typed);
        QCOMPARE(slider()->value(), level);
        QCOMPARE(levelBox()->text(), shown);
        QCOMPARE(engine(kMakeup).last(), QStringLiteral("id=3 level=%1").arg(level));
        QCOMPARE(stored(), QStringList{row("Punk", level)});
    }

    void storedRowIsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("index");
        // Plum is tile 7 and Winter is tile 10; both names must map back to their tiles on load.
        QTest::newRow("level 37") << "Plum" << 37 << 7;
        QTest::newRow("Winter") << "Winter" << 60 << kWinter;
    }
    void storedRowIsShown()
    {
        QFETCH(QString, name);
        QFETCH(int, level);
        QFETCH(int, index);
        QVERIFY(start(2));
        storeRow(name, level);
        build();
        QCOMPARE(slider()->value(), level);
        QCOMPARE(levelBox()->text(), QString::number(level));
        QCOMPARE(page->makeupType(), index);
        QCOMPARE(selected(), QList<int>{index});
        QVERIFY(reelctl::test::Journal().empty());
        // The stored style goes to the engine with the next level change, by its engine id.
        keyTo(slider(), level + 1);
        // Engine ids differ from tile indexes: Winter on tile 10 is sent as id 9, and Plum on tile
        // 7 as id 6.
        const int engineId = index == kWinter ? 9 : 6;
        QCOMPARE(engine(kMakeup).last(), QStringLiteral("id=%1 level=%2").arg(engineId).arg(level + 1));
    }

    void engineRefuses()
    {
        QVERIFY(start(2));
        storeRow("Plum", 30);
        build();
        keelson::LogCapture log;
        // One hundred refusals cover every make-up call this test makes, so none of them succeeds.
        reelctl::test::FailCall(reelctl::test::Fault(kMakeup, REELO_ERR_NO_PORT).times(100));

        clickTile(page->tile(kPunk));
        QVERIFY(log.contains(keelson::LogLevel::Error, "SetMakeup failed"));
        QCOMPARE(selected(), QList<int>{kPunk});
        keyTo(slider(), 35);
        // Each refused call is logged, and the stored row stays at Plum 30 even though the marked
        // tile moved to Punk.
        QCOMPARE(log.count("SetMakeup failed"), 6);
        QCOMPARE(stored(), QStringList{row("Plum", 30)});
    }

    void deviceKindOneDisablesEverything()
    {
        QVERIFY(start(1));
        build();
        for (int i = 0; i < BeautyMakeUpParamFrame::kMakeupCount; ++i) {
            QVERIFY(!page->tile(i)->isEnabled());
        }
        QVERIFY(!slider()->isEnabled());
        QVERIFY(!levelBox()->isEnabled());
    }

    // Built without a preview: disabled at 50; the record, the marks and the store untouched.
    void clearedPage()
    {
        QVERIFY(start(2, false));
        storeRow("Punk", 30);
        build(false);
        QCOMPARE(slider()->value(), 50);
        QCOMPARE(levelBox()->text(), QStringLiteral("50"));
        QVERIFY(!slider()->isEnabled() && !levelBox()->isEnabled() && !page->tile(3)->isEnabled());
        // The mark stays on Remover although Punk is stored, because a page built without a
        // preview does not load the row.
        QCOMPARE(selected(), QList<int>{kRemover});
        QCOMPARE(stored(), QStringList{row("Punk", 30)});
        QVERIFY(reelctl::test::Journal().empty());
    }

    void unreadableTable()
    {
        QVERIFY(start(2));
        storeRow("Plum", 30);
        // With the table renamed, the page's select fails during build; renaming it back before
        // switching on lets any later write reach the real table, yet the row below stays
        // unchanged.
        QVERIFY(world.db.exec(QStringLiteral("alter table MakeupTable rename to MakeupTableAway")));
        build(false);
        QVERIFY(world.db.exec(QStringLiteral("alter table MakeupTableAway rename to MakeupTable")));
        page->setBeautyEnabled(true);
        keyTo(slider(), 12);
        // The unread row leaves the style at Remover, so the level goes out with engine id 0.
        QCOMPARE(engine(kMakeup).last(), QStringLiteral("id=0 level=12"));
        clickTile(page->tile(kPunk));
        QCOMPARE(stored(), QStringList{row("Plum", 30)});
    }

    void formAndTexts()
    {
        QVERIFY(start(2));
        build();
        QCOMPARE(page->windowTitle(), QStringLiteral("BeautyMakeUpParamFrame"));
        QCOMPARE(page->form()->m_pFilterLevelLabel->strText(), QStringLiteral("Level"));
        QCOMPARE(slider()->maximum(), 99);
        // Without a validator the field accepts any text, which is why "abc" can stand after the
        // "0" in levelField.
        QVERIFY(!levelBox()->validator());
        // Captions in tile order; each tile's button number equals its index.
        const QStringList names = {"Remover", "PeachFlower",    "NextDoor", "Punk",  "MapleLeaf",
                                   "Retro",   "KoiFish",        "Plum",     "Sweet", "RedTea",
                                   "Winter",  "MakeUpPersonal", "Cream",    "Clean", "GrapeFruit"};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(page->tile(i)->captionLabel()->text(), names[i]);
            QCOMPARE(page->tile(i)->btnNum(), i);
        }
        QCOMPARE(page->tile(kRemover)->form()->pushButton->styleSheet(),
                 QStringLiteral("QPushButton {border-image:url();}"));
        const QString winter = QStringLiteral(":/FaceBeauty/images/FaceBeauty/makeup_ winter.png");
        QVERIFY(page->tile(kWinter)->form()->pushButton->styleSheet().contains(winter));
        QVERIFY(!QImage(winter).isNull());
        QCOMPARE(page->tile(kWinter), page->form()->m_pWinterBtn);
    }

    // Punk at level 99 tints the lips of window 1's picture (the ramp below the bars, grey, so red
    // minus green is about 0 there); Remover takes it away.
    void punkShowsInThePreview()
    {
        QVERIFY(start(2));
        storeRow("Remover", 0);
        build();
        QWidget* video = world.area->getPreviewVideoWnd(1);
        // Red minus green per pixel, averaged by meanOver over a region of the grabbed window
        // given as fractions of its size.
        const auto redness = [](QRgb p) { return double(qRed(p) - qGreen(p)); };
        const auto lips = [&] { return meanOver(video->grab().toImage(), redness, 0.45, 0.68, 0.55, 0.72); };
        QVERIFY(showFrames());
        const double before = lips();

        // The slider is taken to 99 first, so Punk is applied at full level when it is chosen.
        dragToEnd(slider(), true);
        QCOMPARE(slider()->value(), 99);
        clickTile(page->tile(kPunk));
        QVERIFY(showFrames());
        const double punk = lips();
        // The lips must gain more than 15 in redness with Punk and come back within 3 of the start
        // after Remover.
        QVERIFY2(punk > before + 15, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(punk)));

        clickTile(page->tile(kRemover));
        QVERIFY(showFrames());
        const double remover = lips();
        QVERIFY2(qAbs(remover - before) < 3, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(remover)));
    }
};

VISTRO_TEST_MAIN(tst_BeautyMakeUpParamFrame)
#include "tst_beautymakeupparamframe.moc"
