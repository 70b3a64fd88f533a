// The display probes on servers of the test's making, each in a process of its own: an answer and
// a connection closed unanswered come back as such; a server that does nothing is silent after
// about a second; one at work past that second (itself, or in a process it started and waits for,
// as an X server in its reset runs xkbcomp) is waited for; and DISPLAY is read as libxcb reads it.
#include <QElapsedTimer>
#include <QTest>

#include "DisplayProbe.h"
#include "DisplayServers.h"
#include "TestMain.h"

using displayservers::StubServer;
using pemberly::Probe;

Q_DECLARE_METATYPE(Probe)

namespace {

pemberly::Deadline answerDeadline()
{
    return std::chrono::steady_clock::now() + pemberly::kAnswerTimeout;
}

} // namespace

class tst_DisplayProbe : public QObject
{
    Q_OBJECT

private slots:
    void xServer_data();
    void xServer();
    void displayNames_data();
    void displayNames();
};

void tst_DisplayProbe::xServer_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("work");
    QTest::addColumn<Probe>("expected");

    QTest::newRow("answers") << int(StubServer::XRefusal) << int(StubServer::Idle) << Probe::Answers;
    QTest::newRow("closes unanswered") << int(StubServer::Drop) << int(StubServer::Idle) << Probe::Closed;
    QTest::newRow("never answers") << int(StubServer::Never) << int(StubServer::Idle) << Probe::Silent;
    QTest::newRow("answers after working")
        << int(StubServer::XRefusal) << int(StubServer::Busy) << Probe::Answers;
    QTest::newRow("answers after a process it started worked")
        << int(StubServer::XRefusal) << int(StubServer::BusyChild) << Probe::Answers;
}

void tst_DisplayProbe::xServer()
{
    QFETCH(int, reply);
    QFETCH(int, work);
    QFETCH(Probe, expected);
    StubServer server{StubServer::Reply(reply), StubServer::Work(work)};
    const QString display = server.listenAsXDisplay();
    QVERIFY2(!display.isEmpty(), "every X display number tried is taken");

    QElapsedTimer took;
    took.start();
    QCOMPARE(pemberly::probeXServer(display.toLatin1(), answerDeadline()), expected);
    QCOMPARE(server.accepted(), 1);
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

VISTRO_TEST_GUILESS_MAIN(tst_DisplayProbe)
#include "tst_displayprobe.moc"
