// The virtual-camera frame writer: frames cut from the caller's rows, the device list and its
// bounds, finding the v4l2loopback device, and frames over the stream pipe in odd chunkings arriving
// whole at a scripted writer. With a v4l2loopback device on the machine, a frame is read back.
#include "TestMain.h"
#include "keelson/TimeTestControl.h"
#include "vcam/VcamTestControl.h"
#include "vcam/VirtualCamera.h"

#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace camwise;
using namespace camwise::vcam;

namespace {

// Keeps every frame written; waits (bounded) for the pipeline's thread to deliver.
struct Frames
{
    // Guards frames, the scripted sink fills it from the pipeline's thread while the test thread
    // reads it in waitFor.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> frames;
    // What ScriptedSink::init returns; openOutput sets it false for its row of a loopback that
    // refuses the format.
    bool initOk = true;
    // Counts the calls of ScriptedSink::init.
    int inits = 0;

    // Returns false if fewer than count frames have arrived after 30 seconds.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> l(lock);
        // The predicate form also returns at once when the frames arrived before the wait began,
        // and it rides out spurious wake-ups.
        return arrived.wait_for(l, std::chrono::seconds(30), [&] { return frames.size() >= count; });
    }
};

// Sink handed out by the scripted backend: it keeps a copy of every write in the shared Frames.
class ScriptedSink : public FrameSink
{
public:
    explicit ScriptedSink(Frames& f) : m_f(f) {}
    bool init() override
    {
        ++m_f.inits;
        return m_f.initOk;
    }
    // Copies the bytes under the lock, then wakes every waiter; it reports 1 for every write, so a
    // frame that is missing was never written.
    int write(const uint8_t* data, size_t length) override
    {
        std::lock_guard<std::mutex> l(m_f.lock);
        m_f.frames.emplace_back(data, data + length);
        m_f.arrived.notify_all();
        return 1;
    }

private:
    Frames& m_f;
};

// Nodes are built with the driver "uvcvideo" unless told otherwise; the tests give the ones they
// mean as loopback devices the driver "v4l2 loopback" and both flags set.
VideoNode node(const std::string& path, bool capture, bool output = false,
               const std::string& driver = "uvcvideo")
{
    return VideoNode{path, "card", driver, capture, output};
}

// The list callback copies the fixed nodes and returns their count, and open hands out a new sink
// each time over the same Frames; frames is captured by reference, so it has to outlive the
// backend's use.
Backend scripted(Frames& frames, std::vector<VideoNode> nodes)
{
    Backend b;
    b.list = [nodes](std::vector<VideoNode>& out) {
        out = nodes;
        return int(out.size());
    };
    b.open = [&frames](const VideoNode&) -> std::unique_ptr<FrameSink> {
        return std::make_unique<ScriptedSink>(frames);
    };
    return b;
}

// Byte i is (i * 13 + seed) mod 256: seed 3 gives 3, 16, 29, and byte 20 is 263 mod 256 = 7;
// frames of different seeds differ at every byte.
std::vector<uint8_t> frameOf(uint8_t seed, size_t size = kFrameBytes)
{
    std::vector<uint8_t> f(size);
    for (size_t i = 0; i < size; ++i)
        f[i] = uint8_t(i * 13 + seed);
    return f;
}

// Returns a connected socket on the test pipe path or -1, and closes the socket when the connect
// fails; the path with its terminator has to fit in sun_path.
int connectPipe()
{
    const std::string path = vcam::test::PipePath();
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

// send may take fewer bytes than asked, so it loops; MSG_NOSIGNAL makes a peer that has gone away
// an error return instead of SIGPIPE, and 0 or an error gives false.
bool sendAll(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// The block with its length in front, sent in pieces of `piece` bytes (0: one send).
bool sendBlock(int fd, const std::vector<uint8_t>& block, size_t piece, size_t stopAfter = SIZE_MAX)
{
    std::vector<uint8_t> bytes(4);
    const uint32_t n = uint32_t(block.size());
    // The length goes first, little-endian in four bytes: a 6-byte block starts 06 00 00 00.
    bytes = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    bytes.insert(bytes.end(), block.begin(), block.end());
    // stopAfter counts bytes of prefix and block together; peerLeavesMidFrame uses it to send part
    // of a frame only.
    const size_t total = std::min(bytes.size(), stopAfter);
    size_t at = 0;
    // The length and the first bytes one at a time, so the head itself arrives cut.
    for (; piece && at < 9 && at < total; ++at)
        if (!sendAll(fd, bytes.data() + at, 1))
            return false;
    // With piece 4093: the first 9 bytes one by one, then 4093 bytes from offset 9, the last piece
    // whatever is left.
    const size_t step = piece ? piece : total;
    for (; at < total; at += step)
        if (!sendAll(fd, bytes.data() + at, std::min(step, total - at)))
            return false;
    return true;
}

} // namespace

// Each test installs its own scripted backend, except the two on the machine's real devices, and
// cleanup undoes it.
class tst_VirtualCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writeFrame_data();
    void writeFrame();
    void deviceNames();
    void openOutput_data();
    void openOutput();
    void pipeChunkings_data();
    void pipeChunkings();
    void peerLeavesMidFrame();
    void systemWithoutLoopback();
    void loopbackReadBack();

private:
    QTemporaryDir m_runtime;
    // The pipeline drops a producer that delivers no whole block within its stall time, on Keelson's
    // clock: held still, a producer slowed down by a busy machine is never dropped in these tests.
    keelson::VirtualClock m_clock;
};

// Points XDG_RUNTIME_DIR at a private temporary directory for the whole run, before any test
// initialises the output.
void tst_VirtualCamera::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void tst_VirtualCamera::cleanup()
{
    // Runs after every test function, also one left early by a failing QVERIFY, so the next test
    // starts uninitialised on the default backend.
    uninitCaptureOutput();
    vcam::test::ResetBackend();
}

void tst_VirtualCamera::writeFrame_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("result");
    // 5760 is 1920 pixels of 3 bytes; rows 3 and 4 show that other sizes and a stride shorter than
    // a row are refused with -1.
    QTest::newRow("1920 x 1080, rows back to back") << 1920 << 1080 << 5760 << true << 1;
    QTest::newRow("stride 7680: the first 5760 bytes of each row") << 1920 << 1080 << 7680 << true << 1;
    QTest::newRow("1280 x 720") << 1280 << 720 << 3840 << true << -1;
    QTest::newRow("stride shorter than a row") << 1920 << 1080 << 5759 << true << -1;
    QTest::newRow("no writer") << 1920 << 1080 << 5760 << false << -1;
}

void tst_VirtualCamera::writeFrame()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    QFETCH(bool, open);
    QFETCH(int, result);
    Frames frames;
    vcam::test::InstallBackend(scripted(frames, {node("/dev/video7", true, true, "v4l2 loopback")}));
    QCOMPARE(initCaptureOutput(), 1);
    if (open)
        QCOMPARE(openCaptureOutput(), 1);
    // stride times height bytes keep every row read inside the source; max keeps the buffer
    // non-empty.
    const std::vector<uint8_t> source = frameOf(3, size_t(stride) * size_t(std::max(height, 1)));
    QCOMPARE(writeCaptureFrame(source.data(), stride, width, height), result);
    // Only an accepted write reaches the sink, and it gives exactly one frame.
    QCOMPARE(int(frames.frames.size()), result == 1 ? 1 : 0);
    if (result != 1)
        return;
    const std::vector<uint8_t>& f = frames.frames[0];
    QCOMPARE(f.size(), kFrameBytes);
    // First, second, middle and last row: with stride 7680 frame bytes 5760 to 11519 must equal
    // source bytes 7680 to 13439.
    for (int row : {0, 1, 539, 1079})
        QVERIFY(std::equal(f.begin() + row * 5760, f.begin() + (row + 1) * 5760,
                           source.begin() + size_t(row) * size_t(stride)));
}

void tst_VirtualCamera::deviceNames()
{
    Frames frames;
    std::vector<VideoNode> nodes;
    for (int i = 0; i < 18; ++i)
        nodes.push_back(node("/dev/video" + std::to_string(i), true));
    // With the output-only node at index 1, index 1 in the list is still /dev/video1: only capture
    // nodes are listed.
    nodes.insert(nodes.begin() + 1, node("/dev/video99", false, true)); // output only: not listed
    vcam::test::InstallBackend(scripted(frames, nodes));
    QCOMPARE(initCaptureOutput(), 1);
    // 18 capture nodes, 16 listed: the list is capped at 16.
    QCOMPARE(getCaptureDeviceCount(), 16);
    char name[32];
    QCOMPARE(getCaptureDeviceName(1, name, sizeof name), 1);
    QCOMPARE(QByteArray(name), QByteArray("/dev/video1"));
    QCOMPARE(getCaptureDeviceName(15, name, sizeof name), 1);
    QCOMPARE(QByteArray(name), QByteArray("/dev/video15"));
    QCOMPARE(getCaptureDeviceName(-1, name, sizeof name), -1);
    QCOMPARE(getCaptureDeviceName(16, name, sizeof name), -1);
    // A buffer one byte short gets an empty name, nothing past its end.
    std::memset(name, 'x', sizeof name);
    // "/dev/video0" is 11 characters and needs 12 bytes with its terminator; 11 gives 0 and only
    // an empty string, so name[11] keeps its 'x'.
    QCOMPARE(getCaptureDeviceName(0, name, 11), 0);
    QCOMPARE(name[0], '\0');
    QCOMPARE(name[11], 'x');
    QCOMPARE(getCaptureDeviceName(0, name, 12), 1);
    QCOMPARE(getCaptureDeviceName(0, nullptr, 12), 0);
}

void tst_VirtualCamera::openOutput_data()
{
    QTest::addColumn<QString>("nodes");
    QTest::addColumn<bool>("initOk");
    QTest::addColumn<int>("result");
    QTest::newRow("a loopback device") << "camera,loopback" << true << 1;
    QTest::newRow("cameras only") << "camera,camera" << true << 0;
    QTest::newRow("loopback that refuses the format") << "loopback" << false << 0;
    QTest::newRow("loopback without an output") << "loopback-capture" << true << 0;
    QTest::newRow("no devices") << "" << true << 0;
}

void tst_VirtualCamera::openOutput()
{
    QFETCH(QString, nodes);
    QFETCH(bool, initOk);
    QFETCH(int, result);
    Frames frames;
    frames.initOk = initOk;
    std::vector<VideoNode> list;
    // Any name but "camera" or "loopback", "loopback-capture" among them, gives a capture-only
    // loopback node with no output; the empty row gives no node at all.
    for (const QString& n : nodes.split(',', Qt::SkipEmptyParts))
        list.push_back(n == "camera"     ? node("/dev/video0", true)
                       : n == "loopback" ? node("/dev/video9", true, true, "v4l2 loopback")
                                         : node("/dev/video8", true, false, "v4l2 loopback"));
    vcam::test::InstallBackend(scripted(frames, list));
    QCOMPARE(initCaptureOutput(), 1); // with no device at all too
    QCOMPARE(openCaptureOutput(), result);
    const std::vector<uint8_t> source = frameOf(1);
    // A frame is written only when the output opened, and after closeCaptureOutput it is refused
    // again.
    QCOMPARE(writeCaptureFrame(source.data(), 5760, 1920, 1080), result == 1 ? 1 : -1);
    closeCaptureOutput();
    QCOMPARE(writeCaptureFrame(source.data(), 5760, 1920, 1080), -1);
}

void tst_VirtualCamera::pipeChunkings_data()
{
    QTest::addColumn<int>("piece"); // bytes per send after a head cut byte by byte, 0: the block in one send
    QTest::addColumn<int>("extra"); // a block of another length first: +1, -1, 0 none
    QTest::newRow("one send") << 0 << 0;
    QTest::newRow("cut head, pieces of 4093") << 4093 << 0;
    QTest::newRow("cut head, pieces of 1 MB + 7") << (1 << 20) + 7 << 0;
    QTest::newRow("a block one byte short is kept, not written") << 65537 << -1;
    QTest::newRow("a block one byte long is kept, not written") << 0 << 1;
}

void tst_VirtualCamera::pipeChunkings()
{
    QFETCH(int, piece);
    QFETCH(int, extra);
    Frames frames;
    vcam::test::InstallBackend(scripted(frames, {node("/dev/video9", true, true, "v4l2 loopback")}));
    QCOMPARE(initCaptureOutput(), 1);
    QCOMPARE(openCaptureOutput(), 1);
    QVERIFY(startStreamPipeListener());
    const int fd = connectPipe();
    QVERIFY(fd >= 0);
    // The block of the wrong length goes first, and only the two right blocks may reach the sink
    // after it.
    if (extra) {
        QVERIFY(sendBlock(fd, frameOf(9, kFrameBytes + size_t(extra)), size_t(piece)));
    }
    const std::vector<uint8_t> a = frameOf(1), b = frameOf(2);
    QVERIFY(sendBlock(fd, a, size_t(piece)));
    QVERIFY(sendBlock(fd, b, size_t(piece)));
    QVERIFY(frames.waitFor(2));
    ::close(fd);
    // Exactly two, so the wrong-length block was never written as a frame.
    QCOMPARE(frames.frames.size(), size_t(2));
    QVERIFY(frames.frames[0] == a);
    QVERIFY(frames.frames[1] == b);
    // The last chunk reported by the test control is one frame long, whatever the chunking of the
    // sends.
    QCOMPARE(vcam::test::LastChunkLength(), int(kFrameBytes));
}

// A producer gone in the middle of a frame leaves nothing of it: the next producer's frame arrives
// alone and intact.
void tst_VirtualCamera::peerLeavesMidFrame()
{
    Frames frames;
    vcam::test::InstallBackend(scripted(frames, {node("/dev/video9", true, true, "v4l2 loopback")}));
    QCOMPARE(initCaptureOutput(), 1);
    QCOMPARE(openCaptureOutput(), 1);
    QVERIFY(startStreamPipeListener());
    int fd = connectPipe();
    QVERIFY(fd >= 0);
    // Sends the first kFrameBytes / 2 bytes of the prefixed block, the head byte by byte and then
    // in pieces of 100000, and leaves.
    QVERIFY(sendBlock(fd, frameOf(5), 100000, kFrameBytes / 2));
    ::close(fd);
    fd = connectPipe();
    QVERIFY(fd >= 0);
    const std::vector<uint8_t> whole = frameOf(6);
    // The second producer sends its whole block in one send on a new connection.
    QVERIFY(sendBlock(fd, whole, 0));
    QVERIFY(frames.waitFor(1));
    ::close(fd);
    // One frame equal to whole: nothing of the cut frame is written or put in front of it.
    QCOMPARE(frames.frames.size(), size_t(1));
    QVERIFY(frames.frames[0] == whole);
}

// On the machine's own devices: with no v4l2loopback device the list may be empty, the set-up still
// succeeds and the output cannot be opened.
void tst_VirtualCamera::systemWithoutLoopback()
{
    std::vector<VideoNode> nodes;
    // The real device list decides: any node isVirtualCamera accepts skips the test.
    systemBackend().list(nodes);
    for (const VideoNode& n : nodes)
        if (isVirtualCamera(n))
            QSKIP("this machine has a v4l2loopback device");
    QCOMPARE(initCaptureOutput(), 1);
    // Init succeeds even with an empty list, but with no loopback device there is nothing to open.
    QCOMPARE(openCaptureOutput(), 0);
}

void tst_VirtualCamera::loopbackReadBack()
{
    std::vector<VideoNode> nodes;
    systemBackend().list(nodes);
    // The first node isVirtualCamera accepts is read back; openCaptureOutput is expected to pick a
    // loopback device itself.
    const auto it = std::find_if(nodes.begin(), nodes.end(), isVirtualCamera);
    if (it == nodes.end())
        QSKIP("no v4l2loopback device on this machine");
    QCOMPARE(initCaptureOutput(), 1);
    QCOMPARE(openCaptureOutput(), 1);
    const std::vector<uint8_t> frame = frameOf(4);
    QCOMPARE(writeCaptureFrame(frame.data(), 5760, 1920, 1080), 1);
    const int fd = ::open(it->path.c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    std::vector<uint8_t> back(kFrameBytes);
    size_t have = 0;
    // read may return less than asked, so it loops; it stops at 0 or an error and lets the size
    // check fail.
    while (have < back.size()) {
        const ssize_t n = ::read(fd, back.data() + have, back.size() - have);
        if (n <= 0)
            break;
        have += size_t(n);
    }
    ::close(fd);
    QCOMPARE(have, kFrameBytes);
    // The frame read back has to equal the one written, byte for byte.
    QVERIFY(back == frame);
}

VISTRO_TEST_GUILESS_MAIN(tst_VirtualCamera)
#include "tst_virtualcamera.moc"
