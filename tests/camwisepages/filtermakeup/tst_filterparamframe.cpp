// The filter page on the simulated world: a camera previewing in window 1 through the preview area,
// the page switched on as the container does, worked through its tiles, slider and number box. What
// reached the engine comes from the player library's journal; rows are read back from "TextSetting.db".
#include "FilterMakeUpWorld.h"
#include "FilterParamFrame.h"
#include "TestMain.h"
#include "ui_FilterParamFrame.h"

using namespace filtermakeuptest;
using camwise::FilterParamFrame;

namespace {
const char* const kFilter = "Reelo_FU_SetFilterEffect";
const int kPink = 2;
const int kGray = 9;
} // namespace

class tst_FilterParamFrame : public QObject, TileLevelPageFixture<FilterParamFrame>
{
    Q_OBJECT

public:
    tst_FilterParamFrame() : TileLevelPageFixture("FilterTable", "FilterName", "FilterLevel") {}

private slots:
    void initTestCase() { QVERIFY(world.setUpDatabase()); }

    void cleanup()
    {
        page.reset();
        world.finish();
    }

    // "Original" is current from the start although the engine never received it.
    void currentTileDoesNothing()
    {
        QVERIFY(start(2));
        storeRow("origin", 40);
        build();
        QVERIFY(world.db.countUpdates("FilterTable"));
        reelctl::test::ClearJournal();
        clickTile(page->tile(0));
        QVERIFY(reelctl::test::Journal().empty());
        QCOMPARE(world.db.updates(), 0);
    }

    void tileSendsFilterThenLevelAndStores()
    {
        QVERIFY(start(2));
        build();
        keyTo(slider(), 70);
        reelctl::test::ClearJournal();

        clickTile(page->tile(kPink));

        QCOMPARE(engineFunctions(), QStringList({kFilter, "Reelo_FU_SetFaceBeautyEnable", kFilter}));
        const QStringList sent = engine(kFilter);
        QCOMPARE(field(sent[0], "id"), 2);
        QCOMPARE(field(sent[0], "variant"), 5);
        QCOMPARE(field(sent[1], "level"), 70);
        QCOMPARE(engine("Reelo_FU_SetFaceBeautyEnable"), QStringList{"enable=1"});
        for (const auto& entry : reelctl::test::Journal()) {
            QCOMPARE(entry.loginId, world.port());
        }
        QCOMPARE(stored(), QStringList{row("fennen5", 70)});
        QVERIFY(isSelected(page->tile(kPink)));
        QVERIFY(!isSelected(page->tile(0)));
    }

    void unknownStoredNameShowsOriginal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("not a filter") << "bailiang5";
    }
    void unknownStoredNameShowsOriginal()
    {
        QFETCH(QString, name);
        QVERIFY(start(2));
        storeRow(name, 30);
        build();
        QCOMPARE(page->filterType(), 0);
        QVERIFY(isSelected(page->tile(0)));
        for (int i = 1; i < FilterParamFrame::kFilterCount; ++i) {
            QVERIFY(!isSelected(page->tile(i)));
        }
        QCOMPARE(slider()->value(), 30);
    }

    void storedFilterIsShownNotSent()
    {
        QVERIFY(start(2));
        storeRow("zhiganhui5", 0);
        build();
        QCOMPARE(page->filterType(), kGray);
        QVERIFY(isSelected(page->tile(kGray)));
        QVERIFY(engine(kFilter).isEmpty());
    }

    void firstStart()
    {
        QVERIFY(start(2));
        build();
        QCOMPARE(stored(), QStringList{row("origin", 50)});
        QCOMPARE(page->record().FilterName, std::string());
        QCOMPARE(page->record().FilterLevel, 0.0);
        QCOMPARE(slider()->value(), 0);
        QCOMPARE(levelBox()->text(), QStringLiteral("0"));
    }

    // Built without a preview in window 1: disabled at 50. The first load then moves the slider with
    // its signals on, so the level goes to the engine and the accepted level is stored.
    void clearedPageThenLoadSendsTheLevel()
    {
        QVERIFY(start(2, false));
        storeRow("fennen5", 70);
        build(false);
        QCOMPARE(slider()->value(), 50);
        QCOMPARE(levelBox()->text(), QStringLiteral("50"));
        QVERIFY(!slider()->isEnabled() && !levelBox()->isEnabled() && !page->tile(0)->isEnabled());

        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        page->setBeautyEnabled(true);
        QCOMPARE(slider()->value(), 70);
        QCOMPARE(field(engine(kFilter).last(), "level"), 70);
        QCOMPARE(stored(), QStringList{row("fennen5", 70)});
        QVERIFY(isSelected(page->tile(kPink)));
    }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        QTest::newRow("150 clamps to 99") << "150" << 99;
        QTest::newRow("not a number gives 0") << "abc" << 0;
        QTest::newRow("in range") << "42" << 42;
    }
    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QVERIFY(start(2));
        storeRow("origin", 20);
        build();
        typeInto(levelBox(), typed);
        QCOMPARE(slider()->value(), level);
        QCOMPARE(field(engine(kFilter).last(), "level"), level);
        QCOMPARE(stored(), QStringList{row("origin", level)});
    }

    void deviceKindOneDisablesEverything()
    {
        QVERIFY(start(1));
        build();
        for (int i = 0; i < FilterParamFrame::kFilterCount; ++i) {
            QVERIFY(!page->tile(i)->isEnabled());
        }
        QVERIFY(!slider()->isEnabled());
        QVERIFY(!levelBox()->isEnabled());
    }

    void refusedLevelOnATile()
    {
        QVERIFY(start(2));
        storeRow("origin", 30);
        build();
        keelson::LogCapture log;
        reelctl::test::ClearJournal();
        // The filter choice goes through; the level sent after it is refused.
        reelctl::test::FailCall(reelctl::test::Fault(kFilter, REELO_ERR_NO_PORT).after(1));

        clickTile(page->tile(kPink));

        const std::vector<reelctl::test::JournalEntry> sent = reelctl::test::Journal(kFilter);
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].result, 1);
        QCOMPARE(sent[1].result, 0);

        QVERIFY(log.contains(keelson::LogLevel::Error, "SetFilter failed"));
        QVERIFY(isSelected(page->tile(kPink)));
        QCOMPARE(page->filterType(), kPink);
        QCOMPARE(stored(), QStringList{row("origin", 30)});
    }

    // Without a camera in window 1 a choice moves the border and the name in memory only; the next
    // accepted level change stores them.
    void choiceWithoutACamera()
    {
        QVERIFY(start(2, false));
        storeRow("origin", 30);
        build(false);
        page->tile(kPink)->setEnabled(true);
        clickTile(page->tile(kPink));
        QVERIFY(isSelected(page->tile(kPink)));
        QVERIFY(reelctl::test::Journal().empty());
        QCOMPARE(stored(), QStringList{row("origin", 30)});
        QCOMPARE(page->record().FilterName, std::string("fennen5"));
    }

    // A select that fails on an open database is no first start: nothing is inserted, and neither the
    // load's level nor a user's change overwrites the row the page could not read.
    void unreadableTable()
    {
        QVERIFY(start(2));
        storeRow("fennen5", 70);
        QVERIFY(world.db.exec(QStringLiteral("alter table FilterTable rename to FilterTableAway")));
        build(false);
        QVERIFY(world.db.exec(QStringLiteral("alter table FilterTableAway rename to FilterTable")));
        page->setBeautyEnabled(true);
        keyTo(slider(), 12);
        QCOMPARE(field(engine(kFilter).last(), "level"), 12);
        clickTile(page->tile(kGray));
        QCOMPARE(stored(), QStringList{row("fennen5", 70)});
    }

    void formAndTexts()
    {
        QVERIFY(start(2));
        build();
        QCOMPARE(page->windowTitle(), QStringLiteral("FilterParamFrame"));
        QCOMPARE(page->form()->m_pFilterLevelLabel->strText(), QStringLiteral("Level"));
        QCOMPARE(slider()->maximum(), 99);
        QVERIFY(!levelBox()->validator());
        const QStringList captions = {"Original", "BrightWhite", "Pink",  "Personal", "Fairskin", "Cool",
                                      "Peach",    "Warm",        "Fresh", "Gray",     "Natural",  "Sun"};
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(page->tile(i)->captionLabel()->text(), captions[i]);
            QCOMPARE(page->tile(i)->btnNum(), i);
        }
        QVERIFY(page->tile(kGray)->form()->pushButton->styleSheet().contains(
            ":/FaceBeauty/images/FaceBeauty/FilterGray.png"));
        QVERIFY(!QImage(QStringLiteral(":/FaceBeauty/images/FaceBeauty/FilterSun.png")).isNull());
        QCOMPARE(page->tile(kGray), page->form()->m_pGrayBtn);
        int r, c, rs, cs;
        page->form()->gridLayout_2->getItemPosition(page->form()->gridLayout_2->indexOf(page->tile(kGray)),
                                                    &r, &c, &rs, &cs);
        QCOMPARE(QPoint(r, c), QPoint(3, 0));
    }

    // Gray at level 99 cools window 1's picture (blue up, red down); Original takes it away.
    void grayShowsInThePreview()
    {
        QVERIFY(start(2));
        storeRow("origin", 0);
        build();
        QWidget* video = world.area->getPreviewVideoWnd(1);
        const auto coolness = [](QRgb p) { return double(qBlue(p) - qRed(p)); };
        QVERIFY(showFrames());
        const double before = meanOver(video->grab().toImage(), coolness);

        dragToEnd(slider(), true);
        QCOMPARE(slider()->value(), 99);
        clickTile(page->tile(kGray));
        QVERIFY(showFrames());
        const double gray = meanOver(video->grab().toImage(), coolness);
        QVERIFY2(gray > before + 15, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(gray)));

        clickTile(page->tile(0));
        QVERIFY(showFrames());
        const double original = meanOver(video->grab().toImage(), coolness);
        QVERIFY2(qAbs(original - before) < 3,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(original)));
    }
};

VISTRO_TEST_MAIN(tst_FilterParamFrame)
#include "tst_filterparamframe.moc"
