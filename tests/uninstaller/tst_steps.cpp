// The uninstall steps on an installed copy laid out in a temporary HOME and registry folder.
#include <QTest>

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "InstallFixture.h"
#include "TestMain.h"
#include "steps/InstallProcessMgr.h"
#include "steps/PathRemoval.h"
#include "steps/UnInstallThread.h"
#include "steps/UninstallPlan.h"
#include "steps/UninstallerTestControl.h"

using appinstaller::InstallProcessMgr;
using appinstaller::RegistryHelper;

namespace {

// One signalProcess emission: the progress value, the message key and whether that step succeeded.
struct Report
{
    int process;
    QString text;
    bool success;
};

// Converts each recorded emission, taking its arguments in the order int, string, bool. This
// assumes the spy watches signalProcess.
QList<Report> reports(const QSignalSpy& spy)
{
    QList<Report> out;
    for (const QList<QVariant>& args : spy) {
        out.append({args.at(0).toInt(), args.at(1).toString(), args.at(2).toBool()});
    }
    return out;
}

// Keeps only the progress values, so the sequence of steps can be compared as one list.
QList<int> processes(const QList<Report>& list)
{
    QList<int> out;
    for (const Report& r : list) {
        out << r.process;
    }
    return out;
}

// Every entry below the folder, links not followed, with the target of each link.
QStringList snapshot(const QString& folder)
{
    // Hidden and System take in dot files and broken links as well. Each link's target is part of
    // its entry, so retargeting a link shows up as a change. Sorting makes two snapshots
    // comparable whatever order the iterator walks in.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << it.filePath() +
                       (info.isSymLink() ? QStringLiteral(" -> ") + info.symLinkTarget() : QString());
    }
    entries.sort();
    return entries;
}

// What survives every uninstall: things beside the copy that only look related.
void addBystanders(const InstallFixture& world)
{
    // A file with the client's name in a neighbouring program folder, which an uninstall must not
    // take for the copy.
    WriteFile(world.path(QStringLiteral("programs/Sibling/Vistro")), "other product");
    WriteFile(world.home + QStringLiteral("/notes.txt"), "keep me");
    WriteFile(world.desktop() + QStringLiteral("/Other.desktop"), "[Desktop Entry]\n");
    WriteFile(world.applications() + QStringLiteral("/Other/Other.desktop"), "[Desktop Entry]\n");
    // A second registry key under another id, whose InstallLocation points at the sibling folder.
    // It must outlive the uninstall.
    win32::RegistryKey other(world.keyPath(QStringLiteral("{OTHER}")));
    other.setValue(QStringLiteral("InstallLocation"), world.path(QStringLiteral("programs/Sibling")));
    QVERIFY(other.sync());
}

void verifyBystanders(const InstallFixture& world)
{
    QVERIFY(QFile::exists(world.path(QStringLiteral("programs/Sibling/Vistro"))));
    QVERIFY(QFile::exists(world.home + QStringLiteral("/notes.txt")));
    QVERIFY(QFile::exists(world.desktop() + QStringLiteral("/Other.desktop")));
    QVERIFY(QFile::exists(world.applications() + QStringLiteral("/Other/Other.desktop")));
    QVERIFY(RegistryHelper::instance()->keyExists(QStringLiteral("{OTHER}")));
}

// programFolderGone is false when the recorded location was not the program folder, so that folder
// is expected to remain.
void verifyCopyRemoved(const InstallFixture& world, bool programFolderGone = true)
{
    QCOMPARE(QFileInfo::exists(world.programDir), !programFolderGone);
    // Both display names are checked. An empty name is skipped, so no path ending in "/.desktop"
    // is ever tested here.
    for (const QString& name : {world.edition.nameEN, world.edition.nameCH}) {
        if (!name.isEmpty()) {
            QVERIFY(!QFile::exists(world.desktop() + QLatin1Char('/') + name + QStringLiteral(".desktop")));
            QVERIFY(!QFileInfo::exists(world.applications() + QLatin1Char('/') + name));
        }
    }
    QVERIFY(!RegistryHelper::instance()->isInstalled());
}

// Last message key expected when a rule refuses the recorded location.
const char kRefused[] = "UninstallRefusedNothingRemoved";
// Last message key expected when the recorded location does not hold the running uninstaller.
const char kNotThisCopy[] = "UninstallLocationNotThisCopyNothingRemoved";

// Set in the copy of this test that runs in a private mount namespace.
const char kPrivateMountsVar[] = "VISTRO_TEST_PRIVATE_MOUNTS";

// Unmounts when the case ends, before the fixture's temporary folder is removed through it.
class MountGuard
{
public:
    explicit MountGuard(const QString& target) : m_target(QFile::encodeName(target)) {}
    // MNT_DETACH unmounts even while the mount is busy. Errors are ignored, since a destructor has
    // no way to report them.
    ~MountGuard() { ::umount2(m_target.constData(), MNT_DETACH); }
    // Copying is forbidden, so exactly one guard unmounts a given target.
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

private:
    QByteArray m_target;
};

} // namespace

class TestSteps : public QObject
{
    Q_OBJECT
private slots:
    void wholeUninstall_data();
    void wholeUninstall();
    void runsOnTheWorkerThread();
    void hostileTargetsRemoveNothing_data();
    void hostileTargetsRemoveNothing();
    void locationNotRecordedOrAlreadyGone_data();
    void locationNotRecordedOrAlreadyGone();
    void refusedRemovalKeepsTheEntry();
    void fileHeldOpenDoesNotStopTheRest();
    void linksInsideAreRemovedAsLinks();
    void locationWithoutThisUninstaller_data();
    void locationWithoutThisUninstaller();
    void mountedInsideIsLeftAlone_data();
    void mountedInsideIsLeftAlone();
    void noChineseNameLeavesTheFoldersAlone();
    void taskbarLauncherUnpinned();
};

void TestSteps::wholeUninstall_data()
{
    QTest::addColumn<int>("versionType");
    QTest::addColumn<int>("translator");
    QTest::newRow("branded, English") << 0 << 0;
    QTest::newRow("branded, Chinese") << 0 << 1;
    QTest::newRow("neutral, English") << 1 << 0;
    QTest::newRow("neutral, Chinese") << 1 << 1;
}

void TestSteps::wholeUninstall()
{
    QFETCH(int, versionType);
    QFETCH(int, translator);
    InstallFixture world;
    Edition e;
    e.versionType = versionType;
    e.translator = translator;
    // The neutral edition gets its own names and program; the branded rows keep the Edition
    // defaults.
    if (versionType == 1) {
        e.nameEN = QStringLiteral("Camlet Pro");
        e.nameCH = QStringLiteral("卡姆莱");
        e.program = QStringLiteral("Camlet");
    }
    world.install(e);
    addBystanders(world);

    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();

    const QList<Report> got = reports(spy);
    // A full uninstall reports five steps in this order. The second step's text is expected to be
    // empty.
    QCOMPARE(processes(got), (QList<int>{0, 10, 30, 60, 100}));
    const QStringList texts{"BeganToUnloadWkJrSaJaAq", "", "DeleteShortcutULXVgdVTs",
                            "ClearTheRegistryeuyqTkYHjj", "Uninstalled"};
    // If the count differed, the QCOMPARE above would already have ended the case, so texts.at(i)
    // stays in range.
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).text, texts.at(i));
        QVERIFY(got.at(i).success);
    }
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    verifyCopyRemoved(world);
    verifyBystanders(world);
}

void TestSteps::runsOnTheWorkerThread()
{
    InstallFixture world;
    world.install();
    QList<Qt::HANDLE> threads;
    QList<int> order;
    // The receiver is this object on the test thread, so reports emitted from the worker thread
    // are queued and the lambda runs here.
    auto connection = connect(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess, this,
                              [&](int process, const QString&, bool) {
                                  threads << QThread::currentThreadId();
                                  order << process;
                              });
    appinstaller::UnInstallThread thread;
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    // The spy's wait spins the event loop for up to 20 seconds until the worker thread ends,
    // delivering queued reports along the way.
    QVERIFY(finished.wait(20000));
    QTRY_COMPARE(order.size(), 5); // the reports were queued to this thread, in order
    // Disconnects before threads and order, which the lambda captures by reference, go out of
    // scope.
    disconnect(connection);
    QCOMPARE(order, (QList<int>{0, 10, 30, 60, 100}));
    // Every report was handled on the test's own thread.
    for (Qt::HANDLE t : qAsConst(threads)) {
        QCOMPARE(t, QThread::currentThreadId());
    }
    verifyCopyRemoved(world);
}

void TestSteps::hostileTargetsRemoveNothing_data()
{
    QTest::addColumn<QString>("location"); // "@" stands for the fixture's temporary root
    QTest::addColumn<QString>("clientIn"); // where the client is put so that only the rule refuses
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("nameEN");

    const QString client = QStringLiteral("Vistro");
    const QString name = QStringLiteral("Vistro Suite");
    // In rows with an empty clientIn no client file is added. For the home, desktop and registry
    // rows, a client is placed in the location so that only the refusing rule can be what stops
    // the uninstall.
    QTest::newRow("relative location") << "programs/Vistro"
                                       << "" << client << name;
    QTest::newRow("root folder") << "/"
                                 << "" << client << name;
    QTest::newRow("root reached through ..") << "/etc/.."
                                             << "" << client << name;
    QTest::newRow("system folder") << "/usr/lib"
                                   << "" << client << name;
    QTest::newRow("inside a pseudo file system") << "/proc/1"
                                                 << "" << client << name;
    QTest::newRow("user's home") << "@/home"
                                 << "@/home" << client << name;
    QTest::newRow("home reached through ..") << "@/programs/Vistro/../../home"
                                             << "@/home" << client << name;
    QTest::newRow("folder holding home") << "@"
                                         << "@" << client << name;
    QTest::newRow("desktop folder") << "@/home/Desktop"
                                    << "@/home/Desktop" << client << name;
    QTest::newRow("registry folder") << "@/registry"
                                     << "@/registry" << client << name;
    QTest::newRow("folder without the client") << "@/home/Documents"
                                               << "" << client << name;
    QTest::newRow("location is a link to the copy") << "@/programs/Link"
                                                    << "" << client << name;
    // From Sibling, this program name climbs back into the real copy's client. It must still be
    // refused rather than resolved.
    QTest::newRow("program name climbs out") << "@/programs/Sibling"
                                             << ""
                                             << "../Vistro/Vistro" << name;
    // Installed with the default program so a copy exists; only the configuration that is
    // rewritten later carries the empty name.
    QTest::newRow("empty program name") << "@/programs/Vistro"
                                        << ""
                                        << "" << name;
    // These display names would make the shortcut and menu paths leave the desktop and
    // applications folders, or name the folders themselves.
    QTest::newRow("display name with a slash") << "@/programs/Vistro"
                                               << "" << client << "../../.config";
    QTest::newRow("display name with ..") << "@/programs/Vistro"
                                          << "" << client << "..";
    QTest::newRow("display name is .") << "@/programs/Vistro"
                                       << "" << client << ".";
    QTest::newRow("display name with a backslash") << "@/programs/Vistro"
                                                   << "" << client << "a\\b";
}

void TestSteps::hostileTargetsRemoveNothing()
{
    QFETCH(QString, location);
    QFETCH(QString, clientIn);
    QFETCH(QString, program);
    QFETCH(QString, nameEN);
    InstallFixture world;
    const QString root = world.path(QString());
    // For example, "@/home" becomes the fixture root followed by "/home".
    location.replace(QLatin1Char('@'), root);
    clientIn.replace(QLatin1Char('@'), root);

    Edition e;
    e.program = program.isEmpty() ? QStringLiteral("Vistro") : program;
    // The location passed here is the one recorded for the copy.
    world.install(e, &location);
    addBystanders(world);
    // The link is made after installing, so the "location is a link" row names a link that points
    // at the real program folder.
    QVERIFY(QFile::link(world.programDir, world.path(QStringLiteral("programs/Link"))));
    WriteFile(world.home + QStringLiteral("/Documents/report.txt"), "keep");
    if (!clientIn.isEmpty()) {
        WriteFile(clientIn + QStringLiteral("/Vistro"), "#!/bin/sh\n");
    }
    // The copy on disk uses safe names, but the configuration is then rewritten with the hostile
    // program and display name. loadFile makes the uninstall read those hostile values.
    Edition hostile = e;
    hostile.program = program;
    hostile.nameEN = nameEN;
    WriteFile(world.configFile(), AppConfigXml(hostile));
    appinstaller::UninstallConfig::instance()->loadFile(world.configFile());

    // Snapshots the whole fixture root, home and registry folder included. Nothing in it may
    // change, not even a single entry.
    const QStringList before = snapshot(root);
    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();

    QCOMPARE(snapshot(root), before);
    QVERIFY(RegistryHelper::instance()->isInstalled());
    const QList<Report> got = reports(spy);
    // Two reports, both at 0: the start, then the refusal, with no step run in between.
    QCOMPARE(processes(got), (QList<int>{0, 0}));
    QCOMPARE(got.last().text, QString::fromLatin1(kRefused));
    QVERIFY(!got.last().success);
    QVERIFY(!InstallProcessMgr::instance()->succeeded());
}

void TestSteps::locationNotRecordedOrAlreadyGone_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("key without InstallLocation") << false;
    QTest::newRow("recorded folder already removed") << true;
}

void TestSteps::locationNotRecordedOrAlreadyGone()
{
    QFETCH(bool, recorded);
    InstallFixture world;
    const QString gone = world.path(QStringLiteral("programs/Gone"));
    const QString none;
    // none is an empty string and gives a key without InstallLocation; gone names a folder that
    // was never created.
    world.install(Edition(), recorded ? &gone : &none);
    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();
    QCOMPARE(processes(reports(spy)), (QList<int>{0, 10, 30, 60, 100}));
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    // The fixture's program folder keeps its client, because the uninstall removes only the folder
    // that was recorded, and here that is not this one.
    QVERIFY(QFile::exists(world.programDir + QStringLiteral("/Vistro"))); // not the recorded folder
    verifyCopyRemoved(world, false);
}

void TestSteps::refusedRemovalKeepsTheEntry()
{
    InstallFixture world;
    world.install();
    // Removal of this one file name is refused, so the program folder step fails part way.
    appinstaller::SetRemovalRefusedForTest(QStringLiteral("libCamwise.so"));
    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();
    // Reset before any check, so a failing check cannot leave the refusal in force for later
    // cases.
    appinstaller::SetRemovalRefusedForTest(QString());

    const QList<Report> got = reports(spy);
    QCOMPARE(processes(got), (QList<int>{0, 10, 30, 60, 100}));
    // Index 2 is the report at progress 30.
    QVERIFY(!got.at(2).success); // the program folder step
    QCOMPARE(got.last().text, QStringLiteral("UninstallIncompleteRunAgain"));
    QVERIFY(!got.last().success);
    QVERIFY(!InstallProcessMgr::instance()->succeeded());
    QVERIFY(QFile::exists(world.programDir + QStringLiteral("/plugins/libCamwise.so")));
    // The other files were still removed, so a single refused file does not stop the walk.
    QVERIFY(!QFile::exists(world.programDir + QStringLiteral("/translations/vistro_en.qm"))); // the rest went
    QVERIFY(!QFile::exists(world.desktop() + QStringLiteral("/Vistro Suite.desktop")));
    QVERIFY(RegistryHelper::instance()->isInstalled());
    // The client, the uninstaller and its configuration stay while anything is left, so the next run
    // still starts and recognises the folder.
    for (const QString& kept :
         {QStringLiteral("/Vistro"), QStringLiteral("/Uninstall"), QStringLiteral("/AppConfig.xml")}) {
        QVERIFY2(QFile::exists(world.programDir + kept), qPrintable(kept));
    }

    // The second run, with nothing refused, must finish the removal and clear the entry.
    spy.clear();
    InstallProcessMgr::instance()->uninstall();
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    verifyCopyRemoved(world);
}

void TestSteps::fileHeldOpenDoesNotStopTheRest()
{
    InstallFixture world;
    world.install();
    QFile held(world.programDir + QStringLiteral("/plugins/libCamwise.so"));
    // On Linux an open handle does not stop a file being unlinked, so the uninstall still succeeds
    // while the file is held.
    QVERIFY(held.open(QIODevice::ReadWrite));
    InstallProcessMgr::instance()->uninstall();
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    verifyCopyRemoved(world);
}

void TestSteps::linksInsideAreRemovedAsLinks()
{
    InstallFixture world;
    world.install();
    const QString outsideDir = world.path(QStringLiteral("outside"));
    WriteFile(outsideDir + QStringLiteral("/data.txt"), "keep");
    WriteFile(world.home + QStringLiteral("/file.txt"), "keep");
    // A folder link, a file link and a dangling link inside the program folder. Each must be
    // removed as a link, leaving its target untouched.
    QVERIFY(QFile::link(outsideDir, world.programDir + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(world.home + QStringLiteral("/file.txt"),
                        world.programDir + QStringLiteral("/plugins/filelink")));
    QVERIFY(
        QFile::link(world.path(QStringLiteral("nowhere")), world.programDir + QStringLiteral("/dangling")));
    // A menu folder that is a link is unlinked, not emptied.
    QVERIFY(QDir(world.applications() + QStringLiteral("/Vistro Suite")).removeRecursively());
    QVERIFY(QFile::link(outsideDir, world.applications() + QStringLiteral("/Vistro Suite")));

    InstallProcessMgr::instance()->uninstall();
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    verifyCopyRemoved(world);
    QVERIFY(QFile::exists(outsideDir + QStringLiteral("/data.txt")));
    QVERIFY(QFile::exists(world.home + QStringLiteral("/file.txt")));
}

void TestSteps::locationWithoutThisUninstaller_data()
{
    QTest::addColumn<QString>("location"); // below the fixture's root
    QTest::addColumn<QString>("self");     // where the running uninstaller is started from
    QTest::addColumn<bool>("selfIsLink");  // self is a link to the copy's uninstaller
    QTest::addColumn<bool>("refused");
    // Any folder other than the copy must be refused, even one holding a file named like the
    // client.
    QTest::newRow("another program's folder holding a file of the client's name")
        << "programs/Sibling"
        << "programs/Vistro/Uninstall" << false << true;
    QTest::newRow("started through a link placed in another folder")
        << "programs/Sibling"
        << "programs/Sibling/Uninstall" << true << true;
    // This path is a string prefix of the copy's folder, yet the folder does not hold the running
    // uninstaller.
    QTest::newRow("folder whose name begins the copy's") << "programs/Vistr"
                                                         << "programs/Vistro/Uninstall" << false << true;
    // The running uninstaller sits in a subfolder of the recorded location, and that is accepted.
    QTest::newRow("uninstaller in a subfolder of the copy")
        << "programs/Vistro"
        << "programs/Vistro/tools/Uninstall" << false << false;
}

// The recorded location must hold the uninstaller that runs; any other folder stays whole, even one
// that holds a file of the client's name.
void TestSteps::locationWithoutThisUninstaller()
{
    QFETCH(QString, location);
    QFETCH(QString, self);
    QFETCH(bool, selfIsLink);
    QFETCH(bool, refused);
    InstallFixture world;
    const QString recorded = world.path(location);
    world.install(Edition(), &recorded);
    addBystanders(world);
    // Gives the "Vistr" folder a client-named file, so that row's location looks like a copy.
    WriteFile(world.path(QStringLiteral("programs/Vistr/Vistro")), "another program");
    const QString selfPath = world.path(self);
    // In the link row, the link lives in another folder and points at the copy's uninstaller.
    // Otherwise the uninstaller is moved to selfPath, unless it is already there.
    if (selfIsLink) {
        QVERIFY(QFile::link(world.uninstaller(), selfPath));
    } else if (!QFile::exists(selfPath)) {
        QVERIFY(QDir().mkpath(QFileInfo(selfPath).path()));
        QVERIFY(QFile::rename(world.uninstaller(), selfPath));
    }
    // From here on, the steps treat selfPath as the uninstaller that is running.
    appinstaller::SetRunningUninstallerForTest(selfPath);

    const QStringList before = snapshot(world.path(QString()));
    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();
    const QList<Report> got = reports(spy);
    if (refused) {
        QCOMPARE(snapshot(world.path(QString())), before);
        QVERIFY(RegistryHelper::instance()->isInstalled());
        QCOMPARE(processes(got), (QList<int>{0, 0}));
        QCOMPARE(got.last().text, QString::fromLatin1(kNotThisCopy));
        QVERIFY(!got.last().success);
    } else {
        QVERIFY(InstallProcessMgr::instance()->succeeded());
        verifyCopyRemoved(world);
        verifyBystanders(world);
    }
}

void TestSteps::mountedInsideIsLeftAlone_data()
{
    QTest::addColumn<QString>("target"); // the mount point, below the program folder
    QTest::addColumn<QString>("kind");   // "bind" a folder or a file from outside, or a "tmpfs"
    QTest::newRow("folder bound from outside, same file system") << "data"
                                                                 << "bind";
    QTest::newRow("folder bound deeper down") << "plugins/cache/data"
                                              << "bind";
    QTest::newRow("file bound from outside") << "plugins/bound.txt"
                                             << "bind file";
    QTest::newRow("another file system mounted inside") << "scratch"
                                                        << "tmpfs";
}

// The removal never crosses into another mount: what is mounted inside the program folder stays
// with everything on it, is named in the plan and in the walk, and the uninstall reports the
// folder step failed and keeps the entry. Mounting needs a private mount namespace: the case runs
// again in one under unshare(1), when this user may create one.
void TestSteps::mountedInsideIsLeftAlone()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    // In the parent run the case only starts a child. It is skipped without root or unshare.
    if (!qEnvironmentVariableIsSet(kPrivateMountsVar)) {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (::geteuid() != 0 || unshare.isEmpty()) {
            QSKIP("mounting needs root and unshare(1) for a private mount namespace");
        }
        QStringList namespaceArgs{QStringLiteral("-m"), QStringLiteral("--propagation"),
                                  QStringLiteral("private")};
        // Probes once with true, so a machine that refuses namespaces gives a skip rather than a
        // failure.
        if (QProcess::execute(unshare, namespaceArgs + QStringList{QStringLiteral("true")}) != 0) {
            QSKIP("this machine refuses a private mount namespace");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPrivateMountsVar), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Re-runs this binary in a private mount namespace, restricted by the "function:tag"
        // argument to this case and the current row. Private propagation keeps the child's mounts
        // from reaching the host.
        child.start(unshare, namespaceArgs << QCoreApplication::applicationFilePath()
                                           << QStringLiteral("mountedInsideIsLeftAlone:") +
                                                  QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The parent passes only if the child exited normally with code 0.
        return;
    }

    InstallFixture world;
    world.install();
    const QString outside = world.path(QStringLiteral("outside"));
    WriteFile(outside + QStringLiteral("/photo.jpg"), "keep");
    WriteFile(outside + QStringLiteral("/deep/clip.avi"), "keep");
    WriteFile(outside + QStringLiteral("/file.txt"), "keep");
    const QString point = world.programDir + QLatin1Char('/') + target;
    const QByteArray pointName = QFile::encodeName(point);
    QString onMount; // a file that lives on the mount
    int mounted = -1;
    if (kind == QLatin1String("bind file")) {
        // A file bind mount needs an existing file as its mount point.
        WriteFile(point, "placeholder");
        mounted = ::mount(QFile::encodeName(outside + QStringLiteral("/file.txt")).constData(),
                          pointName.constData(), nullptr, MS_BIND, nullptr);
        onMount = outside + QStringLiteral("/file.txt");
    } else {
        QVERIFY(QDir().mkpath(point));
        if (kind == QLatin1String("tmpfs")) {
            // A separate 1 MiB file system, so the walk meets a different device below the folder.
            mounted = ::mount("tmpfs", pointName.constData(), "tmpfs", 0, "size=1m");
            onMount = point + QStringLiteral("/recording.tmp");
        } else {
            mounted = ::mount(QFile::encodeName(outside).constData(), pointName.constData(), nullptr, MS_BIND,
                              nullptr);
            onMount = outside + QStringLiteral("/deep/clip.avi");
        }
    }
    // mount returns 0 on success; otherwise errno tells why.
    QVERIFY2(mounted == 0, strerror(errno));
    // Declared after world, so it is destroyed first and unmounts before the fixture's folder is
    // removed through the mount point.
    MountGuard unmount(point);
    // The file is written after mounting, so it lives on the tmpfs and not in the folder beneath
    // it.
    if (kind == QLatin1String("tmpfs")) {
        WriteFile(onMount, "keep");
    }
    // The mount's contents are read from the tmpfs point itself, or from the outside source for
    // the bind rows.
    const QStringList onMountBefore = kind == QLatin1String("tmpfs") ? snapshot(point) : snapshot(outside);

    // Canonical paths on both sides, so MountPointsBelow can be compared with the mount point
    // whatever links lie on the way.
    const QString folder = QFileInfo(world.programDir).canonicalFilePath();
    QVERIFY(appinstaller::MountPointsBelow(folder).contains(QFileInfo(point).canonicalFilePath()));

    QSignalSpy spy(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess);
    InstallProcessMgr::instance()->uninstall();
    const QList<Report> got = reports(spy);
    QCOMPARE(processes(got), (QList<int>{0, 10, 30, 60, 100}));
    QVERIFY(!got.at(2).success); // the program folder step
    QCOMPARE(got.last().text, QStringLiteral("UninstallIncompleteRunAgain"));
    QVERIFY(!InstallProcessMgr::instance()->succeeded());
    QVERIFY(RegistryHelper::instance()->isInstalled());

    QVERIFY(QFile::exists(onMount));
    QCOMPARE(kind == QLatin1String("tmpfs") ? snapshot(point) : snapshot(outside), onMountBefore);
    // The rest of the copy went, but for what lets the uninstall run again once it is unmounted.
    QVERIFY(!QFile::exists(world.programDir + QStringLiteral("/translations/vistro_en.qm")));
    // The client stays, so the uninstall can run again once the mount is gone.
    QVERIFY(QFile::exists(world.programDir + QStringLiteral("/Vistro")));

    // The walk alone, with no plan before it, stops at the mount as well and names it.
    QStringList mounts;
    // With an empty second argument, RemoveTree returns what it left behind and fills mounts with
    // the mount points it stopped at.
    const QStringList left = appinstaller::RemoveTree(world.programDir, QStringList(), &mounts);
    // Exactly one mount is named, by the path below the folder that was given.
    QCOMPARE(mounts, QStringList{point});
    QVERIFY(left.contains(point));
    QVERIFY(QFile::exists(onMount));
}

void TestSteps::noChineseNameLeavesTheFoldersAlone()
{
    InstallFixture world;
    Edition e;
    // With an empty Chinese name, no shortcut or menu path may be built from it.
    e.nameCH.clear();
    world.install(e);
    addBystanders(world);
    // The file a blank name would produce, "/.desktop" on the desktop, must survive the uninstall.
    WriteFile(world.desktop() + QStringLiteral("/.desktop"), "hidden file named by an empty name");
    InstallProcessMgr::instance()->uninstall();
    QVERIFY(InstallProcessMgr::instance()->succeeded());
    verifyCopyRemoved(world);
    verifyBystanders(world);
    QVERIFY(QFile::exists(world.desktop() + QStringLiteral("/.desktop")));
}

void TestSteps::taskbarLauncherUnpinned()
{
    InstallFixture world;
    world.install();
    const QString shortcut = world.desktop() + QStringLiteral("/Vistro Suite.desktop");
    // The launcher entry stores the shortcut as a fully encoded file URL; for example, the space
    // in the name becomes %20.
    const QString url = QUrl::fromLocalFile(shortcut).toString(QUrl::FullyEncoded);
    const QString config = world.home + QStringLiteral("/.config/plasma-org.kde.plasma.desktop-appletsrc");
    WriteFile(config, QStringLiteral(
                          "[Containments][2][Applets][5][Configuration][General]\n"
                          "launchers=applications:org.kde.dolphin.desktop,%1,applications:firefox.desktop\n"
                          "showOnlyCurrentDesktop=false\n")
                          .arg(url)
                          .toUtf8());
    InstallProcessMgr::instance()->uninstall();
    QFile f(config);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only that entry leaves the comma-separated list; every other line stays byte for byte.
    QCOMPARE(f.readAll(),
             QByteArray("[Containments][2][Applets][5][Configuration][General]\n"
                        "launchers=applications:org.kde.dolphin.desktop,applications:firefox.desktop\n"
                        "showOnlyCurrentDesktop=false\n"));
}

VISTRO_TEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
