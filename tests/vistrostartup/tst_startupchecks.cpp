// The start-up checks of the host's application unit on a test program folder: the screen rule,
// test.json, the seed copies and the database, the first geometry, the default storage folder, the
// small-screen question, the event adjustments, the message log and the style loader.
#include <QTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <stdexcept>

#include "Application.h"
#include "BasaltTestSupport.h"
#include "Startup.h"
#include "StartupTestControl.h"
#include "basalt/FileRead.h"
#include "gantry/GantryTestControl.h"
#include "keelson/LogTestControl.h"

using namespace commontoolsfw;

namespace {

using Rects = QList<QRect>;

// Makes the parent folders first so seed paths under "maintain/" can be written. QVERIFY2 fails
// the current test with the path in its message. The file closes when it goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// A missing file reads as "<missing>", so it never equals an expected content, not even an empty
// one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Throws from its event handler, as a faulty widget might.
class ThrowingObject : public QObject
{
public:
    // Only QEvent::User throws. Every other event goes to QObject as usual.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            throw std::runtime_error("fault in a handler");
        }
        return QObject::event(e);
    }
};

} // namespace

// Lets QList<QRect> serve as a QTest data column in screenRule.
Q_DECLARE_METATYPE(QList<QRect>)

class StartupChecksTest : public QObject
{
    Q_OBJECT

    QTemporaryDir* program = nullptr;
    // Valid only between init and cleanup, when program points at a live temporary folder.
    QString path(const QString& name) const { return program->filePath(name); }

private slots:
    // Each test gets its own empty program folder, and the startup code is pointed at it.
    void init()
    {
        program = new QTemporaryDir;
        QVERIFY(program->isValid());
        test::SetProgramFolder(program->path());
    }
    // The program folder setting is cleared before the temporary folder, and with it the folder on
    // disk, is deleted.
    void cleanup()
    {
        test::SetProgramFolder(QString());
        delete program;
        program = nullptr;
    }

    // The rows pin the threshold at 1024 by 768 with a one-pixel miss on each axis. The third row
    // counts width up to the screen's right edge (300 + 800 = 1100), and the second takes width
    // and height from different screens.
    void screenRule_data()
    {
        QTest::addColumn<Rects>("screens");
        QTest::addColumn<bool>("sufficient");
        QTest::newRow("one screen of 1024x768") << Rects{{0, 0, 1024, 768}} << true;
        QTest::newRow("width from one screen, height from another")
            << Rects{{0, 0, 1024, 600}, {0, 600, 800, 768}} << true;
        QTest::newRow("800x768 placed at x 300 reaches 1100") << Rects{{300, 0, 800, 768}} << true;
        QTest::newRow("one pixel too narrow") << Rects{{0, 0, 1023, 768}} << false;
        QTest::newRow("one pixel too low") << Rects{{0, 0, 1024, 767}} << false;
        // The combined width is 1600, but neither screen reaches 768 in height.
        QTest::newRow("two small screens side by side")
            << Rects{{0, 0, 800, 600}, {800, 0, 800, 600}} << false;
        QTest::newRow("no screen") << Rects{} << false;
    }
    void screenRule()
    {
        QFETCH(Rects, screens);
        QFETCH(bool, sufficient);
        QCOMPARE(isResolutionSufficient(screens), sufficient);
    }

    // Valid JSON without an integer userType in an object yields 0. Unparseable, empty or absent
    // test.json yields -1.
    void userType_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("type");
        QTest::newRow("single sign-on") << true << QByteArray(R"({"userType": 1})") << 1;
        QTest::newRow("local") << true << QByteArray(R"({"userType": 0})") << 0;
        QTest::newRow("empty object") << true << QByteArray("{}") << 0;
        QTest::newRow("array") << true << QByteArray("[1, 2]") << 0;
        QTest::newRow("type as text") << true << QByteArray(R"({"userType": "1"})") << 0;
        QTest::newRow("not JSON") << true << QByteArray("userType=1") << -1;
        QTest::newRow("empty file") << true << QByteArray() << -1;
        QTest::newRow("no file") << false << QByteArray() << -1;
    }
    void userType()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(int, type);
        if (present) {
            writeFile(path("test.json"), content);
        }
        QCOMPARE(readUserType(), type);
    }

    // Each expected entry is "name=content". The content is what the program folder's file must
    // hold afterwards.
    void seedCopies_data()
    {
        QTest::addColumn<QStringList>("seeds");
        QTest::addColumn<QStringList>("existing");
        // name in the program folder = expected content afterwards
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("database seed copied without its suffix")
            << QStringList{"Extra.db.benchmark"} << QStringList{}
            << QStringList{"Extra.db=seed Extra.db.benchmark"};
        QTest::newRow("an existing file is never overwritten")
            << QStringList{"Extra.db.benchmark"} << QStringList{"Extra.db"} << QStringList{"Extra.db=mine"};
        QTest::newRow("seed without the suffix copied under its own name")
            << QStringList{"notes.txt"} << QStringList{} << QStringList{"notes.txt=seed notes.txt"};
        // "a.benchmark.b.benchmark" becomes "a.b", because both ".benchmark" pieces are dropped.
        QTest::newRow("every occurrence of the suffix removed")
            << QStringList{"a.benchmark.b.benchmark"} << QStringList{}
            << QStringList{"a.b=seed a.benchmark.b.benchmark"};
        // The uppercase ".BENCHMARK" is not removed, so the copy keeps the seed's full name.
        QTest::newRow("suffix is case-sensitive") << QStringList{"Old.db.BENCHMARK"} << QStringList{}
                                                  << QStringList{"Old.db.BENCHMARK=seed Old.db.BENCHMARK"};
    }
    void seedCopies()
    {
        QFETCH(QStringList, seeds);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        // Each seed holds "seed <name>", so the content of a copy shows which seed it came from.
        for (const QString& seed : seeds) {
            writeFile(path("maintain/" + seed), "seed " + seed.toUtf8());
        }
        for (const QString& name : existing) {
            writeFile(path(name), "mine");
        }
        (void)checkAndUpdateDatabase(); // the files compared below show the outcome
        for (const QString& pair : expected) {
            const QString name = pair.section('=', 0, 0);
            // section('=', 1) takes everything after the first '=' as the expected content.
            QCOMPARE(readFile(path(name)), pair.section('=', 1).toUtf8());
        }
    }

    // The empty program folder first gives false. The shipped seed then makes System.db, and a
    // repeated call still reports true.
    void databaseVerdict()
    {
        // Without a seed for "System", Ledgerup cannot make the database.
        QVERIFY(!checkAndUpdateDatabase());

        // With the shipped seed the database is made, and a second start finds it up to date.
        const QString seed = qEnvironmentVariable("VISTRO_BIN_DIR") + "/maintain/System.db.benchmark";
        // VISTRO_BIN_DIR must name the build folder that holds the shipped seed. On failure the
        // message shows the path that was tried.
        QVERIFY2(QFile::exists(seed), qPrintable(seed));
        QVERIFY(QDir().mkpath(path("maintain")));
        QVERIFY(QFile::copy(seed, path("maintain/System.db.benchmark")));
        QVERIFY(checkAndUpdateDatabase());
        QVERIFY(QFile::exists(path("System.db")));
        QVERIFY(checkAndUpdateDatabase());
    }

    // Worked numbers for a 1280x800 page: 1920x1040 centres at ((1920-1280)/2, (1040-800)/2) =
    // (320, 120). Too little room gives a size 2 below the available size at (1, 1), with a
    // minimum 5 below it. (1024-1280)/2 = -128, while 1281 and 1279 against 1280 both give 0
    // through integer division.
    void initialGeometry_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("1920x1040 centred")
            << QSize(1920, 1040) << QSize() << QSize(1280, 800) << QPoint(320, 120);
        QTest::newRow("1366x728 too low: nearly full")
            << QSize(1366, 728) << QSize(1361, 723) << QSize(1364, 726) << QPoint(1, 1);
        QTest::newRow("1024x900 narrower than the page")
            << QSize(1024, 900) << QSize() << QSize(1280, 800) << QPoint(-128, 50);
        QTest::newRow("odd difference truncates toward zero")
            << QSize(1281, 801) << QSize() << QSize(1280, 800) << QPoint(0, 0);
        QTest::newRow("odd negative difference truncates toward zero")
            << QSize(1279, 800) << QSize() << QSize(1280, 800) << QPoint(0, 0);
        QTest::newRow("799 wide: nearly full")
            << QSize(799, 1000) << QSize(794, 995) << QSize(797, 998) << QPoint(1, 1);
    }
    void initialGeometry()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, minimum);
        QFETCH(QSize, size);
        QFETCH(QPoint, pos);
        const InitialGeometry g = commontoolsfw::initialGeometry(available);
        // Any empty minimum counts as QSize(), so rows with no minimum need not match the exact
        // empty value that is returned.
        QCOMPARE(g.minimumSize.isEmpty() ? QSize() : g.minimumSize, minimum);
        QCOMPARE(g.size, size);
        QCOMPARE(g.pos, pos);
    }

    void defaultStorage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("keeps");
        // An empty setting is replaced with the storage folder inside the program folder.
        QTest::newRow("empty becomes the program's storage folder") << QString() << false;
        QTest::newRow("a chosen folder is left alone") << QString("/srv/pictures") << true;
    }
    void defaultStorage()
    {
        QFETCH(QString, stored);
        QFETCH(bool, keeps);
        // The base settings below are written to and read from a test store that lives for this
        // function.
        basalttest::TemporaryStore store;
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", stored));
        ensureDefaultStoragePath();
        const QString expected = keeps ? stored : program->path() + "/storage";
        QCOMPARE(basalt::FileRead::Instance()->get("base", "fileStoragePath").toString(), expected);
        // Only the setting: the folder is made when something is stored there.
        QVERIFY(!QFileInfo::exists(program->path() + "/storage"));
    }

    // The offscreen screen is 800x600, so init always asks; the answer alone decides, and the
    // database is not touched either way.
    void smallScreenQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("confirmed: runs on") << 1 << true;
        QTest::newRow("cancelled: ends") << 0 << false;
    }
    void smallScreenQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        basalttest::TemporaryStore store;
        // The seed is in place so that the database step could succeed. A missing System.db
        // afterwards therefore shows that the question's answer alone decided, not a failing
        // database.
        const QString seed = qEnvironmentVariable("VISTRO_BIN_DIR") + "/maintain/System.db.benchmark";
        QDir().mkpath(path("maintain"));
        QVERIFY(QFile::copy(seed, path("maintain/System.db.benchmark")));
        // The English texts come from the program folder's translations.
        basalt::test::SetProgramFolder(qEnvironmentVariable("VISTRO_BIN_DIR"));
        gantry::TipScript tips;
        // The scripted answer is returned for the question: 1 confirms, 0 cancels.
        tips.answer(answer);

        Application* app = static_cast<Application*>(qApp);
        QCOMPARE(app->init(), goesOn);

        // Exactly one question must appear, with the English text taken from the translations in
        // VISTRO_BIN_DIR.
        QCOMPARE(tips.shown().size(), 1);
        QCOMPARE(tips.shown().at(0).text,
                 QString("The screen resolution is lower than 1024 x 768. Run the client anyway?"));
        QVERIFY(!QFileInfo::exists(path("System.db")));
        // Clears the program folder setting changed above, so cleanup starts from no folder.
        basalt::test::SetProgramFolder(QString());
    }

    // The button and the combo box replace their set tip with the text they show. The line edit
    // keeps its own tip.
    void toolTips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("button shows its text") << "button"
                                               << "Snapshot";
        QTest::newRow("combo box shows its current entry") << "combo"
                                                           << "Camera 1";
        QTest::newRow("line edit keeps its tool tip") << "edit"
                                                      << "tip of the widget";
    }
    void toolTips()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        QWidget window;
        QWidget* widget = nullptr;
        if (kind == "button") {
            widget = new QPushButton("Snapshot", &window);
        } else if (kind == "combo") {
            auto* combo = new QComboBox(&window);
            combo->addItems({"Camera 1", "Camera 2"});
            widget = combo;
        } else {
            widget = new QLineEdit("typed text", &window);
        }
        widget->setToolTip("tip of the widget");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A ToolTip help event is sent straight to the widget at local (2, 2) with the matching
        // global point. QTRY_COMPARE retries until the tip text matches or times out.
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        QTRY_COMPARE(QToolTip::text(), shown);
        // Hides the tip so the next row does not read a leftover text.
        QToolTip::hideText();
    }

    // A window that is not the active one (none is without a window manager) still shows the tip of
    // the button the pointer rests on.
    void toolTipsInAWindowThatIsNotActive()
    {
        QWidget window;
        auto* button = new QPushButton(&window);
        button->setToolTip("Record");
        button->setGeometry(10, 10, 40, 40);
        // The window is at (40, 40) and the button covers local 10 to 50, so the pointer at (30,
        // 30) rests inside the button.
        window.setGeometry(40, 40, 120, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget other;
        other.setGeometry(300, 40, 120, 80);
        other.show();
        // The other window is made active, so the window with the button is inactive when the
        // pointer rests on it.
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!window.isActiveWindow());
        // The first move into a window only enters it; the second rests on the button.
        QTest::mouseMove(window.windowHandle(), QPoint(28, 28));
        QTest::mouseMove(window.windowHandle(), QPoint(30, 30));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("Record"));
        QToolTip::hideText();
    }

    void eventAdjustments()
    {
        QWidget widget;
        // A widget that was never shown is not mapped. After a ShowEvent is sent directly,
        // WA_Mapped must be set.
        QVERIFY(!widget.testAttribute(Qt::WA_Mapped));
        QShowEvent show;
        QApplication::sendEvent(&widget, &show);
        QVERIFY(widget.testAttribute(Qt::WA_Mapped));

        ThrowingObject faulty;
        QEvent user(QEvent::User);
        // The exception thrown in the handler must end with sendEvent returning false, not escape
        // the call.
        QCOMPARE(QApplication::sendEvent(&faulty, &user), false);
    }

    void messageLine()
    {
        QMessageLogContext context("camera.cpp", 42, "void f()", "default");
        // Both messages go to a log file named after today's date in the program folder. The info
        // message is written with a "Debug:" prefix.
        messageOutput(QtWarningMsg, context, "tile 2 stalled");
        messageOutput(QtInfoMsg, context, "second");
        const QString file = path("Log" + QDate::currentDate().toString("yyyy-MM-dd") + "-log.txt");
        const QList<QByteArray> lines = readFile(file).split('\n');
        // Three pieces because the last line also ends in a newline, which leaves an empty piece
        // after the split. Each line ends in "\r", as the pattern requires.
        QCOMPARE(lines.size(), 3);
        const QRegularExpression first(
            R"(^Warning:  F2:\(camera\.cpp\) L:\(42\) \t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \ttile 2 stalled\r$)");
        QVERIFY2(first.match(QString::fromUtf8(lines.at(0))).hasMatch(), lines.at(0).constData());
        QVERIFY(lines.at(1).startsWith("Debug:  F2:(camera.cpp)"));
    }

    // loadStyleResources reads from the working directory. The empty program folder makes it fail
    // and leave the style sheet untouched, while VISTRO_BIN_DIR makes it succeed.
    void styleLoader()
    {
        // Relative to the working directory: none of the files here.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(program->path()));
        const QString before = qApp->styleSheet();
        QVERIFY(!loadStyleResources(qApp));
        QCOMPARE(qApp->styleSheet(), before);

        QVERIFY(QDir::setCurrent(qEnvironmentVariable("VISTRO_BIN_DIR")));
        QVERIFY(loadStyleResources(qApp));
        QVERIFY(!qApp->styleSheet().isEmpty());
        // The style sheet and working directory are restored so later tests run with neither
        // changed.
        qApp->setStyleSheet(QString());
        QVERIFY(QDir::setCurrent(previous));
    }
};

int main(int argc, char* argv[])
{
    // The Application is built before any test, because smallScreenQuestion reaches it through
    // qApp.
    Application app(argc, argv, "{}");
    StartupChecksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupchecks.moc"
