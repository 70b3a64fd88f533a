// The display probes on servers of the test's making, each in a process of its own: an answer and
// a connection closed unanswered come back as such; a server that does nothing is silent after
// about a second; one at work past that second (itself, or in a process it started and waits for,
// as an X server in its reset runs xkbcomp) is waited for, up to the limit for a busy server (here
// made short), past which it is silent; a program of another protocol on the socket is no display
// server, nor is one whose setup reply does not hold together; a listener that takes no connection
// is silent; and DISPLAY is read as libxcb reads it. Then the whole X check before a dialog: all its
// waits together end within one limit, and the log says why.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "DisplayProbe.h"
#include "DisplayServers.h"
#include "FullListener.h"
#include "PemberlyTestControl.h"
#include "PlatformCheck.h"
#include "TestMain.h"
#include "XSetupReplies.h"

using displayservers::FullListener;
using displayservers::StubServer;
using displayservers::Watchdog;
using displayservers::XSuccess;
using displayservers::xSuccessReply;
using pemberly::Probe;

Q_DECLARE_METATYPE(Probe)

namespace pemberly {
// For QCOMPARE's message.
char* toString(Probe probe)
{
    static const char* const names[] = {"Unreachable", "Answers", "Closed", "Silent", "Foreign"};
    return qstrdup(names[int(probe)]);
}
} // namespace pemberly

namespace {

pemberly::Bounds answerBounds()
{
    return pemberly::boundsWithin(std::chrono::steady_clock::now() + pemberly::busyAnswerLimit());
}

// How the stub serves a connection.
struct Serve
{
    StubServer::Reply reply = StubServer::Never;
    StubServer::Work work = StubServer::Idle;
    QByteArray bytes; // for Scripted
};

Serve serve(StubServer::Reply reply, StubServer::Work work = StubServer::Idle)
{
    return {reply, work, QByteArray()};
}

Serve serve(const QByteArray& bytes, StubServer::Work work = StubServer::Idle)
{
    return {StubServer::Scripted, work, bytes};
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

Q_DECLARE_METATYPE(Serve)

class tst_DisplayProbe : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void xServer_data();
    void xServer();
    void xSetupReplies_data();
    void xSetupReplies();
    void fullBacklog_data();
    void fullBacklog();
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
    QCOMPARE(pemberly::probeXServer(display.toLatin1(), answerBounds()), expected);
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

// The whole setup reply is judged before anything else reads it: its status, its version, and
// every count and length in it against the data it declares.
void tst_DisplayProbe::xSetupReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Probe>("expected");

    const auto hex = [](const char* bytes) { return QByteArray::fromHex(bytes); };
    QTest::newRow("Success") << xSuccessReply() << Probe::Answers;
    QTest::newRow("Failed with a reason") << hex("00040b0000000100") + "why?" << Probe::Answers;
    QTest::newRow("Failed, reason shorter than its padding")
        << hex("00030b0000000100") + "no." + hex("00") << Probe::Answers;
    QTest::newRow("Authenticate") << hex("0200000000000200") + "more auth" + hex("000000") << Probe::Answers;
    QTest::newRow("Authenticate, bytes 1-5 unused") << hex("02ffffffffff0000") << Probe::Answers;
    QTest::newRow("status 3") << hex("03000b0000000000") << Probe::Foreign;
    QTest::newRow("status 128") << hex("80000b0000000000") << Probe::Foreign;
    QTest::newRow("status 255") << hex("ff000b0000000000") << Probe::Foreign;
    QTest::newRow("Failed of protocol 12") << hex("00040c0000000100") + "why?" << Probe::Foreign;
    QTest::newRow("Failed, reason overrunning its data")
        << displayservers::xOverrunReason() << Probe::Foreign;
    QTest::newRow("Success header, then garbage") << displayservers::xHeaderThenGarbage() << Probe::Foreign;
    QTest::newRow("Success of the largest length, all zeros")
        << displayservers::xLargestZeros() << Probe::Foreign;
    XSuccess vendor;
    vendor.vendorLength = 200;
    QTest::newRow("Success, vendor overrunning the data") << xSuccessReply(vendor) << Probe::Foreign;
    XSuccess screens;
    screens.screens = 2;
    QTest::newRow("Success, more screens than the data holds") << xSuccessReply(screens) << Probe::Foreign;
    XSuccess none;
    none.screens = 0;
    QTest::newRow("Success without a screen, its bytes there") << xSuccessReply(none) << Probe::Foreign;
    none.screenSent = false;
    QTest::newRow("Success without a screen, at its exact length") << xSuccessReply(none) << Probe::Foreign;
    XSuccess depths;
    depths.otherDepthVisual = 0x22;
    QTest::newRow("Success with two depths") << xSuccessReply(depths) << Probe::Answers;
    depths.rootVisual = 0x22;
    QTest::newRow("Success, root visual only in another depth") << xSuccessReply(depths) << Probe::Foreign;
    XSuccess visuals;
    visuals.visuals = 0x4000;
    QTest::newRow("Success, more visuals than the data holds") << xSuccessReply(visuals) << Probe::Foreign;
    XSuccess extra;
    extra.extraWords = 1;
    QTest::newRow("Success, a word past its parts") << xSuccessReply(extra) << Probe::Foreign;
    XSuccess root;
    root.rootVisual = 0x22;
    QTest::newRow("Success, root visual not among the screen's") << xSuccessReply(root) << Probe::Foreign;
    // What comes must be all there is before it is judged.
    QTest::newRow("Success cut short, the connection kept") << xSuccessReply().left(40) << Probe::Silent;
}

void tst_DisplayProbe::xSetupReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(Probe, expected);
    StubServer server(reply);
    const QString display = server.listenAsXDisplay();
    QVERIFY2(!display.isEmpty(), "every X display number tried is taken");

    QElapsedTimer took;
    took.start();
    QCOMPARE(pemberly::probeXServer(display.toLatin1(), answerBounds()), expected);
    if (expected != Probe::Silent)
        QVERIFY2(took.elapsed() < 900, "judged once it is all in, not after the time-out");
    QVERIFY(took.elapsed() < 8000);
}

// A listener that never takes the connection (its backlog full): the connect is retried, or waited
// for, only until the deadline. The TCP one is on the loopback address.
void tst_DisplayProbe::fullBacklog_data()
{
    QTest::addColumn<bool>("tcp");

    QTest::newRow("local socket") << false;
    QTest::newRow("TCP on loopback") << true;
}

void tst_DisplayProbe::fullBacklog()
{
    QFETCH(bool, tcp);
    FullListener listener;
    const QString display = listener.listenAsXDisplay(tcp);
    QVERIFY2(!display.isEmpty(), "no X display number free, or its backlog did not fill");

    QElapsedTimer took;
    took.start();
    QCOMPARE(pemberly::probeXServer(display.toLatin1(), answerBounds()), Probe::Silent);
    const qint64 answer = pemberly::kAnswerTimeout.count();
    QVERIFY2(took.elapsed() >= answer - 100 && took.elapsed() < answer + 1500,
             qPrintable(QStringLiteral("took %1 ms").arg(took.elapsed())));
    QCOMPARE(listener.queued(), listener.fillers()); // the probe never got in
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
    QCOMPARE(pemberly::probeXServer(value.toLatin1(), answerBounds()), expected);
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
    QCOMPARE(pemberly::probeCompositor(path, answerBounds()), expected);
    QCOMPARE(server.accepted(), 1);
    if (expected == Probe::Foreign)
        QVERIFY2(took.elapsed() < 900, "judged at the first bytes, not after the time-out");
    QVERIFY(took.elapsed() < 8000);
}

void tst_DisplayProbe::xcbCheck_data()
{
    QTest::addColumn<Serve>("first");       // the probe's connection
    QTest::addColumn<Serve>("later");       // those after it: the check's own
    QTest::addColumn<int>("busyLimitMs");   // 0: the product's
    QTest::addColumn<int>("boundMs");       // the check returns within this
    QTest::addColumn<int>("result");        // what HeldDisplay::connect gives
    QTest::addColumn<QByteArray>("starts"); // what PlatformThatStarts gives
    QTest::addColumn<QString>("logged");    // what the log says of the display, empty: nothing
    QTest::addColumn<int>("connections");   // the server takes at least these

    const int answer = int(pemberly::kAnswerTimeout.count());
    const QString silent = QStringLiteral("did not answer in time");
    const QString foreign = QStringLiteral("answered with something that is not an X server");
    QTest::newRow("an X server that takes us")
        << serve(StubServer::XRefusal) << serve(xSuccessReply()) << 0 << answer << int(Probe::Answers)
        << QByteArray("xcb") << QString() << 2;
    QTest::newRow("an X server that refuses us")
        << serve(StubServer::XRefusal) << serve(StubServer::XRefusal) << 0 << answer << int(Probe::Closed)
        << QByteArray() << QString() << 2;
    QTest::newRow("a program that is not an X server")
        << serve(StubServer::Greeting) << serve(StubServer::Greeting) << 0 << answer << int(Probe::Foreign)
        << QByteArray() << foreign << 1;
    // A server in its reset drops us; one that drops every connection is retried only so long.
    QTest::newRow("an X server that drops every connection")
        << serve(StubServer::Drop) << serve(StubServer::Drop) << 0 << answer + 1000 << int(Probe::Closed)
        << QByteArray() << QString() << 3;
    // The probe's connection is answered; the check's own, made after it, must be bounded and judged.
    QTest::newRow("an X server that answers once, then goes silent")
        << serve(StubServer::XRefusal) << serve(StubServer::Never) << 0 << 2 * answer + 1500
        << int(Probe::Silent) << QByteArray() << silent << 2;
    QTest::newRow("an X server that answers once, then works past the limit")
        << serve(StubServer::XRefusal) << serve(StubServer::Never, StubServer::BusyForEver)
        << kShortBusyLimitMs << kShortBusyLimitMs + 2500 << int(Probe::Silent) << QByteArray() << silent << 2;
    // One limit over every wait: a late answer leaves the rest less time, not a limit of its own.
    QTest::newRow("an X server that answers late, then works without answering")
        << serve(StubServer::XRefusal, StubServer::Busy) << serve(StubServer::Never, StubServer::BusyForEver)
        << 4000 << 4000 + 800 << int(Probe::Silent) << QByteArray() << silent << 2;
    QTest::newRow("an X server that answers once, then garbles its setup reply")
        << serve(StubServer::XRefusal) << serve(displayservers::xHeaderThenGarbage()) << 0 << answer
        << int(Probe::Foreign) << QByteArray() << foreign << 2;
    QTest::newRow("an X server that answers once, then overruns its reason")
        << serve(StubServer::XRefusal) << serve(displayservers::xOverrunReason()) << 0 << answer
        << int(Probe::Foreign) << QByteArray() << foreign << 2;
}

void tst_DisplayProbe::xcbCheck()
{
    QFETCH(Serve, first);
    QFETCH(Serve, later);
    QFETCH(int, busyLimitMs);
    QFETCH(int, boundMs);
    QFETCH(int, result);
    QFETCH(QByteArray, starts);
    QFETCH(QString, logged);
    QFETCH(int, connections);
    pemberly::test::SetBusyAnswerLimit(std::chrono::milliseconds(busyLimitMs));

    for (const bool platform : {false, true}) {
        StubServer server(first.reply, first.work, first.bytes);
        server.thenServe(later.reply, later.work, later.bytes);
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
            QCOMPARE(pemberly::PlatformThatStarts(held), starts);
        } else {
            const auto limit = std::chrono::steady_clock::now() + pemberly::busyAnswerLimit();
            QCOMPARE(int(held.connect(limit)), result);
        }
        QVERIFY2(took.elapsed() < boundMs, qPrintable(QStringLiteral("took %1 ms").arg(took.elapsed())));
        QVERIFY(server.accepted() >= connections);
    }
}

VISTRO_TEST_GUILESS_MAIN(tst_DisplayProbe)
#include "tst_displayprobe.moc"
