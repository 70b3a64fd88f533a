// The completion of recordings cut by a kill, against a peer doing the same I/O in the same run.
//
//   bench_repair [folder on a real disk (default /var/tmp)] [MiB of recording (default 1400)]
//
// First row: a long recording cut by a kill, completed where it lies, against a copy of the same file with
// cp: the completion must take a small fraction of the copy's time, whatever the file's size. Both sides
// start from a cold page cache where the bench may drop it (root), else from a warm one (said in the
// output). The recording is made in a child process (1 MiB MJPEG frames at 25 fps with a microphone's
// sound, tests/morphex/cut_child) that is killed once the file has its size, so the cut file is what a
// crash leaves, room reserved past its end included. Same work: the copy must have the cut file's size,
// and the completion must have completed that one file and kept every byte up to its last whole frame.
//
// Damage rows: a short cut recording with 256 MiB of random bytes or of zeros after it, and one whose
// first chunk claims nearly 4 GiB over a hole. The completion must look for whole chunks through every
// byte of the damage; its time is set against a plain read() loop over the same file, the page cache
// warm for both. Same work: the loop read every byte of the file, and the completion completed it and
// told the damage it judged (the bytes it kept or gave back span it to the file's end).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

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

// The recording program of the Morphex tests (tests/morphex/cut_child), killed once it has written
// `frames` frames of `frameBytes` bytes (0: small pictures).
bool record(const QString& path, qint64 frames, int frameBytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/../tests/morphex/cut_child",
                {path, QString::number(frames), QString::number(frameBytes)});
    if (!child.waitForStarted(10000) || !child.waitForReadyRead(-1) || child.readLine().trimmed() != "ready")
        return false;
    child.kill(); // as it writes
    return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

int copyRow(const QString& base, qint64 mib)
{
    QTemporaryDir dir(base + "/bench_repair-XXXXXX");
    const QString cut = dir.path() + "/cut.avi";
    const QString copy = dir.path() + "/copy.avi";
    if (!dir.isValid() || !record(cut, mib, 1 << 20) || !QFile::exists(cut + ".unfinished")) {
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

enum class Damage
{
    RandomAfter,   // random bytes after the recording's last whole chunk
    ZerosAfter,    // zeros written there
    RandomBetween, // random bytes between two of its chunks
    ZerosBetween,  // zeros written there
    ClaimOverHole  // its first chunk's size claims nearly 4 GiB, a hole in their place
};

constexpr qint64 kSpan = qint64(256) << 20;
constexpr int kRounds = 5;

struct Told
{
    int completed = 0;
    int64_t skipped = 0;
    int64_t kept = 0;
};

void collect(const char*, int event, int64_t value, void* user)
{
    Told* told = static_cast<Told*>(user);
    told->completed += event == MX_REPAIR_COMPLETED;
    told->skipped += event == MX_REPAIR_SKIPPED ? value : 0;
    told->kept += event == MX_REPAIR_KEPT ? value : 0;
}

// The bytes of the file read with read(), 1 MiB at a time: the peer.
int64_t readAll(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    for (ssize_t r; (r = ::read(fd, buffer.data(), buffer.size())) != 0; total += r) {
        if (r < 0) {
            total = -1;
            break;
        }
    }
    ::close(fd);
    return total;
}

// The cut recording's bytes up to its last whole chunk, and where its chunks end, one by one.
struct Recording
{
    QByteArray bytes;
    std::vector<qint64> chunkEnds;
};

// The damaged recording written to `path`, on the disk (the completion's sync must not write it); the
// bytes of damage it holds, -1 when it could not be written.
qint64 writeDamaged(const QString& path, const Recording& r, Damage kind)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    if (kind == Damage::ClaimOverHole) {
        // A MiB more of hole past where the size ends: it runs over the chunks after it, and what
        // follows them is read as damage.
        const int first = r.bytes.indexOf("movi") + 4;
        const quint32 claim = 0xFF000000u;
        QByteArray bytes = r.bytes;
        memcpy(bytes.data() + first + 4, &claim, 4); // little-endian host
        const qint64 size = first + 8 + qint64(claim) + (1 << 20);
        return f.write(bytes) == bytes.size() && f.resize(size) && f.flush() && ::fsync(f.handle()) == 0
                   ? size - bytes.size()
                   : -1;
    }
    const bool between = kind == Damage::RandomBetween || kind == Damage::ZerosBetween;
    const qint64 at = between ? r.chunkEnds[r.chunkEnds.size() / 2] : r.bytes.size();
    if (f.write(r.bytes.left(int(at))) != at)
        return -1;
    std::mt19937_64 random(98);
    QByteArray block(1 << 20, '\0');
    for (qint64 written = 0; written < kSpan; written += block.size()) {
        for (int i = 0; i < block.size() && (kind == Damage::RandomAfter || kind == Damage::RandomBetween);
             i += 8) {
            const uint64_t v = random();
            memcpy(block.data() + i, &v, 8);
        }
        if (f.write(block) != block.size())
            return -1;
    }
    return f.write(r.bytes.mid(int(at))) == r.bytes.size() - at && f.flush() && ::fsync(f.handle()) == 0
               ? kSpan
               : -1;
}

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Times
{
    double wall = 0;
    double cpu = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One row: kRounds times a fresh damaged file, read by the peer and then completed; the medians.
int damageRow(const QString& base, const Recording& recording, Damage kind, const char* name)
{
    std::vector<double> readWall, readCpu, oursWall, oursCpu;
    qint64 size = 0;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir(base + "/bench_repair-XXXXXX");
        const QString path = dir.path() + "/cut.avi";
        const qint64 span = dir.isValid() ? writeDamaged(path, recording, kind) : -1;
        if (span < 0 || !QFile(path + ".unfinished").open(QIODevice::WriteOnly)) {
            fprintf(stderr, "bench_repair: the damaged recording could not be written in %s\n",
                    qPrintable(base));
            return 1;
        }
        size = QFileInfo(path).size();
        (void)readAll(path); // both sides from a warm page cache
        double wall = now(), cpu = processSeconds();
        const int64_t read = readAll(path);
        readWall.push_back(now() - wall);
        readCpu.push_back(processSeconds() - cpu);

        Told told;
        int repaired = 0;
        wall = now();
        cpu = processSeconds();
        const int rc = MX_RepairUnfinishedEx(QFile::encodeName(dir.path()).constData(), nullptr, collect,
                                             &told, &repaired);
        oursWall.push_back(now() - wall);
        oursCpu.push_back(processSeconds() - cpu);
        // The loop read the whole file; the completion completed it and told of every byte of the damage
        // as kept, skipped or given back (the index it appended, of a few kilobytes, in their place): it
        // judged them all.
        const qint64 givenBack = size - QFileInfo(path).size() + (64 << 10);
        if (read != size || rc != MX_OK || repaired != 1 || told.completed != 1 ||
            QFile::exists(path + ".unfinished") ||
            told.kept + told.skipped + std::max<qint64>(givenBack, 0) < span) {
            fprintf(stderr,
                    "bench_repair: %s: the two sides did not do the same work (read %lld of %lld bytes; "
                    "completed %d, kept %lld, skipped %lld, given back %lld of %lld); no ratio\n",
                    name, (long long)read, (long long)size, told.completed, (long long)told.kept,
                    (long long)told.skipped, (long long)givenBack, (long long)span);
            return 1;
        }
    }
    printf("%s (%.1f MB, page cache warm, medians of %d):\n", name, size / 1e6, kRounds);
    printf("  read():     %.3f s, processor %.3f s\n", median(readWall), median(readCpu));
    printf("  completion: %.3f s, processor %.3f s\n", median(oursWall), median(oursCpu));
    printf("  ratio ours / read(): %.2f (processor time; wall %.2f)\n", median(oursCpu) / median(readCpu),
           median(oursWall) / median(readWall));
    return 0;
}

int damageRows(const QString& base)
{
    QTemporaryDir dir(base + "/bench_repair-XXXXXX");
    const QString cut = dir.path() + "/cut.avi";
    QFile f(cut);
    if (!dir.isValid() || !record(cut, 50, 0) || !f.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "bench_repair: the cut recording could not be made in %s\n", qPrintable(base));
        return 1;
    }
    // Its chunks, walked by their headers, up to the last whole one.
    Recording r;
    const QByteArray all = f.readAll();
    for (qint64 at = all.indexOf("movi") + 4; at + 8 <= all.size();) {
        quint32 size = 0;
        memcpy(&size, all.constData() + at + 4, 4);
        at += 8 + size + (size & 1);
        if (at > all.size())
            break;
        r.chunkEnds.push_back(at);
    }
    if (r.chunkEnds.size() < 10) {
        fprintf(stderr, "bench_repair: the cut recording holds too few chunks\n");
        return 1;
    }
    r.bytes = all.left(int(r.chunkEnds.back()));
    int failed = 0;
    failed |= damageRow(base, r, Damage::RandomAfter, "256 MiB of random bytes after a recording");
    failed |= damageRow(base, r, Damage::RandomBetween, "256 MiB of random bytes between two chunks");
    failed |= damageRow(base, r, Damage::ZerosAfter, "256 MiB of zeros after a recording (given back)");
    failed |= damageRow(base, r, Damage::ZerosBetween, "256 MiB of zeros between two chunks");
    failed |= damageRow(base, r, Damage::ClaimOverHole, "a first chunk claiming 4 GiB over a hole");
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/var/tmp");
    const qint64 mib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1400;
    const int damaged = damageRows(base);
    return (mib > 0 ? copyRow(base, mib) : 0) | damaged;
}
