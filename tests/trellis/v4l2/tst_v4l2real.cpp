// The V4L2 back end against this machine's own capture nodes (a camera, vivid, a v4l2loopback device
// with a writer): what it lists, its format table, frames through the buffer ring turned into a
// preview tile and a snapshot, and the SDK's preview, snapshot and recording of each node. Skipped,
// with the reason, where no node is tried: none is there, none may be opened (permission), or every
// capture node is busy (another program streams it). A node skipped beside one that ran is named.
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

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

// This machine's video nodes: those that open and answer as capture nodes, and why the others were
// left out, so that a test that tries none skips with the reason.
struct NodeSurvey
{
    std::vector<CameraNode> capture; // as the SDK's node list would give them
    std::vector<std::string> denied; // not opened: no permission (EACCES, EPERM)
    std::vector<std::string> failed; // not opened for another reason, with it
    std::vector<std::string> busy;   // a capture node another program streams

    static NodeSurvey Take()
    {
        NodeSurvey survey;
        DeviceIo& io = SystemIo();
        const QStringList nodes =
            QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
        for (const QString& name : nodes) {
            const std::string path = "/dev/" + name.toStdString();
            const int fd = io.open(path, O_RDWR | O_NONBLOCK);
            if (fd < 0) {
                qInfo("%s: cannot open (%s)", path.c_str(), strerror(-fd));
                if (fd == -EACCES || fd == -EPERM) {
                    survey.denied.push_back(path);
                } else {
                    survey.failed.push_back(path + " (" + strerror(-fd) + ")");
                }
                continue;
            }
            NodeInfo info;
            if (QueryNode(io, fd, &info) == 0) {
                CameraNode n = v4l2test::DeskCam(path);
                n.name = info.card;
                n.interfaceName = name.toStdString(); // unique per node: the list keeps them apart
                survey.capture.push_back(n);
            }
            io.close(fd);
        }
        return survey;
    }

    // Why no node was tried: the busy ones, else those not opened, else none there.
    std::string whyNone() const
    {
        const auto list = [](const std::vector<std::string>& paths) {
            std::string out;
            for (const std::string& path : paths) {
                out += (out.empty() ? "" : ", ") + path;
            }
            return out;
        };
        if (!busy.empty()) {
            return "every V4L2 capture node is busy (another program streams it): " + list(busy);
        }
        if (!denied.empty()) {
            return "no permission to open " + list(denied) + " (add this user to the video group)";
        }
        if (!failed.empty()) {
            return "no V4L2 node could be opened: " + list(failed);
        }
        return "this machine has no V4L2 capture node (no camera, vivid or v4l2loopback with a writer)";
    }
};

class TestV4l2Real : public QObject
{
    Q_OBJECT

private slots:
    void captureNodes();
    void channelsThroughTheSdk();
};

void TestV4l2Real::captureNodes()
{
    DeviceIo& io = SystemIo();
    NodeSurvey survey = NodeSurvey::Take();
    int tried = 0;
    for (const CameraNode& node : survey.capture) {
        const std::string& path = node.devnode;
        const int fd = io.open(path, O_RDWR | O_NONBLOCK);
        QVERIFY2(fd >= 0, path.c_str());
        NodeInfo info;
        QCOMPARE(QueryNode(io, fd, &info), 0);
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
            survey.busy.push_back(path);
            io.close(fd);
            continue;
        }
        QCOMPARE(started, 0);
        ++tried;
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
        QSKIP(survey.whyNone().c_str());
    }
}

void TestV4l2Real::channelsThroughTheSdk()
{
    NodeSurvey survey = NodeSurvey::Take();
    if (survey.capture.empty()) {
        QSKIP(survey.whyNone().c_str());
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int tried = 0;
    for (const CameraNode& node : survey.capture) {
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
            survey.busy.push_back(node.devnode);
            continue;
        }
        QVERIFY2(preview >= 0, node.devnode.c_str());
        ++tried;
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
    if (tried == 0) {
        QSKIP(survey.whyNone().c_str());
    }
}

VISTRO_TEST_MAIN(TestV4l2Real)
#include "tst_v4l2real.moc"
