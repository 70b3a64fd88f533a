// The navigation column: display order, the selected and normal looks, and what clicks announce.
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "NavigationBar.h"
#include "NavigationUnit.h"
#include "TestMain.h"

using camwise::NavigationBar;
using camwise::NavigationUnit;
using camwise::NaviUnitType;

namespace {

// Only the reference picture is scaled to 40x40 with fast filtering. lookOf therefore requires the
// label's pixmap to match that rendering pixel for pixel.
QImage iconImage(const QString& path)
{
    return QPixmap(path).scaled(40, 40, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage();
}

QString menuIcon(const char* name)
{
    return QStringLiteral(":/webCam/images/webCam/menu/") + QLatin1String(name);
}

// "sel" or "nor" by the pixmap and the marker the item shows, "" when they disagree.
QString lookOf(NavigationUnit* unit, const QString& normalIcon, const QString& selectedIcon)
{
    // An item counts as "sel" or "nor" only when its pixmap and its marker's background colour
    // agree.
    const QImage shown = unit->findChild<QLabel*>("m_pPixLabel")->pixmap(Qt::ReturnByValue).toImage();
    const QString line = unit->findChild<QLabel*>("m_pLineLabel")->styleSheet();
    if (shown == iconImage(selectedIcon) && line == "background: #FFFFFF;") {
        return "sel";
    }
    if (shown == iconImage(normalIcon) && line == "background: #5864FF;") {
        return "nor";
    }
    return QString();
}

struct Icons
{
    int type;
    const char* normal;
    const char* selected;
};

// The table is indexed by type - 1, so its rows must stay in type order 1 to 7.
const Icons kIcons[] = {
    {1, "video_set_nor.svg", "video_set_sel.svg"},
    {2, "voice_frequency_set_nor.svg", "voice_frequency_set_sel.svg"},
    {3, "image_parameter_nor.svg", "image_parameter_sel.svg"},
    {4, "camera_control_nor.svg", "camera_control_sel.svg"},
    {5, "camera_maintain_nor.svg", "camera_maintain_sel.svg"},
    {6, "camera_overlay_nor.svg", "camera_overlay_sel.svg"},
    {7, "icon_AI_nor.svg", "icon_AI_sel.svg"},
};

// The looks of the items top to bottom, as "type:look".
QStringList looks(const NavigationBar& bar)
{
    QStringList out;
    for (NavigationUnit* unit : bar.items()) {
        // A type outside 1 to 7 would index past the table.
        const Icons& icons = kIcons[unit->getNaviType() - 1];
        out << QString::number(unit->getNaviType()) + ":" +
                   lookOf(unit, menuIcon(icons.normal), menuIcon(icons.selected));
    }
    return out;
}

} // namespace

class TestNavigationBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registering the metatype lets QSignalSpy store and convert NaviUnitType arguments.
        qRegisterMetaType<camwise::NaviUnitType>("camwise::NaviUnitType");
        for (const Icons& icons : kIcons) {
            QVERIFY2(QFile::exists(menuIcon(icons.normal)) && QFile::exists(menuIcon(icons.selected)),
                     icons.normal);
            // The two looks of every icon must differ, or lookOf could not tell them apart.
            QVERIFY(iconImage(menuIcon(icons.normal)) != iconImage(menuIcon(icons.selected)));
        }
    }

    void layout()
    {
        NavigationBar bar;
        QList<int> order;
        for (NavigationUnit* unit : bar.items()) {
            order << unit->getNaviType();
            QCOMPARE(unit->height(), NavigationBar::kItemHeight);
            QCOMPARE(unit->minimumHeight(), 64);
            QCOMPARE(unit->maximumHeight(), 64);
            QVERIFY(!unit->findChild<QLabel*>("m_pPixLabel")->toolTip().isEmpty());
        }
        // The display order puts 7 ahead of 6 and 5 rather than sorting by type; the bar has 7
        // units and none for NaviBeauty.
        QCOMPARE(order, (QList<int>{1, 2, 3, 4, 7, 6, 5}));
        QCOMPARE(bar.item(camwise::NaviBeauty), nullptr);
        QCOMPARE(bar.findChildren<NavigationUnit*>().size(), 7);
        // The first item starts selected.
        QCOMPARE(looks(bar), (QStringList{"1:sel", "2:nor", "3:nor", "4:nor", "7:nor", "6:nor", "5:nor"}));
    }

    void clicks_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // types clicked with the left button, in order
        QTest::addColumn<QStringList>("looks");
        QTest::addColumn<QList<int>>("announced");
        QTest::newRow("AI") << QList<int>{7}
                            << QStringList{"1:nor", "2:nor", "3:nor", "4:nor", "7:sel", "6:nor", "5:nor"}
                            << QList<int>{7};
        QTest::newRow("maintenance then audio")
            << QList<int>{5, 2} << QStringList{"1:nor", "2:sel", "3:nor", "4:nor", "7:nor", "6:nor", "5:nor"}
            << QList<int>{5, 2};
        // Unlike the split bar, clicking the item that is already selected announces it again.
        QTest::newRow("selected one again is announced again")
            << QList<int>{1, 1} << QStringList{"1:sel", "2:nor", "3:nor", "4:nor", "7:nor", "6:nor", "5:nor"}
            << QList<int>{1, 1};
    }

    void clicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, looks);
        QFETCH(QList<int>, announced);
        NavigationBar bar;
        // The bar is sized and shown so that the clicks land on visible items.
        bar.resize(58, 600);
        bar.show();
        QSignalSpy spy(&bar, &NavigationBar::signalNaviBarClicked);
        for (int type : clicks) {
            QTest::mouseClick(bar.item(NaviUnitType(type)), Qt::LeftButton);
        }
        QList<int> got;
        for (const QList<QVariant>& args : spy) {
            got << args.at(0).value<NaviUnitType>();
        }
        QCOMPARE(got, announced);
        // The :: prefix calls the helper, since the fetched local looks hides it.
        QCOMPARE(::looks(bar), looks);
    }

    void otherButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void otherButtons()
    {
        QFETCH(int, button);
        NavigationBar bar;
        QSignalSpy spy(&bar, &NavigationBar::signalNaviBarClicked);
        // Right and middle clicks neither announce anything nor move the selection.
        QTest::mouseClick(bar.item(camwise::NaviPicture), Qt::MouseButton(button));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(::looks(bar), (QStringList{"1:sel", "2:nor", "3:nor", "4:nor", "7:nor", "6:nor", "5:nor"}));
    }

    // Retranslating keeps the tool tip of the item's type.
    void retranslateKeepsToolTip()
    {
        NavigationUnit unit(camwise::NaviTextOverlay);
        QLabel* pix = unit.findChild<QLabel*>("m_pPixLabel");
        const QString before = pix->toolTip();
        unit.retranslate();
        QCOMPARE(pix->toolTip(), before);
        // The tool tip is the "textSetting" translation in the unit's context, both before and
        // after retranslating.
        QCOMPARE(before, QCoreApplication::translate("camwise::NavigationUnit", "textSetting"));
    }
};

VISTRO_TEST_MAIN(TestNavigationBar)
#include "tst_navigationbar.moc"
