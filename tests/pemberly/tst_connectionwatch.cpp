// The watch on Qt's own connection to the X server, on sockets of the test's making: at its deadline
// it shuts down the connections to the display's address made since it began that still wait for
// the server's setup reply (a Unix socket, named in either of its forms, or TCP), and leaves every
// other one open and working: one that went on past its setup, one the server has answered, one
// made before the watch, one to another address. A watch ended before its deadline cuts nothing.
#include <QElapsedTimer>
#include <QTest>

#include "ConnectionWatch.h"
#include "DisplayServers.h"
#include "TestMain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>

using displayservers::StubServer;
using displayservers::unixAddress;

namespace {

using Clock = std::chrono::steady_clock;

enum Kind
{
    Unix, // the display's abstract socket, watched under its file name
    Tcp,
};

// A connected socket of the test's; closed at the end of its scope.
class Client
{
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connectTo(const QByteArray& address)
    {
        sa_family_t family = 0;
        std::memcpy(&family, address.constData(), sizeof family);
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(address.constData()),
                                      socklen_t(address.size())) == 0;
    }

    bool send(int bytes) const
    {
        const QByteArray data(bytes, 'l');
        return ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == bytes;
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

// A TCP server on the loopback address that takes connections and says nothing until told to.
class TcpServer
{
public:
    TcpServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_address = QByteArray(reinterpret_cast<const char*>(&address), int(sizeof address));
    }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;
    ~TcpServer()
    {
        for (const int fd : {m_fd, m_accepted})
            if (fd >= 0)
                ::close(fd);
    }

    QByteArray address() const { return m_address; }

    // Takes the next connection and sends it a byte.
    bool answerNext()
    {
        m_accepted = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_accepted >= 0 && ::send(m_accepted, "x", 1, MSG_NOSIGNAL) == 1;
    }

private:
    int m_fd = -1;
    int m_accepted = -1;
    QByteArray m_address;
};

} // namespace

class tst_ConnectionWatch : public QObject
{
    Q_OBJECT

private slots:
    void cutsOnlyConnectionsWaitingForSetup_data();
    void cutsOnlyConnectionsWaitingForSetup();
    void endsWithTheApplication();
};

void tst_ConnectionWatch::cutsOnlyConnectionsWaitingForSetup_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("setupSize");     // the setup request's bytes the watch is told of
    QTest::addColumn<int>("sent");          // what the connection sends the server, which reads none
    QTest::addColumn<bool>("before");       // connected before the watch began
    QTest::addColumn<bool>("otherAddress"); // to an address other than the display's
    QTest::addColumn<bool>("answered");     // the server sent something first
    QTest::addColumn<bool>("cut");

    QTest::newRow("waiting for its setup reply") << int(Unix) << 12 << 12 << false << false << false << true;
    QTest::newRow("waiting, with an authorisation")
        << int(Unix) << 48 << 48 << false << false << false << true;
    QTest::newRow("past its setup, requests sent")
        << int(Unix) << 12 << 44 << false << false << false << false;
    QTest::newRow("answered, reply unread") << int(Unix) << 12 << 12 << false << false << true << false;
    QTest::newRow("made before the watch") << int(Unix) << 12 << 12 << true << false << false << false;
    QTest::newRow("to another display") << int(Unix) << 12 << 12 << false << true << false << false;
    QTest::newRow("tcp, waiting for its setup reply")
        << int(Tcp) << 12 << 12 << false << false << false << true;
    QTest::newRow("tcp, answered and read") << int(Tcp) << 12 << 12 << false << false << true << false;
    QTest::newRow("tcp, to another address") << int(Tcp) << 12 << 12 << false << true << false << false;
}

void tst_ConnectionWatch::cutsOnlyConnectionsWaitingForSetup()
{
    QFETCH(int, kind);
    QFETCH(int, setupSize);
    QFETCH(int, sent);
    QFETCH(bool, before);
    QFETCH(bool, otherAddress);
    QFETCH(bool, answered);
    QFETCH(bool, cut);

    // The display, and another one; each never reads what its clients send.
    StubServer display(answered && kind == Unix ? StubServer::Scripted : StubServer::Never, StubServer::Idle,
                       "x");
    StubServer other;
    TcpServer tcpDisplay;
    TcpServer tcpOther;
    QByteArray watched;
    QByteArray reached;
    QByteArray elsewhere;
    if (kind == Unix) {
        const QString name = display.listenAsXDisplay();
        const QString otherName = other.listenAsXDisplay();
        QVERIFY(!name.isEmpty() && !otherName.isEmpty());
        const QByteArray path = "/tmp/.X11-unix/X" + name.mid(1).toLatin1();
        watched = unixAddress(path, false);
        reached = unixAddress(path, true);
        elsewhere = unixAddress("/tmp/.X11-unix/X" + otherName.mid(1).toLatin1(), true);
    } else {
        QVERIFY(!tcpDisplay.address().isEmpty() && !tcpOther.address().isEmpty());
        watched = reached = tcpDisplay.address();
        elsewhere = tcpOther.address();
    }

    std::unique_ptr<Client> early;
    if (before) {
        early = std::make_unique<Client>();
        QVERIFY(early->connectTo(reached));
    }
    // Long enough for the connections below to be made and sent on first.
    pemberly::ConnectionWatch watch(watched, setupSize, Clock::now() + std::chrono::seconds(1));
    std::unique_ptr<Client> late;
    if (!before) {
        late = std::make_unique<Client>();
        QVERIFY(late->connectTo(otherAddress ? elsewhere : reached));
    }
    Client& subject = before ? *early : *late;
    if (answered && kind == Tcp) {
        QVERIFY(tcpDisplay.answerNext());
        QVERIFY(subject.receive(1));
    } else if (answered) {
        QVERIFY(QTest::qWaitFor([&] { return subject.pending(); }));
    }
    QVERIFY(subject.send(sent));
    // A connection that waits for its setup reply, made after the subject: once the watch has cut
    // it, the watch has judged every connection.
    Client waiting;
    QVERIFY(waiting.connectTo(reached));
    if (answered && kind == Unix)
        QVERIFY(waiting.receive(1)); // the server's byte for it, read as a client does
    QVERIFY(waiting.send(setupSize));
    QVERIFY2(QTest::qWaitFor([&] { return waiting.ended(); }, 10000), "the watch cut nothing");
    QVERIFY(watch.finish());

    QCOMPARE(subject.ended(), cut);
    QVERIFY2(subject.stillOpen(), "the watch closed a descriptor");
    if (!cut)
        QVERIFY2(subject.send(4), "a connection left alone no longer works");
}

void tst_ConnectionWatch::endsWithTheApplication()
{
    StubServer display;
    const QString name = display.listenAsXDisplay();
    QVERIFY(!name.isEmpty());
    const QByteArray path = "/tmp/.X11-unix/X" + name.mid(1).toLatin1();
    QElapsedTimer took;
    took.start();
    pemberly::ConnectionWatch watch(unixAddress(path, false), 12, Clock::now() + std::chrono::seconds(60));
    Client waiting;
    QVERIFY(waiting.connectTo(unixAddress(path, true)));
    QVERIFY(waiting.send(12));
    QVERIFY(!watch.finish());
    QVERIFY2(took.elapsed() < 30000, "the watch waited for its deadline");
    QVERIFY(!waiting.ended());
}

VISTRO_TEST_GUILESS_MAIN(tst_ConnectionWatch)
#include "tst_connectionwatch.moc"
