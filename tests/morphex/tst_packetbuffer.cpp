#include <QTest>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "MorphexFixture.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;

namespace {

// A JPEG of the recording's size whose first `noisyRows` rows are noise: the more, the larger it is
// (about 3 KB flat, over 100 KB all noise), as a camera's frames grow with a busier scene.
QByteArray jpegWithNoise(int noisyRows, uint32_t seed)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    for (int y = 0; y < noisyRows && y < kH; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 95);
    return out;
}

} // namespace

// Compressed frames are copied into pooled buffers sized for the largest frame so far: a frame must
// never be cut to a buffer made for a smaller one, buffers must serve frame after frame instead of
// being made anew, and none may outlive its recording.
class TestMorphexPacketBuffer : public QObject
{
    Q_OBJECT

private slots:
    void init() { morphex::test::Reset(); }
    void cleanup()
    {
        morphex::test::HoldEncoders(false);
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
        QCOMPARE(morphex::test::PacketBuffersMapped(), int64_t(0));
    }

    // Rows: noisy rows of each frame, in feeding order; `held` queues them all before any is written,
    // so each waits in a buffer of its own.
    void everyFrameIsStoredWhole_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("held");
        QTest::newRow("growing, one at a time") << QList<int>{0, 40, 120, 240, 240} << false;
        QTest::newRow("shrinking and growing, one at a time") << QList<int>{240, 0, 60, 0, 240, 10} << false;
        QTest::newRow("growing while queued") << QList<int>{0, 10, 120, 0, 240, 30} << true;
    }
    void everyFrameIsStoredWhole()
    {
        QFETCH(QList<int>, rows);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString path = dir.filePath("sizes.avi");
        void* h = setUp(MX_VIDEO_MJPEG, path);
        QVERIFY(h);
        morphex::test::HoldEncoders(held);
        std::vector<QByteArray> fed;
        for (int i = 0; i < rows.size(); ++i) {
            fed.push_back(jpegWithNoise(rows[i], uint32_t(i + 1)));
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, fed.back(), i, i * 40), MX_OK);
            if (!held)
                morphex::test::WaitUntilWritten(h);
        }
        const auto bySize = [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); };
        QVERIFY(std::max_element(fed.begin(), fed.end(), bySize)->size() >
                10 * std::min_element(fed.begin(), fed.end(), bySize)->size());
        morphex::test::HoldEncoders(false);
        QCOMPARE(MX_Stop(h), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);

        const mediaprobe::Read<std::vector<QByteArray>> read = mediaprobe::videoPackets(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        const std::vector<QByteArray>& stored = read.value;
        QCOMPARE(int(stored.size()), int(fed.size()));
        for (size_t i = 0; i < fed.size(); ++i)
            QVERIFY2(stored[i] == fed[i], qPrintable(QString("frame %1: %2 bytes stored of %3")
                                                         .arg(i)
                                                         .arg(stored[i].size())
                                                         .arg(fed[i].size())));
    }

    // Frames written one after the other take turns in the same buffer; a burst needs one buffer per
    // waiting frame, which then serve the frames after it; the stop returns every buffer.
    void buffersServeFrameAfterFrame()
    {
        QTemporaryDir dir;
        void* h = setUp(MX_VIDEO_MJPEG, dir.filePath("reuse.avi"));
        QVERIFY(h);
        const QByteArray frame = jpegWithNoise(120, 7);
        const int64_t before = morphex::test::PacketBuffersMappedSoFar();
        int n = 0;
        for (; n < 20; ++n) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, frame, n, n * 40), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(morphex::test::PacketBuffersMappedSoFar() - before, int64_t(1));

        morphex::test::HoldEncoders(true);
        for (int i = 0; i < 5; ++i, ++n)
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, frame, n, n * 40), MX_OK);
        QCOMPARE(morphex::test::PacketBuffersMapped(), int64_t(5));
        morphex::test::HoldEncoders(false);
        morphex::test::WaitUntilWritten(h);
        for (int i = 0; i < 20; ++i, ++n) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, frame, n, n * 40), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(morphex::test::PacketBuffersMappedSoFar() - before, int64_t(5));
        QCOMPARE(MX_Stop(h), MX_OK);
        QCOMPARE(morphex::test::PacketBuffersMapped(), int64_t(0));
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexPacketBuffer)
#include "tst_packetbuffer.moc"
