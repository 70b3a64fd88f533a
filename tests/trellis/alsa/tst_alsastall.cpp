// A camera's microphone whose sound card stops delivering without going away: the stream's ticks wait
// out the stall a short while at a time, the stream goes on when the card does (after the errors ALSA
// recovers from), only a card that is gone ends it, and a stop that comes during the stall is not held.
#include <QTest>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "AlsaMicrophoneWorld.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using namespace alsamic;

namespace {

// Threads of the test's own, for calls that block on the stalled card. The card delivers again before
// they are joined, so that a failed check never leaves one blocked.
class Background
{
public:
    explicit Background(ScriptedAlsa& alsa) : m_alsa(alsa) {}
    ~Background()
    {
        m_alsa.endStall(kMicDevice, 0);
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void run(std::function<void()> call) { m_threads.emplace_back(std::move(call)); }

private:
    ScriptedAlsa& m_alsa;
    std::vector<std::thread> m_threads;
};

} // namespace

class TestAlsaStall : public QObject, private World
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(setUp()); }
    void cleanup() { tearDown(); }
    void stallEnds_data();
    void stallEnds();
    void stopDuringStall();
};

void TestAlsaStall::stallEnds_data()
{
    // What the card answers when the stall ends, or while it goes on (and the test ends it after);
    // whether it can be prepared again; the prepares that answer takes; whether the stream ends.
    QTest::addColumn<long>("error");
    QTest::addColumn<bool>("stallGoesOn");
    QTest::addColumn<bool>("prepareFails");
    QTest::addColumn<int>("prepares");
    QTest::addColumn<bool>("ends");

    QTest::newRow("the card delivers again by itself") << 0L << false << false << 0 << false;
    QTest::newRow("the kernel's time-out (-EIO), then the card again")
        << long(-EIO) << false << false << 1 << false;
    QTest::newRow("an overrun (-EPIPE)") << long(-EPIPE) << false << false << 1 << false;
    QTest::newRow("a suspend (-ESTRPIPE)") << long(-ESTRPIPE) << false << false << 1 << false;
    QTest::newRow("a signal cuts a wait short (-EINTR)") << long(-EINTR) << true << false << 0 << false;
    QTest::newRow("the card gone (-ENODEV)") << long(-ENODEV) << true << false << 0 << true;
    QTest::newRow("-EIO from a card that no longer prepares: gone")
        << long(-EIO) << false << true << 1 << true;
}

// At 16 kHz mono the card's ramp makes sample k of the stream k: packets that go on in order, none
// lost or repeated, are packet p holding 320 p .. 320 p + 319.
void TestAlsaStall::stallEnds()
{
    QFETCH(long, error);
    QFETCH(bool, stallGoesOn);
    QFETCH(bool, prepareFails);
    QFETCH(int, prepares);
    QFETCH(bool, ends);
    keelson::VirtualClock clock; // a stalled card's waits time out at once
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    m_alsa->devices[kMicDevice].prepareFails = prepareFails;
    Packets packets;
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, 2), 2);

    // Ticks on the stalled card deliver nothing and the stream goes on.
    m_alsa->stall(kMicDevice);
    QCOMPARE(trellis::test::PumpChannel(handle, 2), 2);
    QVERIFY(clock.elapsedMs() > 0); // they waited for the card
    if (stallGoesOn) {
        m_alsa->queueAnswer(kMicDevice, error);
    } else {
        m_alsa->endStall(kMicDevice, error);
    }
    const int ticks = trellis::test::PumpChannel(handle, 3);
    QCOMPARE(m_alsa->journal().count("prepare"), prepares);
    if (ends) {
        QCOMPARE(ticks, 1);
        QCOMPARE(trellis::test::PumpChannel(handle, 1), 0);
        QCOMPARE(m_alsa->journal().last(), QString("close"));
        QVERIFY(USB_StopChannel(login, handle)); // as after an unplug
        std::lock_guard<std::mutex> lock(packets.mutex);
        QCOMPARE(packets.infos.size(), size_t(2));
        return;
    }
    QCOMPARE(ticks, 3);
    if (stallGoesOn) {
        m_alsa->endStall(kMicDevice, 0);
        QCOMPARE(trellis::test::PumpChannel(handle, 2), 2);
    }
    if (prepares > 0) {
        // Prepared is stopped: the capture was started again after it.
        const QStringList journal = m_alsa->journal();
        QVERIFY(journal.lastIndexOf("start") > journal.lastIndexOf("prepare"));
    }
    QVERIFY(USB_StopChannel(login, handle));

    std::lock_guard<std::mutex> lock(packets.mutex);
    QCOMPARE(packets.infos.size(), size_t(stallGoesOn ? 4 : 5));
    for (size_t p = 0; p < packets.infos.size(); ++p) {
        QCOMPARE(packets.infos[p].dwFrameNum, uint32_t(p));
        QCOMPARE(packets.infos[p].nTimeStamp, int32_t(20 * p));
        const std::vector<int16_t>& s = packets.samples[p];
        QCOMPARE(s.size(), size_t(320));
        QCOMPARE(int(s.front()), int(320 * p));
        QCOMPARE(int(s.back()), int(320 * p + 319));
    }
}

// The window's thread stops the stream while its tick waits on a card that delivers nothing: the stop
// returns at once (the bound only catches a stop held by the card), and nothing is delivered after it.
void TestAlsaStall::stopDuringStall()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    Packets packets;
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);

    m_alsa->stall(kMicDevice);
    std::atomic<bool> stopped{false};
    std::atomic<bool> stopResult{false};
    Background background(*m_alsa);
    background.run([handle] { trellis::test::PumpChannel(handle, 1000); }); // ticks until the stop
    QTRY_VERIFY(m_alsa->stalledCalls(kMicDevice) > 0); // the ticks are on the stalled card
    background.run([&, login, handle] {
        stopResult = USB_StopChannel(login, handle);
        stopped = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(stopped.load(), 5000);
    QVERIFY(stopResult.load());
    QTRY_VERIFY(m_alsa->journal().contains("close"));
    std::lock_guard<std::mutex> lock(packets.mutex);
    QCOMPARE(packets.infos.size(), size_t(1));
}

VISTRO_TEST_GUILESS_MAIN(TestAlsaStall)
#include "tst_alsastall.moc"
