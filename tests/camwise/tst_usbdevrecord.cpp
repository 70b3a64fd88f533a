// The stream recorder: the two stream requests it makes, frames handed to its sink, stopping after a
// refused stream, and that it only ever stops the streams it started itself.
#include "RecordingWorld.h"
#include "TestMain.h"

#include <atomic>

#include "recording/UsbDevRecord.h"

using camwise::UsbDevRecord;
using namespace recordtest;

namespace {

struct SinkCounter
{
    std::atomic<int> video{0};
    std::atomic<int> audio{0};
    std::atomic<void*> handle{nullptr};
    std::atomic<int> dataType{-1};

    UsbDevRecord::FrameSink sink()
    {
        return [this](void* h, MX_DataType type, tagUSB_FRAME_INFO* frame) {
            handle = h;
            dataType = type;
            (frame->dwStreamType == USB_STREAM_PCM ? audio : video)++;
        };
    }
};

int fakeHandle = 0;

} // namespace

class TestUsbDevRecord : public QObject
{
    Q_OBJECT

private:
    RecordingWorld w;

private slots:
    void init()
    {
        QVERIFY(w.setUp());
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
    }
    void cleanup() { w.tearDown(); }

    void requestsBothStreamsAndFeedsTheSink()
    {
        SinkCounter counter;
        UsbDevRecord recorder(counter.sink());
        QVERIFY(recorder.startRecord(w.camera, w.microphone, &fakeHandle));
        const StreamHandles h = w.waitForStreams();
        const auto calls = trellis::test::Journal("USB_StartStreamCallback");
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].detail, std::string("type=101 channel=1"));
        QCOMPARE(calls[0].loginId, w.camera->loginId());
        QCOMPARE(calls[1].detail, std::string("type=1 channel=1"));
        QCOMPARE(calls[1].loginId, w.microphone->loginId());
        // The SDK journals a start before the manager stores its handle into the record.
        QTRY_COMPARE(w.camera->streamHandle(), h.video);
        QTRY_COMPARE(w.microphone->streamHandle(), h.audio);
        // Its work done, the worker ends instead of waking for nothing while the streams deliver.
        QTRY_VERIFY(!recorder.IsRunning());

        trellis::test::PumpChannel(h.video, 3);
        trellis::test::PumpChannel(h.audio, 2);
        QCOMPARE(counter.video.load(), 3);
        QCOMPARE(counter.audio.load(), 2);
        QCOMPARE(counter.handle.load(), static_cast<void*>(&fakeHandle));
        QCOMPARE(counter.dataType.load(), int(MX_DATA_NONE));

        QVERIFY(recorder.stopRecord());
        QCOMPARE(trellis::test::ChannelCount(), 0);
        // Start, stop, start: both streams are requested again.
        QVERIFY(recorder.startRecord(w.camera, w.microphone, &fakeHandle));
        w.waitForStreams(2);
        QCOMPARE(trellis::test::Journal("USB_StartStreamCallback").size(), size_t(4));
        QCOMPARE(trellis::test::ChannelCount(), 2);
        QVERIFY(recorder.stopRecord());
        QCOMPARE(trellis::test::ChannelCount(), 0);
    }

    void refusedStreamsAreLoggedAndTheOtherStillStops_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("video stream refused") << "video";
        QTest::newRow("no camera") << "no camera";
        QTest::newRow("no microphone") << "no microphone";
    }
    void refusedStreamsAreLoggedAndTheOtherStillStops()
    {
        QFETCH(QString, refused);
        keelson::LogCapture log;
        SinkCounter counter;
        UsbDevRecord recorder(counter.sink());
        if (refused == "video") {
            trellis::test::FailCall(trellis::test::Fault("USB_StartStreamCallback", USB_ERR_NOT_SUPPORT));
        }
        QVERIFY(recorder.startRecord(refused == "no camera" ? nullptr : w.camera,
                                     refused == "no microphone" ? nullptr : w.microphone, &fakeHandle));
        QVERIFY(waitFor([&] { return trellis::test::ChannelCount() == 1; }));
        if (refused == "video") {
            // The negative handle is stored and the audio stream is still requested.
            QVERIFY(waitFor([] { return trellis::test::Journal("USB_StartStreamCallback").size() == 2; }));
            QVERIFY(w.camera->streamHandle() < 0);
            QVERIFY(log.contains(keelson::LogLevel::Error, "startVideoStreamCallBack Failed. error:23"));
        } else if (refused == "no camera") {
            QVERIFY(
                log.contains(keelson::LogLevel::Error, "startVideoStreamCallBack Failed, dev is nullptr."));
        } else {
            QVERIFY(waitFor([&] {
                return log.contains(keelson::LogLevel::Error,
                                    "startAudioStreamCallBack Failed, dev is nullptr.");
            }));
        }
        QVERIFY(!recorder.stopRecord());
        // The stream that did start is stopped in every case.
        QCOMPARE(trellis::test::ChannelCount(), 0);
        if (refused == "video") {
            QVERIFY(log.contains(keelson::LogLevel::Error, "usbVideoStopChannel Failed. error:"));
        }
    }

    void stopsOnlyTheStreamsItStarted()
    {
        SinkCounter counter;
        UsbDevRecord recorder(counter.sink());
        QVERIFY(recorder.startRecord(w.camera, w.microphone, &fakeHandle));
        const StreamHandles h = w.waitForStreams();
        // Another part of the plug-in starts a stream of its own on the camera and keeps its handle in
        // the record, and the camera is then unplugged and its record retired.
        UsbStreamCallbackParam other{};
        other.dwSize = sizeof(other);
        other.dwStreamType = USB_STREAM_MJPEG;
        other.fnStreamCallBack = [](int, tagUSB_FRAME_INFO*, void*) {};
        other.byChannel = 1;
        const int otherHandle = manager()->startVideoStreamCallBack(w.camera, &other);
        QVERIFY(otherHandle >= 0);
        QCOMPARE(w.camera->streamHandle(), otherHandle);
        const int cameraLogin = w.camera->loginId();
        QVERIFY(bus()->unplug(w.cameraId));
        manager()->updateDevInfo(false);
        QVERIFY(manager()->getUsbDevList().empty());

        QVERIFY(recorder.stopRecord());
        const auto stops = trellis::test::Journal("USB_StopChannel");
        QCOMPARE(stops.size(), size_t(2));
        QCOMPARE(stops[0].handle, h.video);
        QCOMPARE(stops[1].handle, h.audio);
        QCOMPARE(trellis::test::ChannelCount(), 1);
        QVERIFY(w.camera->isRetired());
        QVERIFY(USB_StopChannel(cameraLogin, otherHandle));
    }

    void destructorStopsRunningStreams()
    {
        SinkCounter counter;
        {
            UsbDevRecord recorder(counter.sink());
            QVERIFY(recorder.startRecord(w.camera, w.microphone, &fakeHandle));
            w.waitForStreams();
            QCOMPARE(trellis::test::ChannelCount(), 2);
        }
        QCOMPARE(trellis::test::ChannelCount(), 0);
    }

    // A frame reaches the sink of the recorder it was requested for, and only that one.
    void frameReachesOnlyItsRecordersSink()
    {
        tagUSB_FRAME_INFO frame{};
        frame.dwStreamType = USB_STREAM_MJPEG;
        int calls = 0;
        void* seenHandle = &calls;
        tagUSB_FRAME_INFO* seenFrame = nullptr;
        UsbDevRecord withSink([&](void* handle, MX_DataType, tagUSB_FRAME_INFO* f) {
            ++calls;
            seenHandle = handle;
            seenFrame = f;
        });
        UsbDevRecord::streamDataCallBack(0, &frame, nullptr);
        UsbDevRecord withoutSink;
        UsbDevRecord::streamDataCallBack(0, &frame, &withoutSink);
        QCOMPARE(calls, 0);

        UsbDevRecord::streamDataCallBack(0, &frame, &withSink);
        QCOMPARE(calls, 1);
        QCOMPARE(seenFrame, &frame);
        QCOMPARE(seenHandle, static_cast<void*>(nullptr)); // not started: no recording handle yet
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUsbDevRecord)
#include "tst_usbdevrecord.moc"
