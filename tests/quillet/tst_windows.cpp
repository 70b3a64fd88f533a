/*
 * Exercises the quillet window helpers on real widgets: maximising and restoring frameless
 * windows, the title bar's double click, data and target folders, window lookup for widgets and
 * graphics items, joined style-sheet files, skins and their colour marks, combo box lists and the
 * progress bar. Skins are application-wide state. ApplySkin installs a style sheet on qApp, so
 * each test that applies one clears that sheet before it ends. Tests that set a test path reset it
 * with an empty string. Tests that measure geometry or palettes first show the window and wait for
 * it to be exposed.
 */
#include <QTest>

#include <QComboBox>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>

#include "OpenListCheck.h"
#include "TestMain.h"
#include "quillet/CFancyTitle.h"
#include "quillet/CIconTextProgressBar.h"
#include "quillet/CWidgetSizeFactory.h"
#include "quillet/QuilletPath.h"
#include "quillet/QuilletSkin.h"
#include "quillet/QuilletTestControl.h"
#include "quillet/QuilletUtil.h"
#include "quillet/WindowShadow.h"

using namespace quillet;

class TestWindows : public QObject
{
    Q_OBJECT
private slots:
    void maximiseAndNormal()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(100, 80, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Saved before maximising so that the restore can be compared against it.
        const QRect normal = window.geometry();
        const QRect area = window.screen()->availableGeometry();

        CWidgetSizeFactory::ShowMaximized(&window);
        QVERIFY(CWidgetSizeFactory::IsMaximized(&window));
        QVERIFY(!CWidgetSizeFactory::IsFullScreen(&window));
        // A maximised window fills the screen's available area, not the whole screen.
        QCOMPARE(window.geometry(), area);
        CWidgetSizeFactory::ShowMaximized(&window); // twice keeps the first normal geometry

        // An empty size asks for the remembered normal geometry, unchanged.
        CWidgetSizeFactory::ShowNormal(&window, QSize());
        QVERIFY(!CWidgetSizeFactory::IsMaximized(&window));
        QCOMPARE(window.geometry(), normal);

        CWidgetSizeFactory::ShowMaximized(&window);
        // With a size, the window takes that size around the old normal centre: 400 by 300 at
        // 100,80 has its centre at 299,229, so 200 by 100 lands at 200,180.
        CWidgetSizeFactory::ShowNormal(&window, QSize(200, 100));
        QCOMPARE(window.size(), QSize(200, 100));
        QCOMPARE(window.geometry().center(), normal.center());
    }

    // Shadows only where clear pixels show what lies beneath: on X when a compositing manager runs,
    // on the platforms that always compose; never on the frame-buffer, VNC and off-screen ones.
    void shadowsOnlyWithACompositor_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("shadows");
        QTest::newRow("X with a compositor") << "xcb" << true << true;
        QTest::newRow("X without one") << "xcb" << false << false;
        QTest::newRow("Wayland") << "wayland" << false << true;
        QTest::newRow("Windows") << "windows" << false << true;
        QTest::newRow("off-screen") << "offscreen" << true << false;
        QTest::newRow("minimal") << "minimal" << false << false;
        QTest::newRow("frame buffer") << "linuxfb" << false << false;
        QTest::newRow("VNC") << "vnc" << false << false;
    }
    void shadowsOnlyWithACompositor()
    {
        QFETCH(QString, platform);
        QFETCH(bool, compositor);
        QFETCH(bool, shadows);
        // ShadowsWanted takes the platform name and compositor flag as plain arguments, so each
        // row is checked without switching the real platform; Wayland and Windows get shadows even
        // with the flag false, and off-screen is refused even with it true.
        QCOMPARE(ShadowsWanted(platform, compositor), shadows);
    }

    void titleDragsAndToggles()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(50, 50, 500, 300);
        auto* title = new CFancyTitle(&window);
        title->setGeometry(0, 0, 500, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The point 100,20 lies inside the 40-pixel title strip; the first double click maximises
        // and the second restores.
        QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
        QVERIFY(CWidgetSizeFactory::IsMaximized(&window));
        QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
        QVERIFY(!CWidgetSizeFactory::IsMaximized(&window));
        // a fixed-size window is never maximised
        window.setFixedSize(window.size());
        QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
        QVERIFY(!CWidgetSizeFactory::IsMaximized(&window));
    }

    void targetPathFileUnderATestFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("data/sub"));
        // The folder does not exist yet; asking for a file under it creates it.
        SetDataPathForTest(data);
        const QString file = GetTargetPathFile(QStringLiteral("TextSetting.db"));
        QCOMPARE(file, QDir(data).filePath(QStringLiteral("TextSetting.db")));
        QVERIFY(QFileInfo(data).isDir()); // created on demand
        // An empty path drops the override, so the file name no longer resolves under the test
        // folder.
        SetDataPathForTest(QString());
        QVERIFY(!GetTargetPathFile(QStringLiteral("TextSetting.db")).startsWith(data));

        SetTargetPathForTest(dir.path());
        // The target path comes back with a trailing slash, both when it is set here and by
        // default.
        QCOMPARE(GetTargetPath(), dir.path() + QLatin1Char('/'));
        SetTargetPathForTest(QString());
        QVERIFY(GetTargetPath().endsWith(QLatin1Char('/')));
        QVERIFY(QFileInfo(GetTargetPath()).isDir());
    }

    void windowsOfWidgetsAndItems()
    {
        QWidget top;
        auto* inner = new QWidget(new QWidget(&top));
        // The lookup climbs past the middle widget to the top-level one; with a null widget, the
        // second argument is returned.
        QCOMPARE(GetIndependentWindow(inner), &top);
        QCOMPARE(GetIndependentWindow(nullptr, &top), &top);
        QCOMPARE(GetParentWindow(inner), &top);

        QGraphicsScene scene;
        QGraphicsView view(&scene, &top);
        auto* item = new QGraphicsWidget;
        scene.addItem(item);
        // A graphics item finds its window through a view that shows its scene; with no view, or
        // for an object that is neither widget nor item, the answer is null.
        QCOMPARE(GetParentWindow(item), &top);
        QGraphicsScene lonely;
        auto* orphan = new QGraphicsWidget;
        lonely.addItem(orphan);
        QCOMPARE(GetParentWindow(orphan), static_cast<QWidget*>(nullptr));
        QObject plain;
        QCOMPARE(GetParentWindow(&plain), static_cast<QWidget*>(nullptr));
    }

    void readAllJoinsFilesOfAFolder()
    {
        QTemporaryDir dir;
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write(QStringLiteral("a.qss"), "A{}");
        write(QStringLiteral("b.qss"), "B{}");
        const QString outside = QFileInfo(dir.path()).fileName();
        // Files are joined in the given order with one newline between them, and a missing name is
        // skipped with no blank line left for it.
        QCOMPARE(
            CFile::ReadAll({QStringLiteral("a.qss"), QStringLiteral("missing.qss"), QStringLiteral("b.qss")},
                           dir.path()),
            QStringLiteral("A{}\nB{}"));
        // names that would leave the folder are refused
        QCOMPARE(CFile::ReadAll({QStringLiteral("../") + outside + QStringLiteral("/a.qss")}, dir.path()),
                 QString());
    }

    void skinsFillTheMarks()
    {
        ApplySkin(SkinBlackRed);
        QCOMPARE(CurrentSkin(), int(SkinBlackRed));
        const QColor dark = SkinColor(QStringLiteral("window"));
        // Only marks the skin knows are filled: @text@ becomes the skin's text colour name, while
        // @unknown@ and the lone @ in a@b stay as written.
        QCOMPARE(TransStyleSheetMark(QStringLiteral("QWidget{color:@text@; x:@unknown@; mail:a@b}"), false),
                 QStringLiteral("QWidget{color:%1; x:@unknown@; mail:a@b}")
                     .arg(SkinColor(QStringLiteral("text")).name()));
        // ApplySkin also installs the filled sheet on the application, so the window colour
        // appears there and no @accent@ mark is left behind.
        QVERIFY(qApp->styleSheet().contains(dark.name()));
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("@accent@")));
        ApplySkin(SkinWhiteRed);
        // The white skin's window colour is lighter than the black skin's; an unknown colour name
        // gives an invalid colour.
        QVERIFY(SkinColor(QStringLiteral("window")).lightness() > dark.lightness());
        QVERIFY(!SkinColor(QStringLiteral("nothing")).isValid());

        QString sheet;
        // A missing resource file makes InitResource fail, yet it still hands back the built-in
        // sheet of the current skin, white-red.
        QVERIFY(!InitResource(QStringLiteral("/nonexistent/guiresource.rcc"), sheet, false));
        QCOMPARE(sheet, SkinStyleSheet(SkinWhiteRed)); // the built-in look even without the file
        // Clears the application-wide sheet so later tests start from the default look.
        qApp->setStyleSheet(QString());
    }

    // The style sheet alone would paint a line edit's placeholder in the full text colour; edits
    // made before and after a skin change both take the skin's own placeholder colour.
    void placeholderFollowsTheSkin_data()
    {
        QTest::addColumn<QList<int>>("skins");
        QTest::newRow("white-red") << QList<int>{SkinWhiteRed};
        QTest::newRow("black-red") << QList<int>{SkinBlackRed};
        QTest::newRow("black-red, then white-red") << QList<int>{SkinBlackRed, SkinWhiteRed};
        QTest::newRow("white-red, then black-red") << QList<int>{SkinWhiteRed, SkinBlackRed};
    }

    void placeholderFollowsTheSkin()
    {
        QFETCH(QList<int>, skins);
        QWidget window;
        // Made before any skin is applied, to show that an existing edit follows a later skin
        // change.
        auto* before = new QLineEdit(&window);
        before->setPlaceholderText(QStringLiteral("UserName"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int skin : skins) {
            ApplySkin(skin);
            auto* after = new QLineEdit(&window);
            after->setPlaceholderText(QStringLiteral("Password"));
            after->show();
            // Delivers the style and palette changes that the new sheet and the newly shown edit
            // cause, before the palettes are read.
            QCoreApplication::processEvents();
            for (QLineEdit* edit : {before, after}) {
                const QPalette pal = edit->palette();
                // Both the active and the inactive groups are compared, so the colour holds
                // whether or not the window has focus.
                QCOMPARE(pal.color(QPalette::Active, QPalette::PlaceholderText),
                         SkinColor(QStringLiteral("placeholderText")));
                QCOMPARE(pal.color(QPalette::Inactive, QPalette::PlaceholderText),
                         SkinColor(QStringLiteral("placeholderText")));
                // the skin's text colour still reaches the edit
                QCOMPARE(pal.color(QPalette::Active, QPalette::Text), SkinColor(QStringLiteral("text")));
            }
        }
        qApp->setStyleSheet(QString());
    }

    // An open list leaves its box readable: it drops below the box, or above it where the screen ends,
    // in both skins and whatever view the box lists in (the pages give theirs a QListView).
    void openListLeavesItsBoxReadable_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<bool>("listView");
        QTest::addColumn<bool>("nearBottom");
        // Every mix of two skins, two views and two positions gives eight rows.
        for (int skin : {int(SkinWhiteRed), int(SkinBlackRed)}) {
            for (bool listView : {false, true}) {
                for (bool nearBottom : {false, true}) {
                    QTest::addRow("%s, %s, %s", skin == SkinWhiteRed ? "white-red" : "black-red",
                                  listView ? "list view" : "own view", nearBottom ? "screen bottom" : "top")
                        << skin << listView << nearBottom;
                }
            }
        }
    }
    void openListLeavesItsBoxReadable()
    {
        QFETCH(int, skin);
        QFETCH(bool, listView);
        QFETCH(bool, nearBottom);
        ApplySkin(skin);
        QWidget window;
        auto* box = new QComboBox(&window);
        if (listView) {
            box->setView(new QListView);
        }
        box->addItems(
            {QStringLiteral("640 * 480"), QStringLiteral("1280 * 720"), QStringLiteral("1920 * 1080")});
        box->setCurrentIndex(1);
        box->setGeometry(10, 10, 200, 32);
        window.resize(220, 52);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Near the bottom, the window's top sits 60 pixels above the end of the available area, so
        // there is no room below the box for the list.
        window.move(screen.left() + 40, nearBottom ? screen.bottom() - 60 : screen.top() + 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty string means the open list left the box readable; otherwise it holds a
        // description of what went wrong, which QVERIFY2 prints.
        const QString fault = test::OpenListCoversBox(box);
        // Cleared before the check, because a failing QVERIFY2 returns from the test and would
        // otherwise leave the skin's sheet in place.
        qApp->setStyleSheet(QString());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void progressPercentage_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<float>("percentage");
        QTest::addColumn<int>("value");
        QTest::newRow("0..100 at 99") << 0 << 100 << 99.0f << 99;
        QTest::newRow("0..100 above 100 clamps") << 0 << 100 << 140.0f << 100;
        // The percentage is of the range, not a raw value: 12.5 per cent of 0..1000 is 125. Values
        // outside 0..100 per cent clamp to the range's ends, so 140 gives 100 and -3 gives 0.
        QTest::newRow("0..1000 at 12.5") << 0 << 1000 << 12.5f << 125;
        QTest::newRow("negative clamps to 0") << 0 << 100 << -3.0f << 0;
    }

    void progressPercentage()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(float, percentage);
        QFETCH(int, value);
        CIconTextProgressBar bar;
        bar.setRange(minimum, maximum);
        bar.setPercentage(percentage);
        QCOMPARE(bar.value(), value);
        bar.setUrgent(true);
        QVERIFY(bar.isUrgent());
        bar.setFixedHeight(10);
        // Grabbing the bar at 10 pixels high in the urgent state checks that it still paints into
        // a non-null picture.
        QVERIFY(!bar.grab().isNull());
    }
};

VISTRO_TEST_MAIN(TestWindows)
#include "tst_windows.moc"
