// A recording to be cut by a kill: writes `frames` MJPEG frames of `frameBytes` bytes (at 25 fps) with a
// microphone's sound into `path` through Morphex, each written before the next, prints "ready" and
// waits to be killed. Frames of 0 bytes are the fixture's small JPEGs. Its own process, started and
// killed by the crash-safety test and the repair bench (a fork of a threaded test would not do under
// ThreadSanitizer).
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

#include "MorphexFixture.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: cut_child <path> <frames> <frame bytes, 0: small JPEGs>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const long long frames = QByteArray(argv[2]).toLongLong();
    const int frameBytes = QByteArray(argv[3]).toInt();
    void* h = setUp(MX_VIDEO_MJPEG, path);
    if (!h) {
        std::fprintf(stderr, "cut_child: the recording did not start\n");
        return 1;
    }
    Tone tone(AudioFormat{});
    for (long long i = 0; i < frames; ++i) {
        QByteArray frame = jpegFrame(int(i % 1000));
        if (frameBytes > frame.size())
            frame.append(QByteArray(frameBytes - frame.size(), '\0'));
        const int stamp = int(i * 1000 / kFps);
        if (feedVideo(h, MX_VIDEO_MJPEG, frame, int(i), stamp) != MX_OK ||
            feedAudio(h, tone.next(), int(i), stamp) != MX_OK ||
            feedAudio(h, tone.next(), int(i), stamp + 20) != MX_OK) {
            std::fprintf(stderr, "cut_child: a frame was refused\n");
            return 1;
        }
        morphex::test::WaitUntilWritten(h);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause(); // killed here, as it writes
}
