#pragma once
// The helper's own connection to the X server, held while Qt makes its own. An X server without
// another client (an Xvfb without -noreset) resets itself whenever its last client leaves, as the
// previous dialog's helper may just have done, and drops the connections made meanwhile
// unanswered: Qt takes that for no display and ends the helper. So the helper connects first,
// again while the server drops it, and holds that connection until Qt has made its own: the server
// is then never without a client. A server that refuses us (libxcb prints its reason), or where
// nothing listens, is left to Qt, which fails at once on it. One that keeps dropping us is ended by
// the caller's bound (HelperProcess.h), as one that never answers is.
namespace pemberly {

class HeldXConnection
{
public:
    // Connects when Qt may start on X (QT_QPA_PLATFORM unset or naming xcb) and DISPLAY is set.
    HeldXConnection();
    HeldXConnection(const HeldXConnection&) = delete;
    HeldXConnection& operator=(const HeldXConnection&) = delete;
    ~HeldXConnection() { release(); }

    void release();

private:
    void* m_xcb = nullptr;
    void* m_connection = nullptr;
};

} // namespace pemberly
