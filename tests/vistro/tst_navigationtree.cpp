// The left navigation tree: clicks on the expand arrow and elsewhere, child entries, painting of
// names and icons, keys, hover, and the popup list of a node.
#include <QSignalSpy>
#include <QTest>

#include <QPainter>
#include <QStyleOptionViewItem>

#include "ConfigItemsTree.h"
#include "ItemDelegate.h"
#include "ItemMenuList.h"
#include "ItemPaint.h"
#include "TestMain.h"
#include "TreeRoles.h"

using namespace commontoolsfw;

namespace {

// Builds a flat entry with the given id, text and icon. Every entry gets the same plug-in name, so
// a click can be checked to carry that field back out unchanged (see the Picture child check).
TabsInfo entry(int id, const QString& text, const QString& icon = QString())
{
    TabsInfo info;
    info.iId = id;
    info.strText = text;
    info.strIcon = icon;
    info.strPluginName = "Camwise";
    return info;
}

// Assigns an entry into the TabsInfo base part of the node, then attaches the children. An empty
// child list gives a top row that behaves like a plain entry, as the clicks test expects for row
// 1.
TabsInfoTree node(int id, const QString& text, const QVector<TabsInfo>& children,
                  const QString& icon = QString())
{
    TabsInfoTree tree;
    static_cast<TabsInfo&>(tree) = entry(id, text, icon);
    tree.vecChildren = children;
    return tree;
}

// A shown tree with a node with two children (row 0) and a node without children (row 1).
struct Tree
{
    // Fixed 200x400 size keeps the visual rectangles stable between runs. Row 0 is Video with
    // children 11 and 12, and row 1 is Audio with none. Each test checks exposed before clicking,
    // so the coordinates come from a laid-out, shown view.
    Tree()
    {
        tree.setFixedSize(200, 400);
        tree.addItem(node(1, "Video", {entry(11, "Preview"), entry(12, "Picture")}));
        tree.addItem(node(2, "Audio", {}));
        tree.show();
        exposed = QTest::qWaitForWindowExposed(&tree);
    }
    // Top-level rows only; a child is reached with the parent overload of index(), as for Picture
    // under Video.
    QModelIndex row(int r) const { return tree.model()->index(r, 0); }
    // Uses the centre of the rectangle the delegate reserves for the expand arrow, derived from
    // the same visual rect the view paints the row in.
    QPoint arrowOf(const QModelIndex& index) const
    {
        return ItemDelegate::arrowRect(tree.visualRect(index)).center();
    }
    // A point 80 pixels in from the row's left edge at mid-height, which the tests treat as a hit
    // on the name and not the arrow; the fixed 200 width keeps it inside the row.
    QPoint nameOf(const QModelIndex& index) const
    {
        const QRect rect = tree.visualRect(index);
        return QPoint(rect.left() + 80, rect.center().y());
    }

    ConfigItemsTree tree;
    bool exposed = false;
};

// Returns the path on success and an empty string when saving fails, so callers can assert the
// file exists before painting.
QString writeImage(const QString& path, const QColor& colour)
{
    QImage image(28, 28, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

} // namespace

class TestNavigationTree : public QObject
{
    Q_OBJECT
private slots:
    // Columns: which top row, whether to hit the arrow point, the expected expanded state
    // afterwards, and the id expected in signalNodeClicked.
    void clicks_data()
    {
        QTest::addColumn<int>("rowIndex");
        QTest::addColumn<bool>("onArrow");
        QTest::addColumn<bool>("expandedAfter");
        QTest::addColumn<int>("clickedId"); // -1: no signalNodeClicked
        QTest::newRow("arrow of a node with children expands it silently") << 0 << true << true << -1;
        QTest::newRow("elsewhere on that node gives its own entry") << 0 << false << false << 1;
        // Row 1 has no children, so a click where the arrow would be counts as a plain click: it
        // reports id 2 and expands nothing.
        QTest::newRow("node without children: no arrow, its own entry") << 1 << true << false << 2;
    }
    void clicks()
    {
        QFETCH(int, rowIndex);
        QFETCH(bool, onArrow);
        QFETCH(bool, expandedAfter);
        QFETCH(int, clickedId);
        Tree t;
        QVERIFY(t.exposed);
        QSignalSpy clicked(&t.tree, &ConfigItemsTree::signalNodeClicked);
        const QModelIndex index = t.row(rowIndex);
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {},
                          onArrow ? t.arrowOf(index) : t.nameOf(index));
        QCOMPARE(t.tree.isExpanded(index), expandedAfter);
        // Expanded state is checked twice, because the view's own flag and the model's
        // ExpandedRole must agree.
        QCOMPARE(index.data(ExpandedRole).toBool(), expandedAfter);
        if (clickedId < 0) {
            QCOMPARE(clicked.count(), 0);
        } else {
            QCOMPARE(clicked.count(), 1);
            // The first argument of the only emission, unpacked as TabsInfo, must carry the id of
            // the node that was clicked.
            QCOMPARE(clicked.at(0).at(0).value<TabsInfo>().iId, clickedId);
        }
    }

    void arrowTogglesBothWaysAndChildrenReportThemselves()
    {
        Tree t;
        QVERIFY(t.exposed);
        QSignalSpy clicked(&t.tree, &ConfigItemsTree::signalNodeClicked);
        const QModelIndex video = t.row(0);
        // A node with children cannot be selected, but a node without children can, so only rows
        // that report themselves become selectable.
        QVERIFY(!video.flags().testFlag(Qt::ItemIsSelectable));
        QVERIFY(t.row(1).flags().testFlag(Qt::ItemIsSelectable));
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.arrowOf(video));
        QVERIFY(t.tree.isExpanded(video));
        // Child rows are addressed under the Video parent; row 1 there is Picture, id 12.
        const QModelIndex picture = t.tree.model()->index(1, 0, video);
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.nameOf(picture));
        QCOMPARE(clicked.count(), 1);
        const TabsInfo info = clicked.at(0).at(0).value<TabsInfo>();
        QCOMPARE(info.iId, 12);
        QCOMPARE(info.strText, QString("Picture"));
        QCOMPARE(info.strPluginName, QString("Camwise"));
        // A second arrow click collapses the node, and the unchanged count shows that arrow clicks
        // never report.
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.arrowOf(video));
        QVERIFY(!t.tree.isExpanded(video));
        QCOMPARE(clicked.count(), 1);
        // The right button reports nothing.
        QTest::mouseClick(t.tree.viewport(), Qt::RightButton, {}, t.nameOf(video));
        QCOMPARE(clicked.count(), 1);
    }

    // Down, Right, Plus, Return and Space are all sent with focus on the tree. None of them may
    // move the current index, expand row 0 or emit a click.
    void keysDoNothing()
    {
        Tree t;
        QVERIFY(t.exposed);
        QSignalSpy clicked(&t.tree, &ConfigItemsTree::signalNodeClicked);
        t.tree.setFocus();
        const QModelIndex before = t.tree.currentIndex();
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Plus, Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(&t.tree, key);
        }
        QCOMPARE(t.tree.currentIndex(), before);
        QVERIFY(!t.tree.isExpanded(t.row(0)));
        QCOMPARE(clicked.count(), 0);
    }

    void hoveringOpensNoPopup()
    {
        Tree t;
        QVERIFY(t.exposed);
        // popup() looks up a node's popup list by node id: id 1 has one, and the unused id 99
        // gives null.
        ItemMenuList* popup = t.tree.popup(1);
        QVERIFY(popup);
        QVERIFY(!t.tree.popup(99));
        // A hover move over row 0 is sent straight to the viewport, where the delegate and view
        // see mouse movement.
        QHoverEvent hover(QEvent::HoverMove, t.nameOf(t.row(0)), QPoint(1, 1));
        QCoreApplication::sendEvent(t.tree.viewport(), &hover);
        QVERIFY(!popup->isVisible());
        QVERIFY(!t.tree.popup(0)); // the hovered row is no key of its own
    }

    void sameIdKeepsTheFirstPopup()
    {
        // Two nodes share id 5. Both rows are added, but the lookup keeps returning the list built
        // for the first node.
        ConfigItemsTree tree;
        tree.addItem(node(5, "First", {entry(51, "A")}));
        ItemMenuList* first = tree.popup(5);
        tree.addItem(node(5, "Second", {entry(52, "B"), entry(53, "C")}));
        QCOMPARE(tree.popup(5), first);
        QCOMPARE(tree.model()->rowCount(), 2);
    }

    void nodeIcon_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QColor>("expected");
        // A hovered or current row draws the second file and a plain row draws the first; the two
        // solid colours tell the results apart.
        QTest::newRow("normal row draws nav_nor") << false << false << QColor(Qt::green);
        QTest::newRow("hovered row draws nav_sli") << true << false << QColor(Qt::blue);
        QTest::newRow("current row draws nav_sli") << false << true << QColor(Qt::blue);
    }
    void nodeIcon()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, current);
        QFETCH(QColor, expected);
        QTemporaryDir dir;
        QVERIFY(!writeImage(dir.filePath("nav_nor.png"), Qt::green).isEmpty());
        QVERIFY(!writeImage(dir.filePath("nav_sli.png"), Qt::blue).isEmpty());
        QStandardItemModel model;
        auto* item = new QStandardItem;
        // The icon role holds a pattern with "**" that the delegate fills in by state. It points
        // into the temporary directory where both colour files were written.
        item->setData(dir.filePath("nav_**.png"), IconRole);
        item->setData(false, LevelRole);
        item->setData(current, CurrentRole);
        item->setData("Video", NameRole);
        model.appendRow(item);
        ItemDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 216, 48);
        if (hovered) {
            option.state |= QStyle::State_MouseOver;
        }
        QImage canvas(216, 48, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // The delegate gets its state only from the option and the item's roles, so no view is
            // needed; the painter is scoped so it ends before the canvas is read.
            delegate.paint(&painter, option, model.index(0, 0));
        }
        // Pixel (24,24) is expected to fall inside the drawn icon within the 216x48 row.
        QCOMPARE(canvas.pixelColor(24, 24), expected);
        // "a/nav_**.svg" becomes "a/nav_sli.svg" when hovered or current and "a/nav_nor.svg"
        // otherwise; directory and extension are kept.
        QCOMPARE(ItemDelegate::nodeIconPath("a/nav_**.svg", hovered || current),
                 hovered || current ? QString("a/nav_sli.svg") : QString("a/nav_nor.svg"));
    }

    void namesAreElidedFromFullWidth_data()
    {
        // Example: text 200 px wide. An extra of 1 gives a 201 box and the name stays whole; 0
        // gives a 200 box, which must already elide. The text must be strictly narrower than the
        // box to be kept.
        QTest::addColumn<int>("extra"); // width of the box minus the text's width
        QTest::addColumn<bool>("elided");
        QTest::newRow("narrower than the box") << 1 << false;
        QTest::newRow("exactly as wide as the box") << 0 << true;
        QTest::newRow("wider than the box") << -5 << true;
    }
    void namesAreElidedFromFullWidth()
    {
        QFETCH(int, extra);
        QFETCH(bool, elided);
        const QString name = "Picture settings of the camera";
        QFont font("Microsoft YaHei");
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        const int width = QFontMetrics(font).horizontalAdvance(name);
        const QString shown = elidedText(name, "Microsoft YaHei", 14, QFont::Bold, width + extra);
        QCOMPARE(shown != name, elided);
        // In every case the returned string, elided or not, fits within the box.
        QVERIFY(QFontMetrics(font).horizontalAdvance(shown) <= width + extra);
    }

    void popupListReportsChildrenAndCloses()
    {
        ItemMenuList list;
        list.setNode(node(1, "Video", {entry(11, "Preview"), entry(12, "Picture")}));
        // Height is 36 per child plus 36 for the node row, so two children give 108.
        QCOMPARE(list.height(), 36 * 2 + 36);
        QVERIFY(list.windowFlags().testFlag(Qt::FramelessWindowHint));
        list.setFixedWidth(200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy clicked(&list, &ItemMenuList::signalNodeClicked);
        // The list's model holds the node at row 0, with the children under it; child row 1 is
        // Picture.
        const QModelIndex nodeRow = list.model()->index(0, 0);
        const QModelIndex child = list.model()->index(1, 0, nodeRow);
        // setCurrentChildRow takes a row among the node's children, and -1 clears the current
        // index.
        list.setCurrentChildRow(1);
        QCOMPARE(list.currentIndex(), child);
        list.setCurrentChildRow(-1);
        QVERIFY(!list.currentIndex().isValid());
        // A release on a child row chooses it; a press on the list alone would close it first.
        QMouseEvent release(QEvent::MouseButtonRelease, list.visualRect(child).center(), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &release);
        QCOMPARE(clicked.count(), 1);
        // The release on Picture emits its TabsInfo with id 12 and also hides the list.
        QCOMPARE(clicked.at(0).at(0).value<TabsInfo>().iId, 12);
        QVERIFY(!list.isVisible());
    }
};

VISTRO_TEST_MAIN(TestNavigationTree)
#include "tst_navigationtree.moc"
