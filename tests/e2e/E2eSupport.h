#pragma once
// What the end-to-end tests share: a private X server, an environment that keeps a started program
// away from the user's files and from anything else on the machine, and the conversation with the
// agent (agent/E2eAgent) loaded into a started program.
#include <QTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace e2e {

inline QString binDir()
{
    return qEnvironmentVariable("VISTRO_BIN_DIR");
}

// An Xvfb of its own. The server picks a free display itself (-displayfd) and writes its number once
// it accepts clients, so nothing here guesses a display number or races another server starting.
class PrivateXServer
{
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() { stop(); }

    // size "1440x960"; false (with errors() telling why) when the server did not come up in time.
    bool start(const QString& size, int timeoutMs = 30000)
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(timeoutMs)) {
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left))) {
                return false;
            }
        }
        bool numeric = false;
        const int number = m_process.readLine().trimmed().toInt(&numeric);
        if (!numeric || number < 0) {
            return false;
        }
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    QString display() const { return m_display; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_display;
};

// The system's environment with every per-user folder inside `folder` (a private temporary folder),
// the X server given, and the agent plug-in loaded into the started Qt program.
inline QProcessEnvironment isolatedEnvironment(const QString& folder, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    // QTemporaryDir makes the folder private to the user, as a runtime folder must be.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.remove(QStringLiteral("VISTRO_DEVICES"));
    env.insert(QStringLiteral("VISTRO_DEVICE_WORLD"), QStringLiteral("simulated"));
    env.remove(QStringLiteral("VISTRO_REGISTRY_DIR"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"),
               QCoreApplication::applicationDirPath() + QStringLiteral("/agentplugins"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("vistroe2eagent"));
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        // Debian 12's liblog4cxx deletes its rolling file appender's policy through the wrong type
        // when the logger shuts down at exit; that library fault is not the program's.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":new_delete_type_mismatch=0"));
    }
    return env;
}

// A program started with the agent in it: commands go out as "<id> <command>" lines, answers come
// back as "E2E <id> <answer>" lines on its standard output.
class AgentProgram
{
public:
    static constexpr int kAnswerMs = 20000;

    AgentProgram() = default;
    AgentProgram(const AgentProgram&) = delete;
    AgentProgram& operator=(const AgentProgram&) = delete;
    ~AgentProgram() { kill(); }

    QProcess& process() { return m_process; }

    // Starts the program and waits for the agent's greeting. Its errors go to the test's own unless
    // the test reads them (process().readAllStandardError()).
    bool start(const QString& program, const QProcessEnvironment& env, const QString& workingDir,
               bool captureErrors = false)
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workingDir);
        m_process.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels
                                                      : QProcess::ForwardedErrorChannel);
        m_process.start(program, QStringList());
        return m_process.waitForStarted(kAnswerMs) && awaitAnswer(QStringLiteral("0"), kAnswerMs) == "ready";
    }

    // Sends one command; its answer, or "" when none came in time.
    QString ask(const QString& command, int timeoutMs = kAnswerMs)
    {
        const QString id = QString::number(m_nextId++);
        m_process.write((id + QLatin1Char(' ') + command + QLatin1Char('\n')).toUtf8());
        return awaitAnswer(id, timeoutMs);
    }

    // Asks until the answer satisfies the check or the time is up; the last answer.
    template <typename Check> QString askUntil(const QString& command, Check check, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        QString answer;
        do {
            answer = ask(command);
            if (check(answer)) {
                return answer;
            }
            QTest::qWait(100);
        } while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running);
        return answer;
    }

    QString awaitAnswer(const QString& id, int timeoutMs)
    {
        const QByteArray prefix = "E2E " + id.toUtf8() + ' ';
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            int end;
            while ((end = m_output.indexOf('\n')) >= 0) {
                const QByteArray line = m_output.left(end);
                m_output.remove(0, end + 1);
                if (line.startsWith(prefix)) {
                    return QString::fromUtf8(line.mid(prefix.size())).trimmed();
                }
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) {
                return QString();
            }
            // Answers written just before the program ended are still read.
            const bool more = m_process.waitForReadyRead(int(qMin<qint64>(left, 100)));
            m_output += m_process.readAllStandardOutput();
            if (!more && m_process.state() == QProcess::NotRunning && !m_output.contains('\n')) {
                return QString();
            }
        }
    }

    // Waits for the program's own end; false (after killing it) when it did not end in time.
    bool waitForExit(int timeoutMs)
    {
        if (m_process.waitForFinished(timeoutMs) || m_process.state() == QProcess::NotRunning) {
            return true;
        }
        kill();
        return false;
    }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_nextId = 1;
};

// Why Vistro cannot run end to end here, empty when it can: its camera plug-in must be built and the
// tools (Xvfb, and what the test names besides) installed.
inline QString whyVistroCannotRun(const QStringList& tools = {QStringLiteral("Xvfb")})
{
    if (!QFile::exists(binDir() + "/libCamwise.so"))
        return QStringLiteral("The camera plug-in libCamwise.so is not built in the program folder yet.");
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is needed (scripts/bootstrap.sh installs it).").arg(tool);
    }
    return QString();
}

// Skips the test where Vistro cannot run end to end (whyVistroCannotRun).
#define E2E_SKIP_UNLESS_VISTRO_RUNS(...)                                                                     \
    do {                                                                                                     \
        const QString why = e2e::whyVistroCannotRun(__VA_ARGS__);                                            \
        if (!why.isEmpty())                                                                                  \
            QSKIP(qPrintable(why));                                                                          \
    } while (false)

// A "key=value" field of an agent answer; -1 when missing.
inline int field(const QString& answer, const QString& name)
{
    for (const QString& part : answer.split(QLatin1Char(' '))) {
        if (part.startsWith(name + QLatin1Char('='))) {
            return part.mid(name.size() + 1).toInt();
        }
    }
    return -1;
}

// A recording that a kill cut short: rec_child (beside the test) records into `folder` and is killed
// (SIGKILL) once it has reported `recordedMs` of recording. An empty text when done, else what went wrong.
inline QString recordAndKill(const QString& folder, int recordedMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/rec_child", {folder});
    if (!child.waitForStarted(10000))
        return child.errorString();
    int elapsed = 0;
    while (elapsed < recordedMs) {
        if (!child.canReadLine() && !child.waitForReadyRead(30000)) {
            child.kill();
            child.waitForFinished(10000);
            return QStringLiteral("rec_child stopped reporting");
        }
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("elapsed "))
                elapsed = line.mid(8).toInt();
        }
    }
    child.kill();
    if (!child.waitForFinished(10000) || child.exitStatus() != QProcess::CrashExit)
        return QStringLiteral("rec_child did not end by the kill");
    return QString();
}

} // namespace e2e
