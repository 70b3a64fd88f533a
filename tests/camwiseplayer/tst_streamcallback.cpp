/*
 * Tests CStreamCallBack's choice of a microphone format, its chunk sizing and its playback of a
 * file to a simulated speaker. Before each test, init resets the murmel sound layer, plugs a
 * single "Card A" speaker and resets m_format to 16 kHz mono 16-bit. openHandle opens a play
 * handle in the audio page's order and passes it to the player. Playback then runs either on an
 * AudioPlayThread or directly through playAudioFile. Results are read back through murmel's play
 * statistics (bytes rendered or accepted, a content hash, refusals, stopped and released flags)
 * and through the captured log.
 */
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "DevRecordAccess.h"
#include "PcmFormat.h"
#include "StreamCallBack.h"
#include "TestMain.h"
#include "audio/AudioDevManage.h"
#include "audio/AudioPlayThread.h"
#include "devices/AudioDev.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDevManage;
using camwise::CStreamCallBack;
using camwise::PlayStreamFormat;

// Registers the vector type with Qt's meta-type system, which addColumn and QFETCH need for the
// entries column.
Q_DECLARE_METATYPE(std::vector<UsbAudioParam>)

namespace {

// One AudioDevManage serves the whole program, so play handles and status persist between tests
// unless the sound layer is reset.
AudioDevManage* audio()
{
    return CSingleton<AudioDevManage>::Instance();
}

// The sound card name "Card A" is the one openHandle passes to createPlayHandle, so every handle
// opens on this device.
void plugSpeaker()
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Speaker;
    d.name = "Card A";
    d.soundCard = "Card A";
    d.endpoint = "Speakers (Card A)";
    d.path = "speaker-a";
    usbsim::Bus::Instance()->plug(d);
}

// The i / 640 term shifts each 640-byte block, so equal offsets in different blocks hold different
// bytes. For example, byte 0 is 0 and byte 640 is (8320 + 1) & 0xff = 129, which lets the hash
// catch a repeated or dropped chunk.
QByteArray makePcm(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) {
        data[i] = char((i * 13 + i / 640) & 0xff);
    }
    return data;
}

// A WAV file as the test recording writes it: the 44-byte header, then the samples.
QByteArray wavOf(const QByteArray& pcm, uint32_t rate)
{
    // The standard 44-byte PCM WAV header. Every field is little-endian.
    QByteArray head(44, 0);
    auto put32 = [&](int at, uint32_t v) { qToLittleEndian(v, head.data() + at); };
    auto put16 = [&](int at, uint16_t v) { qToLittleEndian(v, head.data() + at); };
    std::memcpy(head.data(), "RIFF", 4);
    // The RIFF size counts everything after its own field: 36 more header bytes plus the samples.
    // For 16000 sample bytes it is 16036.
    put32(4, 36 + uint32_t(pcm.size()));
    std::memcpy(head.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Audio format 1 (PCM), followed by one channel.
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    // Byte rate and block align assume mono 16-bit: 2 bytes per frame, so 16000 Hz gives 32000
    // bytes per second.
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(head.data() + 36, "data", 4);
    put32(40, uint32_t(pcm.size()));
    return head + pcm;
}

} // namespace

class TestStreamCallBack : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    PlayStreamFormat m_format;

    // The audio page's order of calls up to the start of the play thread.
    int openHandle(CStreamCallBack& player)
    {
        // Zero doubles as the failure result, which is why every caller checks handle != 0.
        int handle = 0;
        // The steps run in order: create the handle on the speaker, open it with m_format, then
        // start it. The first one that fails stops the rest.
        if (!audio()->createPlayHandle(&handle, "Card A") || !audio()->openStreamEx(handle, &m_format) ||
            !audio()->startPlay(handle)) {
            return 0;
        }
        // The player receives the handle only after it has started.
        player.setPlayInfo(handle, &m_format);
        return handle;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Unplugging everything and then plugging the speaker leaves exactly one output device,
    // whatever an earlier test plugged.
    void init()
    {
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
        plugSpeaker();
        m_format = PlayStreamFormat{};
        m_format.nChannels = 1;
        m_format.wBitsPerSample = 16;
        m_format.nSamplesPerSec = 16000;
    }

    void cleanupTestCase()
    {
        murmel::test::Reset();
        usbsim::Bus::Instance()->unplugAll();
    }

    // The rows show which entries are accepted: mono 16-bit at 8, 16 or 32 kHz, while stereo, 48
    // kHz and 8-bit entries are passed over. When several entries qualify, the earliest is taken.
    void chooseAudioParam_data()
    {
        QTest::addColumn<std::vector<UsbAudioParam>>("entries");
        QTest::addColumn<int>("chosen"); // index, -1 for none
        QTest::newRow("stereo and 48 kHz passed over")
            << std::vector<UsbAudioParam>{pcmFormat(2, 16000, 16), pcmFormat(1, 48000, 16),
                                          pcmFormat(1, 16000, 16)}
            << 2;
        QTest::newRow("first of several")
            << std::vector<UsbAudioParam>{pcmFormat(1, 8000, 16), pcmFormat(1, 32000, 16)} << 0;
        QTest::newRow("8 bits refused") << std::vector<UsbAudioParam>{pcmFormat(1, 16000, 8)} << -1;
        QTest::newRow("none at all") << std::vector<UsbAudioParam>{} << -1;
        // The table is filled to USB_AUDIO_CAP_COUNT with stereo entries, so the only suitable
        // entry is the last one.
        std::vector<UsbAudioParam> last(USB_AUDIO_CAP_COUNT, pcmFormat(2, 44100, 16));
        last.back() = pcmFormat(1, 32000, 16);
        QTest::newRow("the hundredth entry counts") << last << USB_AUDIO_CAP_COUNT - 1;
    }

    void chooseAudioParam()
    {
        QFETCH(std::vector<UsbAudioParam>, entries);
        QFETCH(int, chosen);
        // A zeroed device description is enough here, because only the capability table edited
        // below is read.
        tagUSB_DEVICE_INFO info{};
        camwise::AudioDev mic(info);
        camwise::test::DevRecordAccess::edit(mic, [&](const auto& m) {
            for (size_t i = 0; i < entries.size(); ++i) {
                m.audioCap(static_cast<int>(i)) = entries[i];
            }
            // With the count at 1, the rows expecting index 2 or the last index can pass only if
            // the whole table is scanned.
            m.audioCapCount() = 1; // the count is not trusted
        });
        UsbAudioParam param{};
        // Success must also copy the entry into param and store the same bytes as the device's
        // chosenAudioParam, compared byte for byte below.
        QCOMPARE(CStreamCallBack::chooseAudioParam(&mic, param), chosen >= 0);
        if (chosen >= 0) {
            QCOMPARE(std::memcmp(&param, &entries[size_t(chosen)], sizeof param), 0);
            const UsbAudioParam kept = mic.chosenAudioParam();
            QCOMPARE(std::memcmp(&kept, &param, sizeof param), 0);
        }
        // A null device is refused whatever the table holds.
        QVERIFY(!CStreamCallBack::chooseAudioParam(nullptr, param));
        // Without a suitable format nothing is sent and the recording may go on.
        if (chosen < 0) {
            CStreamCallBack callBack;
            QVERIFY(callBack.setAudioParam(&mic));
        }
    }

    // Each row is 20 ms of audio. For example, 16000 x 1 x 2 bytes / 50 = 640, and 48000 x 2 x 2 /
    // 50 = 3840. At 11025 Hz, 441 bytes would split a 2-byte sample, so the size is rounded down
    // to 440. No channels, or a rate far out of range, gives 0.
    void chunkSize_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("bytes");
        QTest::newRow("16 kHz mono") << 1 << 16000 << 16 << 640;
        QTest::newRow("8 kHz mono") << 1 << 8000 << 16 << 320;
        QTest::newRow("48 kHz stereo, past 2048 bytes") << 2 << 48000 << 16 << 3840;
        QTest::newRow("11025 Hz: whole samples only") << 1 << 11025 << 16 << 440;
        QTest::newRow("no channels") << 0 << 16000 << 16 << 0;
        QTest::newRow("absurd rate") << 2 << 400000000 << 16 << 0;
    }

    void chunkSize()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, bytes);
        PlayStreamFormat f{};
        f.nChannels = uint16_t(channels);
        f.nSamplesPerSec = uint32_t(rate);
        f.wBitsPerSample = uint16_t(bits);
        QCOMPARE(CStreamCallBack::chunkSize(f), uint32_t(bytes));
    }

    // The 640-byte queue holds just two 8 kHz chunks of 320 bytes, so the player must keep waiting
    // for room as it goes.
    void playsARecordingToTheEnd_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("queue");
        QTest::newRow("16000 Hz, roomy queue") << 16000 << 8192;
        QTest::newRow("8000 Hz, queue of two chunks") << 8000 << 640;
    }

    void playsARecordingToTheEnd()
    {
        QFETCH(int, rate);
        QFETCH(int, queue);
        // The clock is virtual for this test, unlike the stop test below, which needs real time to
        // pass.
        keelson::VirtualClock clock;
        keelson::LogCapture log;
        murmel::test::SetQueueCapacity(size_t(queue));
        m_format.nSamplesPerSec = uint32_t(rate);
        // At 16 kHz this is 16000 bytes, or 8000 samples.
        const QByteArray pcm = makePcm(rate); // half a second
        CStreamCallBack player;
        player.setFilePath(writeFile("test.wav", wavOf(pcm, uint32_t(rate))).toStdString());
        int handle = openHandle(player);
        QVERIFY(handle != 0);

        // The thread plays the file through the handle it is given. A single finish signal and a
        // return within 30 s show that it reached the end by itself.
        camwise::AudioPlayThread thread;
        QSignalSpy finished(&thread, &camwise::AudioPlayThread::signalPlayFinish);
        thread.setPlayer(&player, &handle);
        thread.start();
        QVERIFY(thread.wait(30000));
        QCOMPARE(finished.count(), 1);

        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        // Only the samples reach the speaker, not the header.
        QCOMPARE(stats.renderedBytes, uint64_t(pcm.size()));
        // The hash comparison checks the content as well as the length, so reordered or repeated
        // chunks would also fail.
        QCOMPARE(stats.renderedHash, murmel::test::Hash(pcm.constData(), size_t(pcm.size())));
        QVERIFY(stats.stopped);
        QVERIFY(stats.released);
        // The player must end the handle cleanly: it has to be stopped and released, and the log
        // may hold no error about "released".
        QVERIFY2(!log.contains(keelson::LogLevel::Error, "released"), log.dump().c_str());
    }

    void stopMidwayReturnsPromptlyAndReleasesOnce()
    {
        // On the real clock, so that the player is surely still offering its refused chunk (for up
        // to two seconds) when the page stops: nothing in the test waits on it.
        CStreamCallBack player;
        // The file is 320000 bytes, 10 s at 16 kHz mono 16-bit, far longer than the test lets it
        // play.
        player.setFilePath(writeFile("long.pcm", makePcm(320000)).toStdString());
        int handle = openHandle(player);
        QVERIFY(handle != 0);
        QVERIFY(audio()->setPlayStatus(handle, MURMEL_PLAY_PAUSE)); // the speaker takes nothing
        camwise::AudioPlayThread thread;
        QSignalSpy finished(&thread, &camwise::AudioPlayThread::signalPlayFinish);
        thread.setPlayer(&player, &handle);
        thread.start();
        murmel::test::PlayStats s;
        // The loop spins until the paused speaker has refused a chunk at least once, so the stop
        // arrives while the player is still retrying.
        while (!(murmel::test::GetPlayStats(handle, s) && s.refusedFull > 0)) {
            QThread::yieldCurrentThread();
        }

        keelson::LogCapture log;
        QVERIFY(audio()->stopPlay(handle)); // the page's stop, then its release
        audio()->releasePlayHandle(handle);
        QVERIFY(thread.wait(10000));
        QCOMPARE(finished.count(), 1);
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QVERIFY(stats.released);
        // Fewer accepted bytes than the file holds shows that playback ended early, on the page's
        // stop.
        QVERIFY(stats.acceptedBytes < 320000);
        // The player neither fed nor released the handle after the page did.
        QVERIFY2(!log.contains(keelson::LogLevel::Error, "released"), log.dump().c_str());
    }

    void aStalledSpeakerEndsThePlayback()
    {
        keelson::VirtualClock clock;
        keelson::LogCapture log;
        CStreamCallBack player;
        player.setFilePath(writeFile("stall.pcm", makePcm(64000)).toStdString());
        int handle = openHandle(player);
        QVERIFY(handle != 0);
        QVERIFY(audio()->setPlayStatus(handle, MURMEL_PLAY_PAUSE));
        // The call runs on the test thread with the speaker paused. It returns only after more
        // refusals than kMaxChunkRetries, logs an error mentioning "refuses", and releases the
        // handle.
        player.playAudioFile(handle); // returns instead of offering the chunk for ever
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QVERIFY(stats.refusedFull > uint64_t(CStreamCallBack::kMaxChunkRetries));
        QVERIFY(stats.released);
        QVERIFY(log.contains(keelson::LogLevel::Error, "refuses"));
        // After the stall the handle is no longer active, so nothing else can feed it.
        QVERIFY(!audio()->isPlayHandleActive(handle));
    }

    // A path that cannot be opened still releases the handle, and no bytes reach the speaker.
    void aFileThatCannotBeOpenedReleasesTheHandle()
    {
        keelson::VirtualClock clock;
        CStreamCallBack player;
        player.setFilePath(m_dir.filePath("missing.wav").toStdString());
        const int handle = openHandle(player);
        QVERIFY(handle != 0);
        player.playAudioFile(handle);
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QVERIFY(stats.released);
        QCOMPARE(stats.acceptedBytes, uint64_t(0));
    }
};

VISTRO_TEST_MAIN(TestStreamCallBack)
#include "tst_streamcallback.moc"
