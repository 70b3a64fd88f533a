// The tile's floating bar in the real program on a private X server, with no window manager and under
// a real one (openbox): a click in the main window never puts the bar under it, hovering the tile
// brings it up above the window, a pointer resting on the bar never makes it flicker, and a real
// click on its snapshot button takes a snapshot.
#include <QStandardPaths>
#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "E2eSupport.h"
#include "TestMain.h"

using e2e::binDir;
using e2e::field;

namespace {

const QString kAccount = "baruser";
const QString kPassword = "Quartz#Lantern42";

QStringList snapshots(const QString& storage)
{
    return QDir(storage).entryList({"*.jpg"}, QDir::Files);
}

} // namespace

class TileBarTest : public QObject
{
    Q_OBJECT

    // A real click of the first button where the pointer is, as the X server delivers it.
    static bool click(const QString& display)
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        xdotool.setProcessEnvironment(env);
        xdotool.start("xdotool", {"click", "1"});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }

private slots:
    void initTestCase() { E2E_SKIP_UNLESS_VISTRO_RUNS({"Xvfb", "openbox", "xdotool"}); }

    void barOverTheTile_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("no window manager") << false;
        QTest::newRow("openbox") << true;
    }
    void barOverTheTile()
    {
        QFETCH(bool, windowManager);
        e2e::PrivateXServer xserver;
        QVERIFY2(xserver.start("1280x800"), qPrintable(xserver.errors()));
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QProcessEnvironment env = e2e::isolatedEnvironment(config.path(), xserver.display());
        // Snapshots go to a folder of the test's own, never among those of a Vistro the user runs.
        const QString storage = config.filePath("storage");
        QVERIFY(QDir().mkpath(storage));
        {
            QSettings settings(config.filePath("config/Vistro/Settings.ini"), QSettings::IniFormat);
            settings.setValue("base/fileStoragePath", storage);
        }

        QProcess openbox;
        auto stopOpenbox = qScopeGuard([&openbox] {
            openbox.terminate();
            if (!openbox.waitForFinished(10000)) {
                openbox.kill();
                openbox.waitForFinished();
            }
        });
        if (windowManager) {
            QVERIFY(QDir().mkpath(config.filePath("home")));
            const QString ready = config.filePath("wm-ready");
            openbox.setProcessEnvironment(env);
            openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            openbox.start("openbox", {"--startup", "touch " + ready});
            QVERIFY(openbox.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);
        }

        e2e::AgentProgram vistro;
        QVERIFY(vistro.start(binDir() + "/Vistro", env, binDir()));
        QCOMPARE(vistro.askUntil(
                     "signin-page", [](const QString& a) { return a == "1"; }, e2e::AgentProgram::kAnswerMs),
                 QString("1"));
        QCOMPARE(vistro.ask("register " + kAccount + " " + kPassword), QString("started"));
        const QString windows = vistro.askUntil(
            "windows", [](const QString& a) { return a.contains("commontoolsfw::CommonToolsMainPage"); },
            60000);
        QVERIFY2(windows.contains("commontoolsfw::CommonToolsMainPage"), qPrintable(windows));
        QCOMPARE(vistro.ask("split allBtn"), QString("pressed"));
        QVERIFY(
            vistro
                .askUntil(
                    "tiles", [](const QString& a) { return a.startsWith("4"); }, e2e::AgentProgram::kAnswerMs)
                .startsWith("4 "));
        QCOMPARE(vistro.ask("camera Vistro N200"), QString("started"));
        QVERIFY(field(vistro.askUntil(
                          "grab 1", [](const QString& a) { return field(a, "colours") > 20; }, 30000),
                      "colours") > 20);

        // Hovering the tile brings its bar up above the main window.
        auto barUp = [](const QString& a) { return a == "visible=1 above=1"; };
        QCOMPARE(vistro.ask("hover 1"), QString("moved"));
        QCOMPARE(vistro.askUntil("bar 1", barUp, 10000), QString("visible=1 above=1"));

        // A click in the main window (its title) raises the window; the bar stays above it. Nothing
        // tells when a window manager is done restacking, so the bar is watched for a while.
        QCOMPARE(vistro.ask("point m_pTitleLabel"), QString("moved"));
        QVERIFY(click(xserver.display()));
        const QString afterClick = vistro.askUntil(
            "bar 1", [](const QString& a) { return a.contains("above=0") && !a.contains("visible=0"); },
            2000);
        QVERIFY2(!afterClick.contains("above=0") || afterClick.contains("visible=0"), qPrintable(afterClick));

        // Hovering again brings it back, above the window.
        QCOMPARE(vistro.ask("hover 1"), QString("moved"));
        QCOMPARE(vistro.askUntil("bar 1", barUp, 10000), QString("visible=1 above=1"));

        // A pointer resting on the bar keeps it up, without a single hide.
        const QString rest = vistro.ask("rest 1 2000");
        QCOMPARE(rest, QString("visible=1 hides=0"));

        // A real click on its snapshot button takes a snapshot.
        QVERIFY(snapshots(storage).isEmpty());
        QCOMPARE(vistro.ask("point-bar 1 snapBtn"), QString("moved"));
        QVERIFY(click(xserver.display()));
        QTRY_VERIFY_WITH_TIMEOUT(!snapshots(storage).isEmpty(), 10000);

        // The program ends on its own, and cleanly: a sanitizer's report at exit ends it otherwise.
        QCOMPARE(vistro.ask("quit"), QString("bye"));
        QVERIFY(vistro.waitForExit(20000));
        QCOMPARE(vistro.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(vistro.process().exitCode(), 0);
    }
};

VISTRO_TEST_GUILESS_MAIN(TileBarTest)
#include "tst_tilebar.moc"
