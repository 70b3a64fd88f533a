// The stream pipeline with real producers on its socket: one producer at a time, and one that stops
// delivering is dropped so that the next one is served.
#include "vela/StreamPipeLine.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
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
    bool waitForBlocks(size_t count)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::seconds(10), [&] { return blocks.size() >= count; });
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

// True when the pipeline has closed its end of fd (a read sees the end of the stream).
bool droppedByPipeline(int fd)
{
    uint8_t byte;
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return ::recv(fd, &byte, 1, 0) == 0;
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
    Received received;
    CStreamPipeLine pipe(kPipe, CStreamPipeLine::ModeMessages, &received, 300);
    QVERIFY(pipe.isListening());

    const int stalled = connectTo(pipe.path());
    QVERIFY(stalled >= 0);
    const std::vector<uint8_t> partial = framed(blockOf(1, 1000));
    QVERIFY(sendAll(stalled, partial.data(), size_t(sent)));
    std::atomic<bool> stop{false};
    std::thread trickler;
    if (trickle) {
        trickler = std::thread([&] {
            for (size_t at = size_t(sent); at < partial.size() && !stop; ++at) {
                if (!sendAll(stalled, &partial[at], 1))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    // Queued behind the stalled one: served only once the pipeline lets the stalled one go.
    const int live = connectTo(pipe.path());
    QVERIFY(live >= 0);
    const std::vector<uint8_t> whole = blockOf(2, 5000);
    const std::vector<uint8_t> message = framed(whole);
    QVERIFY(sendAll(live, message.data(), message.size()));

    const bool served = received.waitForBlocks(1);
    const bool dropped = droppedByPipeline(stalled);
    stop = true;
    if (trickler.joinable())
        trickler.join();
    ::close(stalled);
    QVERIFY2(served, "the live producer was never served");
    QVERIFY(dropped);
    {
        std::lock_guard<std::mutex> l(received.lock);
        QCOMPARE(received.blocks.size(), size_t(1)); // nothing of the unfinished block
        QVERIFY(received.blocks[0] == whole);
        QCOMPARE(received.closed, 1);
    }
    ::close(live);
}

// Whole blocks at a pace well inside the stall time keep the connection, however long it lasts.
void tst_StreamPipeLine::producerThatKeepsDeliveringStaysServed()
{
    Received received;
    CStreamPipeLine pipe(kPipe, CStreamPipeLine::ModeMessages, &received, 1000);
    QVERIFY(pipe.isListening());
    const int fd = connectTo(pipe.path());
    QVERIFY(fd >= 0);
    const size_t count = 15; // 1.5 s in all, longer than the stall time
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> message = framed(blockOf(uint8_t(i), 100));
        QVERIFY(sendAll(fd, message.data(), message.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    QVERIFY(received.waitForBlocks(count));
    {
        std::lock_guard<std::mutex> l(received.lock);
        QCOMPARE(received.closed, 0);
    }
    ::close(fd);
}

QTEST_GUILESS_MAIN(tst_StreamPipeLine)
#include "tst_streampipeline.moc"
