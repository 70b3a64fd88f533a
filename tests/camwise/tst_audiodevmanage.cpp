/*
 * Exercises the audio device manager singleton against the simulated USB bus and the Murmel
 * library's test controls: play-device change notifications, sound-card list failures, callback
 * registration, and the life of a play handle fed by a FilePlayer on an AudioPlayThread. One
 * Recorder stays attached for the whole case and sees every notification. Each test starts from a
 * reset library and an empty bus, with the callback registered again. A playback test calls
 * createPlayHandle, openStreamEx and startPlay (registerDecodeDataCall also comes before startPlay
 * in the first playback test), then runs the player thread; the handle is released afterwards by
 * the page or by the player's end.
 */
#include <QSignalSpy>
#include <QTest>

#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <tuple>
#include <vector>

#include "TestMain.h"
#include "audio/AudioDevManage.h"
#include "audio/AudioPlayThread.h"
#include "audio/PlayStreamFormat.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "keelson/TimeUtil.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDevManage;
using camwise::CDevManageObserver;

namespace {

AudioDevManage* audioManager()
{
    return CSingleton<AudioDevManage>::Instance();
}

// The list of play devices is expected to hold the endpoint name with MURMEL_CARD_PREFIX before
// it, while getOnePlayDeviceName gives the bare card name.
usbsim::DeviceId plugSpeaker(const std::string& card)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Speaker;
    d.name = card;
    d.soundCard = card;
    d.endpoint = "Speakers (" + card + ")";
    d.path = "speaker-" + card;
    return usbsim::Bus::Instance()->plug(d);
}

// Collects every notification under a mutex so the test thread can take them while the library's
// thread adds more. It counts those not raised on the device-state thread and, when callBack is
// set, reaches back into the manager from inside notify to prove that doing so does not deadlock.
class Recorder : public CDevManageObserver
{
public:
    void notify(Param& p) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.push_back(p);
        if (!murmel::test::IsDevStateThread()) {
            ++offThread;
        }
        if (callBack) {
            // Reach back into the manager and the library from inside the notification.
            std::vector<std::string> names;
            int h = 0;
            // Counts a success only when the names are read, the endpoint count matches them, and,
            // if any exist, a handle opens on the first name; the comma makes the release's result
            // irrelevant.
            if (audioManager()->getPlayDeviceName(names) &&
                audioManager()->getAudioEndpointCount() == int(names.size()) &&
                (names.empty() || (audioManager()->createPlayHandle(&h, names.front().c_str()) &&
                                   (audioManager()->releasePlayHandle(h), true)))) {
                ++reentrantOk;
            }
        }
    }
    // Swapping under the lock returns each event once and leaves the list empty; init uses this to
    // drop leftovers.
    std::vector<Param> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Param> out;
        out.swap(events);
        return out;
    }
    std::atomic<int> offThread{0};
    std::atomic<int> reentrantOk{0};
    std::atomic<bool> callBack{false};

private:
    std::mutex m_mutex;
    std::vector<Param> events;
};

// Feeds a PCM file the way the audio page's stream object does: 20 ms chunks, a refused chunk
// offered again, 2 ms between chunks; stops feeding once the page stopped the handle.
class FilePlayer : public camwise::CAudioFilePlayer
{
public:
    QString path;
    camwise::PlayStreamFormat format;
    std::atomic<int> chunks{0};

    void playAudioFile(int handle) override
    {
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
        if (!f) {
            std::ignore = audioManager()->endPlayHandle(handle); // ended whatever the playback did
            return;
        }
        std::vector<char> buffer(2048);
        // Bytes in 20 ms: channels × rate × bits / 8 / 50. Mono 16 kHz 16-bit gives 1 × 16000 × 16
        // / 400 = 640.
        const size_t chunk = size_t(format.nChannels) * format.nSamplesPerSec * format.wBitsPerSample / 400;
        // Checked before every chunk, so feeding stops as soon as the page has stopped or released
        // the handle.
        while (audioManager()->isPlayHandleActive(handle)) {
            // The offset is kept so that a chunk the queue refuses is read again from the same
            // place and no byte is skipped.
            const long pos = std::ftell(f);
            const size_t n = std::fread(buffer.data(), 1, chunk, f);
            // End of file (or a read that yields nothing) ends playback; the handle is still ended
            // below.
            if (n == 0) {
                break;
            }
            if (!audioManager()->inputStreamData(handle, buffer.data(), int(n))) {
                std::fseek(f, pos, SEEK_SET);
            } else {
                ++chunks;
            }
            keelson::TimeUtil::SleepMs(2);
        }
        std::ignore = audioManager()->endPlayHandle(handle); // ended whatever the playback did
        std::fclose(f);
    }
};

// Deterministic data that does not repeat at chunk length: i*13 alone repeats every 256 bytes, and
// i/640 shifts each 640-byte block, so a lost or doubled chunk changes the rendered hash.
QByteArray makePcm(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) {
        data[i] = char((i * 13 + i / 640) & 0xff);
    }
    return data;
}

} // namespace

class TestAudioDevManage : public QObject
{
    Q_OBJECT

    Recorder m_observer;
    QTemporaryDir m_dir;

private slots:
    // Registration and attaching happen once; the observer stays attached until cleanupTestCase.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(audioManager()->registerDevStateChangedCallBack());
        audioManager()->attach(&m_observer);
    }

    // Waiting for the device-state thread to go idle lets the notifications caused by unplugAll
    // arrive before take() discards them.
    void init()
    {
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
        QVERIFY(audioManager()->registerDevStateChangedCallBack()); // the reset forgot it
        QVERIFY(murmel::test::WaitDevStateIdle());
        m_observer.take();
        m_observer.offThread = 0;
        m_observer.reentrantOk = 0;
        m_observer.callBack = false;
    }

    void cleanupTestCase()
    {
        audioManager()->detach(&m_observer);
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
    }

    // One plug yields exactly one PlayDevicesChanged with value 0. Unplugging a speaker and
    // plugging a microphone together still yield only one event, and the list then holds only Card
    // B.
    void soundCardsAreRelistedAfterAPlug()
    {
        std::vector<std::string> names;
        QVERIFY(audioManager()->getPlayDeviceName(names)); // no card: true, nothing
        QVERIFY(names.empty());

        const auto a = plugSpeaker("Card A");
        QVERIFY(murmel::test::WaitDevStateIdle());
        auto events = m_observer.take();
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].code, int(camwise::CDevManageObserver::PlayDevicesChanged));
        QCOMPARE(events[0].value, 0);

        plugSpeaker("Card B");
        QVERIFY(murmel::test::WaitDevStateIdle());
        QCOMPARE(int(m_observer.take().size()), 1);
        QVERIFY(audioManager()->getPlayDeviceName(names));
        QCOMPARE(names, (std::vector<std::string>{MURMEL_CARD_PREFIX "Speakers (Card A)",
                                                  MURMEL_CARD_PREFIX "Speakers (Card B)"}));
        QCOMPARE(audioManager()->getAudioEndpointCount(), 2);

        usbsim::Bus::Instance()->unplug(a);
        usbsim::DeviceDesc mic;
        mic.kind = usbsim::DeviceKind::Microphone;
        mic.path = "mic";
        usbsim::Bus::Instance()->plug(mic); // not a play device: no event
        QVERIFY(murmel::test::WaitDevStateIdle());
        events = m_observer.take();
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].code, int(camwise::CDevManageObserver::PlayDevicesChanged));
        names.clear();
        QVERIFY(audioManager()->getPlayDeviceName(names));
        QCOMPARE(names, (std::vector<std::string>{MURMEL_CARD_PREFIX "Speakers (Card B)"}));
        std::string one;
        QVERIFY(audioManager()->getOnePlayDeviceName(1, one));
        QCOMPARE(one, std::string("Card B"));
        QCOMPARE(m_observer.offThread.load(), 0); // every event came from the library's thread
    }

    // FireDevState's first argument is the result code; a nonzero result raises nothing, whatever
    // the event type.
    void onlyResultZeroRaisesTheEvent()
    {
        murmel::test::FireDevState(1, MURMEL_DEV_ARRIVAL, 5);
        QVERIFY(murmel::test::WaitDevStateIdle());
        QVERIFY(m_observer.take().empty());
        murmel::test::FireDevState(0, MURMEL_DEV_REMOVAL, 5);
        QVERIFY(murmel::test::WaitDevStateIdle());
        QCOMPARE(int(m_observer.take().size()), 1);
    }

    // Each plug is waited out before the next, so the notification's list read and endpoint count
    // cannot straddle a change. Two plugs must give two events and two successful reentrant
    // passes.
    void callbackThatCallsBackDoesNotDeadlock()
    {
        m_observer.callBack = true;
        plugSpeaker("Card A");
        // One change at a time, so that the list and the endpoint count read inside agree.
        QVERIFY2(murmel::test::WaitDevStateIdle(), "the notification blocked");
        plugSpeaker("Card B");
        QVERIFY2(murmel::test::WaitDevStateIdle(), "the notification blocked");
        QCOMPARE(int(m_observer.take().size()), 2);
        QCOMPARE(m_observer.reentrantOk.load(), 2);
    }

    // skip is how many calls succeed before the fault, kept is how many names should survive. For
    // "card 3", cards 1 and 2 are read, the third read fails, and names keeps 2.
    void listFailuresKeepWhatWasRead_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("count") << "MURMEL_GetSoundCardNum" << 0 << 0 << "getPlayDeviceNum error.";
        QTest::newRow("card 1") << "MURMEL_GetOneSoundCardInfo" << 0 << 0 << "getPlayDeviceName error.";
        QTest::newRow("card 3") << "MURMEL_GetOneSoundCardInfo" << 2 << 2 << "getPlayDeviceName error.";
    }

    void listFailuresKeepWhatWasRead()
    {
        QFETCH(QString, function);
        QFETCH(int, skip);
        QFETCH(int, kept);
        QFETCH(QString, logLine);
        plugSpeaker("Card A");
        plugSpeaker("Card B");
        plugSpeaker("Card C");
        QVERIFY(murmel::test::WaitDevStateIdle());
        keelson::LogCapture log;
        murmel::test::FailCall(
            murmel::test::Fault(function.toStdString(), MURMEL_ERR_DEVICE_LOST).after(skip));
        std::vector<std::string> names;
        // The call fails as a whole, yet the names read before the fault stay in the vector.
        QVERIFY(!audioManager()->getPlayDeviceName(names));
        QCOMPARE(int(names.size()), kept);
        QVERIFY(log.contains(keelson::LogLevel::Error, logLine.toStdString()));
    }

    // A refused registration returns false and logs an error line naming the library call.
    void failedRegistrationIsLogged()
    {
        keelson::LogCapture log;
        murmel::test::FailCall(
            murmel::test::Fault("MURMEL_RegisterDevStateChangedCallBack", MURMEL_ERR_BAD_PARAM));
        QVERIFY(!audioManager()->registerDevStateChangedCallBack());
        QVERIFY(log.contains(keelson::LogLevel::Error, "MURMEL_RegisterDevStateChangedCallBack  error."));
    }

    // With no player set, the thread returns at once and emits no finish signal.
    void playThreadWithoutPlayerEndsAtOnce()
    {
        camwise::AudioPlayThread thread;
        QSignalSpy finished(&thread, &camwise::AudioPlayThread::signalPlayFinish);
        thread.start();
        QVERIFY(thread.wait(10000));
        QCOMPARE(finished.count(), 0);
    }

    void playHandlePlaysAFileToTheEnd_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("queue");
        QTest::newRow("16000 Hz, roomy queue") << 16000 << 8192;
        QTest::newRow("8000 Hz, queue of two chunks") << 8000 << 640;
    }

    // The whole file must reach the speaker byte for byte and in order. With a queue of only two
    // chunks at 8000 Hz, chunks are refused and offered again.
    void playHandlePlaysAFileToTheEnd()
    {
        QFETCH(int, rate);
        QFETCH(int, queue);
        keelson::VirtualClock clock;
        keelson::LogCapture log;
        plugSpeaker("Card A");
        murmel::test::SetQueueCapacity(size_t(queue));
        // Mono 16-bit is rate × 2 bytes per second, so rate × 2 / 2 bytes is half a second: 16000
        // bytes at 16000 Hz.
        const QByteArray pcm = makePcm(rate * 2 / 2); // half a second, mono 16-bit
        FilePlayer player;
        player.path = m_dir.filePath("test.pcm");
        QFile f(player.path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pcm);
        f.close();
        player.format.nChannels = 1;
        player.format.wBitsPerSample = 16;
        player.format.nSamplesPerSec = uint32_t(rate);

        // The page's order of calls, with the name as the speaker list holds it.
        int handle = 0;
        // A handle is opened by the full name as the speaker list holds it, prefix included.
        QVERIFY(audioManager()->createPlayHandle(&handle, MURMEL_CARD_PREFIX "Speakers (Card A)"));
        QVERIFY(audioManager()->openStreamEx(handle, &player.format));
        QVERIFY(audioManager()->registerDecodeDataCall(handle));
        QVERIFY(audioManager()->startPlay(handle));
        // 57/100 as a float must read back exactly as 0.57f.
        audioManager()->setVolume(handle, 57 / 100.0f);
        float volume = 0;
        QVERIFY(audioManager()->getVolume(handle, volume));
        QCOMPARE(volume, 0.57f);

        camwise::AudioPlayThread thread;
        // Counted on the player's thread: a QSignalSpy's list would be written there and read here
        // across QThread::wait, which ThreadSanitizer cannot see through Debian's Qt.
        std::atomic<int> finished{0};
        QObject::connect(
            &thread, &camwise::AudioPlayThread::signalPlayFinish, &thread, [&finished] { ++finished; },
            Qt::DirectConnection);
        // The thread gets the handle by pointer and runs playAudioFile on it.
        thread.setPlayer(&player, &handle);
        thread.start();
        QVERIFY(thread.wait(30000));
        QCOMPARE(finished.load(), 1);

        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QCOMPARE(stats.renderedBytes, uint64_t(pcm.size()));
        QCOMPARE(stats.renderedHash, murmel::test::Hash(pcm.constData(), size_t(pcm.size())));
        // rate / 25 is the 20 ms chunk of mono 16-bit (rate × 2 / 50): 640 bytes at 16000 Hz gives
        // 16000 / 640 = 25 accepted chunks. Refused offers are not counted, so at 8000 Hz it is
        // 8000 / 320 = 25 too.
        QCOMPARE(player.chunks.load(), pcm.size() / (rate / 25));
        QVERIFY(stats.released);
        QVERIFY(!audioManager()->isPlayHandleActive(handle));
        // The player ended the handle itself; a line mentioning "released" would mean it acted on
        // a handle that was already gone.
        QVERIFY2(!log.contains(keelson::LogLevel::Error, "released"), log.dump().c_str());
    }

    void stopMidwayEndsThePlayerAndReleasesOnce_data()
    {
        QTest::addColumn<bool>("releaseAfterPlayerEnded");
        QTest::newRow("release right after the stop") << false;
        QTest::newRow("player ends between stop and release") << true;
    }

    // A stop by the page in the middle of a file must end the player exactly once. There must be a
    // single release, whether it comes right after the stop or after the player has already ended.
    void stopMidwayEndsThePlayerAndReleasesOnce()
    {
        QFETCH(bool, releaseAfterPlayerEnded);
        keelson::VirtualClock clock;
        plugSpeaker("Card A");
        FilePlayer player;
        player.path = m_dir.filePath("long.pcm");
        QFile f(player.path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 16000 Hz mono 16-bit is 32000 bytes a second, so 320000 bytes last ten seconds.
        f.write(makePcm(320000)); // ten seconds
        f.close();
        player.format.nChannels = 1;
        player.format.wBitsPerSample = 16;
        player.format.nSamplesPerSec = 16000;

        int handle = 0;
        QVERIFY(audioManager()->createPlayHandle(&handle, "Card A"));
        QVERIFY(audioManager()->openStreamEx(handle, &player.format));
        QVERIFY(audioManager()->startPlay(handle));
        // A paused speaker takes nothing: the player is certainly in the middle of the file.
        QVERIFY(audioManager()->setPlayStatus(handle, MURMEL_PLAY_PAUSE));
        camwise::AudioPlayThread thread;
        // Counted on the player's thread: a QSignalSpy's list would be written there and read here
        // across QThread::wait, which ThreadSanitizer cannot see through Debian's Qt.
        std::atomic<int> finished{0};
        QObject::connect(
            &thread, &camwise::AudioPlayThread::signalPlayFinish, &thread, [&finished] { ++finished; },
            Qt::DirectConnection);
        thread.setPlayer(&player, &handle);
        thread.start();
        // A refusal because the queue is full proves that the player has started feeding and
        // cannot have reached the end of the file.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                murmel::test::PlayStats s;
                return murmel::test::GetPlayStats(handle, s) && s.refusedFull > 0;
            }(),
            10000);

        keelson::LogCapture log;
        QVERIFY(audioManager()->stopPlay(handle)); // the page's stop
        // In the second row the player has already ended its handle before the page releases it;
        // the page's release must still be the only one.
        if (releaseAfterPlayerEnded) {
            QVERIFY(thread.wait(10000));
        }
        audioManager()->releasePlayHandle(handle);
        QVERIFY(thread.wait(10000));
        QCOMPARE(finished.load(), 1);
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QVERIFY(stats.released);
        // Less than the whole file was accepted, so the stop really cut playback short.
        QVERIFY(stats.acceptedBytes < 320000);
        // The player neither fed nor released the handle after the page did.
        QVERIFY2(!log.contains(keelson::LogLevel::Error, "released"), log.dump().c_str());

        // A second release, or a use after release, is refused with a log line and an error code.
        audioManager()->releasePlayHandle(handle);
        QVERIFY(!audioManager()->inputStreamData(handle, "x", 1));
        QVERIFY(!audioManager()->stopPlay(handle));
        // The second release, the input and the stop each log "was already released", giving
        // three.
        QCOMPARE(log.count("was already released"), 3);
        QCOMPARE(audioManager()->getLastError(handle), int(MURMEL_ERR_HANDLE_RELEASED));
    }

    // Each failed step stores the library's own error code, readable with getLastError for that
    // handle, even for a handle that never opened.
    void failedSetupReportsTheLibrarysError()
    {
        int handle = 0;
        QVERIFY(!audioManager()->createPlayHandle(&handle, "Nobody"));
        QCOMPARE(audioManager()->getLastError(handle), int(MURMEL_ERR_NO_DEVICE));
        plugSpeaker("Card A");
        QVERIFY(audioManager()->createPlayHandle(&handle, "Card A"));
        camwise::PlayStreamFormat bad;
        bad.nChannels = 1;
        bad.wBitsPerSample = 12;
        bad.nSamplesPerSec = 16000;
        // 12 bits per sample is refused as a bad format, so the stream stays unopened and
        // startPlay then reports not-open.
        QVERIFY(!audioManager()->openStreamEx(handle, &bad));
        QCOMPARE(audioManager()->getLastError(handle), int(MURMEL_ERR_BAD_FORMAT));
        QVERIFY(!audioManager()->startPlay(handle));
        QCOMPARE(audioManager()->getLastError(handle), int(MURMEL_ERR_NOT_OPEN));
        // Releasing a handle whose start failed must still work and leave it inactive.
        audioManager()->releasePlayHandle(handle); // the page releases a handle whose start failed
        QVERIFY(!audioManager()->isPlayHandleActive(handle));
    }
};

VISTRO_TEST_MAIN(TestAudioDevManage)
#include "tst_audiodevmanage.moc"
