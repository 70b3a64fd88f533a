// The audio layer over ALSA, on a scripted device: a card's volume against its mixer range,
// conversion between formats, microphones captured at their own format (xruns, stalls, signals,
// unplug, a refused format) and speakers fed from the bounded queue. On the machine's own cards:
// tst_alsareal.
#include <QTest>

#include <atomic>
#include <cerrno>

#include "ScriptedAlsa.h"
#include "TestMain.h"
#include "alsaio/AlsaPcm.h"

using namespace alsaio;
using Write = Playback::Write;

namespace {

const std::string kMic = "hw:CARD=Cam,DEV=0";
const std::string kSpeaker = "plughw:CARD=Spk,DEV=0";

std::vector<int16_t> Ramp(size_t frames, unsigned channels, int16_t start = 0)
{
    std::vector<int16_t> out;
    for (size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            out.push_back(
                static_cast<int16_t>(start + static_cast<int16_t>(f) + static_cast<int16_t>(c * 1000)));
        }
    }
    return out;
}

ScriptedAlsa::Device Dev(std::vector<unsigned> rates, std::vector<unsigned> channels,
                         unsigned long period = 160)
{
    ScriptedAlsa::Device d;
    d.rates = std::move(rates);
    d.channels = std::move(channels);
    d.period = period;
    return d;
}

} // namespace

class tst_Alsa : public QObject
{
    Q_OBJECT

private slots:
    void volumeMapping_data();
    void volumeMapping();
    void converter_data();
    void converter();
    void capture_data();
    void capture();
    void captureRefusedFormat();
    void playback_data();
    void playback();
    void playbackBoundsAndStop();
    void releaseFromRenderHook();
};

void tst_Alsa::volumeMapping_data()
{
    QTest::addColumn<long>("min");
    QTest::addColumn<long>("max");
    QTest::addColumn<int>("percent");
    QTest::addColumn<long>("raw");

    QTest::newRow("USB 0..31 at 0") << 0L << 31L << 0 << 0L;
    QTest::newRow("USB 0..31 at 50") << 0L << 31L << 50 << 16L;
    QTest::newRow("USB 0..31 at 100") << 0L << 31L << 100 << 31L;
    QTest::newRow("offset range -20..80 at 25") << -20L << 80L << 25 << 5L;
    QTest::newRow("wide 0..65536 at 60") << 0L << 65536L << 60 << 39322L;
    QTest::newRow("above 100 clamps") << 0L << 31L << 140 << 31L;
    QTest::newRow("below 0 clamps") << 0L << 31L << -5 << 0L;
}

void tst_Alsa::volumeMapping()
{
    QFETCH(long, min);
    QFETCH(long, max);
    QFETCH(int, percent);
    QFETCH(long, raw);
    const VolumeRange range{min, max};
    QCOMPARE(RawFromPercent(percent, range), raw);
    // Back to the nearest percent the element can show, within one step of the element.
    const int back = PercentFromRaw(raw, range);
    QVERIFY(std::abs(back - std::min(100, std::max(0, percent))) <= 100 / (max - min) + 1);
    // A value outside the element's range reads as its end, and an empty range never divides by 0.
    QCOMPARE(PercentFromRaw(max + 10, range), 100);
    QCOMPARE(PercentFromRaw(min - 10, range), 0);
    QCOMPARE(PercentFromRaw(5, VolumeRange{3, 3}), 0);
}

void tst_Alsa::converter_data()
{
    QTest::addColumn<unsigned>("fromRate");
    QTest::addColumn<unsigned>("fromCh");
    QTest::addColumn<unsigned>("toRate");
    QTest::addColumn<unsigned>("toCh");

    QTest::newRow("same format passes through") << 48000u << 2u << 48000u << 2u;
    QTest::newRow("stereo to mono") << 48000u << 2u << 48000u << 1u;
    QTest::newRow("mono to stereo") << 16000u << 1u << 16000u << 2u;
    QTest::newRow("48 kHz down to 16 kHz") << 48000u << 1u << 16000u << 1u;
    QTest::newRow("16 kHz up to 48 kHz stereo") << 16000u << 1u << 48000u << 2u;
    QTest::newRow("44.1 kHz stereo to 16 kHz mono") << 44100u << 2u << 16000u << 1u;
}

// Whole or in odd pieces the output is the same; lengths follow the rates; a ramp stays a ramp.
void tst_Alsa::converter()
{
    QFETCH(unsigned, fromRate);
    QFETCH(unsigned, fromCh);
    QFETCH(unsigned, toRate);
    QFETCH(unsigned, toCh);
    const PcmFormat from{fromCh, fromRate};
    const PcmFormat to{toCh, toRate};
    const size_t frames = 4410;
    const auto in = Ramp(frames, fromCh);

    std::vector<int16_t> whole;
    Converter(from, to).convert(in.data(), frames, whole);
    std::vector<int16_t> pieces;
    Converter c(from, to);
    for (size_t at = 0, step = 1; at < frames; at += step, step = step % 97 + 13) {
        const size_t n = std::min(step, frames - at);
        c.convert(in.data() + at * fromCh, n, pieces);
    }
    QCOMPARE(pieces, whole);

    QCOMPARE(whole.size() % toCh, size_t(0));
    const double expected = double(frames - 1) * toRate / fromRate + 1;
    QVERIFY2(std::abs(double(whole.size() / toCh) - expected) <= 1.0,
             qPrintable(QString::number(whole.size())));
    // The first channel of the input was f; the output's first channel is f at its own place, in
    // every channel that copies it (a mono mix of c0 = f and c1 = f + 1000 gives f + 500).
    const double offset = (toCh == 1 && fromCh == 2) ? 500.0 : 0.0;
    for (size_t k = 0; k < whole.size() / toCh; ++k) {
        const double at = double(k) * fromRate / toRate + offset;
        QVERIFY2(std::abs(whole[k * toCh] - at) <= 1.0,
                 qPrintable(QString("frame %1: %2, not %3").arg(k).arg(whole[k * toCh]).arg(at)));
        if (toCh == 2 && fromCh == 1) {
            QCOMPARE(whole[k * toCh + 1], whole[k * toCh]);
        }
    }
}

void tst_Alsa::capture_data()
{
    QTest::addColumn<QList<long>>("answers"); // queued before the normal reads
    QTest::addColumn<long>("result");         // of the read of 480 device frames
    QTest::addColumn<int>("prepares");
    QTest::addColumn<bool>("prepareFails");

    QTest::newRow("plain read") << QList<long>{} << 480L << 0 << false;
    QTest::newRow("overrun recovered") << QList<long>{-EPIPE} << 480L << 1 << false;
    QTest::newRow("two overruns") << QList<long>{-EPIPE, -EPIPE} << 480L << 2 << false;
    QTest::newRow("suspend recovered") << QList<long>{-ESTRPIPE} << 480L << 1 << false;
    QTest::newRow("stall's time-out (-EIO) recovered") << QList<long>{-EIO} << 480L << 1 << false;
    QTest::newRow("interrupted read retried") << QList<long>{-EINTR} << 480L << 0 << false;
    QTest::newRow("suspend that never comes back") << QList<long>{-ESTRPIPE} << long(-ENODEV) << 1 << true;
    QTest::newRow("unplugged") << QList<long>{-ENODEV} << long(-ENODEV) << 0 << false;
}

// The microphone keeps its own 48 kHz stereo; the caller gets 16 kHz mono.
void tst_Alsa::capture()
{
    QFETCH(QList<long>, answers);
    QFETCH(long, result);
    QFETCH(int, prepares);
    QFETCH(bool, prepareFails);
    ScriptedAlsa alsa;
    alsa.devices[kMic] = Dev({48000}, {2});
    alsa.devices[kMic].prepareFails = prepareFails;
    for (long a : answers) {
        alsa.queueAnswer(kMic, a);
    }
    Capture capture(alsa);
    QCOMPARE(capture.open(kMic, PcmFormat{1, 16000}), 0);
    QCOMPARE(capture.deviceFormat(), (PcmFormat{2, 48000}));
    QCOMPARE(capture.callerFormat(), (PcmFormat{1, 16000}));

    std::vector<int16_t> out;
    QCOMPARE(capture.read(480, out), result);
    QCOMPARE(alsa.journal().count("prepare"), prepares);
    if (result > 0) {
        // 480 frames at 48 kHz are 160 at 16 kHz, the ramp's channels mixed (f and f + 1000).
        QCOMPARE(out.size(), size_t(160));
        QCOMPARE(out[1] - out[0], 3);
        QCOMPARE(out[0], int16_t(500));
        QCOMPARE(out.back(), int16_t(500 + 3 * 159)); // no frame read twice or dropped
        QCOMPARE(capture.recoveries(), uint64_t(prepares));
    } else {
        QVERIFY(out.empty());
        // Once gone, it stays gone without asking the device again.
        const int reads = alsa.journal().filter("readi").size();
        QCOMPARE(capture.read(480, out), long(-ENODEV));
        QCOMPARE(alsa.journal().filter("readi").size(), reads);
    }
    capture.close();
    QCOMPARE(alsa.journal().last(), QString("close"));
}

void tst_Alsa::captureRefusedFormat()
{
    ScriptedAlsa alsa;
    alsa.devices[kMic] = Dev({}, {});
    Capture capture(alsa);
    QCOMPARE(capture.open(kMic, PcmFormat{1, 16000}), -EINVAL);
    QCOMPARE(alsa.journal(),
             (QStringList{"open " + QString::fromStdString(kMic) + " capture", "hw 16000x1", "close"}));
    std::vector<int16_t> out;
    QCOMPARE(capture.read(160, out), long(-ENODEV));
    // A device that is not there at all.
    QCOMPARE(capture.open("hw:CARD=None,DEV=0", PcmFormat{1, 16000}), -ENOENT);
}

void tst_Alsa::playback_data()
{
    QTest::addColumn<QList<long>>("answers");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("prepares");

    QTest::newRow("plays everything in order") << QList<long>{} << false << 0;
    QTest::newRow("underrun recovered, nothing lost") << QList<long>{-EPIPE} << false << 1;
    QTest::newRow("suspend recovered") << QList<long>{-ESTRPIPE} << false << 1;
    QTest::newRow("stall's time-out (-EIO) recovered") << QList<long>{-EIO} << false << 1;
    QTest::newRow("interrupted write retried") << QList<long>{-EINTR} << false << 0;
    QTest::newRow("unplugged while playing") << QList<long>{-ENODEV} << true << 0;
}

void tst_Alsa::playback()
{
    QFETCH(QList<long>, answers);
    QFETCH(bool, lost);
    QFETCH(int, prepares);
    ScriptedAlsa alsa;
    alsa.devices[kSpeaker] = Dev({8000, 16000, 48000}, {1, 2}, 100);
    for (long a : answers) {
        alsa.queueAnswer(kSpeaker, a);
    }
    Playback play(alsa, 1 << 16);
    QCOMPARE(play.open(kSpeaker, PcmFormat{2, 16000}), 0);
    std::atomic<uint64_t> hooked{0};
    play.setRenderHook([&](const uint8_t*, size_t n) { hooked += n; });
    QCOMPARE(play.start(), 0);
    const auto sound = Ramp(1000, 2);
    const size_t bytes = sound.size() * sizeof(int16_t);
    QCOMPARE(play.write(sound.data(), bytes), Write::Accepted);
    play.drain();
    QCOMPARE(play.lost(), lost);
    QCOMPARE(alsa.journal().count("prepare"), prepares);
    if (!lost) {
        QCOMPARE(alsa.device(kSpeaker).written, sound);
        QCOMPARE(play.renderedBytes(), uint64_t(bytes));
        QCOMPARE(hooked.load(), uint64_t(bytes));
    } else {
        QVERIFY(alsa.device(kSpeaker).written.empty());
        QCOMPARE(play.write(sound.data(), 4), Write::Unplugged);
        QCOMPARE(play.start(), -ENODEV);
    }
}

// The queue is bounded, a refused format fails the open, the volume scales the samples, a stop drops
// what waits and refuses more, and a start after the stop plays again.
void tst_Alsa::playbackBoundsAndStop()
{
    ScriptedAlsa alsa;
    alsa.devices[kSpeaker] = Dev({48000}, {2}, 100);
    {
        Playback refused(alsa, 1024);
        QCOMPARE(refused.open(kSpeaker, PcmFormat{1, 22050}), -EINVAL);
        QCOMPARE(refused.start(), -ENODEV);
    }
    Playback play(alsa, 1024);
    QCOMPARE(play.open(kSpeaker, PcmFormat{2, 48000}), 0);
    std::vector<int16_t> chunk(200, 1000); // 400 bytes
    QCOMPARE(play.write(chunk.data(), 2048), Write::TooLarge);
    QCOMPARE(play.write(chunk.data(), 400), Write::Accepted);
    QCOMPARE(play.write(chunk.data(), 400), Write::Accepted);
    QCOMPARE(play.write(chunk.data(), 400), Write::Full); // not started: nothing drains yet
    play.setVolume(0.5f);
    QCOMPARE(play.start(), 0);
    play.drain();
    const auto written = alsa.device(kSpeaker).written;
    QCOMPARE(written.size(), size_t(400));
    QVERIFY(std::all_of(written.begin(), written.end(), [](int16_t v) { return v == 500; }));
    play.setPaused(true);
    QCOMPARE(play.write(chunk.data(), 400), Write::Accepted);
    play.drain(); // a pause ends the wait
    play.stop();
    QVERIFY(play.stopped());
    QCOMPARE(play.write(chunk.data(), 400), Write::Stopped);
    QCOMPARE(alsa.device(kSpeaker).written.size(), size_t(400));
    // Started again, as a simulated speaker's stream can be: it plays what comes after.
    play.setPaused(false);
    QCOMPARE(play.start(), 0);
    QCOMPARE(play.write(chunk.data(), 400), Write::Accepted);
    play.drain();
    QCOMPARE(alsa.device(kSpeaker).written.size(), size_t(600));
}

// A render hook that ends and destroys its own stream (a caller releasing its handle there).
void tst_Alsa::releaseFromRenderHook()
{
    ScriptedAlsa alsa;
    alsa.devices[kSpeaker] = Dev({48000}, {2}, 100);
    auto play = std::make_shared<Playback>(alsa, 1 << 16);
    QCOMPARE(play->open(kSpeaker, PcmFormat{2, 48000}), 0);
    std::shared_ptr<Playback> self = play;
    std::atomic<bool> released{false};
    play->setRenderHook([&](const uint8_t*, size_t) {
        if (auto p = std::move(self)) {
            p->stop();
            p.reset();
            released = true;
        }
    });
    QCOMPARE(play->start(), 0);
    const auto sound = Ramp(1000, 2);
    QCOMPARE(play->write(sound.data(), sound.size() * 2), Write::Accepted);
    play.reset();
    QTRY_VERIFY(released.load());
    QTRY_VERIFY(alsa.journal().contains("close"));
}

VISTRO_TEST_GUILESS_MAIN(tst_Alsa)
#include "tst_alsa.moc"
