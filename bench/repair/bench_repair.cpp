// A long recording cut by a kill, completed where it lies, against a copy of the same file with cp: the
// completion must take a small fraction of the copy's time, whatever the file's size. Both sides start
// from a cold page cache where the bench may drop it (root), else from a warm one (said in the output).
//
//   bench_repair [folder on a real disk (default /var/tmp)] [MiB of recording (default 1400)]
//
// The recording is made in a child process (1 MiB MJPEG frames at 25 fps with a microphone's sound,
// tests/morphex/cut_child) that is killed once the file has its size, so the cut file is what a crash leaves,
// room reserved past its end included. Same work: the copy must have the cut file's size, and the completion
// must have completed that one file and kept every byte up to its last whole frame.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "morphex/Morphex.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, "3", 1) == 1;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The recording program of the Morphex tests (tests/morphex/cut_child), killed once it has written.
bool record(const QString& path, qint64 bytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/../tests/morphex/cut_child",
                {path, QString::number(bytes >> 20), QString::number(1 << 20)});
    if (!child.waitForStarted(10000) || !child.waitForReadyRead(-1) || child.readLine().trimmed() != "ready")
        return false;
    child.kill(); // as it writes
    return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/var/tmp");
    const qint64 mib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1400;
    QTemporaryDir dir(base + "/bench_repair-XXXXXX");
    const QString cut = dir.path() + "/cut.avi";
    const QString copy = dir.path() + "/copy.avi";
    if (!dir.isValid() || !record(cut, mib << 20) || !QFile::exists(cut + ".unfinished")) {
        fprintf(stderr, "bench_repair: the cut recording could not be made in %s\n", qPrintable(base));
        return 1;
    }
    const qint64 cutSize = QFileInfo(cut).size();

    const bool cold = dropCaches();
    double begin = now();
    const QByteArray command = "cp --reflink=never '" + QFile::encodeName(cut) + "' '" +
                               QFile::encodeName(copy) + "' && sync '" + QFile::encodeName(copy) + "'";
    const int cp = std::system(command.constData());
    const double copySeconds = now() - begin;

    if (cold)
        dropCaches();
    int repaired = 0;
    begin = now();
    const int rc = MX_RepairUnfinished(QFile::encodeName(dir.path()).constData(), &repaired);
    const double oursSeconds = now() - begin;

    const qint64 copied = QFileInfo(copy).size();
    const qint64 completed = QFileInfo(cut).size();
    printf("cut recording: %.1f MB, page cache %s\n", cutSize / 1e6,
           cold ? "dropped before each side" : "warm");
    printf("cp:         %.3f s (%.1f MB)\n", copySeconds, copied / 1e6);
    printf("completion: %.3f s (%.1f MB, %d file)\n", oursSeconds, completed / 1e6, repaired);
    // The same file on both sides: the copy is whole, the completion completed it and cut at most a torn
    // last frame (under 2 MiB here) off what the kill left.
    if (cp != 0 || copied != cutSize || rc != MX_OK || repaired != 1 || QFile::exists(cut + ".unfinished") ||
        completed < cutSize - (2 << 20)) {
        fprintf(stderr, "bench_repair: the two sides did not do the same work; no ratio\n");
        return 1;
    }
    printf("ratio ours / cp: %.4f\n", oursSeconds / copySeconds);
    return 0;
}
