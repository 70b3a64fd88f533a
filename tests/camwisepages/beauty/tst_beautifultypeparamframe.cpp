// The face-shape page on the simulated world: a camera previewing in window 1 through the preview
// area, the page switched on as the container does, worked through its controls. What reached the
// engine comes from the player library's journal; stored rows are read back from "TextSetting.db".
#include "BeautifulTypeParamFrame.h"
#include "BeautyWorld.h"
#include "SliderRows.h"
#include "TestMain.h"
#include "ui_BeautifulTypeParamFrame.h"

#include <QPushButton>

using namespace beautytest;
using camwise::BeautifulTypeParamFrame;

using namespace beautytest;

namespace {

// Function name whose journal entries the tests read for slider changes; reset calls
// kShapeDefault, and in resetWhileTheEngineRefuses it also calls this name once for each slider it
// moves.
const char* const kShape = "Reelo_FU_SetFaceShapeEffect";
const char* const kShapeDefault = "Reelo_FU_SetFaceShapeEffectsDefault";
// Column list shared by insertRow, stored() and storedShapeRow, so its order fixes how values map
// to columns: Template first, then the eleven sliders in the same order as rows().
const char* const kShapeColumns =
    "Template, EyeLarge, CheekThin, CheekV, CheekNarrow, EyeCircle, CheekBones, "
    "LowerJaw, Nose, Mouth, LongNose, Smile";
// In effect-code order (8 to 18), as the columns above.
const QList<int> kDefaults = {50, 0, 0, 0, 0, 0, 0, 0, 50, 50, 0};

// In effect-code order.
QList<Row> rows(BeautifulTypeParamFrame* page)
{
    // The order must match kShapeColumns after Template and kDefaults, because tests index a row
    // and a value list with the same number; for example, row 8 is the Mouth column, held by the
    // m_pMouseSlider pair.
    Ui::BeautifulTypeParamFrame* f = page->form();
    return {{f->m_pBigEyeSlider, f->m_pBigEyeLineEdit},
            {f->m_pCheekThinSlider, f->m_pCheekThinLineEdit},
            {f->m_pCheekVSlider, f->m_pCheekVLineEdit},
            {f->m_pCheekNarrowSlider, f->m_pCheekNarrowLineEdit},
            {f->m_pEyeCircleSlider, f->m_pEyeCircleLineEdit},
            {f->m_pCheekBonesSlider, f->m_pCheekBonesLineEdit},
            {f->m_pLowerJawSlider, f->m_pLowerJawLineEdit},
            {f->m_pNoseSlider, f->m_pNoseLineEdit},
            {f->m_pMouseSlider, f->m_pMouseLineEdit},
            {f->m_pLongNoseSlider, f->m_pLongNoseLineEdit},
            {f->m_pSmileSlider, f->m_pSmileLineEdit}};
}

// Reads the sliders in rows() order, so the list compares directly with filled(), kDefaults or an
// inserted value list.
QList<int> sliderValues(BeautifulTypeParamFrame* page)
{
    QList<int> out;
    for (const Row& r : rows(page)) {
        out << r.slider->value();
    }
    return out;
}
// Field texts in the same order, compared against texts() of a value list to check that each field
// shows its slider's number.
QStringList fieldTexts(BeautifulTypeParamFrame* page)
{
    QStringList out;
    for (const Row& r : rows(page)) {
        out << r.field->text();
    }
    return out;
}
// Eleven copies of value, one per row; firstStart expects filled(50) in the inserted row and
// filled(0) on the page.
QList<int> filled(int value)
{
    return QVector<int>(11, value).toList();
}

// Builds the text stored() is expected to return for one row: "Template=1", then " Name=value" for
// each slider. Names come from kShapeColumns with spaces removed, and index 0, Template, is
// skipped. For filled(0) with v[0] = 30 this gives "Template=1 EyeLarge=30 CheekThin=0 ..."
// through "Smile=0".
QString storedShapeRow(const QList<int>& v, int templateId = 1)
{
    QString text = QStringLiteral("Template=%1").arg(templateId);
    const QStringList names =
        QString::fromLatin1(kShapeColumns).remove(QLatin1Char(' ')).split(QLatin1Char(','));
    for (int i = 0; i < v.size(); ++i) {
        text += QStringLiteral(" %1=%2").arg(names[i + 1]).arg(v[i]);
    }
    return text;
}
// The template goes first to line up with the Template column, then the values; for example,
// insertRow(kDefaults, 1) gives values(1, 50, 0, 0, 0, 0, 0, 0, 0, 50, 50, 0).
QString insertRow(const QList<int>& v, int templateId)
{
    QStringList values{QString::number(templateId)};
    for (int x : v) {
        values << QString::number(x);
    }
    return QStringLiteral("insert into BeautifulTypeTable(%1) values(%2)")
        .arg(kShapeColumns, values.join(", "));
}

// Mean absolute difference of two pictures of one size.
double difference(const QImage& a, const QImage& b)
{
    // Both pictures are converted to one 32-bit format, so each pixel can be read as a QRgb
    // whatever format the grab returned.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Returns -1 for pictures of different sizes or an empty picture; a caller that checks for a
    // positive change then fails instead of dividing by zero.
    if (x.size() != y.size() || x.isNull()) {
        return -1;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // Divides by pixels times three channels, giving a mean per channel on the 0 to 255 scale; two
    // 2x1 pictures that differ by 30 in one red value give 30 / 6 = 5.
    return sum / (x.width() * x.height() * 3);
}

} // namespace

class tst_BeautifulTypeParamFrame : public QObject
{
    Q_OBJECT

    BeautyWorld world;
    // Rebuilt by each test through build() and destroyed in cleanup() before world.finish().
    std::unique_ptr<BeautifulTypeParamFrame> page;

    // Ordered by rowid, so tests with several templates compare rows in the order they were
    // inserted.
    QStringList stored()
    {
        return world.db.rows(
            QStringLiteral("select %1 from BeautifulTypeTable order by rowid").arg(kShapeColumns));
    }

    // Passing false builds and shows the page without switching it on, for tests that change the
    // table or the device kind first.
    void build(bool enable = true)
    {
        page = std::make_unique<BeautifulTypeParamFrame>();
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

    // row indexes rows(); key is the field read from the last engine call; mode 4 also requires
    // that call to carry mode 4.
    void rowSendsAndStores_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::newRow("8 BigEye") << 0 << "bigEye" << 0;
        QTest::newRow("9 CheekThin") << 1 << "cheekThin" << 0;
        QTest::newRow("10 CheekV") << 2 << "cheekV" << 4;
        QTest::newRow("11 CheekNarrow") << 3 << "cheekNarrow" << 4;
        QTest::newRow("12 EyeCircle") << 4 << "eyeCircle" << 4;
        QTest::newRow("13 CheekBones") << 5 << "cheekBones" << 4;
        QTest::newRow("14 LowerJaw") << 6 << "lowerJaw" << 4;
        QTest::newRow("15 Nose") << 7 << "nose" << 4;
        QTest::newRow("16 Mouth") << 8 << "mouth" << 4;
        QTest::newRow("17 LongNose") << 9 << "longNose" << 4;
        QTest::newRow("18 Smile") << 10 << "smile" << 4;
    }

    void rowSendsAndStores()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(int, mode);
        QVERIFY(world.start(2));
        build();
        QVERIFY(world.db.countUpdates("BeautifulTypeTable"));
        const Row r = rows(page.get())[row];

        // From 0, a page step of 10 and two single steps reach 12 (10, 11, 12), which is why three
        // calls and three updates are expected.
        keyTo(r.slider, 12);

        const QStringList sent = engine(kShape);
        QCOMPARE(sent.size(), 3); // PageUp, Right, Right
        QCOMPARE(field(sent.last(), key), 12);
        QCOMPARE(field(sent.last(), "intensity"), 100);
        if (mode == 4) { // codes 8 and 9 leave the mode that an earlier case may have set
            QCOMPARE(field(sent.last(), "mode"), 4);
        }
        QCOMPARE(reelctl::test::Journal(kShape).back().loginId, world.port());
        QCOMPARE(r.field->text(), QStringLiteral("12"));
        // Every other row is stored as 0, not the 50 of the first-start row, because the write
        // carries the page's whole record.
        QList<int> values = filled(0);
        values[row] = 12;
        QCOMPARE(stored(), QStringList{storedShapeRow(values)});
        QCOMPARE(world.db.updates(), 3);
    }

    // The inserted row and the page's cleared record differ until the first accepted change.
    void firstStart()
    {
        QVERIFY(world.start(2));
        build();
        // The inserted row holds 50s while the page shows 0s, and loading sent nothing to the
        // engine.
        QCOMPARE(stored(), QStringList{storedShapeRow(filled(50))});
        QCOMPARE(sliderValues(page.get()), filled(0));
        QCOMPARE(fieldTexts(page.get()), texts(filled(0)));
        QVERIFY(reelctl::test::Journal().empty());

        keyTo(page->form()->m_pBigEyeSlider, 30);
        // After one accepted change, the stored row becomes the page's record: 30 for EyeLarge and
        // 0, not 50, everywhere else.
        QList<int> values = filled(0);
        values[0] = 30;
        QCOMPARE(stored(), QStringList{storedShapeRow(values)});
    }

    // The first row is shown whatever its template; writes go to template 1 only.
    void firstRowShownTemplateOneWritten()
    {
        QVERIFY(world.start(2));
        // Inserted first, so it is the first row by rowid and is what the page shows, even though
        // its template is 2.
        const QList<int> two = {70, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const QList<int> one = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QVERIFY(world.db.exec(insertRow(two, 2)));
        QVERIFY(world.db.exec(insertRow(one, 1)));
        build();
        QCOMPARE(sliderValues(page.get()), two);

        keyTo(page->form()->m_pSmileSlider, 11);
        // The template 1 row takes all of template 2's shown values plus the new Smile, not just
        // the changed column, while the template 2 row stays as inserted.
        QList<int> written = two;
        written[10] = 11;
        QCOMPARE(stored(), (QStringList{storedShapeRow(two, 2), storedShapeRow(written, 1)}));
    }

    void resetAtDefaults()
    {
        QVERIFY(world.start(2));
        QVERIFY(world.db.exec(insertRow(kDefaults, 1)));
        build();
        QCOMPARE(sliderValues(page.get()), kDefaults);
        // With every row already at its default, reset moves no slider, so only kShapeDefault is
        // called and one update follows.
        QVERIFY(world.db.countUpdates("BeautifulTypeTable"));

        QTest::mouseClick(page->form()->resetBtn, Qt::LeftButton);

        QCOMPARE(engineFunctions(), QStringList{kShapeDefault});
        QCOMPARE(reelctl::test::Journal().front().loginId, world.port());
        QCOMPARE(world.db.updates(), 1);
        QCOMPARE(stored(), QStringList{storedShapeRow(kDefaults)});
    }

    void resetWhileTheEngineRefuses()
    {
        QVERIFY(world.start(2));
        QVERIFY(world.db.exec(insertRow(filled(30), 1)));
        build();
        // Every kShape call in this test fails; the kShapeDefault call is left as it is.
        reelctl::test::FailCall(reelctl::test::Fault(kShape, REELO_ERR_NO_PORT).times(100));

        QTest::mouseClick(page->form()->resetBtn, Qt::LeftButton);

        // From 30 in every row, reset moves all 11 sliders to kDefaults and each move sends once;
        // the refusals change neither what is shown nor the stored defaults.
        QCOMPARE(engine(kShape).size(), 11); // every slider moved, every one refused
        QCOMPARE(sliderValues(page.get()), kDefaults);
        QCOMPARE(stored(), QStringList{storedShapeRow(kDefaults)});
    }

    void clearThenEnable()
    {
        QVERIFY(world.start(2));
        const QList<int> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QVERIFY(world.db.exec(insertRow(values, 1)));
        build();

        // Called by name through the meta-object system.
        QVERIFY(QMetaObject::invokeMethod(page.get(), "onClearUIAllParam"));
        QCOMPARE(sliderValues(page.get()), kDefaults);
        QCOMPARE(fieldTexts(page.get()), texts(kDefaults));
        // Clearing shows the defaults and locks the controls, but the record keeps the loaded
        // values (Nose is values[7] = 8), and nothing is stored or sent.
        QVERIFY(!page->form()->resetBtn->isEnabled());
        QVERIFY(!page->form()->m_pNoseSlider->isEnabled());
        QCOMPARE(stored(), QStringList{storedShapeRow(values)});
        QCOMPARE(page->record().Nose, 8.0);
        QVERIFY(reelctl::test::Journal().empty());

        // Switching on again brings the loaded values back onto the sliders and unlocks the
        // controls.
        page->setBeautyEnabled(true);
        QCOMPARE(sliderValues(page.get()), values);
        QVERIFY(page->form()->m_pNoseSlider->isEnabled());
        QVERIFY(page->form()->resetBtn->isEnabled());
    }

    void numberField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("shown");
        // Each case gives the typed text, then the slider value and field text expected after it:
        // "1000" ends at 100, "x7" ends at 7, and an emptied field reads as 0.
        QTest::newRow("emptied") << "" << 0 << "0";
        QTest::newRow("100") << "100" << 100 << "100";
        QTest::newRow("a fourth digit is refused") << "1000" << 100 << "100";
        QTest::newRow("not a number") << "x7" << 7 << "7";
    }

    void numberField()
    {
        QFETCH(QString, typed);
        QFETCH(int, slider);
        QFETCH(QString, shown);
        QVERIFY(world.start(2));
        // Starting every row at 40 makes each case a real move, so the last engine call carries
        // the new CheekV value.
        QVERIFY(world.db.exec(insertRow(filled(40), 1)));
        build();

        typeInto(page->form()->m_pCheekVLineEdit, typed);

        QCOMPARE(page->form()->m_pCheekVSlider->value(), slider);
        QCOMPARE(page->form()->m_pCheekVLineEdit->text(), shown);
        QCOMPARE(field(engine(kShape).last(), "cheekV"), slider);
    }

    void deviceKindOneShowsButLocks()
    {
        // Device kind 1: the values are loaded and shown, yet every slider, every field and the
        // reset button stay disabled.
        QVERIFY(world.start(1));
        const QList<int> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QVERIFY(world.db.exec(insertRow(values, 1)));
        build();
        QCOMPARE(sliderValues(page.get()), values);
        for (const Row& r : rows(page.get())) {
            QVERIFY(!r.slider->isEnabled());
            QVERIFY(!r.field->isEnabled());
        }
        QVERIFY(!page->form()->resetBtn->isEnabled());
    }

    void storedFiftyShowsAsFifty()
    {
        QVERIFY(world.start(2));
        QVERIFY(world.db.exec(insertRow(filled(0), 1)));
        // The column is written as the real 50.0, and the page must show it as the integer 50 on
        // both the slider and the field.
        QVERIFY(world.db.exec(QStringLiteral("update BeautifulTypeTable set LowerJaw = 50.0")));
        build();
        QCOMPARE(page->form()->m_pLowerJawSlider->value(), 50);
        QCOMPARE(page->form()->m_pLowerJawLineEdit->text(), QStringLiteral("50"));
    }

    void unreadableTable()
    {
        QVERIFY(world.start(2));
        const QList<int> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QVERIFY(world.db.exec(insertRow(values, 1)));
        // The table is renamed only while the page is built; after it is back, switching on still
        // shows 0s, a change still reaches the engine, and the stored row keeps its inserted
        // values.
        QVERIFY(world.db.exec(QStringLiteral("alter table BeautifulTypeTable rename to ShapeAway")));
        build(false);
        QVERIFY(world.db.exec(QStringLiteral("alter table ShapeAway rename to BeautifulTypeTable")));
        page->setBeautyEnabled(true);

        QCOMPARE(sliderValues(page.get()), filled(0));
        keyTo(page->form()->m_pBigEyeSlider, 3);
        QCOMPARE(field(engine(kShape).last(), "bigEye"), 3);
        QCOMPARE(stored(), QStringList{storedShapeRow(values)});
    }

    void formAndTexts()
    {
        QVERIFY(world.start(2));
        build();
        Ui::BeautifulTypeParamFrame* f = page->form();
        QCOMPARE(page->windowTitle(), QStringLiteral("BeautifulTypeParamFrame"));
        QCOMPARE(f->MouseWidget->form()->m_pTextLabel->text(), QStringLiteral("mouth"));
        QCOMPARE(f->CheekThinWidget->form()->m_pTextLabel->toolTip(), QStringLiteral("FaceThin"));
        QVERIFY(!f->SmileWidget->form()->m_pPicLabel->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!f->LongNoseWidget->form()->m_pPicLabel->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(f->m_pScrollArea->verticalScrollBar()->styleSheet().contains(
            "border-radius:4px;max-height:20px;"));
        QCOMPARE(f->gridLayout->verticalSpacing(), 50);
    }

    // Big eyes show in window 1's picture: the eye area changes against a grab before the drag.
    void bigEyeShowsInThePreview()
    {
        QVERIFY(world.start(2));
        build();
        // Window 1 is where the camera previews; the grab reads this widget, and dev supplies the
        // channel to pump.
        QWidget* video = world.area->getPreviewVideoWnd(1);
        camwise::UsbDev* dev = pagestest::manager()->getUsbDev(1);
        // One frame pumped and painted at a time, so the grab shows the latest one.
        const auto showFrames = [&] {
            for (int i = 0; i < 2; ++i) {
                // QTRY_VERIFY polls until the painted-frame count passes its value from before the
                // pump, or fails when its timeout runs out.
                const int64_t before = trellis::test::PaintedFrames();
                trellis::test::PumpChannel(dev->previewHandle(), 1);
                QTRY_VERIFY(trellis::test::PaintedFrames() > before);
            }
        };
        showFrames();
        const QImage before = video->grab().toImage();

        // Dragging to the end puts big eyes at 100, the strongest setting.
        dragToEnd(page->form()->m_pBigEyeSlider, true);
        QCOMPARE(page->form()->m_pBigEyeSlider->value(), 100);
        showFrames();
        const QImage after = video->grab().toImage();
        // The warp magnifies an ellipse around (0.5, 0.42) of the picture and leaves the rest.
        const QRect eyes(int(before.width() * 0.35), int(before.height() * 0.36), int(before.width() * 0.3),
                         int(before.height() * 0.12));
        const QRect corner(0, 0, before.width() / 6, before.height() / 6);
        // On a 640x480 grab, eyes is QRect(224, 172, 192, 57), covering x 0.35 to 0.65 and y 0.36
        // to 0.48 around the warp's centre; corner is the top-left 106x80, away from it.
        const double eyeChange = difference(before.copy(eyes), after.copy(eyes));
        QVERIFY2(eyeChange > 2, qPrintable(QString::number(eyeChange)));
        // The corner must change by less than a quarter of the eye change, so a change spread
        // evenly over the whole picture does not pass.
        QVERIFY(difference(before.copy(corner), after.copy(corner)) < eyeChange / 4);
    }
};

VISTRO_TEST_MAIN(tst_BeautifulTypeParamFrame)
#include "tst_beautifultypeparamframe.moc"
