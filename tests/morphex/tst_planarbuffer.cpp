#include <QTest>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MorphexFixture.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::CountFrames;

namespace {

constexpr unsigned kPlanarSize = kW * kH * 3 / 2;

int feedLent(void* h, unsigned char* buffer, int num)
{
    MX_FRAME_DATA_STRU rec{};
    rec.pData = buffer;
    rec.dataLen = kPlanarSize;
    rec.frameNum = uint32_t(num);
    rec.timeStamp = num * 40;
    return MX_InputSourceData(h, MX_DATA_VIDEO_PLANAR, reinterpret_cast<const unsigned char*>(&rec),
                              sizeof rec);
}

} // namespace

// A planar frame can be written straight into the buffer the encoder will read: the frame is taken
// over without a copy, so a buffer is never lent again while its frame waits, and nothing is lent
// that the caller could overrun or write after the recording stopped.
class TestMorphexPlanarBuffer : public QObject
{
    Q_OBJECT

private slots:
    void init() { morphex::test::Reset(); }
    void cleanup()
    {
        morphex::test::HoldEncoders(false);
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
    }

    // With the encoder held every handed-in frame waits in the queue; each must keep its own buffer
    // (a buffer lent twice would be overwritten under a queued frame), and the file shows the
    // pictures that were written in place.
    void framesWrittenInPlaceAreEncodedAsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lent.avi");
        void* h = setUp(MX_VIDEO_I420, path);
        QVERIFY(h);
        morphex::test::HoldEncoders(true);
        std::vector<unsigned char*> lent;
        for (int i = 0; i < 4; ++i) {
            unsigned char* buffer = MX_GetPlanarBuffer(h, kPlanarSize);
            QVERIFY(buffer);
            QCOMPARE(MX_GetPlanarBuffer(h, kPlanarSize), buffer); // the same until it is handed in
            QVERIFY(std::find(lent.begin(), lent.end(), buffer) == lent.end());
            lent.push_back(buffer);
            memcpy(buffer, planarFrame(i, false).constData(), kPlanarSize);
            QCOMPARE(feedLent(h, buffer, i), MX_OK);
        }
        morphex::test::HoldEncoders(false);
        QCOMPARE(MX_Stop(h), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);

        const mediaprobe::Probe info = probe(path, CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoFrames, 4);
        const auto first = mediaprobe::decodeFirstFrame(path);
        QVERIFY2(first.ok, qPrintable(first.error));
        const QByteArray expected = planarFrame(0, false);
        QCOMPARE(first.value.size(), expected.size());
        long long diff = 0;
        for (int i = 0; i < expected.size(); ++i)
            diff += std::abs(int(uchar(first.value[i])) - int(uchar(expected[i])));
        QVERIFY2(diff / expected.size() < 6, qPrintable(QString::number(double(diff) / expected.size())));
    }

    // A frame dropped at the queue's cap was not taken: its buffer stays lent for the next frame.
    void droppedFrameKeepsItsBuffer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cap.avi");
        void* h = setUp(MX_VIDEO_I420, path);
        QVERIFY(h);
        morphex::test::HoldEncoders(true);
        for (int i = 0; i < 16; ++i) // the queue's cap
            QCOMPARE(feedLent(h, MX_GetPlanarBuffer(h, kPlanarSize), i), MX_OK);
        unsigned char* buffer = MX_GetPlanarBuffer(h, kPlanarSize);
        QVERIFY(buffer);
        QCOMPARE(feedLent(h, buffer, 16), MX_OK); // dropped, not an error
        QCOMPARE(MX_GetPlanarBuffer(h, kPlanarSize), buffer);
        morphex::test::HoldEncoders(false);
        QCOMPARE(MX_DestroyHandle(h), MX_OK); // takes the lent buffer back
        const mediaprobe::Probe info = probe(path, CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoFrames, 16);
    }

    void nothingIsLentOutsidePlanarRecording_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<uint>("size");
        QTest::addColumn<QString>("when");
        QTest::newRow("another frame size") << uint(MX_VIDEO_I420) << kPlanarSize + 2 << "recording";
        QTest::newRow("compressed source") << uint(MX_VIDEO_MJPEG) << kPlanarSize << "recording";
        QTest::newRow("before the start") << uint(MX_VIDEO_I420) << kPlanarSize << "set up";
        QTest::newRow("after the stop") << uint(MX_VIDEO_I420) << kPlanarSize << "stopped";
        QTest::newRow("injected failure") << uint(MX_VIDEO_I420) << kPlanarSize << "failing";
    }
    void nothingIsLentOutsidePlanarRecording()
    {
        QFETCH(uint, codec);
        QFETCH(uint, size);
        QFETCH(QString, when);
        QTemporaryDir dir;
        void* h = nullptr;
        if (when == "set up") {
            h = MX_CreateHandle();
        } else {
            h = setUp(codec, dir.filePath("r.avi"));
            QVERIFY(h);
            QVERIFY(MX_GetPlanarBuffer(h, kPlanarSize) || codec != MX_VIDEO_I420); // a loan to take back
        }
        if (when == "stopped")
            QCOMPARE(MX_Stop(h), MX_OK);
        if (when == "failing")
            morphex::test::FailCall(morphex::test::Fault("MX_GetPlanarBuffer", MX_ERR_MEMORY));
        QVERIFY(!MX_GetPlanarBuffer(h, size));
        QVERIFY(!morphex::test::Journal("MX_GetPlanarBuffer").empty());
        QVERIFY(morphex::test::Journal("MX_GetPlanarBuffer").back().result != MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(!MX_GetPlanarBuffer(h, kPlanarSize)); // a destroyed handle
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexPlanarBuffer)
#include "tst_planarbuffer.moc"
