// One device, several streams: the audio page's test recording and a tile's muxed recording run on
// the same simulated microphone, and the player objects' streams beside a recording of the camera;
// each stop ends only the stream its own starter started.
#include <QFileInfo>
#include <QTest>

#include "PreviewBase.h"
#include "RecordingWorld.h"
#include "StreamCallBack.h"
#include "TestMain.h"
#include "devices/AudioDev.h"
#include "recording/UsbDevRecordController.h"

using camwise::CStreamCallBack;
using camwise::UsbDevRecordController;
using namespace recordtest;

namespace {

// 20 ms of the microphone's 16 kHz mono PCM.
constexpr qint64 kPacketBytes = 640;
constexpr qint64 kWavHeader = 44;

} // namespace

class TestSharedMicrophone : public QObject
{
    Q_OBJECT

    RecordingWorld w;

private slots:
    void init()
    {
        w.videoSent = w.audioSent = 0;
        QVERIFY(w.setUp({{1, 16000, 16}}));
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
    }
    void cleanup() { w.tearDown(); }

    void eachStopEndsOnlyItsOwnStream_data()
    {
        QTest::addColumn<bool>("pageStartsFirst");
        QTest::addColumn<bool>("pageStopsFirst");
        QTest::newRow("page, recording; page stops") << true << true;
        QTest::newRow("page, recording; recording stops") << true << false;
        QTest::newRow("recording, page; page stops") << false << true;
        QTest::newRow("recording, page; recording stops") << false << false;
    }
    void eachStopEndsOnlyItsOwnStream()
    {
        QFETCH(bool, pageStartsFirst);
        QFETCH(bool, pageStopsFirst);
        keelson::LogCapture log;
        CStreamCallBack page;
        QVERIFY(page.setAudioParam(w.microphone));
        const QString wav = w.folder().filePath("test.wav");
        page.setFilePath(wav.toStdString());
        UsbDevRecordController recording;
        const std::string folder = w.folder().path().toStdString();

        StreamHandles h;
        if (pageStartsFirst) {
            page.startAudioStreamCallBack(w.microphone, 0);
            QVERIFY(recording.startRecord(w.camera, w.microphone, folder));
            h = w.waitForStreams(1);
        } else {
            QVERIFY(recording.startRecord(w.camera, w.microphone, folder));
            h = w.waitForStreams();
            page.startAudioStreamCallBack(w.microphone, 0);
        }
        const int pageHandle = page.audioStreamHandle();
        QVERIFY(pageHandle >= 0 && h.video >= 0 && h.audio >= 0);
        QVERIFY(pageHandle != h.audio);

        // A second of both, then one of them stops.
        QVERIFY(w.record(h, 30, 1000, log));
        QCOMPARE(trellis::test::PumpChannel(pageHandle, 50), 50);
        if (pageStopsFirst) {
            page.stopAudioStreamCallBack(w.microphone);
            QCOMPARE(QFileInfo(wav).size(), kWavHeader + 50 * kPacketBytes);
            // The recording's sound goes on (a stopped channel produces nothing).
            QCOMPARE(trellis::test::PumpChannel(h.audio, 1), 1);
            ++w.audioSent;
            QVERIFY(w.record(h, 30, 2000, log));
            QVERIFY(recording.stopRecord());
        } else {
            QVERIFY(recording.stopRecord());
            // The page's stream goes on and every packet reaches its file.
            QCOMPARE(trellis::test::PumpChannel(pageHandle, 50), 50);
            QVERIFY(waitFor([&] { return QFileInfo(wav).size() >= kWavHeader + 100 * kPacketBytes; }));
            page.stopAudioStreamCallBack(w.microphone);
            QCOMPARE(QFileInfo(wav).size(), kWavHeader + 100 * kPacketBytes);
        }
        // Each stop ended its own streams: nothing runs on.
        QCOMPARE(trellis::test::ChannelCount(), 0);

        // The tile recording's sound is as long as its picture.
        const Probe p = probe(w.newestAvi());
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoPackets, w.videoSent);
        const double seconds = pageStopsFirst ? 3.0 : 1.0;
        QVERIFY2(qAbs(p.videoDuration - seconds) <= 0.1, qPrintable(QString::number(p.videoDuration)));
        QVERIFY2(qAbs(p.audioDuration - p.videoDuration) <= 0.1,
                 qPrintable(QString("audio %1 video %2").arg(p.audioDuration).arg(p.videoDuration)));
    }

    // The camera's stream of the preview's player object and of the audio test object: each stops its
    // own when it goes (its frames come to it), and a tile recording of the camera goes on.
    void cameraStreamsEndWithTheirObjects_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::newRow("preview's player") << true;
        QTest::newRow("audio test object") << false;
    }
    void cameraStreamsEndWithTheirObjects()
    {
        QFETCH(bool, preview);
        UsbDevRecordController recording;
        QVERIFY(recording.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        const StreamHandles h = w.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        {
            camwise::PreviewBase player;
            CStreamCallBack test;
            for (int start = 0; start < 2; ++start) { // a second start replaces its own first stream
                if (preview) {
                    player.startStreamCallBack(w.camera, USB_STREAM_MJPEG);
                } else {
                    test.startVideoStreamCallBack(w.camera, USB_STREAM_MJPEG);
                }
                const int own = w.camera->streamHandle();
                QVERIFY(own >= 0 && own != h.video);
                QCOMPARE(trellis::test::PumpChannel(own, 1), 1);
                QCOMPARE(trellis::test::ChannelCount(), 3);
            }
        }
        QCOMPARE(trellis::test::ChannelCount(), 2);
        QCOMPARE(trellis::test::PumpChannel(h.video, 1), 1);
        QCOMPARE(trellis::test::PumpChannel(h.audio, 1), 1);
        QVERIFY(recording.stopRecord());
        QCOMPARE(trellis::test::ChannelCount(), 0);
    }
};

VISTRO_TEST_MAIN(TestSharedMicrophone)
#include "tst_sharedmicrophone.moc"
