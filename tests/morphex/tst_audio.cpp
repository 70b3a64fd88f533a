#include <QTest>

#include <QTemporaryDir>

#include "MorphexFixture.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::decodeAudio;
using mediaprobe::probe;

namespace {

constexpr int kOutRate = 48000;

// Share of the signal's power in the 440 Hz tone (1 for a clean tone, far lower for noise).
double tonePurity(const std::vector<int16_t>& s, size_t from, size_t count)
{
    double re = 0, im = 0, power = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = s[from + i];
        const double w = 2 * M_PI * 440 * double(i) / kOutRate;
        re += v * std::cos(w);
        im += v * std::sin(w);
        power += v * v;
    }
    return power > 0 ? 2 * (re * re + im * im) / double(count) / power : 0;
}

// Seconds at which the signal first exceeds a quarter of full scale's tenth, after `from` seconds.
double onset(const std::vector<int16_t>& s, double from)
{
    for (size_t i = size_t(from * kOutRate); i < s.size(); ++i)
        if (std::abs(int(s[i])) > 3000)
            return double(i) / kOutRate;
    return -1;
}

// Feeds `seconds` of video at 25 fps and the microphone's chunks behind each frame, stamped as the
// recording controller stamps them (coarsely: a chunk carries the stamp of the video frame before it).
// `keep(ms)` decides whether the chunk of that true time reaches Morphex; `loud(ms)` whether it holds tone.
template <typename Keep, typename Loud>
void record(void* h, const AudioFormat& mic, int seconds, Keep keep, Loud loud)
{
    Tone tone(mic);
    const int base = 5000;
    int chunkMs = 0;
    for (int i = 0; i < seconds * kFps; ++i) {
        const int stamp = base + i * 1000 / kFps;
        QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(i, false), i, stamp), MX_OK);
        for (int k = 0; k < 2; ++k, chunkMs += 20) {
            const QByteArray chunk = tone.next(loud(chunkMs));
            if (keep(chunkMs))
                QCOMPARE(feedAudio(h, chunk, i, stamp), MX_OK);
        }
        morphex::test::WaitUntilWritten(h); // a camera's pace: nothing is dropped
    }
}

} // namespace

class TestMorphexAudio : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }

    // Every microphone format comes out as 2 channels at 48,000 Hz, the whole tone and nothing else:
    // 441-byte chunks (11,025 Hz mono 16-bit) split samples, whose bytes must be carried, not lost.
    void formatsComeOutClean_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("rate");
        QTest::newRow("16,000 Hz mono") << 1 << 16 << 16000;
        QTest::newRow("44,100 Hz stereo") << 2 << 16 << 44100;
        QTest::newRow("11,025 Hz mono, chunks split samples") << 1 << 16 << 11025;
        QTest::newRow("8,000 Hz mono 8-bit") << 1 << 8 << 8000;
        QTest::newRow("48,000 Hz stereo 24-bit") << 2 << 24 << 48000;
    }
    void formatsComeOutClean()
    {
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, rate);
        const AudioFormat mic{channels, bits, rate};
        QTemporaryDir dir;
        const QString path = dir.filePath("a.avi");
        void* h = setUp(MX_VIDEO_I420, path, mic);
        QVERIFY(h);
        record(
            h, mic, 3, [](int) { return true; }, [](int) { return true; });
        QCOMPARE(MX_DestroyHandle(h), MX_OK);

        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, 48000);
        const auto decoded = decodeAudio(path);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        const std::vector<int16_t>& pcm = decoded.value;
        const double seconds = double(pcm.size()) / kOutRate;
        QVERIFY2(std::abs(seconds - 3.0) < 0.08, qPrintable(QString::number(seconds)));
        const double purity = tonePurity(pcm, kOutRate / 2, 2 * kOutRate);
        QVERIFY2(purity > 0.95, qPrintable(QString::number(purity)));
    }

    // Audio lost upstream (the controller's queue dropped it, or a chunk was refused) comes back as
    // silence: a tone burst after the gap starts at its own time, not as early as the loss would pull it.
    void audioAfterAGapStartsAtItsOwnTime_data()
    {
        QTest::addColumn<int>("gapFrom");
        QTest::addColumn<int>("gapTo");
        QTest::newRow("600 ms lost") << 1000 << 1600;
        QTest::newRow("80 ms lost, just past the tolerance") << 1000 << 1080;
        QTest::newRow("nothing lost") << 0 << 0;
    }
    void audioAfterAGapStartsAtItsOwnTime()
    {
        QFETCH(int, gapFrom);
        QFETCH(int, gapTo);
        const AudioFormat mic{1, 16, 16000};
        QTemporaryDir dir;
        const QString path = dir.filePath("gap.avi");
        void* h = setUp(MX_VIDEO_I420, path, mic);
        QVERIFY(h);
        const int burst = 2000; // the tone starts two seconds in
        record(
            h, mic, 3, [&](int ms) { return ms < gapFrom || ms >= gapTo; },
            [&](int ms) { return ms >= burst; });
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const auto decoded = decodeAudio(path);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        const std::vector<int16_t>& pcm = decoded.value;
        // The MP3 encoder's own delay is about 25 ms.
        const double t = onset(pcm, 0.1);
        QVERIFY2(std::abs(t - burst / 1000.0) < 0.07, qPrintable(QString("onset at %1 s").arg(t)));
        // And the audio ends with the video, also after a gap.
        QVERIFY2(std::abs(double(pcm.size()) / kOutRate - 3.0) < 0.1,
                 qPrintable(QString::number(pcm.size())));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexAudio)
#include "tst_audio.moc"
