// A recording to be cut by a kill: writes `frames` frames of `frameBytes` bytes (at 25 fps) with a
// microphone's sound into `path` through Morphex, each written before the next, prints "ready" and
// waits to be killed. Frames of 0 bytes are the fixture's small pictures: JPEGs, or with the codec
// "h264" the access units libx264 makes of them (copied into the file as they come). Its own process, started
// and killed by the crash-safety test and the repair bench (a fork of a threaded test would not do under
// ThreadSanitizer).
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "CutRecording.h"
#include "MorphexFixture.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray codec = argc == 5 ? QByteArray(argv[4]) : QByteArray("mjpeg");
    if ((argc != 4 && argc != 5) || (codec != "mjpeg" && codec != "h264")) {
        std::fprintf(stderr,
                     "usage: cut_child <path> <frames> <frame bytes, 0: small pictures> [mjpeg|h264]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const long long frames = QByteArray(argv[2]).toLongLong();
    const int frameBytes = QByteArray(argv[3]).toInt();
    const uint32_t video = codec == "h264" ? MX_VIDEO_H264 : MX_VIDEO_MJPEG;
    const std::vector<QByteArray> h264 = video == MX_VIDEO_H264
                                             ? cutrec::h264Frames(int(std::min<long long>(frames, 250)))
                                             : std::vector<QByteArray>();
    if (video == MX_VIDEO_H264 && h264.empty()) {
        std::fprintf(stderr, "cut_child: no H.264 encoder\n");
        return 1;
    }
    void* h = setUp(video, path);
    if (!h) {
        std::fprintf(stderr, "cut_child: the recording did not start\n");
        return 1;
    }
    Tone tone(AudioFormat{});
    for (long long i = 0; i < frames; ++i) {
        QByteArray frame = h264.empty() ? jpegFrame(int(i % 1000)) : h264[size_t(i) % h264.size()];
        if (frameBytes > frame.size())
            frame.append(QByteArray(frameBytes - frame.size(), '\0'));
        const int stamp = int(i * 1000 / kFps);
        if (feedVideo(h, video, frame, int(i), stamp) != MX_OK ||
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
