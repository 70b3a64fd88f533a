// A write to a peer that has gone, inside the guard Pemberly keeps around Qt's connect: the process
// lives on, the broken pipe is taken, one the caller had pending already stays the caller's, and
// the thread's signal mask is the caller's again after the guard.
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "NoSigpipe.h"
#include "TestMain.h"

namespace {

bool sigpipeBlocked()
{
    sigset_t mask;
    sigemptyset(&mask);
    return pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, SIGPIPE) == 1;
}

bool sigpipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// Writes as libxcb does, without MSG_NOSIGNAL, to a socket whose peer is closed.
bool writeToClosedPeer()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    ::close(pair[1]);
    const char setup[12] = {'l', 0, 11, 0};
    const bool broken = ::write(pair[0], setup, sizeof setup) < 0 && errno == EPIPE;
    ::close(pair[0]);
    return broken;
}

} // namespace

class tst_NoSigpipe : public QObject
{
    Q_OBJECT

private slots:
    void brokenPipeIsTakenInsideTheGuard_data()
    {
        QTest::addColumn<bool>("callerBlocks"); // the caller's thread blocks SIGPIPE itself
        QTest::addColumn<bool>("callerPending");
        QTest::newRow("unblocked, as in a caller that never masks it") << false << false;
        QTest::newRow("blocked, nothing pending before") << true << false;
        QTest::newRow("blocked, the caller's own pending") << true << true;
    }
    void brokenPipeIsTakenInsideTheGuard()
    {
        QFETCH(bool, callerBlocks);
        QFETCH(bool, callerPending);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t old;
        QCOMPARE(pthread_sigmask(callerBlocks ? SIG_BLOCK : SIG_UNBLOCK, &pipe, &old), 0);
        // The caller's pending signal waits behind its own mask until the row has looked.
        if (callerPending)
            QCOMPARE(pthread_kill(pthread_self(), SIGPIPE), 0);
        {
            const pemberly::NoSigpipe guard;
            QVERIFY(writeToClosedPeer()); // would end the process without the guard's mask
        }
        // The thread's mask is the caller's again: SIGPIPE blocked only where it was.
        QCOMPARE(sigpipeBlocked(), callerBlocks);
        QCOMPARE(sigpipePending(), callerPending);
        const timespec none{0, 0};
        while (callerBlocks && sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
        QCOMPARE(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
    }
};

VISTRO_TEST_GUILESS_MAIN(tst_NoSigpipe)
#include "tst_nosigpipe.moc"
