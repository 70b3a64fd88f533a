// The shared ALSA engine on this machine's own cards that can capture and play (snd-aloop gives
// one): silence played and drained, a microphone opened at its own format and read. A unit of its
// own, so that a machine where no card is tried shows it skipped, with the reason: no such card,
// none that may be opened (permission), or every one busy (another program holds it). A card
// skipped beside one that ran is named.
#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "TestMain.h"
#include "alsaio/AlsaPcm.h"

using namespace alsaio;
using Write = Playback::Write;

class tst_AlsaReal : public QObject
{
    Q_OBJECT

private slots:
    void playAndCapture();
};

namespace {

std::string List(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

// Why no card was tried. ALSA lists only the cards whose control node this user may open, so the
// nodes under /dev/snd it may not open are the reason when it lists none.
std::string WhyNone(const std::vector<std::string>& busy, const std::vector<std::string>& denied)
{
    if (!busy.empty()) {
        return "every ALSA card that captures and plays is busy (another program holds it): " + List(busy);
    }
    std::vector<std::string> closed = denied;
    const QStringList nodes =
        QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("controlC*")}, QDir::System);
    for (const QString& node : nodes) {
        const std::string path = "/dev/snd/" + node.toStdString();
        if (::access(path.c_str(), R_OK | W_OK) != 0) {
            closed.push_back(path);
        }
    }
    if (!closed.empty()) {
        return "no permission to open " + List(closed) + " (add this user to the audio group)";
    }
    return "no ALSA card with capture and playback on this machine (load snd-aloop for one)";
}

} // namespace

void tst_AlsaReal::playAndCapture()
{
    std::vector<std::string> busy;
    std::vector<std::string> denied;
    int tried = 0;
    for (const Card& card : System().cards()) {
        if (!card.capture || !card.playback) {
            continue;
        }
        Playback play(System(), 1 << 16);
        const int opened = play.open(PlaybackDevice(card), PcmFormat{2, 48000});
        if (opened == -EBUSY) {
            qInfo("%s: another program holds it", PlaybackDevice(card).c_str());
            busy.push_back(PlaybackDevice(card));
            continue;
        }
        if (opened == -EACCES || opened == -EPERM) {
            qInfo("%s: no permission", PlaybackDevice(card).c_str());
            denied.push_back(PlaybackDevice(card));
            continue;
        }
        QCOMPARE(opened, 0);
        ++tried;
        QCOMPARE(play.start(), 0);
        const std::vector<int16_t> silence(2 * 4800, 0);
        QCOMPARE(play.write(silence.data(), silence.size() * 2), Write::Accepted);
        play.drain();
        QVERIFY(!play.lost());

        Capture capture(System());
        QCOMPARE(capture.open(CaptureDevice(card), PcmFormat{1, 16000}), 0);
        QVERIFY(capture.deviceFormat().rate > 0 && capture.deviceFormat().channels > 0);
        // A read never waits: the card's frames are waited for, a tenth of a second at a time.
        std::vector<int16_t> out;
        long got = 0;
        for (int tries = 0; tries < 50 && got == 0; ++tries) {
            QVERIFY(capture.wait(100) >= 0);
            got = capture.read(capture.deviceFormat().rate / 10, out);
            QVERIFY(got >= 0);
        }
        QVERIFY(got > 0);
        QVERIFY(!out.empty());
    }
    if (tried == 0) {
        QSKIP(WhyNone(busy, denied).c_str());
    }
}

VISTRO_TEST_GUILESS_MAIN(tst_AlsaReal)
#include "tst_alsareal.moc"
