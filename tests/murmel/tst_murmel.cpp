/*
 * Tests the Murmel C interface against a simulated USB bus. Speakers and microphones are plugged
 * and unplugged on usbsim's bus, and the library's card lists, play handles, bounded queue and
 * device-state callbacks are checked through its public calls and the murmel::test controls. A
 * play handle is driven in the order create, open with a format, start, feed, wait, stop, release;
 * the tests also make these calls out of order, after an unplug and after release. The callbacks
 * record what they saw in atomics because they run on library threads, and the tests read those
 * atomics through QTRY or after WaitDevStateIdle.
 */
#include <QTest>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "TestMain.h"
#include "ThreadIds.h"
#include "keelson/LogTestControl.h"
#include "keelson/ProcessThreads.h"
#include "keelson/TimeTestControl.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelTestControl.h"
#include "usbsim/UsbSim.h"

namespace {

// Plugs a speaker whose endpoint name is "Speakers (<card>)", so the tests can find it by its card
// name or by that endpoint name; the path must differ between speakers plugged together.
usbsim::DeviceId plugSpeaker(const std::string& card, const std::string& path)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Speaker;
    d.vid = 0x1234;
    d.pid = 0x0100;
    d.name = card;
    d.soundCard = card;
    d.endpoint = "Speakers (" + card + ")";
    d.path = path;
    return usbsim::Bus::Instance()->plug(d);
}

// A microphone has no soundCard or endpoint, so it shows up among the capture devices but not
// among the sound cards.
usbsim::DeviceId plugMicrophone(const std::string& name)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Microphone;
    d.vid = 0x1234;
    d.pid = 0x0200;
    d.name = name;
    d.path = "mic-" + name;
    return usbsim::Bus::Instance()->plug(d);
}

MURMEL_STREAM_FORMAT mono16k()
{
    return MURMEL_STREAM_FORMAT{1, 16, 16000, 0, 0};
}

// Deterministic bytes whose order can be checked by hash: byte i is (i * 7 + seed) & 0xff, so seed
// 3 gives 3, 10, 17, and the pattern repeats every 256 bytes.
std::vector<char> pcm(size_t n, int seed)
{
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    }
    return v;
}

// Offers a chunk to a playing handle; one refused for a full queue is offered once more after the
// speaker has played the queue out, when it must fit. Waits on the play, never on the clock, so a busy
// machine changes how often the queue is found full but not the verdict.
bool offer(int handle, const char* data, int length)
{
    if (MURMEL_InputStreamData(handle, data, length)) {
        return true;
    }
    // Only a refusal for a full queue earns the second try; any other error, or a wait that fails,
    // returns false without feeding again.
    return MURMEL_GetLastError(handle) == MURMEL_ERR_QUEUE_FULL && MURMEL_WaitPlayEnd(handle) &&
           MURMEL_InputStreamData(handle, data, length);
}

// Device-state callbacks, recorded with the thread they ran on.
struct Heard
{
    std::atomic<int> play{0};
    std::atomic<int> capture{0};
    // Counts callbacks that ran anywhere but the library's device-state thread; the tests expect
    // it to stay 0.
    std::atomic<int> offThread{0};
    // Written only for a callback with result 0, so it holds the event of the last successful
    // notification.
    std::atomic<int> lastEvent{0};
    std::atomic<int> reentrantOk{0};
    // Set by a test before plugging, so that onPlay calls back into the library.
    std::atomic<bool> callBack{false};
};
Heard g_heard;

void onPlay(int32_t result, int32_t event, int32_t)
{
    if (!murmel::test::IsDevStateThread()) {
        ++g_heard.offThread;
    }
    if (result == 0) {
        g_heard.lastEvent = event;
    }
    if (g_heard.callBack) {
        // Calling back into the library from its own thread must not block.
        unsigned count = 0;
        MURMEL_SOUND_CARD_INFO info;
        int handle = 0;
        // With no card listed, the info and create calls are skipped and only the re-registration
        // below is tried; otherwise card 1 is opened and released at once.
        bool ok = MURMEL_GetSoundCardNum(&count) && (count == 0 || MURMEL_GetOneSoundCardInfo(1, &info)) &&
                  (count == 0 ||
                   (MURMEL_CreatePlayHandle(&handle, info.szCardName) && MURMEL_ReleasePlayHandle(handle)));
        // Re-registers in any case, before combining with ok, so a re-registration from inside the
        // callback is exercised even when the card calls failed.
        ok = MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, nullptr, &onPlay) && ok;
        if (ok) {
            ++g_heard.reentrantOk;
        }
    }
    // Counted after the re-entrant calls, so a test that sees play reach n knows the nth callback
    // has finished them.
    ++g_heard.play;
}

void onCapture(int32_t, int32_t, int32_t)
{
    ++g_heard.capture;
}

// A decode callback that ends its own handle from the render thread.
struct SelfEnd
{
    std::atomic<int> calls{0};
    bool release = false; // release the handle, else only stop it
    std::atomic<int> result{-1};
};
SelfEnd g_selfEnd;

void endOwnHandle(const MURMEL_DECODE_DATA* data, void*)
{
    // Only the first render callback acts; later ones, if any run, leave the stored result alone.
    if (g_selfEnd.calls++ == 0) {
        // Holds the library's return value, which the test expects to be 1.
        g_selfEnd.result =
            g_selfEnd.release ? MURMEL_ReleasePlayHandle(data->nHandle) : MURMEL_StopPlay(data->nHandle);
    }
}

} // namespace

class TestMurmel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Reset before unplugging, then wait for the state thread to go idle before zeroing, so
        // removal events from the previous test cannot reach the counters after they start from
        // zero.
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
        QVERIFY(murmel::test::WaitDevStateIdle());
        g_heard.play = 0;
        g_heard.capture = 0;
        g_heard.offThread = 0;
        g_heard.lastEvent = 0;
        g_heard.reentrantOk = 0;
        g_heard.callBack = false;
    }

    void cleanup()
    {
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
        QVERIFY(murmel::test::WaitDevStateIdle());
    }

    // The library lives until the statics go; its state thread must not: the program ends it before
    // main returns, and a later registration starts it again.
    void stateThreadEndsWithTheProgramsThreads()
    {
        // Stopped first, so the baseline set holds none of the library's threads and the set
        // difference below is exactly what the registration started.
        keelson::StopProcessThreads();
        const QSet<QString> before = vistro::test::ThreadIds();
        QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, nullptr, &onPlay));
        plugSpeaker("Card A", "p1");
        QTRY_COMPARE(g_heard.play.load(), 1);
        const QSet<QString> started = vistro::test::ThreadIds() - before;
        QVERIFY(!started.isEmpty());

        keelson::StopProcessThreads();
        // None of the threads started by the registration may outlive the stop.
        QCOMPARE(vistro::test::ThreadIds() & started, QSet<QString>());

        QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, nullptr, &onPlay));
        plugSpeaker("Card B", "p2");
        QTRY_COMPARE(g_heard.play.load(), 2);
        // The restarted thread must still be the one IsDevStateThread recognises.
        QCOMPARE(g_heard.offThread.load(), 0);
    }

    void soundCardsAreNumberedFromOne()
    {
        // Starts at 99, so reading 0 proves the call wrote the count.
        unsigned count = 99;
        QVERIFY(MURMEL_GetSoundCardNum(&count));
        QCOMPARE(count, 0u);
        plugSpeaker("Card A", "p1");
        plugMicrophone("Mic");
        plugSpeaker(std::string(300, 'x'), "p2");
        QVERIFY(MURMEL_GetSoundCardNum(&count));
        // Two speakers but three devices: the microphone is not a sound card.
        QCOMPARE(count, 2u);
        int n = 0;
        QVERIFY(MURMEL_GetRenderEndpointCount(&n));
        QCOMPARE(n, 2);
        QVERIFY(MURMEL_GetCaptureDeviceNum(&n));
        QCOMPARE(n, 1);

        MURMEL_SOUND_CARD_INFO info;
        QVERIFY(MURMEL_GetOneSoundCardInfo(1, &info));
        // The first 15 characters dropped, the endpoint's friendly name is left.
        QCOMPARE(std::string(info.szCardName), std::string(MURMEL_CARD_PREFIX "Speakers (Card A)"));
        QCOMPARE(std::string(info.szCardName + 15), std::string("Speakers (Card A)"));
        QCOMPARE(info.dwIndex, 1u);
        QVERIFY(MURMEL_GetOneSoundCardInfo(2, &info));
        // A card name keeps at most 127 characters of prefix plus endpoint name, so the
        // 300-character name is cut.
        QCOMPARE(std::string(info.szCardName), // cut, terminated
                 (MURMEL_CARD_PREFIX "Speakers (" + std::string(300, 'x')).substr(0, 127));
        char name[MURMEL_NAME_LEN];
        QVERIFY(MURMEL_GetOnePlayDeviceName(2, name));
        // The play device name is the card itself, kept to 255 characters, without the "Speakers
        // (" of the endpoint.
        QCOMPARE(std::string(name), std::string(255, 'x'));
        QVERIFY(MURMEL_GetOneCaptureDeviceName(1, name));
        QCOMPARE(std::string(name), std::string("Mic"));

        keelson::LogCapture log;
        for (unsigned bad : {0u, 3u}) {
            QVERIFY(!MURMEL_GetOneSoundCardInfo(bad, &info));
            // Calls made without a handle leave their error where GetLastError(-1) reads it.
            QCOMPARE(MURMEL_GetLastError(-1), int(MURMEL_ERR_BAD_INDEX));
        }
        QVERIFY(!MURMEL_GetOnePlayDeviceName(0, name));
        QVERIFY(!MURMEL_GetSoundCardNum(nullptr));
        QVERIFY(log.contains(keelson::LogLevel::Error, "outside 1..2"));
    }

    void playHandleQueueIsBounded()
    {
        keelson::VirtualClock clock;
        plugSpeaker("Card A", "p1");
        // 4096 bytes, so four 1024-byte chunks fill the queue exactly.
        murmel::test::SetQueueCapacity(4096);
        int h = 0;
        QVERIFY(!MURMEL_CreatePlayHandle(&h, "No such card"));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_NO_DEVICE));
        QVERIFY(MURMEL_CreatePlayHandle(&h, "Card A"));
        int h2 = 0;
        // The endpoint's name opens the same card as its card name, and each create hands out a
        // new handle.
        QVERIFY(MURMEL_CreatePlayHandle(&h2, "Speakers (Card A)"));
        QVERIFY(h2 != h);

        // Starting before a format is opened is refused.
        QVERIFY(!MURMEL_StartPlay(h));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_NOT_OPEN));
        MURMEL_STREAM_FORMAT bad{0, 16, 16000, 0, 0};
        QVERIFY(!MURMEL_OpenStreamEx(h, &bad));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_BAD_FORMAT));
        const MURMEL_STREAM_FORMAT f = mono16k();
        QVERIFY(MURMEL_OpenStreamEx(h, &f));

        // Before the start the queue fills and then answers 0 with "full".
        const auto data = pcm(5120, 1);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(MURMEL_InputStreamData(h, data.data() + i * 1024, 1024));
        }
        QVERIFY(!MURMEL_InputStreamData(h, data.data() + 4096, 1024));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_QUEUE_FULL));
        // 5000 bytes exceed the whole capacity, so the error is a bad parameter, not a full queue
        // that might drain.
        QVERIFY(!MURMEL_InputStreamData(h, data.data(), 5000)); // never fits
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_BAD_PARAM));
        QVERIFY(!MURMEL_InputStreamData(h, nullptr, 10));

        QVERIFY(MURMEL_SetVolume(h, 1.7f));
        float v = 0;
        QVERIFY(MURMEL_GetVolume(h, &v));
        // Volume is clamped to 1.0, not refused.
        QCOMPARE(v, 1.0f);
        QVERIFY(!MURMEL_SetPlayStatus(h, 7));

        QVERIFY(MURMEL_StartPlay(h));
        // The refused chunk fits once the speaker has played the queue out.
        QVERIFY(offer(h, data.data() + 4096, 1024));
        QVERIFY(MURMEL_WaitPlayEnd(h));
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(h, stats));
        // The refusal before the start counts, so at least one is recorded.
        QVERIFY(stats.refusedFull >= 1);
        // 5120 is the four queued chunks plus the one offered after the start.
        QVERIFY(stats.renderedBytes >= 5120);

        QVERIFY(MURMEL_StopPlay(h));
        QVERIFY(!MURMEL_InputStreamData(h, data.data(), 100));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_NOT_PLAYING));
        QVERIFY(MURMEL_ReleasePlayHandle(h));
        QVERIFY(MURMEL_ReleasePlayHandle(h2));
    }

    void playedBytesReachTheSpeakerInOrder()
    {
        keelson::VirtualClock clock;
        plugSpeaker("Card A", "p1");
        // At 2048 bytes only three 640-byte chunks fit at once, so the fifty chunks of 32000 bytes
        // keep finding the queue full and rely on offer's retry.
        murmel::test::SetQueueCapacity(2048);
        int h = 0;
        const MURMEL_STREAM_FORMAT f = mono16k();
        QVERIFY(MURMEL_CreatePlayHandle(&h, "Card A"));
        QVERIFY(MURMEL_OpenStreamEx(h, &f));
        QVERIFY(MURMEL_StartPlay(h));
        const auto data = pcm(32000, 3);
        for (size_t off = 0; off < data.size(); off += 640) {
            QVERIFY2(offer(h, data.data() + off, 640), qPrintable(QString::number(off)));
        }
        QVERIFY(MURMEL_WaitPlayEnd(h));
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(h, stats));
        QCOMPARE(stats.renderedBytes, uint64_t(32000));
        // Equal byte count and hash mean every byte was played once, in order.
        QCOMPARE(stats.renderedHash, murmel::test::Hash(data.data(), data.size()));
        QVERIFY(MURMEL_StopPlay(h));
        QVERIFY(MURMEL_ReleasePlayHandle(h));
    }

    void decodeCallbackMayEndItsOwnHandle_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("stop, then start again") << false;
        QTest::newRow("release") << true;
    }

    void decodeCallbackMayEndItsOwnHandle()
    {
        QFETCH(bool, release);
        keelson::VirtualClock clock;
        plugSpeaker("Card A", "p1");
        g_selfEnd.calls = 0;
        g_selfEnd.result = -1;
        g_selfEnd.release = release;
        int h = 0;
        const MURMEL_STREAM_FORMAT f = mono16k();
        QVERIFY(MURMEL_CreatePlayHandle(&h, "Card A"));
        QVERIFY(MURMEL_OpenStreamEx(h, &f));
        QVERIFY(MURMEL_RegisterDecodeDataCallBackEx(h, &endOwnHandle, nullptr));
        QVERIFY(MURMEL_StartPlay(h));
        const auto data = pcm(1280, 5);
        QVERIFY(MURMEL_InputStreamData(h, data.data(), 640));
        // Waits up to ten seconds for the render thread to run the callback.
        QTRY_COMPARE_WITH_TIMEOUT(g_selfEnd.result.load(), 1, 10000);
        if (release) {
            // The stream went away on its own render thread; nothing runs into it afterwards.
            QVERIFY(!MURMEL_InputStreamData(h, data.data(), 640));
            QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_HANDLE_RELEASED));
            return;
        }
        // Started again after the stop: one render thread plays what comes next, once.
        QVERIFY(MURMEL_StartPlay(h));
        QVERIFY(MURMEL_InputStreamData(h, data.data(), 1280));
        QVERIFY(MURMEL_WaitPlayEnd(h));
        QVERIFY(MURMEL_StopPlay(h));
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(h, stats));
        // The first 640 bytes, played before the callback's stop, and the 1280 after the restart,
        // each counted once.
        QCOMPARE(stats.renderedBytes, uint64_t(640 + 1280));
        QVERIFY(MURMEL_ReleasePlayHandle(h));
    }

    void releasedHandleIsRefused_data()
    {
        QTest::addColumn<QString>("call");
        for (const char* c : {"open", "start", "input", "stop", "volume", "getvolume", "status", "decode",
                              "wait", "release"}) {
            QTest::newRow(c) << QString(c);
        }
    }

    void releasedHandleIsRefused()
    {
        QFETCH(QString, call);
        plugSpeaker("Card A", "p1");
        int h = 0;
        const MURMEL_STREAM_FORMAT f = mono16k();
        QVERIFY(MURMEL_CreatePlayHandle(&h, "Card A"));
        QVERIFY(MURMEL_OpenStreamEx(h, &f));
        QVERIFY(MURMEL_StartPlay(h));
        QVERIFY(MURMEL_ReleasePlayHandle(h));

        keelson::LogCapture log;
        const char data[64] = {};
        float v = 0;
        int r = -1;
        if (call == "open")
            r = MURMEL_OpenStreamEx(h, &f);
        if (call == "start")
            r = MURMEL_StartPlay(h);
        if (call == "input")
            r = MURMEL_InputStreamData(h, data, 64);
        if (call == "stop")
            r = MURMEL_StopPlay(h);
        if (call == "volume")
            r = MURMEL_SetVolume(h, 0.5f);
        if (call == "getvolume")
            r = MURMEL_GetVolume(h, &v);
        if (call == "status")
            r = MURMEL_SetPlayStatus(h, MURMEL_PLAY_PAUSE);
        if (call == "decode")
            r = MURMEL_RegisterDecodeDataCallBackEx(h, nullptr, nullptr);
        if (call == "wait")
            r = MURMEL_WaitPlayEnd(h);
        if (call == "release")
            r = MURMEL_ReleasePlayHandle(h);
        // Every such call fails, sets the released error and logs exactly once.
        QCOMPARE(r, 0);
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_HANDLE_RELEASED));
        QCOMPARE(log.count("was already released"), 1);

        // A number never handed out is a different failure.
        QVERIFY(!MURMEL_StopPlay(h + 1000));
        // A handle that was never handed out reports invalid, not released.
        QCOMPARE(MURMEL_GetLastError(h + 1000), int(MURMEL_ERR_INVALID_HANDLE));
    }

    void unplugWhilePlayingFailsTheFeedNotTheStop()
    {
        keelson::VirtualClock clock;
        const auto id = plugSpeaker("Card A", "p1");
        int h = 0;
        const MURMEL_STREAM_FORMAT f = mono16k();
        QVERIFY(MURMEL_CreatePlayHandle(&h, "Card A"));
        QVERIFY(MURMEL_OpenStreamEx(h, &f));
        QVERIFY(MURMEL_StartPlay(h));
        const auto data = pcm(640, 0);
        QVERIFY(MURMEL_InputStreamData(h, data.data(), 640));
        QVERIFY(usbsim::Bus::Instance()->unplug(id));
        // The feed fails as soon as the speaker is gone, while wait, stop and release below still
        // succeed.
        QVERIFY(!MURMEL_InputStreamData(h, data.data(), 640));
        QCOMPARE(MURMEL_GetLastError(h), int(MURMEL_ERR_DEVICE_LOST));
        QVERIFY(MURMEL_WaitPlayEnd(h));
        QVERIFY(MURMEL_StopPlay(h));
        QVERIFY(MURMEL_ReleasePlayHandle(h));
        // The card left with the unplug, so a new handle on it is refused.
        QVERIFY(!MURMEL_CreatePlayHandle(&h, "Card A"));
    }

    void deviceStateCallbacksRunOnTheLibraryThread()
    {
        // A registration without a device kind is refused.
        QVERIFY(!MURMEL_RegisterDevStateChangedCallBack(0, &onCapture, &onPlay));
        QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, &onCapture, &onPlay));
        const auto id = plugSpeaker("Card A", "p1");
        plugMicrophone("Mic"); // not asked for
        usbsim::DeviceDesc cam;
        cam.kind = usbsim::DeviceKind::Camera;
        cam.path = "cam";
        usbsim::Bus::Instance()->plug(cam);
        // Waiting for idle instead of polling lets the exact counts be checked with nothing still
        // pending.
        QVERIFY(murmel::test::WaitDevStateIdle());
        QCOMPARE(g_heard.play.load(), 1);
        QCOMPARE(g_heard.lastEvent.load(), int(MURMEL_DEV_ARRIVAL));
        // Registered for play devices only, so neither the microphone nor the camera reaches
        // onCapture.
        QCOMPARE(g_heard.capture.load(), 0);
        QVERIFY(usbsim::Bus::Instance()->unplug(id));
        QVERIFY(murmel::test::WaitDevStateIdle());
        QCOMPARE(g_heard.play.load(), 2);
        QCOMPARE(g_heard.lastEvent.load(), int(MURMEL_DEV_REMOVAL));
        QCOMPARE(g_heard.offThread.load(), 0);

        // Registering again with MURMEL_DEV_ALL makes capture arrivals reach onCapture.
        QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_ALL, &onCapture, &onPlay));
        plugMicrophone("Mic 2");
        QVERIFY(murmel::test::WaitDevStateIdle());
        QCOMPARE(g_heard.capture.load(), 1);
    }

    void callbackMayCallBackIntoTheLibrary()
    {
        QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, nullptr, &onPlay));
        g_heard.callBack = true;
        plugSpeaker("Card A", "p1");
        plugSpeaker("Card B", "p2");
        // A callback that blocked inside the library would keep the state thread busy, so the wait
        // would not return true.
        QVERIFY2(murmel::test::WaitDevStateIdle(), "a callback blocked inside the library");
        QCOMPARE(g_heard.play.load(), 2);
        // Both arrivals ran the re-entrant calls successfully.
        QCOMPARE(g_heard.reentrantOk.load(), 2);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMurmel)
#include "tst_murmel.moc"
