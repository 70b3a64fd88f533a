// The program folder runs its own libraries wherever it is: a copy of build/bin, and the folder that
// `cmake --install` puts under a prefix which is then moved. In each, every program and library finds
// ours only relative to itself ($ORIGIN run paths that stay inside the folder), the loader resolves
// each of their libraries inside the folder, and Vistro (signed in, its camera plug-in loaded) and
// PemberlyDialog (its dialog shown), started there on a private X server, map no file of the build
// folder but the test agent. The installed folder holds what the build's does, and nothing else.
#include <QTest>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "E2eSupport.h"
#include "TestMain.h"

using e2e::binDir;

namespace {

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF");
}

// Every file below the folder, by its path relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList elfFilesBelow(const QString& folder)
{
    QStringList elves;
    for (const QString& file : filesBelow(folder)) {
        if (isElf(folder + QLatin1Char('/') + file))
            elves << file;
    }
    return elves;
}

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

// What is wrong with the run paths of an ELF file of the folder: each entry must be $ORIGIN-relative
// and lead to a folder inside the program folder; the old RPATH tag, which outranks LD_LIBRARY_PATH,
// is refused too.
QStringList runPathFaults(const QString& folder, const QString& file)
{
    const QString path = folder + QLatin1Char('/') + file;
    const QString dynamic =
        run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), path});
    static const QRegularExpression tag(
        QStringLiteral("\\((RUNPATH|RPATH)\\)\\s+Library r(?:un)?path: \\[(.*)\\]"));
    QStringList faults;
    bool runPath = false;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(dynamic); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == QLatin1String("RPATH")) {
            faults << file + QStringLiteral(": RPATH ") + match.captured(2);
            continue;
        }
        runPath = true;
        for (const QString& entry : match.captured(2).split(QLatin1Char(':'))) {
            const QString origin = QStringLiteral("$ORIGIN");
            const bool relative = entry == origin || entry.startsWith(origin + QLatin1Char('/'));
            const QString target =
                QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + entry.mid(origin.size()));
            if (!relative || !inside(target, folder))
                faults << file + QStringLiteral(": RUNPATH entry ") + entry;
        }
    }
    if (!runPath)
        faults << file + QStringLiteral(": no RUNPATH");
    return faults;
}

// What the loader, on its own (no LD_LIBRARY_PATH), does wrong for an ELF file of the folder: a
// library it cannot find, or one of the folder's libraries found elsewhere.
QStringList resolutionFaults(const QString& folder, const QString& file, const QSet<QString>& ours)
{
    int code = 0;
    const QString listed = run(QStringLiteral("ldd"), {folder + QLatin1Char('/') + file}, &code);
    QStringList faults;
    if (code != 0)
        faults << file + QStringLiteral(": ldd ended with ") + listed.trimmed();
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+) => (.*?)(?: \\(0x[0-9a-f]+\\))?$"),
                                         QRegularExpression::MultilineOption);
    for (QRegularExpressionMatchIterator it = line.globalMatch(listed); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const QString found = match.captured(2);
        if (found == QLatin1String("not found"))
            faults << file + QStringLiteral(": ") + name + QStringLiteral(" not found");
        else if (ours.contains(name) && !inside(canonical(found), folder))
            faults << file + QStringLiteral(": ") + name + QStringLiteral(" => ") + found;
    }
    return faults;
}

QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf(" /");
        if (slash >= 0)
            files << QString::fromLocal8Bit(line.mid(slash + 1));
    }
    files.removeDuplicates();
    return files;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

class RelocatedTest : public QObject
{
    Q_OBJECT

    QString m_build;
    QString m_bin;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_copy;      // a copy of build/bin
    QString m_installed; // the program folder under the moved prefix
    QString m_command;   // <moved prefix>/bin/vistro
    e2e::PrivateXServer m_xserver;

    // A copy of build/bin as a user makes one. The storage folder goes empty: the e2e units may be
    // recording into the build's while this copies.
    bool copyProgramFolder(const QString& to)
    {
        for (const QString& file : filesBelow(m_bin)) {
            if (file.startsWith(QLatin1String("storage/")))
                continue;
            const QString target = to + QLatin1Char('/') + file;
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                return false;
            if (!QFile::copy(m_bin + QLatin1Char('/') + file, target) && QFile::exists(m_bin + "/" + file))
                return false;
        }
        return QDir().mkpath(to + QStringLiteral("/storage"));
    }

    // What is wrong with what a program started from the folder maps: a file of the build folder
    // (the agent aside), one of the folder's libraries from elsewhere, or an expected one missing.
    QStringList mappingFaults(qint64 pid, const QString& folder, const QStringList& expected)
    {
        const QString agent = canonical(QStringLiteral(E2E_AGENT_PLUGINS));
        QSet<QString> ours;
        for (const QString& file : elfFilesBelow(folder))
            ours << QFileInfo(file).fileName();
        const QStringList mapped = mappedFiles(pid);
        QStringList faults;
        QStringList found;
        for (const QString& file : mapped) {
            const QString name = QFileInfo(file).fileName();
            if ((inside(file, m_build) && !inside(file, agent)) ||
                (ours.contains(name) && !inside(file, folder)))
                faults << QStringLiteral("maps ") + file;
            if (inside(file, folder))
                found << name;
        }
        for (const QString& name : expected) {
            if (!found.contains(name))
                faults << name + QStringLiteral(" not mapped from the folder; mapped: ") + mapped.join(' ');
        }
        return faults;
    }

    QString folderOf(const QString& which) const { return which == "copy" ? m_copy : m_installed; }

private slots:
    void initTestCase()
    {
        E2E_SKIP_UNLESS_VISTRO_RUNS();
        m_build = canonical(QStringLiteral(VISTRO_BUILD_DIR));
        m_bin = canonical(binDir());
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY2(!inside(canonical(m_work->path()), m_build), "the temporary folder is in the build folder");

        m_copy = canonical(m_work->path()) + QStringLiteral("/copy");
        QVERIFY(copyProgramFolder(m_copy));

        // Installed, then the whole prefix moved: nothing may point at where it was put.
        const QString prefix = m_work->filePath(QStringLiteral("prefix"));
        int code = 0;
        const QString log =
            run(QStringLiteral(VISTRO_CMAKE),
                {QStringLiteral("--install"), m_build, QStringLiteral("--prefix"), prefix}, &code);
        QVERIFY2(code == 0, qPrintable(log));
        const QString moved = canonical(m_work->path()) + QStringLiteral("/moved");
        QVERIFY(QDir().rename(prefix, moved));
        m_installed = moved + QStringLiteral("/lib/vistro");
        m_command = moved + QStringLiteral("/bin/vistro");

        QVERIFY2(m_xserver.start(QStringLiteral("1440x960")), qPrintable(m_xserver.errors()));
    }

    void runPaths_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("build/bin") << "bin";
        QTest::newRow("copy") << "copy";
        QTest::newRow("installed, prefix moved") << "installed";
    }
    void runPaths()
    {
        QFETCH(QString, which);
        const QString folder = which == "bin" ? m_bin : folderOf(which);
        const QStringList elves = elfFilesBelow(folder);
        QSet<QString> ours;
        for (const QString& file : elves)
            ours << QFileInfo(file).fileName();
        // The folder's parts, whatever folder they sit in.
        for (const QString& part :
             QStringList{"Vistro", "libCamwise.so", "libPemberly.so", "PemberlyDialog",
                         "Reelctl/libReelctl.so", "QorSSO/QorSSO", "Uninstall", "libKeelson.so"})
            QVERIFY2(elves.contains(part), qPrintable(part + QStringLiteral(" missing in ") + folder));
        QStringList faults;
        for (const QString& file : elves)
            faults << runPathFaults(folder, file) << resolutionFaults(folder, file, ours);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The installed folder is the program folder: the build's programs and libraries byte for byte,
    // its data, its licence texts, an empty storage folder, and nothing the build's folder lacks
    // (no test library or program).
    void installedHoldsTheProgramFolder()
    {
        QStringList faults;
        const QStringList installed = filesBelow(m_installed);
        const QStringList shipped = filesBelow(m_bin);
        for (const QString& file : installed) {
            if (!shipped.contains(file) || digest(m_installed + "/" + file) != digest(m_bin + "/" + file))
                faults << QStringLiteral("installed, not as in build/bin: ") + file;
        }
        const QStringList data{"translations/",
                               "rcc/",
                               "maintain/",
                               "samples/",
                               "Software Licenses/",
                               "Open Source Software Licenses/",
                               "LogPath/tool.log4cxx.properties"};
        for (const QString& file : shipped) {
            const bool wanted =
                isElf(m_bin + "/" + file) ||
                std::any_of(data.begin(), data.end(), [&](const QString& d) { return file.startsWith(d); });
            if (wanted && !installed.contains(file))
                faults << QStringLiteral("not installed: ") + file;
        }
        QVERIFY(QFileInfo(m_installed + QStringLiteral("/storage")).isDir());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(installed.contains("Open Source Software Licenses/Libraries.txt"));
        QCOMPARE(canonical(m_command), m_installed + QStringLiteral("/Vistro"));
    }

    void vistroRunsItsOwn_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("copy") << "copy";
        QTest::newRow("installed, prefix moved, started from bin/vistro") << "installed";
    }
    // Signed in as a new user: the main page holds the camera plug-in's window.
    void vistroRunsItsOwn()
    {
        QFETCH(QString, which);
        const QString folder = folderOf(which);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = e2e::isolatedEnvironment(home.path(), m_xserver.display());
        env.insert("QT_PLUGIN_PATH", QStringLiteral(E2E_AGENT_PLUGINS));
        env.remove("LD_LIBRARY_PATH");
        e2e::AgentProgram vistro;
        QVERIFY(vistro.start(which == "copy" ? folder + "/Vistro" : m_command, env, home.path()));
        QCOMPARE(vistro.askUntil(
                     "signin-page", [](const QString& a) { return a == "1"; }, e2e::AgentProgram::kAnswerMs),
                 QString("1"));
        QCOMPARE(vistro.ask("register relocated Quartz#Lantern42"), QString("started"));
        const QString windows = vistro.askUntil(
            "windows", [](const QString& a) { return a.contains("commontoolsfw::CommonToolsMainPage"); },
            60000);
        QVERIFY2(windows.contains("commontoolsfw::CommonToolsMainPage"), qPrintable(windows));

        const QStringList faults =
            mappingFaults(vistro.process().processId(), folder,
                          {"Vistro", "libCamwise.so", "libTrellis.so", "libQuillet.so"});
        QCOMPARE(vistro.ask("quit"), QString("bye"));
        QVERIFY(vistro.waitForExit(20000));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(vistro.process().exitCode(), 0);
        // It took its folder from where it runs: the new user's storage is the folder's.
        const QSettings settings(home.filePath("config/Vistro/Settings.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value("base/fileStoragePath").toString(), folder + "/storage");
    }

    void dialogRunsItsOwn_data() { vistroRunsItsOwn_data(); }
    // The dialog's helper, beside libPemberly.so, started as the library starts it: its answers go
    // to descriptor 3, where it says when its dialog shows.
    void dialogRunsItsOwn()
    {
        QFETCH(QString, which);
        const QString folder = folderOf(which);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = e2e::isolatedEnvironment(home.path(), m_xserver.display());
        env.remove("QT_QPA_GENERIC_PLUGINS");
        env.remove("QT_PLUGIN_PATH");
        env.remove("LD_LIBRARY_PATH");
        QProcess dialog;
        dialog.setProcessEnvironment(env);
        dialog.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its caller's process id (this test's: the shell execs it) and its bound until it shows.
        dialog.start("/bin/sh",
                     {"-c", "exec \"$0\" video \"$1\" 60000 3>&1 >/dev/null", folder + "/PemberlyDialog",
                      QString::number(QCoreApplication::applicationPid())});
        QVERIFY(dialog.waitForStarted(e2e::AgentProgram::kAnswerMs));
        QByteArray said;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         dialog.waitForReadyRead(100);
                         said += dialog.readAllStandardOutput();
                         return said.contains('S') || dialog.state() == QProcess::NotRunning;
                     },
                     e2e::AgentProgram::kAnswerMs),
                 "the dialog did not show");
        QVERIFY2(said.startsWith('S'), said.constData());

        const QStringList faults =
            mappingFaults(dialog.processId(), folder, {"PemberlyDialog", "libQuillet.so"});
        dialog.kill();
        dialog.waitForFinished();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void cleanupTestCase() { m_xserver.stop(); }
};

VISTRO_TEST_GUILESS_MAIN(RelocatedTest)
#include "tst_relocated.moc"
