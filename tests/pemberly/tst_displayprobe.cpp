// The display probes on servers of the test's making, each in a process of its own: an answer and
// a connection closed unanswered come back as such; a server that does nothing is silent after
// about a second; one at work past that second (itself, or in a process it started and waits for,
// as an X server in its reset runs xkbcomp) is waited for, up to the limit for a busy server (here
// made short), past which it is silent; a program of another protocol on the socket is no display
// server; and DISPLAY is read as libxcb reads it. Then the whole X check before a dialog: each of
// its waits, the connection through libxcb included, ends in time, and the log says why.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "DisplayProbe.h"
#include "DisplayServers.h"
#include "PemberlyTestControl.h"
#include "PlatformCheck.h"
#include "TestMain.h"

using displayservers::StubServer;
using displayservers::Watchdog;
using pemberly::Probe;

Q_DECLARE_METATYPE(Probe)

namespace {

pemberly::Deadline answerDeadline()
{
    return std::chrono::steady_clock::now() + pemberly::kAnswerTimeout;
}

// The shortened limit for a server busy for ever: the rows on it take about this long.
constexpr int kShortBusyLimitMs = 1500;

// An environment variable set for a row's time.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class tst_DisplayProbe : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void xServer_data();
    void xServer();
    void displayNames_data();
    void displayNames();
    void compositor_data();
    void compositor();
    void xcbCheck_data();
    void xcbCheck();
};

void tst_DisplayProbe::cleanup()
{
    pemberly::test::SetBusyAnswerLimit(std::chrono::milliseconds(0));
}

void tst_DisplayProbe::xServer_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("work");
    QTest::addColumn<int>("busyLimitMs"); // 0: the product's
    QTest::addColumn<Probe>("expected");

    QTest::newRow("answers") << int(StubServer::XRefusal) << int(StubServer::Idle) << 0 << Probe::Answers;
    QTest::newRow("closes unanswered")
        << int(StubServer::Drop) << int(StubServer::Idle) << 0 << Probe::Closed;
    QTest::newRow("never answers") << int(StubServer::Never) << int(StubServer::Idle) << 0 << Probe::Silent;
    QTest::newRow("answers after working")
        << int(StubServer::XRefusal) << int(StubServer::Busy) << 0 << Probe::Answers;
    QTest::newRow("answers after a process it started worked")
        << int(StubServer::XRefusal) << int(StubServer::BusyChild) << 0 << Probe::Answers;
    // The limit is the only bound on a server caught in a loop: it ends the wait.
    QTest::newRow("works past the limit")
        << int(StubServer::Never) << int(StubServer::BusyForEver) << kShortBusyLimitMs << Probe::Silent;
    QTest::newRow("a greeting of another protocol")
        << int(StubServer::Greeting) << int(StubServer::Idle) << 0 << Probe::Foreign;
    QTest::newRow("another X protocol version")
        << int(StubServer::OtherXVersion) << int(StubServer::Idle) << 0 << Probe::Foreign;
}

void tst_DisplayProbe::xServer()
{
    QFETCH(int, reply);
    QFETCH(int, work);
    QFETCH(int, busyLimitMs);
    QFETCH(Probe, expected);
    pemberly::test::SetBusyAnswerLimit(std::chrono::milliseconds(busyLimitMs));
    StubServer server{StubServer::Reply(reply), StubServer::Work(work)};
    const QString display = server.listenAsXDisplay();
    QVERIFY2(!display.isEmpty(), "every X display number tried is taken");

    QElapsedTimer took;
    took.start();
    QCOMPARE(pemberly::probeXServer(display.toLatin1(), answerDeadline()), expected);
    QCOMPARE(server.accepted(), 1);
    if (busyLimitMs > 0) {
        // Waited out to the limit, and not far past it.
        QVERIFY2(took.elapsed() >= busyLimitMs - 100, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(took.elapsed() < busyLimitMs + 2500, qPrintable(QString::number(took.elapsed())));
    } else if (expected == Probe::Foreign) {
        QVERIFY2(took.elapsed() < 900, "judged at the first bytes, not after the time-out");
    }
    // Only a hang shows here: the silent case takes about a second, far below the busy limit.
    QVERIFY(took.elapsed() < 8000);
}

void tst_DisplayProbe::displayNames_data()
{
    QTest::addColumn<QString>("name"); // %1: the number of a display that answers
    QTest::addColumn<Probe>("expected");

    QTest::newRow("number") << ":%1" << Probe::Answers;
    QTest::newRow("number and screen") << ":%1.0" << Probe::Answers;
    QTest::newRow("unix host") << "unix:%1" << Probe::Answers;
    QTest::newRow("unix protocol") << "unix/:%1" << Probe::Answers;
    QTest::newRow("empty") << "" << Probe::Unreachable;
    QTest::newRow("no colon") << "%1" << Probe::Unreachable;
    QTest::newRow("no number") << ":" << Probe::Unreachable;
    QTest::newRow("screen not a number") << ":%1.x" << Probe::Unreachable;
    QTest::newRow("unknown protocol") << "decnet/:%1" << Probe::Unreachable;
}

void tst_DisplayProbe::displayNames()
{
    QFETCH(QString, name);
    QFETCH(Probe, expected);
    StubServer server(StubServer::XRefusal);
    const QString display = server.listenAsXDisplay();
    QVERIFY2(!display.isEmpty(), "every X display number tried is taken");
    const QString value = name.contains(QLatin1String("%1")) ? name.arg(display.mid(1)) : name;
    QCOMPARE(pemberly::probeXServer(value.toLatin1(), answerDeadline()), expected);
}

void tst_DisplayProbe::compositor_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<Probe>("expected");

    QTest::newRow("answers") << int(StubServer::WaylandAnswer) << Probe::Answers;
    QTest::newRow("closes unanswered") << int(StubServer::Drop) << Probe::Closed;
    QTest::newRow("never answers") << int(StubServer::Never) << Probe::Silent;
    QTest::newRow("a greeting of another protocol") << int(StubServer::Greeting) << Probe::Foreign;
    QTest::newRow("an X server's answer") << int(StubServer::XRefusal) << Probe::Foreign;
}

void tst_DisplayProbe::compositor()
{
    QFETCH(int, reply);
    QFETCH(Probe, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    StubServer server{StubServer::Reply(reply)};
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("wayland-stub")));
    QVERIFY(server.listenAt(path));

    QElapsedTimer took;
    took.start();
    QCOMPARE(pemberly::probeCompositor(path, answerDeadline()), expected);
    QCOMPARE(server.accepted(), 1);
    if (expected == Probe::Foreign)
        QVERIFY2(took.elapsed() < 900, "judged at the first bytes, not after the time-out");
    QVERIFY(took.elapsed() < 8000);
}

void tst_DisplayProbe::xcbCheck_data()
{
    QTest::addColumn<int>("reply");      // to the first connection, the probe's
    QTest::addColumn<int>("laterReply"); // to those after it, libxcb's
    QTest::addColumn<int>("laterWork");
    QTest::addColumn<int>("busyLimitMs"); // 0: the product's
    QTest::addColumn<int>("boundMs");     // the check returns within this
    QTest::addColumn<int>("result");      // what HeldDisplay::connect gives
    QTest::addColumn<QString>("logged");  // what the log says of the display, empty: nothing

    const int answer = int(pemberly::kAnswerTimeout.count());
    QTest::newRow("an X server that refuses us")
        << int(StubServer::XRefusal) << int(StubServer::XRefusal) << int(StubServer::Idle) << 0 << answer
        << int(Probe::Closed) << QString();
    QTest::newRow("a program that is not an X server")
        << int(StubServer::Greeting) << int(StubServer::Greeting) << int(StubServer::Idle) << 0 << answer
        << int(Probe::Foreign) << QStringLiteral("answered with something that is not an X server");
    // The probe's connection is answered; libxcb's own, made after it, must be bounded too.
    QTest::newRow("an X server that answers once, then goes silent")
        << int(StubServer::XRefusal) << int(StubServer::Never) << int(StubServer::Idle) << 0
        << 2 * answer + 1500 << int(Probe::Silent) << QStringLiteral("did not answer in time");
    QTest::newRow("an X server that answers once, then works past the limit")
        << int(StubServer::XRefusal) << int(StubServer::Never) << int(StubServer::BusyForEver)
        << kShortBusyLimitMs << kShortBusyLimitMs + 2500 << int(Probe::Silent)
        << QStringLiteral("did not answer in time");
}

void tst_DisplayProbe::xcbCheck()
{
    QFETCH(int, reply);
    QFETCH(int, laterReply);
    QFETCH(int, laterWork);
    QFETCH(int, busyLimitMs);
    QFETCH(int, boundMs);
    QFETCH(int, result);
    QFETCH(QString, logged);
    pemberly::test::SetBusyAnswerLimit(std::chrono::milliseconds(busyLimitMs));

    for (const bool platform : {false, true}) {
        StubServer server{StubServer::Reply(reply)};
        server.thenServe(StubServer::Reply(laterReply), StubServer::Work(laterWork));
        const QString display = server.listenAsXDisplay();
        QVERIFY2(!display.isEmpty(), "every X display number tried is taken");
        const ScopedEnv displayEnv("DISPLAY", display.toLatin1());
        const ScopedEnv platformEnv("QT_QPA_PLATFORM", "xcb");
        // A check that waits for ever would hold this test: its server is ended well past the bound,
        // which ends the wait, and the row fails on the time it took.
        const Watchdog watchdog(std::chrono::milliseconds(boundMs + 8000), [&server] { server.kill(); });

        QElapsedTimer took;
        took.start();
        pemberly::HeldDisplay held;
        if (platform) {
            // Qt would take xcb and wait, or find no X server and start none: no platform either way.
            if (!logged.isEmpty())
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
            QCOMPARE(pemberly::PlatformThatStarts(held), QByteArray());
        } else {
            QCOMPARE(int(held.connect()), result);
        }
        QVERIFY2(took.elapsed() < boundMs, qPrintable(QStringLiteral("took %1 ms").arg(took.elapsed())));
        QVERIFY(server.accepted() >= 1);
    }
}

VISTRO_TEST_GUILESS_MAIN(tst_DisplayProbe)
#include "tst_displayprobe.moc"
