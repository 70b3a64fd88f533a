#pragma once
// Keeps SIGPIPE from ending the caller while this thread writes to a peer that may have gone: libxcb
// writes its set-up request with plain writev, and a display server that closes Qt's connection at
// once would otherwise kill the whole process. The signal is blocked in this thread only (a broken
// pipe goes to the thread that wrote), and one that arrived meanwhile is taken before the mask is
// restored, unless it was pending already: that one is the caller's.
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace pemberly {

class NoSigpipe
{
public:
    NoSigpipe()
    {
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        m_blocked = pthread_sigmask(SIG_BLOCK, &pipe, &m_old) == 0;
    }
    ~NoSigpipe()
    {
        if (!m_blocked)
            return;
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t m_old;
    bool m_blocked = false;
    bool m_wasPending = false;
};

} // namespace pemberly
