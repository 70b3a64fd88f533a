// A snapshot to be cut by a kill: writes the picture of <picture file> as "<stem>.jpg" the way the
// plug-in does, and at its <step>th step (counted from 1) prints "ready" and waits to be killed. A
// step past the last lets it finish; it prints "done <path>" then. Its own process, started and
// killed by the snapshot file test.
#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "recording/SnapshotFile.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: snap_child <stem> <picture file> <step>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QByteArray picture = file.readAll();
    const int stopAt = QByteArray(argv[3]).toInt();
    int step = 0;
    const camwise::SnapshotWrite written =
        camwise::writeSnapshot(argv[1], reinterpret_cast<const uint8_t*>(picture.constData()),
                               size_t(picture.size()), [stopAt, &step](camwise::SnapshotStep) {
                                   if (++step == stopAt) {
                                       std::printf("ready\n");
                                       std::fflush(stdout);
                                       for (;;) {
                                           ::pause();
                                       }
                                   }
                               });
    std::printf("done %s\n", written.path.c_str());
    return written.outcome == camwise::SnapshotWrite::Saved ? 0 : 1;
}
