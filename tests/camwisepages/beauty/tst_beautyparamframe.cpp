// The skin page on the simulated world: a camera previewing in window 1 through the preview area, the
// page switched on as the container does, worked through its controls. What reached the engine comes
// from the player library's journal; stored rows are read back from "TextSetting.db".
#include "BeautyParamFrame.h"
#include "BeautyWorld.h"
#include "SliderRows.h"
#include "TestMain.h"
#include "ui_BeautyParamFrame.h"

#include <QPushButton>

using namespace beautytest;
using camwise::BeautyParamFrame;

using namespace beautytest;

namespace {

// Slider changes on this page are expected under this name; reset also calls the separate
// "Reelo_FU_SetFaceBeautyEffectsDefault" function.
const char* const kSkin = "Reelo_FU_SetFaceBeautyEffect";
// The value reset gives each row, in rows() order; a page built without a camera also shows these.
const QList<int> kResetValues = {100, 20, 50, 20, 100, 100, 0, 0};

QList<Row> rows(BeautyParamFrame* page)
{
    Ui::BeautyParamFrame* f = page->form();
    // The order matches kColumns after Template and kResetValues, so row i is column i + 1; for
    // example, row 1, White, is the Color column.
    return {{f->m_pBuffSlider, f->m_pBuffLineEdit},
            {f->m_pWhiteSlider, f->m_pWhiteLineEdit},
            {f->m_pRedSlider, f->m_pRedLineEdit},
            {f->m_pSharpSlider, f->m_pSharpLineEdit},
            {f->m_pEyebrightSlider, f->m_pEyeBrightLineEdit},
            {f->m_pToothWhitenSlider, f->m_pToothWhitenLineEdit},
            {f->m_pRemovePouchSlider, f->m_pRemovePouchLineEdit},
            {f->m_pRemoveNasolabialSlider, f->m_pRemoveNasolabialLineEdit}};
}

// Slider values in rows() order, compared directly with kResetValues or a value list.
QList<int> sliderValues(BeautyParamFrame* page)
{
    QList<int> out;
    for (const Row& r : rows(page)) {
        out << r.slider->value();
    }
    return out;
}
// Compared with texts() of a value list to check that each field shows its slider's number.
QStringList fieldTexts(BeautyParamFrame* page)
{
    QStringList out;
    for (const Row& r : rows(page)) {
        out << r.field->text();
    }
    return out;
}

// Template first, then one column per row in rows() order; used by stored() and by the insert
// statements.
const char* const kColumns =
    "Template, Blur, Color, Red, Sharpen, BrightEye, WhitenTooth, RemovePouch, RemoveNaso";

// Positional %1 to %9 fill Template and then values[0] to values[7], so values needs at least
// eight entries; storedRow({0,0,0,64,0,0,0,0}) gives "Template=1 Blur=0 Color=0 Red=0 Sharpen=64
// ..." through "RemoveNaso=0".
QString storedRow(const QList<int>& values, int templateId = 1)
{
    return QStringLiteral("Template=%1 Blur=%2 Color=%3 Red=%4 Sharpen=%5 BrightEye=%6 WhitenTooth=%7 "
                          "RemovePouch=%8 RemoveNaso=%9")
        .arg(templateId)
        .arg(values[0])
        .arg(values[1])
        .arg(values[2])
        .arg(values[3])
        .arg(values[4])
        .arg(values[5])
        .arg(values[6])
        .arg(values[7]);
}

// Averages Rec. 601 luma over all pixels on the 0 to 255 scale; a grey picture with 128 in every
// channel gives 128.
double meanLuma(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            sum += 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
        }
    }
    // An empty image skips both loops and returns 0 instead of dividing by zero.
    return rgb.isNull() ? 0 : sum / (rgb.width() * rgb.height());
}

} // namespace

class tst_BeautyParamFrame : public QObject
{
    Q_OBJECT

    BeautyWorld world;
    std::unique_ptr<BeautyParamFrame> page;

    // Has no order clause; each test here compares the table as a single row.
    QStringList stored() { return world.db.rows(QStringLiteral("select %1 from BeautyTable").arg(kColumns)); }

    // The page as the container builds it and switches it on.
    void build(bool enable = true)
    {
        page = std::make_unique<BeautyParamFrame>();
        page->show();
        if (enable) {
            page->setBeautyEnabled(true);
        }
    }

private slots:
    void initTestCase() { QVERIFY(world.setUpDatabase()); }

    // The page goes first, so it is gone before the world it talks to is finished.
    void cleanup()
    {
        page.reset();
        world.finish();
    }

    // row indexes rows(); key names the field read from the last engine call.
    void rowSendsAndStores_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("Buff") << 0 << "buff";
        QTest::newRow("Whiten") << 1 << "whiten";
        QTest::newRow("Red") << 2 << "red";
        QTest::newRow("Sharpen") << 3 << "sharpen";
        QTest::newRow("EyeBrighten") << 4 << "eyeBright";
        QTest::newRow("ToothWhiten") << 5 << "toothWhiten";
        QTest::newRow("removePouch") << 6 << "removePouch";
        QTest::newRow("removeNasolabial") << 7 << "removeNasolabial";
    }

    // First start: the page shows 0; each key step is one engine call and one store.
    void rowSendsAndStores()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QVERIFY(world.start(2));
        build();
        const Row r = rows(page.get())[row];
        QCOMPARE(r.slider->value(), 0);
        QVERIFY(world.db.countUpdates("BeautyTable"));

        // Going from 0 to 37 takes three page steps of 10 and seven single steps, each with one
        // engine call and one update, hence 10 of both.
        keyTo(r.slider, 37);

        const QStringList sent = engine(kSkin);
        QCOMPARE(sent.size(), 10); // PageUp 3 times, Right 7 times
        QCOMPARE(field(sent.last(), key), 37);
        QCOMPARE(reelctl::test::Journal(kSkin).back().loginId, world.port());
        QCOMPARE(r.field->text(), QStringLiteral("37"));
        // The other rows store 0, not the first-start 50s, because each store writes the whole
        // record.
        QList<int> values = {0, 0, 0, 0, 0, 0, 0, 0};
        values[row] = 37;
        QCOMPARE(stored(), QStringList{storedRow(values)});
        QCOMPARE(world.db.updates(), 10);
    }

    void emptiedBoxPutsTheSliderAtZero()
    {
        QVERIFY(world.start(2));
        build();
        Ui::BeautyParamFrame* f = page->form();
        keyTo(f->m_pRedSlider, 30);

        // Emptying the field after 30 puts the slider, the field, the last engine call and the
        // store all back to 0.
        typeInto(f->m_pRedLineEdit, QString());

        QCOMPARE(f->m_pRedSlider->value(), 0);
        QCOMPARE(f->m_pRedLineEdit->text(), QStringLiteral("0"));
        QCOMPARE(field(engine(kSkin).last(), "red"), 0);
        QCOMPARE(stored(), QStringList{storedRow({0, 0, 0, 0, 0, 0, 0, 0})});
    }

    void typedNumberMovesTheSlider()
    {
        QVERIFY(world.start(2));
        build();
        // Typing moves the slider, sends the value and stores it in one step.
        typeInto(page->form()->m_pSharpLineEdit, QStringLiteral("64"));
        QCOMPARE(page->form()->m_pSharpSlider->value(), 64);
        QCOMPARE(field(engine(kSkin).last(), "sharpen"), 64);
        QCOMPARE(stored(), QStringList{storedRow({0, 0, 0, 64, 0, 0, 0, 0})});
    }

    // A camera that was not previewing when the page was built; window 1 has none when the slider moves.
    void withoutACameraOnlyTheSliderMoves()
    {
        // false starts the world without a preview, so the page is built as builtWithoutACamera
        // shows, with White at 20.
        QVERIFY(world.start(2, false));
        build();
        const QStringList before = stored();
        QSlider* slider = page->form()->m_pWhiteSlider;
        // The form built the slider disabled; enabling it by hand lets the key steps move it from
        // 20 to 33.
        slider->setEnabled(true);
        keyTo(slider, 33);

        QCOMPARE(slider->value(), 33);
        // The field keeps the 20 it was built with, nothing is sent and the store is unchanged:
        // only the slider moved.
        QCOMPARE(page->form()->m_pWhiteLineEdit->text(), QStringLiteral("20"));
        QVERIFY(reelctl::test::Journal().empty());
        QCOMPARE(stored(), before);
    }

    void reset()
    {
        QVERIFY(world.start(2));
        build();
        keyTo(page->form()->m_pBuffSlider, 12);
        keyTo(page->form()->m_pRemovePouchSlider, 40);
        // Clearing after the setup moves leaves only the calls the reset makes in the journal.
        reelctl::test::ClearJournal();

        QTest::mouseClick(page->form()->resetBtn, Qt::LeftButton);

        const std::vector<reelctl::test::JournalEntry> calls = reelctl::test::Journal();
        QVERIFY(!calls.empty());
        QCOMPARE(QString::fromStdString(calls.front().function),
                 QStringLiteral("Reelo_FU_SetFaceBeautyEffectsDefault"));
        QCOMPARE(calls.front().loginId, world.port());
        // Every row that the reset moves sends its reset value; RemoveNasolabial was at its reset value
        // already, so nothing sends it.
        const QString last = engine(kSkin).last();
        QCOMPARE(QList<int>({field(last, "buff"), field(last, "whiten"), field(last, "red"),
                             field(last, "sharpen"), field(last, "eyeBright"), field(last, "toothWhiten"),
                             field(last, "removePouch")}),
                 kResetValues.mid(0, 7));
        // Seven rows differ from their reset values (Buff from 12, RemovePouch from 40, the rest
        // from 0), so seven set calls follow the default call.
        QCOMPARE(engine(kSkin).size(), 7);
        QCOMPARE(sliderValues(page.get()), kResetValues);
        QCOMPARE(fieldTexts(page.get()), texts(kResetValues));
        QCOMPARE(stored(), QStringList{storedRow(kResetValues)});
    }

    // The reset values are stored even when the engine takes none of them.
    void resetStoresWhateverTheEngineSays()
    {
        QVERIFY(world.start(2));
        build();
        reelctl::test::FailCall(reelctl::test::Fault(kSkin, REELO_ERR_NO_PORT).times(100));
        reelctl::test::FailCall(reelctl::test::Fault("Reelo_FU_SetFaceBeautyEffectsDefault", 1));
        QTest::mouseClick(page->form()->resetBtn, Qt::LeftButton);
        QCOMPARE(stored(), QStringList{storedRow(kResetValues)});
    }

    void deviceKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("followFlag"); // per row: follows the switch (else keeps its state)
        QTest::addColumn<QList<bool>>("disabled");   // per row: disabled whatever the switch
        // Kind 1 lets Buff and White follow the switch and keeps the other six disabled; kind 2
        // lets every row follow; kind 0 leaves every row as the form built it.
        const QList<bool> none = {false, false, false, false, false, false, false, false};
        const QList<bool> all = {true, true, true, true, true, true, true, true};
        const QList<bool> firstTwo = {true, true, false, false, false, false, false, false};
        const QList<bool> lastSix = {false, false, true, true, true, true, true, true};
        QTest::newRow("kind 1: Buff and Whiten") << 1 << firstTwo << lastSix;
        QTest::newRow("kind 2: every row") << 2 << all << none;
        QTest::newRow("kind 0: only Reset") << 0 << none << none;
    }

    void deviceKinds()
    {
        QFETCH(int, kind);
        QFETCH(QList<bool>, followFlag);
        QFETCH(QList<bool>, disabled);
        QVERIFY(world.start(kind));
        build(false);
        const QList<Row> all = rows(page.get());
        // Switching on, off and on again checks that rows come back after being switched off, and
        // that Reset follows the switch for every kind.
        for (bool flag : {true, false, true}) {
            page->setBeautyEnabled(flag);
            QCOMPARE(page->form()->resetBtn->isEnabled(), flag);
            for (int i = 0; i < all.size(); ++i) {
                // Rows that neither follow nor are disabled keep the state the form built them with.
                const bool expected = followFlag[i] ? flag : !disabled[i];
                QVERIFY2(all[i].slider->isEnabled() == expected, qPrintable(QString::number(i)));
                QCOMPARE(all[i].field->isEnabled(), expected);
            }
        }
    }

    // A refused change is shown but neither kept nor stored.
    void engineRefuses()
    {
        QVERIFY(world.start(2));
        world.db.exec(QStringLiteral("insert into BeautyTable(%1) values(1, 60, 25, 50, 20, 100, 100, 0, 0)")
                          .arg(kColumns));
        build();
        reelctl::test::FailCall(reelctl::test::Fault(kSkin, REELO_ERR_NO_PORT).times(100));

        // White is row 1, the Color column, loaded as 25 from the inserted row.
        QSlider* white = page->form()->m_pWhiteSlider;
        QCOMPARE(white->value(), 25);
        keyTo(white, 27);

        QCOMPARE(white->value(), 27);
        QCOMPARE(page->form()->m_pWhiteLineEdit->text(), QStringLiteral("27"));
        // The record holds the last accepted value, so the refused 27 never reaches Color.
        QCOMPARE(page->record().Color, 25.0);
        QCOMPARE(stored(), QStringList{storedRow({60, 25, 50, 20, 100, 100, 0, 0})});
        // The next load shows the last accepted value again.
        page->setBeautyEnabled(true);
        QCOMPARE(white->value(), 25);
    }

    void firstStart()
    {
        QVERIFY(world.start(2));
        build();
        // First start inserts this row (BrightEye at 0, the rest at 50) while the page shows
        // zeros; the two differ until a change is accepted.
        QCOMPARE(stored(), QStringList{storedRow({50, 50, 50, 50, 0, 50, 50, 50})});
        QCOMPARE(sliderValues(page.get()), QList<int>({0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(fieldTexts(page.get()), texts({0, 0, 0, 0, 0, 0, 0, 0}));
        // Loading sent nothing.
        QVERIFY(reelctl::test::Journal().empty());
    }

    void storedRowIsShown()
    {
        QVERIFY(world.start(2));
        // Non-reset values, the last one 7, so rows showing reset values instead of the table
        // would not match.
        world.db.exec(QStringLiteral("insert into BeautyTable(%1) values(1, 60, 25, 50, 20, 100, 100, 0, 7)")
                          .arg(kColumns));
        build();
        QCOMPARE(sliderValues(page.get()), QList<int>({60, 25, 50, 20, 100, 100, 0, 7}));
        QCOMPARE(fieldTexts(page.get()), texts({60, 25, 50, 20, 100, 100, 0, 7}));
        QVERIFY(reelctl::test::Journal().empty());
    }

    // Built while window 1 has no camera: disabled, showing the reset values, 100 included.
    void builtWithoutACamera()
    {
        QVERIFY(world.start(2, false));
        build(false);
        // Without a camera the page shows kResetValues instead of a stored row and locks every
        // control.
        QCOMPARE(sliderValues(page.get()), kResetValues);
        QCOMPARE(fieldTexts(page.get()), texts(kResetValues));
        for (const Row& r : rows(page.get())) {
            QVERIFY(!r.slider->isEnabled());
            QVERIFY(!r.field->isEnabled());
            QCOMPARE(r.slider->maximum(), 100);
        }
        QVERIFY(!page->form()->resetBtn->isEnabled());
    }

    // A select that fails on an open database is no first start: nothing is inserted, and the row the
    // page could not read is never rewritten from its cleared record.
    void unreadableTable()
    {
        QVERIFY(world.start(2));
        // Inserted before the rename, so a row exists that the page cannot read while it is built.
        world.db.exec(QStringLiteral("insert into BeautyTable(%1) values(1, 60, 25, 50, 20, 100, 100, 0, 0)")
                          .arg(kColumns));
        QVERIFY(world.db.exec(QStringLiteral("alter table BeautyTable rename to BeautyTableAway")));
        build(false);
        QVERIFY(world.db.exec(QStringLiteral("alter table BeautyTableAway rename to BeautyTable")));
        page->setBeautyEnabled(true);

        // Even with the table back, switching on shows 0s; the change still reaches the engine,
        // but the stored 60, 25, ... row stays as inserted.
        QCOMPARE(sliderValues(page.get()), QList<int>({0, 0, 0, 0, 0, 0, 0, 0}));
        keyTo(page->form()->m_pBuffSlider, 5);
        QCOMPARE(field(engine(kSkin).last(), "buff"), 5);
        QCOMPARE(stored(), QStringList{storedRow({60, 25, 50, 20, 100, 100, 0, 0})});
    }

    void formAndTexts()
    {
        QVERIFY(world.start(2));
        build();
        QCOMPARE(page->windowTitle(), QStringLiteral("BeautyParamFrame"));
        QCOMPARE(page->form()->resetBtn->text(), QStringLiteral("Reset"));
        QCOMPARE(page->form()->BuffWidget->form()->m_pTextLabel->text(), QStringLiteral("Buff"));
        QCOMPARE(page->form()->BuffWidget->size(), QSize(32, 56));
        QVERIFY(!page->form()->BuffWidget->form()->m_pPicLabel->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(
            !page->form()->RemoveNasolabialWidget->form()->m_pPicLabel->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(
            page->form()->m_pScrollArea->verticalScrollBar()->styleSheet().contains("border-radius:2px;}"));
        QCOMPARE(page->form()->m_pScrollArea->verticalScrollBar()->height(), 200);
    }

    // The whiten level shows in window 1's picture: mean luma up against a grab before the drag.
    void whitenShowsInThePreview()
    {
        QVERIFY(world.start(2));
        build();
        QWidget* video = world.area->getPreviewVideoWnd(1);
        // The grab needs window 1's video widget; if it is missing, the test stops here.
        QVERIFY(video);
        camwise::UsbDev* dev = pagestest::manager()->getUsbDev(1);
        // One frame pumped and painted at a time, so the grab shows the latest one.
        const auto showFrames = [&] {
            for (int i = 0; i < 2; ++i) {
                const int64_t before = trellis::test::PaintedFrames();
                trellis::test::PumpChannel(dev->previewHandle(), 1);
                QTRY_VERIFY(trellis::test::PaintedFrames() > before);
            }
        };
        showFrames();
        const double before = meanLuma(video->grab().toImage());

        // Dragging to the end sets whiten to 100, its highest level.
        dragToEnd(page->form()->m_pWhiteSlider, true);
        QCOMPARE(page->form()->m_pWhiteSlider->value(), 100);
        showFrames();
        const double after = meanLuma(video->grab().toImage());
        // The mean luma must rise by more than 20 on the 0 to 255 scale; the message prints both
        // values when it does not.
        QVERIFY2(after > before + 20, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }
};

VISTRO_TEST_MAIN(tst_BeautyParamFrame)
#include "tst_beautyparamframe.moc"
