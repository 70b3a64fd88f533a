// The uninstaller end to end: the real program, copied into an installed copy laid out in a
// temporary HOME and registry folder, runs on a private X server with the agent in it. The agent
// answers its question and presses its buttons through Qt; then the copy is gone and it exits with 0.
// The installed copy names a client program unique to this test process, so no other program on the
// machine (a user's Vistro, another test run) can make the uninstaller refuse; the refusals get their
// own cases, with a client this test starts and ends itself.
#include <QStandardPaths>
#include <QTest>

#include <QTemporaryDir>

#include "E2eSupport.h"
#include "TestMain.h"
#include "win32/Registry.h"
#include "win32/SystemInfo.h"

using e2e::AgentProgram;

namespace {

const QString kGuid = QStringLiteral("{5D1E7A30-1111-4222-8333-944455556666}");

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
}

// The same key path the uninstaller builds for the machine's architecture.
QString keyPath(const QString& guid)
{
    const int arch = win32::NativeProcessorArchitecture();
    const bool wow = arch == win32::ProcessorArchitectureAmd64 || arch == win32::ProcessorArchitectureIa64;
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\") +
           (wow ? QStringLiteral("Wow6432Node\\") : QString()) +
           QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + guid;
}

// The client's program name: no other process on the machine has it while this test runs (the
// kernel keeps 15 characters of a command name; this stays within them).
QString clientName()
{
    return QStringLiteral("Vistro%1").arg(QCoreApplication::applicationPid());
}

} // namespace

class TestUninstall : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_world;
    e2e::PrivateXServer m_x;
    QString m_home;
    QString m_program;
    QString m_registry;

    // The installed copy: client, uninstaller, its configuration, translations and style resource,
    // shortcuts, and (when registered) its registry entry.
    void layOutInstalledCopy(bool registered)
    {
        m_world = std::make_unique<QTemporaryDir>();
        QVERIFY(m_world->isValid());
        m_home = m_world->filePath(QStringLiteral("home"));
        m_program = m_world->filePath(QStringLiteral("opt/Vistro"));
        m_registry = m_world->filePath(QStringLiteral("registry"));

        writeFile(m_program + QLatin1Char('/') + clientName(), "#!/bin/sh\n");
        QFile::setPermissions(m_program + QLatin1Char('/') + clientName(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(m_program + QStringLiteral("/libCamwise.so"), "plug-in");
        copyFile(e2e::binDir() + QStringLiteral("/Uninstall"), m_program + QStringLiteral("/Uninstall"));
        QFile::setPermissions(m_program + QStringLiteral("/Uninstall"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copyFile(e2e::binDir() + QStringLiteral("/translations/uninstaller_en.qm"),
                 m_program + QStringLiteral("/translations/uninstaller_en.qm"));
        copyFile(e2e::binDir() + QStringLiteral("/rcc/guiresource.rcc"),
                 m_program + QStringLiteral("/rcc/guiresource.rcc"));
        writeFile(
            m_program + QStringLiteral("/AppConfig.xml"),
            QStringLiteral("<Setup><VersionType>0</VersionType><Translator>0</Translator><GUID>%1</GUID>"
                           "<SoftwareNameEN>Vistro</SoftwareNameEN><SoftwareNameCH>维斯特罗</SoftwareNameCH>"
                           "<ProgramName>%2</ProgramName></Setup>")
                .arg(kGuid, clientName())
                .toUtf8());
        writeFile(m_home + QStringLiteral("/Desktop/Vistro.desktop"), "[Desktop Entry]\n");
        writeFile(m_home + QStringLiteral("/Desktop/维斯特罗.desktop"), "[Desktop Entry]\n");
        writeFile(m_home + QStringLiteral("/.local/share/applications/Vistro/Vistro.desktop"),
                  "[Desktop Entry]\n");
        writeFile(m_home + QStringLiteral("/notes.txt"), "keep");
        qputenv("VISTRO_REGISTRY_DIR", QFile::encodeName(m_registry));
        if (registered) {
            win32::RegistryKey key(keyPath(kGuid));
            key.setValue(QStringLiteral("InstallLocation"), m_program);
            key.setValue(QStringLiteral("DisplayName"), QStringLiteral("Vistro"));
            QVERIFY(key.sync());
        }
    }

    // Starts the installed copy's uninstaller with the agent in it.
    void startUninstaller(AgentProgram& uninstaller)
    {
        QProcessEnvironment env = e2e::isolatedEnvironment(m_world->path(), m_x.display());
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("VISTRO_REGISTRY_DIR"), m_registry);
        // The copy holds the uninstaller alone; its libraries are the build's.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), e2e::binDir());
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        QVERIFY2(uninstaller.start(m_program + QStringLiteral("/Uninstall"), env, m_world->path()),
                 qPrintable(uninstaller.process().errorString()));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it)");
        }
        QVERIFY2(m_x.start(QStringLiteral("1280x800")), qPrintable(m_x.errors()));
    }

    void confirmedUninstallRemovesTheCopy()
    {
        layOutInstalledCopy(true);
        AgentProgram uninstaller;
        startUninstaller(uninstaller);

        // The question comes first; its default button confirms.
        const QString question = uninstaller.askUntil(
            QStringLiteral("modal"), [](const QString& a) { return a != "none" && !a.isEmpty(); }, 20000);
        QCOMPARE(question, QStringLiteral("Do you want to uninstall the software?"));
        QCOMPARE(uninstaller.ask(QStringLiteral("confirm")), QStringLiteral("pressed"));

        // The steps run; the completed page then offers Complete, which ends the program.
        const QString page = uninstaller.askUntil(
            QStringLiteral("current m_pInstallStackedWidget"),
            [](const QString& a) { return a == "UnInstallCompletedUI"; }, 60000);
        QCOMPARE(page, QStringLiteral("UnInstallCompletedUI"));
        QCOMPARE(uninstaller.ask(QStringLiteral("press m_pCompleteBtn")), QStringLiteral("pressed"));
        QVERIFY2(uninstaller.waitForExit(30000), "the uninstaller did not end");
        QCOMPARE(uninstaller.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(uninstaller.process().exitCode(), 0);

        QVERIFY(!QFileInfo::exists(m_program));
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/Desktop/Vistro.desktop")));
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/Desktop/维斯特罗.desktop")));
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/.local/share/applications/Vistro")));
        QVERIFY(win32::RegistryKey(keyPath(kGuid)).allKeys().isEmpty());
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo::exists(m_world->filePath(QStringLiteral("opt"))));
    }

    void refusalLeavesEverything_data()
    {
        QTest::addColumn<bool>("clientRuns");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("warning");
        QTest::newRow("the client runs")
            << true << true << QStringLiteral("The client is running. Close it, then uninstall again.");
        QTest::newRow("no registry entry")
            << false << false << QStringLiteral("This software is not installed.");
    }
    void refusalLeavesEverything()
    {
        QFETCH(bool, clientRuns);
        QFETCH(bool, registered);
        QFETCH(QString, warning);
        layOutInstalledCopy(registered);

        // The client: a copy of sleep under the client's name, run from the installed copy.
        QProcess client;
        if (clientRuns) {
            const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
            QVERIFY(!sleep.isEmpty());
            const QString file = m_program + QLatin1Char('/') + clientName();
            QFile::remove(file);
            copyFile(sleep, file);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            client.start(file, {QStringLiteral("600")});
            QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
        }

        AgentProgram uninstaller;
        startUninstaller(uninstaller);
        const QString shown = uninstaller.askUntil(
            QStringLiteral("modal"), [](const QString& a) { return a != "none" && !a.isEmpty(); }, 20000);
        QCOMPARE(shown, warning);
        QCOMPARE(uninstaller.ask(QStringLiteral("confirm")), QStringLiteral("pressed"));
        QVERIFY2(uninstaller.waitForExit(30000), "the uninstaller did not end");
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(10000);
        }
        QCOMPARE(uninstaller.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(uninstaller.process().exitCode(), 255); // -1

        QVERIFY(QFileInfo::exists(m_program + QStringLiteral("/Uninstall")));
        QVERIFY(QFileInfo::exists(m_program + QLatin1Char('/') + clientName()));
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/Desktop/Vistro.desktop")));
        QVERIFY(
            QFileInfo::exists(m_home + QStringLiteral("/.local/share/applications/Vistro/Vistro.desktop")));
        QCOMPARE(win32::RegistryKey(keyPath(kGuid)).allKeys().isEmpty(), !registered);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUninstall)
#include "tst_uninstall.moc"
