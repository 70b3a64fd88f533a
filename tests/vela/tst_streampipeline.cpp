// The stream pipeline with real producers on its socket: one producer at a time, and one that stops
// delivering is dropped so that the next one is served. The stall time runs on the virtual clock, so
// a producer is dropped only when the test moves the clock, however busy the machine is.
#include "TestMain.h"
#include "keelson/TimeTestControl.h"
#include "vela/StreamPipeLine.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Vela::Base::CStreamPipeLine;

namespace {

const char kPipe[] = "\\\\.\\pipe\\VelaTestPipe";

struct Received : CStreamPipeLine::CListener
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> blocks;
    int closed = 0;

    void onStreamData(int, const uint8_t* data, int length) override
    {
        std::lock_guard<std::mutex> l(lock);
        blocks.emplace_back(data, data + length);
        changed.notify_all();
    }
    void onStreamClosed() override
    {
        std::lock_guard<std::mutex> l(lock);
        ++closed;
        changed.notify_all();
    }
    // Bounded: a pipeline that never serves the producer fails the test instead of hanging it.
    bool waitForBlocks(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, bound, [&] { return blocks.size() >= count; });
    }
};

int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::vector<uint8_t> framed(const std::vector<uint8_t>& block)
{
    const uint32_t n = uint32_t(block.size());
    std::vector<uint8_t> out(4 + block.size());
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(n >> (8 * i));
    std::copy(block.begin(), block.end(), out.begin() + 4);
    return out;
}

bool sendAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::vector<uint8_t> blockOf(uint8_t seed, size_t size)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// True when the pipeline has closed its end of fd: a read sees the end of the stream, or a reset
// when the pipeline closed with bytes of ours still unread.
bool droppedByPipeline(int fd, int waitMs = 10000)
{
    uint8_t byte;
    timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

} // namespace

class tst_StreamPipeLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stalledProducerMakesWayForTheNext_data();
    void stalledProducerMakesWayForTheNext();
    void producerThatKeepsDeliveringStaysServed();
    void stallTimeRunsOnTheClock();

private:
    QTemporaryDir m_runtime;
};

void tst_StreamPipeLine::initTestCase()
{
    QVERIFY(m_runtime.isValid()); // created with mode 0700, as a runtime folder must be
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void tst_StreamPipeLine::stalledProducerMakesWayForTheNext_data()
{
    QTest::addColumn<int>("sent");     // bytes of the stalled producer's framed 1000-byte block sent at once
    QTest::addColumn<bool>("trickle"); // then one more byte every 20 ms, so it never stalls completely
    QTest::newRow("connects and sends nothing") << 0 << false;
    QTest::newRow("stops inside the block's length") << 2 << false;
    QTest::newRow("stops inside the block") << 104 << false;
    QTest::newRow("trickles the block a byte at a time") << 4 << true;
}

void tst_StreamPipeLine::stalledProducerMakesWayForTheNext()
{
    QFETCH(int, sent);
    QFETCH(bool, trickle);
    keelson::VirtualClock clock;
    Received received;
    CStreamPipeLine pipe(kPipe, CStreamPipeLine::ModeMessages, &received, 300);
    QVERIFY(pipe.isListening());

    const int stalled = connectTo(pipe.path());
    QVERIFY(stalled >= 0);
    const std::vector<uint8_t> partial = framed(blockOf(1, 1000));
    QVERIFY(sendAll(stalled, partial.data(), size_t(sent)));
    // Queued behind the stalled one: served only once the pipeline lets the stalled one go.
    const int live = connectTo(pipe.path());
    QVERIFY(live >= 0);
    const std::vector<uint8_t> whole = blockOf(2, 5000);
    const std::vector<uint8_t> message = framed(whole);
    QVERIFY(sendAll(live, message.data(), message.size()));

    // Time passes in 20 ms steps, with a byte of the block in each while trickling (the pipeline's end
    // may already be closed: later bytes then fail, which is what dropping means).
    size_t at = size_t(sent);
    bool served = false;
    for (int step = 0; step < 1500 && !served; ++step) {
        if (trickle && at < partial.size() && sendAll(stalled, &partial[at], 1))
            ++at;
        clock.advance(20);
        served = received.waitForBlocks(1, std::chrono::milliseconds(20));
    }
    QVERIFY2(served, "the live producer was never served");
    QVERIFY2(clock.elapsedMs() >= 300, qPrintable(QString::number(clock.elapsedMs())));
    QVERIFY(droppedByPipeline(stalled));
    ::close(stalled);
    {
        std::lock_guard<std::mutex> l(received.lock);
        QCOMPARE(received.blocks.size(), size_t(1)); // nothing of the unfinished block
        QVERIFY(received.blocks[0] == whole);
        QCOMPARE(received.closed, 1);
    }
    ::close(live);
}

// Whole blocks each well inside the stall time keep the connection, however long it lasts.
void tst_StreamPipeLine::producerThatKeepsDeliveringStaysServed()
{
    keelson::VirtualClock clock;
    Received received;
    CStreamPipeLine pipe(kPipe, CStreamPipeLine::ModeMessages, &received, 1000);
    QVERIFY(pipe.isListening());
    const int fd = connectTo(pipe.path());
    QVERIFY(fd >= 0);
    const size_t count = 15; // 13.5 s in all, far longer than the stall time
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> message = framed(blockOf(uint8_t(i), 100));
        QVERIFY(sendAll(fd, message.data(), message.size()));
        QVERIFY(received.waitForBlocks(i + 1));
        clock.advance(900);
    }
    // The connection is still served: one more block gets through.
    const std::vector<uint8_t> last = framed(blockOf(99, 100));
    QVERIFY(sendAll(fd, last.data(), last.size()));
    QVERIFY(received.waitForBlocks(count + 1));
    {
        std::lock_guard<std::mutex> l(received.lock);
        QCOMPARE(received.closed, 0);
    }
    ::close(fd);
}

// Real time far past the stall time drops nobody while the clock stands still; moving it does.
void tst_StreamPipeLine::stallTimeRunsOnTheClock()
{
    keelson::VirtualClock clock;
    Received received;
    CStreamPipeLine pipe(kPipe, CStreamPipeLine::ModeMessages, &received, 50);
    QVERIFY(pipe.isListening());
    const int fd = connectTo(pipe.path());
    QVERIFY(fd >= 0);
    const std::vector<uint8_t> partial = framed(blockOf(3, 1000));
    QVERIFY(sendAll(fd, partial.data(), 10));
    QVERIFY(!droppedByPipeline(fd, 500));
    bool dropped = false;
    for (int step = 0; step < 500 && !dropped; ++step) {
        clock.advance(50);
        dropped = droppedByPipeline(fd, 20);
    }
    QVERIFY(dropped);
    ::close(fd);
}

VISTRO_TEST_GUILESS_MAIN(tst_StreamPipeLine)
#include "tst_streampipeline.moc"
