// The uninstaller end to end: the real program, copied into an installed copy laid out in a
// temporary HOME and registry folder, runs on a private X server; its confirmation is answered with
// the keyboard and its Complete button clicked, and then the copy is gone and it exits with 0.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "win32/Registry.h"
#include "win32/SystemInfo.h"

namespace {

QString binDir()
{
    return qEnvironmentVariable("VISTRO_BIN_DIR");
}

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

// Runs xdotool with the arguments; true on exit code 0.
bool xdotool(const QProcessEnvironment& env, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Xvfb
{
public:
    Xvfb()
    {
        for (int n = 99; n < 200 && m_display.isEmpty(); ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                m_display = QStringLiteral(":%1").arg(n);
                m_socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            }
        }
        m_process.start(QStringLiteral("Xvfb"),
                        {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    }
    ~Xvfb()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Up to ten seconds for the server's socket.
    bool waitReady()
    {
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i) {
            if (m_process.waitForFinished(100)) {
                return false;
            }
        }
        return QFile::exists(m_socket);
    }
    QString display() const { return m_display; }

private:
    QString m_display;
    QString m_socket;
    QProcess m_process;
};

} // namespace

class TestUninstall : public QObject
{
    Q_OBJECT
private slots:
    void confirmedUninstallRemovesTheCopy();
};

void TestUninstall::confirmedUninstallRemovesTheCopy()
{
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            QSKIP("Xvfb and xdotool are needed (scripts/bootstrap.sh installs them)");
        }
    }
    QTemporaryDir world;
    QVERIFY(world.isValid());
    const QString home = world.filePath(QStringLiteral("home"));
    const QString program = world.filePath(QStringLiteral("opt/Vistro"));
    const QString registry = world.filePath(QStringLiteral("registry"));
    const QString guid = QStringLiteral("{5D1E7A30-1111-4222-8333-944455556666}");

    // The installed copy: client, uninstaller, its configuration, translations and style resource.
    writeFile(program + QStringLiteral("/Vistro"), "#!/bin/sh\n");
    writeFile(program + QStringLiteral("/libCamwise.so"), "plug-in");
    copyFile(binDir() + QStringLiteral("/Uninstall"), program + QStringLiteral("/Uninstall"));
    QFile::setPermissions(program + QStringLiteral("/Uninstall"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    copyFile(binDir() + QStringLiteral("/translations/uninstaller_en.qm"),
             program + QStringLiteral("/translations/uninstaller_en.qm"));
    copyFile(binDir() + QStringLiteral("/rcc/guiresource.rcc"),
             program + QStringLiteral("/rcc/guiresource.rcc"));
    writeFile(
        program + QStringLiteral("/AppConfig.xml"),
        QStringLiteral("<Setup><VersionType>0</VersionType><Translator>0</Translator><GUID>%1</GUID>"
                       "<SoftwareNameEN>Vistro</SoftwareNameEN><SoftwareNameCH>维斯特罗</SoftwareNameCH>"
                       "<ProgramName>Vistro</ProgramName></Setup>")
            .arg(guid)
            .toUtf8());
    writeFile(home + QStringLiteral("/Desktop/Vistro.desktop"), "[Desktop Entry]\n");
    writeFile(home + QStringLiteral("/Desktop/维斯特罗.desktop"), "[Desktop Entry]\n");
    writeFile(home + QStringLiteral("/.local/share/applications/Vistro/Vistro.desktop"), "[Desktop Entry]\n");
    writeFile(home + QStringLiteral("/notes.txt"), "keep");
    qputenv("VISTRO_REGISTRY_DIR", QFile::encodeName(registry));
    {
        win32::RegistryKey key(keyPath(guid));
        key.setValue(QStringLiteral("InstallLocation"), program);
        key.setValue(QStringLiteral("DisplayName"), QStringLiteral("Vistro"));
        QVERIFY(key.sync());
    }

    Xvfb x;
    QVERIFY2(x.waitReady(), "Xvfb did not start");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("VISTRO_REGISTRY_DIR"), registry);
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    QProcess uninstaller;
    uninstaller.setProcessEnvironment(env);
    uninstaller.setProcessChannelMode(QProcess::ForwardedChannels);
    uninstaller.start(program + QStringLiteral("/Uninstall"), QStringList());
    QVERIFY2(uninstaller.waitForStarted(10000), qPrintable(uninstaller.errorString()));

    // The confirmation is the only window; Confirm is its default button.
    const QStringList findWindow{QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                 QStringLiteral("Uninstall")};
    QVERIFY(xdotool(env, findWindow + QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                  QStringLiteral("key"), QStringLiteral("Return")}));

    // The main window: 744 x 504 with the 720 x 480 panel inside a 12-pixel margin. Complete sits
    // centred in the panel's bottom area; clicking it before the steps end does nothing, so click
    // until the program ends.
    bool ended = false;
    for (int attempt = 0; attempt < 60 && !ended; ++attempt) {
        QByteArray ids;
        if (xdotool(env, findWindow, &ids)) {
            for (const QByteArray& id : ids.trimmed().split('\n')) {
                xdotool(env, {QStringLiteral("mousemove"), QStringLiteral("--window"),
                              QString::fromLatin1(id), QStringLiteral("372"), QStringLiteral("436"),
                              QStringLiteral("click"), QStringLiteral("1")});
            }
        }
        ended = uninstaller.waitForFinished(500);
    }
    if (!ended) {
        uninstaller.kill();
        uninstaller.waitForFinished();
    }
    QVERIFY2(ended, "the uninstaller did not end");
    QCOMPARE(uninstaller.exitStatus(), QProcess::NormalExit);
    QCOMPARE(uninstaller.exitCode(), 0);

    QVERIFY(!QFileInfo::exists(program));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop/Vistro.desktop")));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop/维斯特罗.desktop")));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/applications/Vistro")));
    QVERIFY(win32::RegistryKey(keyPath(guid)).allKeys().isEmpty());
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/notes.txt")));
    QVERIFY(QFileInfo::exists(world.filePath(QStringLiteral("opt"))));
}

QTEST_GUILESS_MAIN(TestUninstall)
#include "tst_uninstall.moc"
