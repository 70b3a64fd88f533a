// The watch on Qt's own connection to the X server, on sockets of the test's making: at its deadline
// it shuts down the connections to the display's address made since it began that still wait for
// (the rest of) the server's setup reply (a Unix socket, named in either of its forms, or TCP), and
// leaves every other one open and working: one that went on past its setup, one with bytes from the
// server it has not read, one made before the watch, one to another address, and one on a Unix
// socket whose server has read its request (a client set up and waiting on a reply looks the same
// there). A descriptor number closed and opened again since the watch began is a new connection. A
// watch ended before its deadline cuts nothing; one whose deadline has passed already still gives
// Qt its least time to connect; and over TCP a connection whose server keeps sending is cut only
// once the server has gone quiet.
#include <QElapsedTimer>
#include <QTest>

#include "ConnectionWatch.h"
#include "DisplayServers.h"
#include "PemberlyTestControl.h"
#include "TestMain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

using displayservers::StubServer;
using displayservers::unixAddress;

namespace {

using Clock = std::chrono::steady_clock;

enum Kind
{
    Unix, // the display's abstract socket, watched under its file name
    Tcp,
};

enum Made
{
    AfterWatch,
    BeforeWatch,
    ReusedNumber, // after the watch, on the number of a descriptor open before it
};

// What the display's server does with the row's connection: nothing; sends a byte the client leaves
// unread, or takes; or reads the client's setup request and then sends a byte the client takes.
enum Sends
{
    Nothing,
    PartUnread,
    PartTaken,
    PartAfterReading,
};

// The X connection setup request of setupSize bytes in the client's order ('l'): 12 without an
// authorisation, 48 with an MIT-MAGIC-COOKIE-1 (a name of 18 bytes and data of 16, each padded to 4).
QByteArray setupRequest(int setupSize)
{
    QByteArray request = QByteArray::fromHex("6c000b000000000000000000");
    if (setupSize == 48) {
        request[6] = 18;
        request[8] = 16;
        request += QByteArray("MIT-MAGIC-COOKIE-1") + QByteArray(2, 0) + QByteArray(16, '\x5a');
    }
    return request;
}

// A connected socket of the test's; closed at the end of its scope.
class WatchedClient
{
public:
    WatchedClient() = default;
    WatchedClient(const WatchedClient&) = delete;
    WatchedClient& operator=(const WatchedClient&) = delete;
    ~WatchedClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int fd() const { return m_fd; }
    // The descriptor, no longer closed by this.
    int release() { return std::exchange(m_fd, -1); }

    bool connectTo(const QByteArray& address)
    {
        sa_family_t family = 0;
        std::memcpy(&family, address.constData(), sizeof family);
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(address.constData()),
                                      socklen_t(address.size())) == 0;
    }

    // Moves the connection to the descriptor number given, which was open before (dup3 closes it).
    bool moveTo(int number)
    {
        if (::dup3(m_fd, number, O_CLOEXEC) != number)
            return false;
        ::close(m_fd);
        m_fd = number;
        return true;
    }

    // Its setup request, then requests of that many bytes, as a client that has its reply sends.
    bool sendSetup(int setupSize, int requests = 0) const
    {
        const QByteArray data = setupRequest(setupSize) + QByteArray(requests, 0x01);
        return ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
    }

    // Reads what the server sent once it is there.
    bool receive(int bytes) const
    {
        QByteArray data(bytes, 0);
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 10000) == 1 && ::recv(m_fd, data.data(), size_t(bytes), 0) == bytes;
    }

    // True once the connection has ended for us: reading gives its end.
    bool ended() const
    {
        char byte = 0;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }

    // True when the server has sent something not read yet.
    bool pending() const
    {
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    bool stillOpen() const { return ::fcntl(m_fd, F_GETFD) != -1; }

private:
    int m_fd = -1;
};

// The address a client reaches the stub's display at (its abstract socket, or 127.0.0.1:6000+n),
// and the one the watch is told (the socket's file name, or the same); empty when it listens nowhere.
struct DisplayAddress
{
    QByteArray reached;
    QByteArray watched;
};

DisplayAddress listenForClients(StubServer& server, Kind kind)
{
    if (kind == Unix) {
        const QString name = server.listenAsXDisplay();
        if (name.isEmpty())
            return {};
        const QByteArray path = "/tmp/.X11-unix/X" + name.mid(1).toLatin1();
        return {unixAddress(path, true), unixAddress(path, false)};
    }
    const QString name = server.listenAsTcpXDisplay();
    if (name.isEmpty())
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(6000 + name.section(QLatin1Char(':'), 1).toInt()));
    const QByteArray bytes(reinterpret_cast<const char*>(&address), int(sizeof address));
    return {bytes, bytes};
}

// A TCP server of the test's on the loopback address that takes one connection and sends it a byte
// every few milliseconds until stopped, which the client takes as it comes, as libxcb takes a reply
// it waits for.
class TricklingServer
{
public:
    TricklingServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_address = QByteArray(reinterpret_cast<const char*>(&address), int(sizeof address));
    }
    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;
    ~TricklingServer()
    {
        stop();
        for (const int fd : {m_listener, m_accepted})
            if (fd >= 0)
                ::close(fd);
    }

    QByteArray address() const { return m_address; }

    bool start(const WatchedClient& client)
    {
        m_accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_accepted < 0)
            return false;
        m_thread = std::thread([this, fd = client.fd()] {
            while (!m_stop) {
                char byte = 'x';
                if (::send(m_accepted, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &byte, 1, 0) != 1)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        return true;
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_listener = -1;
    int m_accepted = -1;
    QByteArray m_address;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class tst_ConnectionWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cutsOnlyConnectionsWaitingForSetup_data();
    void cutsOnlyConnectionsWaitingForSetup();
    void endsWithTheApplication();
    void givesQtItsLeastTimeAfterALateCheck();
    void waitsForTheServerToGoQuiet();
};

void tst_ConnectionWatch::init()
{
    // The rows' deadlines are their own: a floor far below them.
    pemberly::test::SetConnectFloor(std::chrono::milliseconds(1));
}

void tst_ConnectionWatch::cleanup()
{
    pemberly::test::SetConnectFloor(std::chrono::milliseconds(0));
    pemberly::test::SetQuietTime(std::chrono::milliseconds(0));
}

void tst_ConnectionWatch::cutsOnlyConnectionsWaitingForSetup_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("setupSize");     // the setup request the connection sends, as the watch knows it
    QTest::addColumn<int>("requests");      // the bytes it sends after it
    QTest::addColumn<int>("made");          // when the connection was made
    QTest::addColumn<bool>("otherAddress"); // to an address other than the display's
    QTest::addColumn<int>("sends");         // what the server does with it
    QTest::addColumn<bool>("cut");

    QTest::newRow("waiting for its setup reply")
        << int(Unix) << 12 << 0 << int(AfterWatch) << false << int(Nothing) << true;
    QTest::newRow("waiting, with an authorisation")
        << int(Unix) << 48 << 0 << int(AfterWatch) << false << int(Nothing) << true;
    QTest::newRow("part of its reply taken")
        << int(Unix) << 12 << 0 << int(AfterWatch) << false << int(PartTaken) << true;
    QTest::newRow("past its setup, requests sent")
        << int(Unix) << 12 << 32 << int(AfterWatch) << false << int(Nothing) << false;
    QTest::newRow("part of its reply unread")
        << int(Unix) << 12 << 0 << int(AfterWatch) << false << int(PartUnread) << false;
    QTest::newRow("request read by the server, part of its reply taken")
        << int(Unix) << 12 << 0 << int(AfterWatch) << false << int(PartAfterReading) << false;
    QTest::newRow("made before the watch")
        << int(Unix) << 12 << 0 << int(BeforeWatch) << false << int(Nothing) << false;
    QTest::newRow("on a number reused since the watch began")
        << int(Unix) << 12 << 0 << int(ReusedNumber) << false << int(Nothing) << true;
    QTest::newRow("to another display")
        << int(Unix) << 12 << 0 << int(AfterWatch) << true << int(Nothing) << false;
    QTest::newRow("tcp, waiting for its setup reply")
        << int(Tcp) << 12 << 0 << int(AfterWatch) << false << int(Nothing) << true;
    QTest::newRow("tcp, waiting, with an authorisation")
        << int(Tcp) << 48 << 0 << int(AfterWatch) << false << int(Nothing) << true;
    QTest::newRow("tcp, part of its reply taken")
        << int(Tcp) << 12 << 0 << int(AfterWatch) << false << int(PartTaken) << true;
    QTest::newRow("tcp, request read by the server, part of its reply taken")
        << int(Tcp) << 12 << 0 << int(AfterWatch) << false << int(PartAfterReading) << true;
    QTest::newRow("tcp, past its setup, requests sent")
        << int(Tcp) << 12 << 32 << int(AfterWatch) << false << int(Nothing) << false;
    QTest::newRow("tcp, past its setup, request read by the server")
        << int(Tcp) << 48 << 4 << int(AfterWatch) << false << int(PartAfterReading) << false;
    QTest::newRow("tcp, part of its reply unread")
        << int(Tcp) << 12 << 0 << int(AfterWatch) << false << int(PartUnread) << false;
    QTest::newRow("tcp, to another address")
        << int(Tcp) << 12 << 0 << int(AfterWatch) << true << int(Nothing) << false;
}

void tst_ConnectionWatch::cutsOnlyConnectionsWaitingForSetup()
{
    QFETCH(int, kind);
    QFETCH(int, setupSize);
    QFETCH(int, requests);
    QFETCH(int, made);
    QFETCH(bool, otherAddress);
    QFETCH(int, sends);
    QFETCH(bool, cut);

    // The display serves its first connection as the row says and says nothing to the rest; the
    // other one never says anything. Neither reads what its clients send, unless the row says so.
    StubServer display(sends == PartAfterReading ? StubServer::AfterSetup
                       : sends == Nothing        ? StubServer::Never
                                                 : StubServer::Scripted,
                       StubServer::Idle, "x");
    display.thenServe(StubServer::Never);
    StubServer other;
    const DisplayAddress address = listenForClients(display, Kind(kind));
    const DisplayAddress elsewhere = listenForClients(other, Kind(kind));
    QVERIFY(!address.reached.isEmpty() && !elsewhere.reached.isEmpty());

    WatchedClient subject;
    WatchedClient placeholder; // a descriptor open before the watch, whose number the subject takes
    if (made == BeforeWatch)
        QVERIFY(subject.connectTo(address.reached));
    if (made == ReusedNumber)
        QVERIFY(placeholder.connectTo(elsewhere.reached));
    // Long enough for the connections below to be made and sent on first.
    pemberly::ConnectionWatch watch(address.watched, setupSize, Clock::now() + std::chrono::seconds(1));
    if (made != BeforeWatch)
        QVERIFY(subject.connectTo(otherAddress ? elsewhere.reached : address.reached));
    if (made == ReusedNumber)
        QVERIFY(subject.moveTo(placeholder.release()));
    QVERIFY(subject.sendSetup(setupSize, requests));
    if (sends == PartTaken || sends == PartAfterReading)
        QVERIFY(subject.receive(1)); // as libxcb takes the part of a reply it waits for
    else if (sends == PartUnread)
        QVERIFY(QTest::qWaitFor([&] { return subject.pending(); }));
    // A connection that waits for its setup reply, made after the subject: once the watch has cut
    // it, the watch has judged every connection.
    WatchedClient waiting;
    QVERIFY(waiting.connectTo(address.reached));
    QVERIFY(waiting.sendSetup(setupSize));
    QVERIFY2(QTest::qWaitFor([&] { return waiting.ended(); }, 10000), "the watch cut nothing");
    QVERIFY(watch.finish());

    QCOMPARE(subject.ended(), cut);
    QVERIFY2(subject.stillOpen(), "the watch closed a descriptor");
    if (!cut)
        QVERIFY2(subject.sendSetup(setupSize), "a connection left alone no longer works");
}

void tst_ConnectionWatch::endsWithTheApplication()
{
    StubServer display;
    const DisplayAddress address = listenForClients(display, Unix);
    QVERIFY(!address.reached.isEmpty());
    QElapsedTimer took;
    took.start();
    pemberly::ConnectionWatch watch(address.watched, 12, Clock::now() + std::chrono::seconds(60));
    WatchedClient waiting;
    QVERIFY(waiting.connectTo(address.reached));
    QVERIFY(waiting.sendSetup(12));
    QVERIFY(!watch.finish());
    QVERIFY2(took.elapsed() < 30000, "the watch waited for its deadline");
    QVERIFY(!waiting.ended());
}

// The check can use up its whole limit before Qt connects at all: the connection Qt makes then is
// still given the least time, and cut after it, not judged before it is there.
void tst_ConnectionWatch::givesQtItsLeastTimeAfterALateCheck()
{
    const std::chrono::milliseconds floor(1500);
    pemberly::test::SetConnectFloor(floor);
    StubServer display;
    const DisplayAddress address = listenForClients(display, Unix);
    QVERIFY(!address.reached.isEmpty());
    QElapsedTimer took;
    took.start();
    pemberly::ConnectionWatch watch(address.watched, 12, Clock::now() - std::chrono::seconds(1));
    WatchedClient qtConnection;
    QVERIFY(qtConnection.connectTo(address.reached));
    QVERIFY(qtConnection.sendSetup(12));
    QVERIFY2(QTest::qWaitFor([&] { return qtConnection.ended(); }, 10000), "the watch cut nothing");
    // Cut once that least time is over, not after the product's.
    QVERIFY2(took.elapsed() >= floor.count() - 50 && took.elapsed() < floor.count() + 1000,
             qPrintable(QStringLiteral("cut after %1 ms").arg(took.elapsed())));
    QVERIFY(watch.finish());
}

// A reply that keeps coming is not cut while it comes: the client may have just taken the whole of
// it. Once the server goes quiet, the rest of it counts as not coming. The server sends every 20 ms;
// the quiet time is made far longer than that, so a loaded machine that holds its thread back a
// while is not taken for a server gone quiet.
void tst_ConnectionWatch::waitsForTheServerToGoQuiet()
{
    const std::chrono::milliseconds quiet(2000);
    pemberly::test::SetQuietTime(quiet);
    TricklingServer server;
    QVERIFY(!server.address().isEmpty());
    const auto deadline = Clock::now() + std::chrono::milliseconds(300);
    pemberly::ConnectionWatch watch(server.address(), 12, deadline);
    WatchedClient client;
    QVERIFY(client.connectTo(server.address()));
    QVERIFY(client.sendSetup(12));
    QVERIFY(server.start(client));
    QVERIFY(QTest::qWaitFor([&] { return Clock::now() >= deadline + 2 * quiet; }, 10000));
    QVERIFY2(!client.ended(), "cut while its server was still sending");
    server.stop();
    QVERIFY2(QTest::qWaitFor([&] { return client.ended(); }, 10000), "never cut once its server went quiet");
    QVERIFY(watch.finish());
}

VISTRO_TEST_GUILESS_MAIN(tst_ConnectionWatch)
#include "tst_connectionwatch.moc"
