// The V4L2 back end against this machine's own capture nodes (a camera, vivid, a v4l2loopback device
// with a writer): what it lists, its format table, frames through the buffer ring turned into a
// preview tile and a snapshot, and the SDK's preview, snapshot and recording of each node. Skipped,
// with the reason, where the machine has no capture node.
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/videodev2.h>

#include "TestMain.h"
#include "V4l2Fixture.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "usbsim/UsbStream.h"
#include "v4l2/V4l2Node.h"
#include "v4l2/V4l2Picture.h"

using namespace trellis::v4l2;
using trellis::v4l2::CameraNode;

class TestV4l2Real : public QObject
{
    Q_OBJECT

private slots:
    void captureNodes();
    void channelsThroughTheSdk();

private:
    // The capture nodes that answer as such, as the SDK's node list would give them.
    static std::vector<CameraNode> CaptureNodes();
};

std::vector<CameraNode> TestV4l2Real::CaptureNodes()
{
    std::vector<CameraNode> out;
    DeviceIo& io = SystemIo();
    const QStringList nodes =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    for (const QString& name : nodes) {
        CameraNode n = v4l2test::DeskCam("/dev/" + name.toStdString());
        const int fd = io.open(n.devnode, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        NodeInfo info;
        if (QueryNode(io, fd, &info) == 0) {
            n.name = info.card;
            n.interfaceName = name.toStdString(); // unique per node: the list keeps them apart
            out.push_back(n);
        }
        io.close(fd);
    }
    return out;
}

void TestV4l2Real::captureNodes()
{
    DeviceIo& io = SystemIo();
    int tried = 0;
    const QStringList nodes =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    for (const QString& name : nodes) {
        const std::string path = "/dev/" + name.toStdString();
        const int fd = io.open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            qInfo("%s: cannot open (%s)", path.c_str(), strerror(-fd));
            continue;
        }
        NodeInfo info;
        if (QueryNode(io, fd, &info) != 0) {
            io.close(fd);
            continue;
        }
        ++tried;
        qInfo("%s: %s (%s, %s)", path.c_str(), info.card.c_str(), info.driver.c_str(), info.busInfo.c_str());
        std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT);
        const int count = ReadVideoCaps(io, fd, caps.data(), USB_VIDEO_CAP_COUNT);
        QVERIFY2(count >= 0, path.c_str());
        UsbVideoParam current{};
        QCOMPARE(ReadVideoParam(io, fd, &current), 0);

        Capture capture(io, fd);
        const int started = capture.start();
        if (started == -EBUSY) {
            qInfo("%s: another program streams it", path.c_str());
            io.close(fd);
            continue;
        }
        QCOMPARE(started, 0);
        int frames = 0;
        for (int attempt = 0; attempt < 50 && frames < 5; ++attempt) {
            const int r = capture.next(200, [&](const Frame& f) {
                ++frames;
                QVERIFY(f.size > 0);
                if (StreamTypeOfPixelFormat(f.pixelFormat) == USB_STREAM_MJPEG) {
                    QVERIFY(!DecodeMjpegForTile(f.data, f.size, QSize(640, 360)).isNull());
                    std::vector<uint8_t> snapshot;
                    QVERIFY(MjpegFrameToJpeg(f.data, f.size, &snapshot));
                }
            });
            QVERIFY2(r >= 0, path.c_str());
        }
        capture.stop();
        io.close(fd);
        QVERIFY2(frames > 0, (path + ": no frame within 10 s").c_str());
    }
    if (tried == 0) {
        QSKIP("this machine has no V4L2 capture node (no camera, vivid or v4l2loopback with a writer)");
    }
}

void TestV4l2Real::channelsThroughTheSdk()
{
    const std::vector<CameraNode> nodes = CaptureNodes();
    if (nodes.empty()) {
        QSKIP("this machine has no V4L2 capture node (no camera, vivid or v4l2loopback with a writer)");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const CameraNode& node : nodes) {
        trellis::test::Reset();
        trellis::test::UseV4l2(&SystemIo(), [node] { return std::vector<CameraNode>{node}; });
        QVERIFY(USB_Init());
        const int login = v4l2test::LoginCamera();
        QVERIFY2(login >= 0, node.devnode.c_str());
        trellis::test::KeepLastFrames(true);

        QLabel window;
        window.resize(320, 180);
        window.show();
        UsbPreviewParam p{};
        p.dwSize = sizeof p;
        p.dwPreviewType = USB_STREAM_PS_MJPEG;
        p.hWnd = uintptr_t(window.winId());
        p.byChannel = 1;
        const int64_t painted = trellis::test::PaintedFrames();
        const int preview = USB_StartPreview(login, &p);
        if (preview < 0 && USB_GetLastError() == USB_ERR_ALLOC) {
            qInfo("%s: another program streams it", node.devnode.c_str());
            continue;
        }
        QVERIFY2(preview >= 0, node.devnode.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(trellis::test::PaintedFrames() > painted, 10000);

        std::vector<uint8_t> buffer(10 * 1024 * 1024);
        UsbCaptureParam capture{};
        capture.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
        capture.pBuffer = buffer.data();
        capture.dwBufferSize = uint32_t(buffer.size());
        QVERIFY2(USB_Capture(login, &capture) == 1, node.devnode.c_str());
        QVERIFY(!usbsim::DecodeJpeg(buffer.data(), capture.dwPicLength).isNull());

        const QString path = dir.filePath(QString::fromStdString(node.interfaceName) + ".mp4");
        UsbRecordParam r{};
        r.dwSize = sizeof r;
        r.dwStreamType = USB_STREAM_MP4;
        r.byChannel = 1;
        qstrncpy(r.szFilePath, QFile::encodeName(path).constData(), sizeof r.szFilePath);
        const int record = USB_StartRecord(login, &r);
        QVERIFY2(record >= 0, node.devnode.c_str());
        trellis::test::DeliveredFrame written;
        QTRY_VERIFY_WITH_TIMEOUT(trellis::test::LastFrame(record, &written) && written.index >= 5, 10000);
        QCOMPARE(USB_StopChannel(login, record), 1);
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(USB_StopChannel(login, preview), 1);
    }
    trellis::test::KeepLastFrames(false);
    trellis::test::UseV4l2(nullptr, nullptr);
    trellis::test::Reset();
}

VISTRO_TEST_MAIN(TestV4l2Real)
#include "tst_v4l2real.moc"
