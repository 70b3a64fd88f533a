#pragma once
// A test helper acting as the camera in serial update mode on a pseudo-terminal: it reads the
// 69-byte preamble and the image the preamble announces, then answers with a framed text. It can be
// told to fail at each step. The board runs on its own thread so that the updater's writes never
// wait for the test; waitIdle lets the test's virtual clock move only once the board has taken in
// everything written so far.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyBoard
{
public:
    enum class Mode
    {
        Answer,              // answers `answer` once the image is in
        HangUpAfterPreamble, // the port goes away once the preamble is in: the image write fails
        Silent,              // takes everything, never answers
    };

    explicit PtyBoard(Mode mode = Mode::Answer, std::string answer = ".0\x09update ok#");
    ~PtyBoard();
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    bool ok() const { return m_master >= 0; }
    // The node the updater opens.
    const std::string& port() const { return m_port; }
    // The test's virtual clock moves on only once the board has caught up with the updater: these
    // return when the preamble is in (or the board hung up), and when the whole image is in and the
    // board's answer is readable on the updater's side.
    void waitPreamble();
    void waitImage();
    // Returns once n bytes are in.
    void waitFor(size_t n);

    std::vector<unsigned char> received() const;
    bool answered() const;
    bool hungUp() const;

private:
    void run();
    void process(); // needs m_lock

    const Mode m_mode;
    const std::string m_answer;
    std::string m_port;
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<unsigned char> m_received; // guarded by m_lock
    bool m_answered = false;               // guarded by m_lock
    bool m_hungUp = false;                 // guarded by m_lock
};
