#pragma once
// Vela's stream pipeline: a named stream endpoint that a producer in another process writes blocks
// into, and a listener that receives each block on the pipeline's own thread. On Linux the named
// pipe is a Unix-domain stream socket in the user's runtime folder, named after the pipe's last
// component ("\\.\pipe\MyPipeStreamUSB" listens on "$XDG_RUNTIME_DIR/MyPipeStreamUSB").
//
// Modes: ModeBytes hands over whatever each read brought; ModeMessages carries blocks, each sent as
// a 4-byte little-endian length and its bytes, and hands over only whole blocks, so a producer's
// block arrives as one however the socket cuts it, and a producer that goes away mid-block leaves
// nothing of it behind. One producer at a time, and only one running as the same user.
//
// A producer holds the pipeline only while it delivers: one that sends no whole block (ModeBytes:
// nothing at all) for the stall time is dropped with a line on stderr, and the next producer that
// connected meanwhile is served. So one stalled or trickling producer cannot lock out the others.
// The stall time runs on Keelson's clock: on the tests' virtual clock a producer is dropped only once
// the clock has been moved past it.
//
// Threads: the listener is called on the pipeline's thread, never with a pipeline lock held; the
// destructor stops and joins that thread, after which the listener is not called again.
#include "vela/VelaExport.h"
#include <cstdint>
#include <string>
#include <thread>

namespace Vela {
namespace Base {

class VELA_API CStreamPipeLine
{
public:
    enum Mode
    {
        ModeBytes = 0,
        ModeMessages = 1,
    };
    // Blocks longer than this end the producer's connection.
    static constexpr uint32_t kMaxBlock = 64u << 20;
    // How long a producer may go without delivering a whole block before it is dropped.
    static constexpr int kStallTimeoutMs = 2000;

    class CListener
    {
    public:
        virtual ~CListener() = default;
        // One block (ModeMessages) or one read (ModeBytes) from the producer.
        virtual void onStreamData(int channel, const uint8_t* data, int length) = 0;
        // The producer went away.
        virtual void onStreamClosed() {}
    };

    CStreamPipeLine(const std::string& name, int mode, CListener* listener,
                    int stallTimeoutMs = kStallTimeoutMs);
    ~CStreamPipeLine();
    CStreamPipeLine(const CStreamPipeLine&) = delete;
    CStreamPipeLine& operator=(const CStreamPipeLine&) = delete;

    // Whether the endpoint is bound and served.
    [[nodiscard]] bool isListening() const { return m_listen >= 0; }
    const std::string& path() const { return m_path; }

    // The socket path of a pipe name; "" when no private folder is available.
    static std::string socketPath(const std::string& pipeName);

private:
    void run();
    void serve(int client);

    std::string m_path;
    int m_mode;
    CListener* m_listener;
    int m_stallMs;
    int m_listen = -1;
    int m_wake = -1;        // eventfd that ends the thread
    int m_clockMoved = -1;  // eventfd set by the clock watcher: the stall deadline is looked at again
    int m_clockWatcher = 0; // keelson::AddClockWatcher id, 0: none
    std::thread m_thread;
};

} // namespace Base
} // namespace Vela
