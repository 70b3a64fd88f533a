// The V4L2 back end against this machine's own capture nodes (a camera, vivid, a v4l2loopback device
// with a writer): what it lists, its format table, and frames through the buffer ring turned into a
// preview tile and a snapshot. Skipped, with the reason, where the machine has no capture node.
#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/videodev2.h>

#include "v4l2/V4l2Node.h"
#include "v4l2/V4l2Picture.h"

using namespace trellis::v4l2;

class TestV4l2Real : public QObject
{
    Q_OBJECT

private slots:
    void captureNodes();
};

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

QTEST_GUILESS_MAIN(TestV4l2Real)
#include "tst_v4l2real.moc"
