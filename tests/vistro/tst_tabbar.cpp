// The top tab bar: item geometry, choosing and closing tabs, layouts, overflow menu, drops and
// the overflow arrow's release rules.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QPainter>

#include "ArrowItem.h"
#include "TabDragRecord.h"
#include "TabItem.h"
#include "TabScene.h"
#include "TabView.h"
#include "TestMain.h"
#include "quillet/CMenu.h"

using namespace commontoolsfw;

namespace {

// Tests the tab bar through the public calls of CTabScene, CTabItem, CArrowItem and CTabView, and
// through mouse, wheel and drag events sent to a shown view. Bar builds a shown scene and view,
// and gives viewport points for a tab's centre or close rectangle. tabMime and dropAt build a tab
// drag and send it, and textOfWidth makes text widths exact so that sizes can be checked with
// plain sums. Most tests have a _data table whose rows the test slot fetches. Many tests use a
// scene with no view, set its scene rectangle by hand, and read ShownCount, positions and the
// overflow menu after each added tab or new rectangle.
QIcon redIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// A shown bar of the given size: the view makes the scene rectangle its own size.
struct Bar
{
    // The scene is made with no parent, so Bar owns it. m_bMovable is false so a press selects a
    // tab and never starts a drag. exposed only records whether qWaitForWindowExposed succeeded.
    explicit Bar(int orientation = 0, QSize size = QSize(600, 48))
        : scene(new CTabScene(nullptr, true)), view(scene)
    {
        scene->m_iOrientation = orientation;
        scene->m_bMovable = false;
        view.setFixedSize(size);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    ~Bar() { delete scene; }
    // Maps the tab's bounding-rectangle centre from item to scene to viewport coordinates, which
    // is the point QTest mouse calls need.
    QPoint centreOf(int index) const
    {
        const CTabItem* tab = scene->TabItem(index);
        return view.mapFromScene(tab->mapToScene(tab->boundingRect().center()));
    }
    // Same mapping for CloseRect; the rectangle only has a real place once the view has painted,
    // which is why pressingTabs grabs the view first.
    QPoint closeRectOf(int index) const
    {
        const CTabItem* tab = scene->TabItem(index);
        return view.mapFromScene(tab->mapToScene(tab->CloseRect().center()));
    }

    // scene is declared before view, so it is built first and can be passed to the view's
    // constructor.
    CTabScene* scene;
    CTabView view;
    bool exposed = false;
};

// The caller owns the returned data. Fixed values go into the record (index 4, tips "tip of " +
// text, a red icon) so that drops can check that tips and icon reach the new tab.
QMimeData* tabMime(const QString& text, const QVariant& data)
{
    auto* mime = new QMimeData;
    TabDragRecord record;
    record.text = text;
    record.data = data;
    record.index = 4;
    record.tips = "tip of " + text;
    record.icon = redIcon();
    WriteTabDragRecord(mime, record);
    return mime;
}

// Runs enter, move and drop at pos; false as soon as the view refuses the drag.
bool dropAt(QGraphicsView& view, const QPoint& pos, const QMimeData* mime)
{
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    // A refused enter ends the sequence, so no move or drop reaches a view that turned the drag
    // down.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    if (!move.isAccepted()) {
        return false;
    }
    // The result is the drop's own accept state. Callers that expect a refusal test this value.
    QDropEvent drop(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

// A text that is exactly pixels wide in the font, by trying sizes and lengths; empty if none.
QString textOfWidth(QFont* font, int pixels)
{
    // Tries pixel sizes 8 to 39, five characters and runs of 1 to 11 of each, and returns the
    // first exact match. The font is changed through the pointer and keeps the size it ended on,
    // so the caller must give that font to the scene.
    for (int size = 8; size < 40; ++size) {
        font->setPixelSize(size);
        const QFontMetrics metrics(*font);
        for (const QChar c : QString("xmiW0")) {
            for (int n = 1; n < 12; ++n) {
                const QString text(n, c);
                if (metrics.horizontalAdvance(text) == pixels) {
                    return text;
                }
            }
        }
    }
    return QString();
}

} // namespace

class TestTabBar : public QObject
{
    Q_OBJECT
private slots:
    void itemSizes_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("tab");
        QTest::addColumn<QSizeF>("arrow");
        // Arrow sizes: 17 by 41 on a horizontal bar, turned to 41 by 17 on a vertical one. An
        // arrow outside a tab scene keeps the horizontal size.
        const QSizeF sideways(17, 41), upright(41, 17);
        // Horizontal tabs are 51 high. A bare tab is 40 wide and an icon adds 32 (72). Rows with
        // width -1 get their width computed in the test.
        QTest::newRow("horizontal, neither icon nor text") << 0 << false << "" << QSizeF(40, 51) << sideways;
        QTest::newRow("horizontal, icon only") << 0 << true << "" << QSizeF(72, 51) << sideways;
        QTest::newRow("horizontal, text adds its width plus 10")
            << 0 << false << "Preview" << QSizeF(-1, 51) << sideways;
        QTest::newRow("horizontal, icon and text") << 0 << true << "Preview" << QSizeF(-1, 51) << sideways;
        // Vertical tabs are 45 wide whatever the text: 64 high with an icon, 40 without.
        QTest::newRow("vertical, icon") << 1 << true << "Preview" << QSizeF(45, 64) << upright;
        QTest::newRow("vertical, no icon") << 1 << false << "Preview" << QSizeF(45, 40) << upright;
        // An item in a plain QGraphicsScene reports an empty rectangle.
        QTest::newRow("outside a tab scene") << -1 << true << "Preview" << QSizeF(0, 0) << sideways;
    }
    void itemSizes()
    {
        QFETCH(int, orientation);
        QFETCH(bool, icon);
        QFETCH(QString, text);
        QFETCH(QSizeF, tab);
        QFETCH(QSizeF, arrow);
        CTabScene tabScene(nullptr, false);
        // qMax turns the -1 of the plain-scene row into 0, so the unused tab scene still gets a
        // valid orientation.
        tabScene.m_iOrientation = qMax(orientation, 0);
        QFont font = tabScene.font();
        // A fixed pixel size keeps the expected width tied to this font, not the platform's
        // default size.
        font.setPixelSize(13);
        tabScene.setFont(font);
        QGraphicsScene plainScene;
        // Orientation -1 puts the items in the plain scene, which tests how they behave outside a
        // CTabScene.
        QGraphicsScene* scene = orientation < 0 ? &plainScene : static_cast<QGraphicsScene*>(&tabScene);
        auto* item = new CTabItem(icon ? redIcon() : QIcon(), text);
        auto* arrowItem = new CArrowItem;
        scene->addItem(item);
        scene->addItem(arrowItem);
        // For example, an icon with "Preview" expects 72 + the text's advance + 10.
        if (tab.width() < 0) {
            // The scene's font measures the text, not the painting font.
            tab.setWidth((icon ? 72 : 40) + QFontMetrics(font).horizontalAdvance(text) + 10);
        }
        QCOMPARE(item->boundingRect(), QRectF(QPointF(0, 0), tab));
        QCOMPARE(arrowItem->boundingRect().size(), arrow);
    }

    void tabsWidthAddsFiveAfterEachTab()
    {
        CTabScene scene(nullptr, false);
        QFont font = scene.font();
        // An exact 30-pixel text makes the widths 80 and 112, so the test can compare them
        // exactly.
        const QString text = textOfWidth(&font, 30);
        if (text.isEmpty()) {
            QSKIP("no text of 30 pixels in the installed fonts");
        }
        scene.setFont(font);
        // An empty scene has width 0.
        QCOMPARE(scene.TabsWidth(), 0);
        scene.AddTab(text);            // 40 + 30 + 10 = 80
        scene.AddTab(redIcon(), text); // 72 + 30 + 10 = 112
        QCOMPARE(scene.TabItem(0)->boundingRect().width(), 80.0);
        QCOMPARE(scene.TabItem(1)->boundingRect().width(), 112.0);
        // 80 + 5 + 112 + 5 = 202: TabsWidth counts a 5-unit gap after every tab, including the
        // last.
        QCOMPARE(scene.TabsWidth(), 202);
    }

    void firstTabIsDrawnSelectedButNotCurrent()
    {
        Bar bar;
        QSignalSpy changed(bar.scene, &CTabScene::SignalCurrentChanged);
        QCOMPARE(bar.scene->AddTab(redIcon(), "Preview"), 0);
        // AddTab draws the first tab selected but does not make it current and emits no signal. So
        // the first press on it still counts as a change, as the first pressingTabs row expects.
        QVERIFY(bar.scene->TabItem(0)->IsSelected());
        QCOMPARE(bar.scene->CurrentIndex(), -1);
        QCOMPARE(bar.scene->AddTab("Picture"), 1);
        QVERIFY(!bar.scene->TabItem(1)->IsSelected());
        QCOMPARE(bar.scene->CurrentIndex(), -1);
        QCOMPARE(changed.count(), 0);
    }

    void pressingTabs_data()
    {
        // Each step's first character picks the point and the rest is the tab index.
        QTest::addColumn<QStringList>("presses"); // "c<i>" centre of tab i, "x<i>" its close rectangle
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("closeRequests");
        QTest::newRow("first press makes the first tab current")
            << QStringList{"c0"} << 0 << QList<int>{0} << 0 << 0;
        // Pressing the current tab again emits SignalTabDuplicateSelected and no second
        // SignalCurrentChanged.
        QTest::newRow("pressing the current tab again is a duplicate")
            << QStringList{"c1", "c1"} << 1 << QList<int>{1} << 1 << 0;
        QTest::newRow("another tab changes the current one")
            << QStringList{"c0", "c2"} << 2 << QList<int>{0, 2} << 0 << 0;
        // A press on the close rectangle emits SignalTabAboutToClose and leaves tab 0 current.
        QTest::newRow("close rectangle without a close mark asks to close, never selects")
            << QStringList{"c0", "x2"} << 0 << QList<int>{0} << 0 << 1;
    }
    void pressingTabs()
    {
        QFETCH(QStringList, presses);
        QFETCH(int, current);
        QFETCH(QList<int>, changed);
        QFETCH(int, duplicates);
        QFETCH(int, closeRequests);
        Bar bar;
        for (const char* text : {"Preview", "Picture", "Audio"}) {
            bar.scene->AddTab(redIcon(), text);
        }
        bar.view.grab(); // the close rectangles are placed by the first paint
        QSignalSpy changedSpy(bar.scene, &CTabScene::SignalCurrentChanged);
        QSignalSpy duplicateSpy(bar.scene, &CTabScene::SignalTabDuplicateSelected);
        QSignalSpy closeSpy(bar.scene, &CTabScene::SignalTabAboutToClose);
        for (const QString& press : presses) {
            // "x2" gives index 2 and the close rectangle; "c0" gives index 0 and the tab's centre.
            const int index = press.mid(1).toInt();
            const QPoint at = press.startsWith('x') ? bar.closeRectOf(index) : bar.centreOf(index);
            QTest::mouseClick(bar.view.viewport(), Qt::LeftButton, {}, at);
        }
        QList<int> seen;
        // Collects the first argument of each SignalCurrentChanged, in order.
        for (const QList<QVariant>& args : changedSpy) {
            seen << args.at(0).toInt();
        }
        QCOMPARE(seen, changed);
        QCOMPARE(duplicateSpy.count(), duplicates);
        QCOMPARE(closeSpy.count(), closeRequests);
        QCOMPARE(bar.scene->CurrentIndex(), current);
        QCOMPARE(bar.scene->Count(), 3); // the scene removes nothing by itself
        // Exactly one tab, the current one, is drawn selected after the presses.
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(bar.scene->TabItem(k)->IsSelected(), k == current);
        }
    }

    void tooNarrowBarLaysNothingOut_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("laidOut");
        // The bar's long side must be at least 32. Below that nothing is laid out, ShownCount is
        // negative and the overflow menu stays empty.
        QTest::newRow("horizontal, 31 wide") << 0 << QSizeF(31, 48) << false;
        QTest::newRow("horizontal, 32 wide") << 0 << QSizeF(32, 48) << true;
        QTest::newRow("vertical, 31 high") << 1 << QSizeF(49, 31) << false;
        QTest::newRow("vertical, 32 high") << 1 << QSizeF(49, 32) << true;
    }
    void tooNarrowBarLaysNothingOut()
    {
        QFETCH(int, orientation);
        QFETCH(QSizeF, size);
        QFETCH(bool, laidOut);
        CTabScene scene(nullptr, false);
        scene.m_iOrientation = orientation;
        scene.AddTab("Preview");
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        QCOMPARE(scene.ShownCount() >= 0, laidOut);
        // Once laid out, the menu holds one entry per tab.
        QCOMPARE(scene.OverflowMenu()->actions().size(), laidOut ? 1 : 0);
    }

    void horizontalBarShowsEveryTab()
    {
        CTabScene scene(nullptr, false);
        // The rectangle is set before the tabs are added, so each AddTab lays the bar out again.
        scene.setSceneRect(0, 0, 100, 48);
        for (int i = 0; i < 9; ++i) {
            scene.AddTab(redIcon(), QString("Tab %1").arg(i));
        }
        QCOMPARE(scene.ShownCount(), 9);
        // Tabs start at (5, 2) and follow each other with no gap.
        QCOMPARE(scene.TabItem(0)->pos(), QPointF(5, 2));
        QCOMPARE(scene.TabItem(1)->pos().x(), 5 + scene.TabItem(0)->boundingRect().width());
        QVERIFY(scene.TabItem(8)->isVisible());
        // Nine icon tabs are far wider than 100, yet a horizontal bar shows all of them and never
        // shows the arrow.
        QVERIFY(!scene.ArrowItem()->isVisible());
    }

    void verticalOverflowGoesToTheMenu()
    {
        CTabScene scene(nullptr, false);
        scene.m_iOrientation = 1;
        // With 64-high tabs in a 200-high bar: tab 0 at y 5, tab 1 at 5 + 64 = 69. The arrow sits
        // at 200 - 17 - 5 = 178. A third tab would end at 5 + 3 * 64 = 197, past the arrow's top,
        // so only two tabs are shown.
        scene.setSceneRect(0, 0, 49, 200);
        for (int i = 0; i < 4; ++i) {
            scene.AddTab(redIcon(), QString("Tab %1").arg(i)); // 64 high each
        }
        QCOMPARE(scene.ShownCount(), 2);
        QVERIFY(scene.TabItem(1)->isVisible());
        QVERIFY(!scene.TabItem(2)->isVisible());
        QVERIFY(!scene.TabItem(3)->isVisible());
        QCOMPARE(scene.TabItem(1)->pos(), QPointF(2, 69));
        QVERIFY(scene.ArrowItem()->isVisible());
        QCOMPARE(scene.ArrowItem()->pos(), QPointF(2, 178));
        const QList<QAction*> entries = scene.OverflowMenu()->actions();
        // The menu lists every tab, the shown ones too, in tab order.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(3)->text(), QString("Tab 3"));

        // A hidden tab chosen from the menu moves to the front and becomes current.
        QSignalSpy moved(&scene, &CTabScene::SignalTabMoved);
        // Order becomes Tab 3, Tab 0, Tab 1, Tab 2. Tab 1 is pushed to index 2, which is outside
        // the two shown places, so it is hidden.
        entries.at(3)->trigger();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0), (QList<QVariant>{3, 0}));
        QCOMPARE(scene.TabText(0), QString("Tab 3"));
        QCOMPARE(scene.CurrentIndex(), 0);
        QVERIFY(scene.TabItem(0)->isVisible() && scene.TabItem(0)->IsSelected());
        QVERIFY(!scene.TabItem(2)->isVisible());

        // A larger bar shows them all and hides the arrow.
        scene.setSceneRect(0, 0, 49, 400);
        QCOMPARE(scene.ShownCount(), 4);
        QVERIFY(!scene.ArrowItem()->isVisible());
    }

    void removingTabs_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("expectedText");
        // Removing the current middle tab makes the one before it current (A). Removing the
        // current first tab makes the new first one current (B).
        QTest::newRow("current in the middle selects the tab before") << 1 << 1 << 0 << "A";
        QTest::newRow("current first selects the new first") << 0 << 0 << 0 << "B";
        // Removing a tab before the current one moves the current index from 2 to 1 and keeps C
        // current.
        QTest::newRow("a tab before the current one") << 2 << 0 << 1 << "C";
        QTest::newRow("a tab after the current one") << 0 << 2 << 0 << "A";
        // Index 5 is out of range, so the tabs and the current one stay as they were.
        QTest::newRow("out of range changes nothing") << 1 << 5 << 1 << "B";
    }
    void removingTabs()
    {
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(int, expected);
        QFETCH(QString, expectedText);
        CTabScene scene(nullptr, false);
        scene.setSceneRect(0, 0, 600, 48);
        for (const char* text : {"A", "B", "C"}) {
            scene.AddTab(text);
        }
        scene.SetCurrentIndex(current);
        scene.RemoveTab(removed);
        QCOMPARE(scene.CurrentIndex(), expected);
        // Checking the text as well as the index confirms that the same tab stayed current, not
        // just the same number.
        QCOMPARE(scene.TabText(scene.CurrentIndex()), expectedText);
        QVERIFY(scene.TabItem(expected)->IsSelected());
    }

    void gettersIgnoreBadIndices()
    {
        CTabScene scene(nullptr, false);
        scene.AddTab(redIcon(), "A");
        // SetTabData with index 3, beyond the single tab, is ignored.
        scene.SetTabData(0, 42);
        scene.SetTabData(3, 7);
        QCOMPARE(scene.TabData(0).toInt(), 42);
        QVERIFY(!scene.TabData(-1).isValid());
        // Out-of-range getters return a null icon, empty text and an invalid QVariant.
        QVERIFY(scene.TabIcon(1).isNull());
        QVERIFY(scene.TabText(1).isEmpty());
        scene.SetTabTips(0, "tip");
        QCOMPARE(scene.TabTips(0), QString("tip"));
        // With m_iTabKind set to 5, AddTab returns -1 and adds nothing.
        scene.m_iTabKind = 5;
        QCOMPARE(scene.AddTab("B"), -1);
        QCOMPARE(scene.Count(), 1);
    }

    void pinningMovesTheTabToTheFront()
    {
        CTabScene scene(nullptr, false);
        scene.setSceneRect(0, 0, 600, 48);
        for (const char* text : {"A", "B", "C"}) {
            scene.AddTab(text);
        }
        QSignalSpy moved(&scene, &CTabScene::SignalTabMoved);
        // Pinning tab 2 moves it to the front and reports the move as (2, 0).
        scene.SetTabPinned(2, true);
        QCOMPARE(moved.at(0), (QList<QVariant>{2, 0}));
        QCOMPARE(scene.TabText(0), QString("C"));
        QCOMPARE(scene.PinnedCount(), 1);
        // Pinning an already pinned tab changes nothing, so the count stays 1.
        scene.SetTabPinned(0, true); // unchanged flag
        QCOMPARE(scene.PinnedCount(), 1);
        // Removing the pinned tab also lowers PinnedCount.
        scene.RemoveTab(0);
        QCOMPARE(scene.PinnedCount(), 0);
    }

    void drops_data()
    {
        QTest::addColumn<QString>("target"); // "t<i>f" front half of tab i, "t<i>b" back half, "empty"
        QTest::addColumn<bool>("pinFirst");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<int>("addedAt"); // -1: nothing added
        // Dropping on the back half of a tab inserts after it, and on the front half inserts
        // before it. A pinned first tab sends a front-half drop behind it, to index 1. The empty
        // part of the bar appends at the end.
        QTest::newRow("back half of the first tab") << "t0b" << false << "New" << QVariant(9) << 1;
        QTest::newRow("front half of the second tab") << "t1f" << false << "New" << QVariant(9) << 1;
        QTest::newRow("front half of the first tab") << "t0f" << false << "New" << QVariant(9) << 0;
        QTest::newRow("front half of a pinned tab lands behind it")
            << "t0f" << true << "New" << QVariant(9) << 1;
        QTest::newRow("empty part of the bar appends") << "empty" << false << "New" << QVariant(9) << 2;
        // A drop whose text and data both match an existing tab adds nothing, wherever it lands.
        // Equal data with other text is added as usual.
        QTest::newRow("equal data and equal text is a duplicate")
            << "t0b" << false << "A" << QVariant(1) << -1;
        QTest::newRow("duplicate on the empty part") << "empty" << false << "B" << QVariant(2) << -1;
        QTest::newRow("equal data, other text is no duplicate") << "t0b" << false << "Z" << QVariant(1) << 1;
    }
    void drops()
    {
        QFETCH(QString, target);
        QFETCH(bool, pinFirst);
        QFETCH(QString, text);
        QFETCH(QVariant, data);
        QFETCH(int, addedAt);
        Bar bar;
        bar.scene->AddTab(redIcon(), "A");
        bar.scene->AddTab(redIcon(), "B");
        bar.scene->SetTabData(0, 1);
        bar.scene->SetTabData(1, 2);
        bar.scene->SetTabPinned(0, pinFirst);
        QSignalSpy added(bar.scene, &CTabScene::SignalTabDragAdded);
        QPoint at;
        // The "empty" point is 40 units right of the last tab's right edge, at y 20.
        if (target == "empty") {
            const CTabItem* last = bar.scene->TabItem(1);
            at = bar.view.mapFromScene(last->mapToScene(QPointF(last->boundingRect().right() + 40, 20)));
        } else {
            const CTabItem* tab = bar.scene->TabItem(target.mid(1, 1).toInt());
            // 8 units in from the tab's front or back edge, so the point falls clearly in one
            // half.
            const qreal x = target.endsWith('f') ? 8 : tab->boundingRect().width() - 8;
            at = bar.view.mapFromScene(tab->mapToScene(QPointF(x, 20)));
        }
        std::unique_ptr<QMimeData> mime(tabMime(text, data));
        // The return value is not checked: the outcome is read from SignalTabDragAdded and Count.
        dropAt(bar.view, at, mime.get());
        if (addedAt < 0) {
            QCOMPARE(added.count(), 0);
            QCOMPARE(bar.scene->Count(), 2);
            return;
        }
        QCOMPARE(added.count(), 1);
        // The first argument of SignalTabDragAdded is the index where the new tab was inserted.
        QCOMPARE(added.at(0).at(0).toInt(), addedAt);
        QCOMPARE(bar.scene->Count(), 3);
        QCOMPARE(bar.scene->TabText(addedAt), text);
        QCOMPARE(bar.scene->TabData(addedAt), data);
        QCOMPARE(bar.scene->TabTips(addedAt), "tip of " + text);
        QVERIFY(!bar.scene->TabIcon(addedAt).isNull());
        // The dropped tab becomes current.
        QCOMPARE(bar.scene->CurrentIndex(), addedAt);
        QVERIFY(!bar.scene->DragItem()); // the pending tab is gone
    }

    void otherDragsAreRefused_data()
    {
        QTest::addColumn<bool>("tabDrag");
        QTest::addColumn<int>("x");
        QTest::newRow("plain text over a tab") << false << 40;
        QTest::newRow("tab drag over the first 20 units, where no tab lies") << true << 3;
    }
    void otherDragsAreRefused()
    {
        QFETCH(bool, tabDrag);
        QFETCH(int, x);
        Bar bar;
        bar.scene->AddTab(redIcon(), "A");
        std::unique_ptr<QMimeData> mime(tabDrag ? tabMime("New", 5) : new QMimeData);
        if (!tabDrag) {
            mime->setText("A");
            // Only a text property is set here, so the bar must turn the drag down.
            mime->setProperty("TabItemText", "A"); // without "TabItemData" it is no tab drag
        }
        QSignalSpy added(bar.scene, &CTabScene::SignalTabDragAdded);
        // x is a scene x-coordinate, mapped to the viewport at y 20.
        QVERIFY(!dropAt(bar.view, bar.view.mapFromScene(QPointF(x, 20)), mime.get()));
        QCOMPARE(added.count(), 0);
        QCOMPARE(bar.scene->Count(), 1);
        // A refused drag leaves no tab marked as dragged over.
        QVERIFY(!bar.scene->TabItem(0)->IsDragOver());
    }

    void arrowRelease_data()
    {
        QTest::addColumn<QString>("steps"); // c click, h menu hides, p entry chosen
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("menuShown");
        QTest::addColumn<bool>("menuHidden");
        // Rules traced: a click while the menu shows emits nothing ("cc" gives 1). After a hide,
        // the next click only clears the shown state ("chc" gives 1, not shown). The click after
        // that opens the menu again. Choosing an entry after a hide lets the very next click open
        // it ("chpc" gives 2). A hide while no menu is shown leaves the next click working ("hc"
        // gives 1).
        QTest::newRow("a click opens the menu") << "c" << 1 << true << false;
        QTest::newRow("a click while the menu is open raises nothing") << "cc" << 1 << true << false;
        QTest::newRow("the click that closed the menu does not reopen it") << "chc" << 1 << false << false;
        QTest::newRow("the click after that opens it again") << "chcc" << 2 << true << false;
        QTest::newRow("after choosing an entry the next click opens it") << "chpc" << 2 << true << true;
        QTest::newRow("a hide alone changes no click") << "hc" << 1 << true << true;
    }
    void arrowRelease()
    {
        QFETCH(QString, steps);
        QFETCH(int, clicks);
        QFETCH(bool, menuShown);
        QFETCH(bool, menuHidden);
        // A plain scene is enough: the arrow's click rules do not depend on CTabScene.
        QGraphicsScene scene;
        auto* arrow = new CArrowItem;
        scene.addItem(arrow);
        QGraphicsView view(&scene);
        view.setFixedSize(100, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(arrow, &CArrowItem::SignalArrowClicked);
        const QPoint at = view.mapFromScene(arrow->mapToScene(arrow->boundingRect().center()));
        for (const QChar step : steps) {
            if (step == 'c') {
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
            } else if (step == 'h') {
                arrow->OnMenuHide();
            } else {
                arrow->ClearMenuShown();
            }
        }
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(arrow->IsMenuShown(), menuShown);
        QCOMPARE(arrow->IsMenuHidden(), menuHidden);
        // Every sequence ends with the arrow released.
        QVERIFY(!arrow->IsPressed());
    }

    void wheel_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        // A positive delta (120) selects the tab before and a negative one the tab after. Neither
        // end wraps around.
        QTest::newRow("up selects the tab before") << 1 << 120 << 0;
        QTest::newRow("down selects the tab after") << 1 << -120 << 2;
        QTest::newRow("up from the first tab does nothing") << 0 << 120 << 0;
        QTest::newRow("down from the last tab stays there") << 2 << -120 << 2;
    }
    void wheel()
    {
        QFETCH(int, current);
        QFETCH(int, delta);
        QFETCH(int, expected);
        Bar bar;
        for (const char* text : {"A", "B", "C"}) {
            bar.scene->AddTab(text);
        }
        bar.scene->SetCurrentIndex(current);
        // The event is placed over tab 1, with a vertical angle delta and no pixel delta.
        QWheelEvent event(bar.centreOf(1), bar.view.viewport()->mapToGlobal(bar.centreOf(1)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar.view.viewport(), &event);
        QCOMPARE(bar.scene->CurrentIndex(), expected);
    }

    void viewPropertiesReachTheScene_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("keptTab");
        // The 10 by 20 picture is kept as it is on a horizontal bar and turned to 20 by 10 for the
        // tab pictures of a vertical bar.
        QTest::newRow("horizontal keeps the pixmaps") << 0 << QSize(10, 20);
        QTest::newRow("vertical turns the tab pixmaps") << 1 << QSize(20, 10);
    }
    void viewPropertiesReachTheScene()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, keptTab);
        QTemporaryDir dir;
        QImage red(10, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath("sel.png")));
        CTabScene scene(nullptr, false);
        scene.m_iOrientation = orientation;
        CTabView view(&scene);
        // The object name must match the #m_pCTabView selector, or the style sheet sets nothing.
        view.setObjectName("m_pCTabView");
        // The window's style sheet sets the bar's pictures.
        view.setStyleSheet(QString("#m_pCTabView{qproperty-m_pmSel: url(%1); qproperty-m_pmArrow: url(%1);"
                                   "qproperty-m_colorTabText: #123456;}")
                               .arg(dir.filePath("sel.png")));
        // Polishing applies the style sheet, so the qproperty values are in place before the
        // getters read them.
        view.ensurePolished();
        QCOMPARE(view.GetSel().size(), keptTab);
        QCOMPARE(view.GetArrow().size(), QSize(10, 20)); // arrows are never turned
        QCOMPARE(view.GetTabTextColor(), QColor("#123456"));
        // A picture the style sheet does not name stays null.
        QVERIFY(view.GetUnSel().isNull());

        // The selected tab is painted with the scene's copy.
        scene.setSceneRect(0, 0, orientation == 1 ? 49 : 300, orientation == 1 ? 300 : 51);
        scene.AddTab("A");
        CTabItem* tab = scene.TabItem(0);
        QImage canvas(tab->boundingRect().size().toSize(), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // The tab is painted straight into an image with no style option or widget, so the
            // pixel shows what paint draws from the scene's picture.
            tab->paint(&painter, nullptr, nullptr);
        }
        // A point 5 pixels above the bottom centre must be red from the selected-tab picture,
        // whichever way it was turned.
        QCOMPARE(canvas.pixelColor(canvas.width() / 2, canvas.height() - 5), QColor(Qt::red));
    }

    void tabDraggedOutIsNotPutBack()
    {
        Bar bar;
        bar.scene->m_bMovable = true;
        for (const char* text : {"A", "B", "C"}) {
            bar.scene->AddTab(redIcon(), text);
        }
        bar.scene->SetTabData(1, 22);
        bar.scene->SetCurrentIndex(1);
        QSignalSpy left(bar.scene, &CTabScene::SignalDragLeaveTabBar);
        QSignalSpy out(bar.scene, &CTabScene::SignalDragOutTabBar);
        // The drag runs its own loop; Escape ends it without a target.
        QTimer::singleShot(0, [] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(qApp, &escape);
        });
        QTest::mousePress(bar.view.viewport(), Qt::LeftButton, {}, bar.centreOf(1));
        // The move is 200 below the tab, well outside the 48-high bar, with the left button still
        // held. This starts a drag out of the bar.
        QMouseEvent away(QEvent::MouseMove, bar.centreOf(1) + QPoint(0, 200), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bar.view.viewport(), &away);
        QCOMPARE(left.count(), 1);
        QCOMPARE(out.count(), 1);
        // The dragged tab (B) is removed from the scene, so C moves up to index 1.
        QCOMPARE(bar.scene->Count(), 2);
        QCOMPARE(bar.scene->TabText(1), QString("C"));
        QCOMPARE(bar.scene->DragData().toInt(), 22); // the owner tears the tab off from this
    }

    void draggingAlongTheBarReorders()
    {
        Bar bar;
        bar.scene->m_bMovable = true;
        for (const char* text : {"A", "B", "C"}) {
            bar.scene->AddTab(redIcon(), text);
        }
        bar.scene->SetCurrentIndex(0);
        QSignalSpy moved(bar.scene, &CTabScene::SignalTabMoved);
        const QPoint start = bar.centreOf(0);
        // Three quarters of a tab's width is enough to pass the middle of tab B, which swaps A and
        // B.
        const int step = int(bar.scene->TabItem(0)->boundingRect().width() * 0.75);
        QTest::mousePress(bar.view.viewport(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, start + QPoint(step, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bar.view.viewport(), &move);
        QTest::mouseRelease(bar.view.viewport(), Qt::LeftButton, {}, start + QPoint(step, 0));
        QCOMPARE(moved.count(), 1);
        // The swap is reported as B moving from 1 to 0, not A moving from 0 to 1.
        QCOMPARE(moved.at(0), (QList<QVariant>{1, 0}));
        QCOMPARE(bar.scene->TabText(0), QString("B"));
        QCOMPARE(bar.scene->TabText(1), QString("A"));
        // Tab A stays current after the swap and its index follows it to 1.
        QCOMPARE(bar.scene->CurrentIndex(), 1);
        // After the release A is laid out straight after B: x = 5 + B's width, y = 2.
        QCOMPARE(bar.scene->TabItem(1)->pos(), QPointF(5 + bar.scene->TabItem(0)->boundingRect().width(), 2));
    }
};

VISTRO_TEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
