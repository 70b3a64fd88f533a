#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::probe;

namespace {

quint32 le32At(QFile& f, qint64 at)
{
    uchar b[4] = {};
    f.seek(at);
    f.read(reinterpret_cast<char*>(b), 4);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

QByteArray tagAt(QFile& f, qint64 at)
{
    f.seek(at);
    return f.read(4);
}

void put32At(QFile& f, qint64 at, quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.seek(at);
    f.write(b, 4);
}

// Where an AVI's pieces lie: its header (up to the first frame), its last RIFF part and movi list,
// and where the trailer of a clean stop begins (idx1 of a one-part file, the last part's ix##).
struct AviLayout
{
    qint64 headerEnd = 0;
    qint64 lastRiff = 0;
    qint64 lastMovi = 0;
    qint64 trailer = 0;
    int parts = 0;
};

AviLayout layoutOf(const QString& path)
{
    AviLayout l;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return l;
    for (qint64 pos = 0; pos + 12 <= f.size(); pos += 8 + le32At(f, pos + 4)) {
        l.lastRiff = pos;
        ++l.parts;
    }
    qint64 pos = 12;
    while (pos + 12 <= f.size() && !(tagAt(f, pos) == "LIST" && tagAt(f, pos + 8) == "movi"))
        pos += 8 + le32At(f, pos + 4);
    l.headerEnd = pos + 12;
    if (l.parts == 1) {
        l.lastMovi = pos;
        l.trailer = pos + 8 + le32At(f, pos + 4);
        return l;
    }
    l.lastMovi = l.lastRiff + 12;
    for (pos = l.lastMovi + 12; pos + 8 <= f.size() && !tagAt(f, pos).startsWith("ix");) {
        const quint32 size = le32At(f, pos + 4);
        pos += 8 + size + (size & 1);
    }
    l.trailer = pos;
    return l;
}

// The first offset at which two files differ, -1 when they are the same.
qint64 firstDifference(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return 0;
    for (qint64 at = 0;; at += 1 << 20) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        if (x != y) {
            qint64 i = 0;
            while (i < x.size() && i < y.size() && x[int(i)] == y[int(i)])
                ++i;
            return at + i;
        }
        if (x.isEmpty())
            return -1;
    }
}

} // namespace

// A recording cut by a crash, a kill or a power loss is what is on the disk at that moment: here a
// copy of the file taken while the recording runs (and that copy cut at an arbitrary byte).
class TestMorphexCrashSafe : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }

    // A running recording's marker is not touched; a marker without its file is cleared; a file that is
    // not an AVI is kept as it was, with its marker. What only has a marker's name but is no file (a
    // FIFO) is no marker of ours, and is left.
    void repairLeavesWhatItCannotMend()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath("live.avi");
        void* h = setUp(MX_VIDEO_MJPEG, live);
        QVERIFY(h);
        QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(0), 0, 0), MX_OK);
        QFile(dir.filePath("gone.avi.unfinished")).open(QIODevice::WriteOnly);
        QFile junk(dir.filePath("junk.avi"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a recording");
        junk.close();
        QFile(dir.filePath("junk.avi.unfinished")).open(QIODevice::WriteOnly);
        const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.avi.unfinished"));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 0);
        QVERIFY(QFile::exists(live + ".unfinished"));
        QVERIFY(!QFile::exists(dir.filePath("gone.avi.unfinished")));
        QVERIFY(QFile::exists(dir.filePath("junk.avi.unfinished")));
        QVERIFY(junk.open(QIODevice::ReadOnly));
        QCOMPARE(junk.readAll(), QByteArray("not a recording"));
        struct stat st;
        QVERIFY(::lstat(fifo.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QCOMPARE(MX_RepairUnfinished(dir.filePath("missing").toLocal8Bit().constData(), &repaired),
                 MX_ERR_FILE);
    }

    // A file with no whole chunk of a recording in it, but bytes the writer did not write (a disk that
    // lost a block), may still be the user's: it is kept as it is, never removed.
    void repairKeepsAFileWhoseBeginningWasLost_data()
    {
        QTest::addColumn<int>("at"); // -1: where the first frame's chunk header belongs; else a byte
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("size"); // the file cut to its first bytes, 0: not cut
        QTest::newRow("main header's size garbled") << 28 << QByteArray(4, '\xff') << 0;
        QTest::newRow("a short file that does not start with RIFF") << 0 << QByteArray(8, '\0') << 8;
        QTest::newRow("nothing of the recording after its header") << -1 << QByteArray(4096, '\xaa') << -4096;
    }
    void repairKeepsAFileWhoseBeginningWasLost()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString clean = dir.filePath("clean.avi");
        void* h = setUp(MX_VIDEO_MJPEG, clean);
        QVERIFY(h);
        for (int i = 0; i < kFps; ++i)
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, i * 1000 / kFps), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const QString lost = dir.filePath("lost.avi");
        QVERIFY(QFile::copy(clean, lost));
        QByteArray before;
        {
            QFile f(lost);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 headerEnd = layoutOf(lost).headerEnd;
            f.seek(at < 0 ? headerEnd : at);
            f.write(bytes);
            if (size)
                QVERIFY(f.resize(size > 0 ? size : headerEnd - size));
            f.seek(0);
            before = f.readAll();
        }
        QFile(lost + ".unfinished").open(QIODevice::WriteOnly);
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 0);
        QFile f(lost);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
    }

    // Two programs recording into one folder: the one that starts second repairs the folder while the
    // first still writes there. The running recording is not taken for a cut one; it completes whole.
    void repairInAnotherProgramLeavesALiveRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        const QByteArray folder = dir.path().toLocal8Bit();
        int go[2];
        QVERIFY(::pipe(go) == 0);
        // The other program, started before this one records (no thread of the recording is copied).
        const pid_t other = ::fork();
        QVERIFY(other >= 0);
        if (other == 0) {
            char byte = 0;
            ::close(go[1]);
            const bool started = ::read(go[0], &byte, 1) == 1;
            int repaired = -1;
            const int rc = started ? MX_RepairUnfinished(folder.constData(), &repaired) : -1;
            ::_exit(rc == MX_OK && repaired >= 0 ? repaired : 100);
        }
        ::close(go[0]);
        void* h = setUp(MX_VIDEO_MJPEG, path);
        const bool recording = h != nullptr;
        const int seconds = 3;
        int fed = 0;
        for (; recording && fed < seconds * kFps / 2; ++fed) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(fed), fed, fed * 1000 / kFps), MX_OK);
        }
        if (recording) {
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
        ::close(go[1]);
        int status = 0;
        QCOMPARE(::waitpid(other, &status, 0), other);
        QVERIFY(recording);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // nothing repaired: the recording was running
        QVERIFY(QFile::exists(path + ".unfinished"));

        for (; fed < seconds * kFps; ++fed) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(fed), fed, fed * 1000 / kFps), MX_OK);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(!QFile::exists(path + ".unfinished"));
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(std::abs(info.duration - seconds) < 0.1, qPrintable(QString::number(info.duration)));
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"live.avi"});
    }

    // A repair tells its caller of each file it completed, with the recorded time the file holds; a
    // cancelled one stops before it touches a file (also while the tests hold it), markers kept.
    void repairTellsEachFileAndStopsWhenCancelled()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath("live.avi");
        void* h = setUp(MX_VIDEO_MJPEG, live);
        QVERIFY(h);
        for (int i = 0; i < 2 * kFps; ++i) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, i * 1000 / kFps), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        for (const char* name : {"a.avi", "b.avi"}) {
            QVERIFY(QFile::copy(live, dir.filePath(name)));
            QFile(dir.filePath(name) + ".unfinished").open(QIODevice::WriteOnly);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const QByteArray folder = dir.path().toLocal8Bit();
        struct Told
        {
            QStringList paths;
            QList<qint64> ms;
        } told;
        const auto tell = [](const char* path, int event, int64_t ms, void* user) {
            if (event != MX_REPAIR_COMPLETED)
                return;
            static_cast<Told*>(user)->paths << QFileInfo(QString::fromLocal8Bit(path)).fileName();
            static_cast<Told*>(user)->ms << ms;
        };

        int cancel = 1;
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinishedEx(folder.constData(), &cancel, tell, &told, &repaired),
                 MX_ERR_CANCELLED);
        QCOMPARE(repaired, 0);
        morphex::test::HoldRepairs(true);
        cancel = 0;
        int held = MX_OK;
        std::thread repair(
            [&] { held = MX_RepairUnfinishedEx(folder.constData(), &cancel, tell, &told, &repaired); });
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        __atomic_store_n(&cancel, 1, __ATOMIC_RELEASE);
        repair.join();
        QCOMPARE(held, MX_ERR_CANCELLED);
        QVERIFY(told.paths.isEmpty());
        QVERIFY(QFile::exists(dir.filePath("a.avi.unfinished")) &&
                QFile::exists(dir.filePath("b.avi.unfinished")));

        morphex::test::HoldRepairs(false);
        cancel = 0;
        QCOMPARE(MX_RepairUnfinishedEx(folder.constData(), &cancel, tell, &told, &repaired), MX_OK);
        QCOMPARE(repaired, 2);
        told.paths.sort();
        QCOMPARE(told.paths, (QStringList{"a.avi", "b.avi"}));
        for (const qint64 ms : told.ms)
            QVERIFY2(ms >= 1000 && ms <= 2000, qPrintable(QString::number(ms)));
    }

    // A cut file without room reserved past its end (a copy) on a disk with no byte free: its index
    // does not fit, so the file stays as it was with its marker; with room again a later start
    // completes it.
    void repairWithoutRoomForItsIndexKeepsTheFile()
    {
        vistro::test::SmallFileSystem disk(4 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        void* h = setUp(MX_VIDEO_MJPEG, path);
        QVERIFY(h);
        Tone tone(AudioFormat{});
        for (int i = 0; i < 3 * kFps; ++i) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, i * 1000 / kFps), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, i * 1000 / kFps), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        // What a kill leaves: the file as it is on the disk, and its marker (on the small disk).
        const QString cut = disk.filePath("cut.avi");
        QVERIFY(QFile::copy(path, cut));
        QVERIFY(QFile::copy(path + ".unfinished", cut + ".unfinished"));
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QFile in(cut);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        in.close();
        QVERIFY(disk.fill(0));

        const QByteArray folder = disk.path().toLocal8Bit();
        int repaired = -1;
        keelson::LogCapture log;
        // Every start tries again; the log says it once.
        for (int start = 0; start < 3; ++start) {
            QCOMPARE(MX_RepairUnfinished(folder.constData(), &repaired), MX_OK);
            QCOMPARE(repaired, 0);
        }
        QVERIFY2(log.count("could not be completed now") == 1, log.dump().c_str());
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.readAll() == before);
        in.close();

        disk.release();
        QCOMPARE(MX_RepairUnfinished(folder.constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const mediaprobe::Probe info = probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(info.duration >= 2.0, qPrintable(QString::number(info.duration)));
        QVERIFY(mediaprobe::videoPacketAfterSeek(cut, 1.5).ok);
    }

    // A recording killed while it writes, completed where it lies on a small disk: with the disk full
    // since the kill, the room the writer had reserved past its end takes the index. The completed file
    // holds every packet a reader finds in the cut one, seeks near its end, keeps no block past its end.
    // A recording killed before its first frame holds nothing: it goes with its marker.
    void killedRecordingIsCompletedWhereItLies_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("leave");
        QTest::newRow("room for little more than the index") << 4 * kFps << qint64(256 << 10);
        QTest::newRow("no byte free since the kill") << 4 * kFps << qint64(0);
        QTest::newRow("killed before its first frame") << 0 << qint64(256 << 10);
    }
    void killedRecordingIsCompletedWhereItLies()
    {
        QFETCH(int, frames);
        QFETCH(qint64, leave);
        vistro::test::SmallFileSystem disk(24 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QString cut = disk.filePath("cut.avi");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationDirPath() + "/cut_child",
                    {cut, QString::number(frames), "0"});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QVERIFY2(child.canReadLine() || child.waitForReadyRead(60000), "the recording did not report");
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        child.kill(); // SIGKILL, as it writes
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(cut).constData(), &st) == 0);
        QVERIFY2(st.st_blocks * 512 > st.st_size, "the writer reserves room past its end");
        const auto before = mediaprobe::videoPackets(cut);
        QVERIFY(disk.fill(leave));

        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(disk.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        if (frames == 0) {
            QCOMPARE(repaired, 0);
            QVERIFY(!QFile::exists(cut));
            return;
        }
        QCOMPARE(repaired, 1);
        QVERIFY(::stat(QFile::encodeName(cut).constData(), &st) == 0);
        QVERIFY2(st.st_blocks * 512 <= (st.st_size + st.st_blksize - 1) / st.st_blksize * st.st_blksize,
                 qPrintable(QString("%1 blocks for %2 bytes").arg(st.st_blocks).arg(st.st_size)));
        const mediaprobe::Probe info = probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(info.duration >= frames / kFps - 1.0, qPrintable(QString::number(info.duration)));
        QVERIFY(before.ok);
        const auto after = mediaprobe::videoPackets(cut);
        QVERIFY(after.ok);
        QVERIFY2(
            after.value.size() >= before.value.size() && !before.value.empty(),
            qPrintable(QString("%1 packets, %2 before").arg(after.value.size()).arg(before.value.size())));
        for (size_t i = 0; i < before.value.size(); ++i)
            QVERIFY(after.value[i] == before.value[i]);
        const auto found = mediaprobe::videoPacketAfterSeek(cut, info.duration - 0.5);
        QVERIFY2(found.ok && found.value >= info.duration - 1.0, qPrintable(found.error));
    }

    // A completed cut file is what a clean stop of the same packets writes, to the byte: the cut is
    // the clean file without its trailer, a torn chunk after its last frame, and its header as the
    // writer's sync left it early in the recording (for the part past 1 GiB, once the first part was
    // finished).
    void completionMatchesACleanStop_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QByteArrayList>("heads"); // H.264 copied: the frames, in turn
        // Frame heads as cameras send them: 4- and 3-byte start codes, nal_ref_idc bits set or not,
        // an IDR after a SEI longer than a first read of the frame, a frame with no slice.
        const QByteArray sc4("\0\0\0\1", 4), sc3("\0\0\1", 3);
        const QByteArray body(300, '\x5a');
        const QByteArray idr = sc4 + "\x67\x42\xc0\x1e" + sc4 + "\x68\xce\x3c\x80" + sc4 + "\x65" + body;
        const QByteArrayList heads{
            idr,
            sc3 + "\x41" + body,
            sc4 + "\x61" + body,
            sc4 + "\x09\x10" + sc4 + "\x06\x05\x10" + body,
            sc3 + "\x25" + body,
            sc4 + "\x01" + body,
            sc4 + "\x06\x05\xff" + QByteArray(20000, '\x53') + sc3 + "\x45" + body,
            sc3 + "\x21" + body,
        };
        QTest::newRow("MJPEG in the first part, with a gap")
            << uint(MX_VIDEO_MJPEG) << 0 << 3 * kFps << heads.mid(0, 0);
        QTest::newRow("H.264 encoded, keyframes every two seconds")
            << uint(MX_VIDEO_I420) << 0 << 5 * kFps << heads.mid(0, 0);
        QTest::newRow("MJPEG cut past the 1 GiB point")
            << uint(MX_VIDEO_MJPEG) << (2 << 20) << 600 << heads.mid(0, 0);
        QTest::newRow("H.264 copied, frame heads of every kind")
            << uint(MX_VIDEO_H264) << 0 << 3 * kFps << heads;
        QTest::newRow("H.264 copied, cut past the 1 GiB point")
            << uint(MX_VIDEO_H264) << (2 << 20) << 600 << heads;
    }
    void completionMatchesACleanStop()
    {
        QFETCH(uint, codec);
        QFETCH(int, frameBytes);
        QFETCH(int, frames);
        QFETCH(QByteArrayList, heads);
        // Past 1 GiB on a file system of the test's own: the page cache, not a disk, takes the gigabytes.
        vistro::test::SmallFileSystem disk(qint64(frameBytes) * frames * 2 + (64 << 20));
        QTemporaryDir tmp;
        QString folder = tmp.path();
        if (frameBytes) {
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
            folder = disk.path();
        }
        const QString clean = folder + "/clean.avi";
        const AudioFormat mic{1, 16, 16000};
        void* h = setUp(codec, clean, mic);
        QVERIFY(h);
        Tone tone(mic);
        QByteArray early;
        for (int i = 0; i < frames; ++i) {
            const int stamp = i * 1000 / kFps + (i >= frames / 2 && !frameBytes ? 3000 : 0);
            QByteArray frame = codec == MX_VIDEO_MJPEG ? jpegFrame(i)
                               : heads.isEmpty()       ? planarFrame(i, false)
                                                       : heads[i % heads.size()];
            if (frameBytes)
                frame.append(QByteArray(frameBytes - frame.size(), '\0'));
            QCOMPARE(feedVideo(h, codec, frame, i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp + 20), MX_OK);
            morphex::test::WaitUntilWritten(h);
            if (early.isEmpty() &&
                (frameBytes ? QFileInfo(clean).size() > (1LL << 30) + (8 << 20) : i == kFps)) {
                QFile live(clean);
                QVERIFY(live.open(QIODevice::ReadOnly));
                early = live.read(layoutOf(clean).headerEnd);
            }
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const AviLayout layout = layoutOf(clean);
        QCOMPARE(layout.parts, frameBytes ? 2 : 1);
        QCOMPARE(early.size(), int(layout.headerEnd));

        const QString cut = folder + "/cut.avi";
        QVERIFY(QFile::copy(clean, cut));
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(layout.trailer));
            f.seek(layout.trailer);
            f.write("00dc");
            f.write(QByteArray(4, '\x40') + QByteArray(999, '\x11')); // a torn chunk
            f.seek(0);
            f.write(early);
            put32At(f, layout.lastMovi + 4, 0xFFFFFFFFu);
            if (frameBytes)
                put32At(f, layout.lastRiff + 4, 0xFFFFFFFFu);
        }
        QFile(cut + ".unfinished").open(QIODevice::WriteOnly);
        QVERIFY(firstDifference(cut, clean) >= 0);

        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(folder.toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const qint64 diff = firstDifference(cut, clean);
        QVERIFY2(diff < 0,
                 qPrintable(QString("the completed file differs from the clean one at byte %1 of %2")
                                .arg(diff)
                                .arg(QFileInfo(clean).size())));
    }

    void cutRecordingPlaysWithItsDuration_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("cutBytes");
        QTest::newRow("encoded, cut after a write") << uint(MX_VIDEO_I420) << 0;
        QTest::newRow("encoded, cut in the middle of a chunk") << uint(MX_VIDEO_I420) << 1234;
        QTest::newRow("MJPEG copied, cut after a write") << uint(MX_VIDEO_MJPEG) << 0;
    }
    void cutRecordingPlaysWithItsDuration()
    {
        QFETCH(uint, codec);
        QFETCH(int, cutBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        const AudioFormat mic{1, 16, 16000};
        void* h = setUp(codec, path, mic);
        QVERIFY(h);
        Tone tone(mic);
        const int seconds = 4;
        for (int i = 0; i < seconds * kFps; ++i) {
            const int stamp = i * 1000 / kFps;
            const QByteArray frame = codec == MX_VIDEO_MJPEG ? jpegFrame(i) : planarFrame(i, false);
            QCOMPARE(feedVideo(h, codec, frame, i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp + 20), MX_OK);
            morphex::test::WaitUntilWritten(h); // at a camera's pace nothing is dropped
        }
        // What a kill leaves: the file as it is on the disk, and its marker.
        QVERIFY(QFile::exists(path + ".unfinished"));
        const QString cut = dir.filePath("cut.avi");
        QVERIFY(QFile::copy(path, cut));
        QVERIFY(QFile::copy(path + ".unfinished", cut + ".unfinished"));
        if (cutBytes) {
            QFile f(cut);
            QVERIFY(f.resize(f.size() - cutBytes));
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(!QFile::exists(path + ".unfinished"));

        // Before the repair the cut file already plays with its duration, up to its last sync.
        const mediaprobe::Probe unrepaired = probe(cut);
        QVERIFY2(unrepaired.ok, qPrintable(unrepaired.error));
        QVERIFY2(unrepaired.duration >= seconds - 1.0, qPrintable(QString::number(unrepaired.duration)));
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(cut + ".unfinished"));

        const mediaprobe::Probe info = probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
        QCOMPARE(info.audioStreams, 1);
        // Every whole packet the cut file held is kept (at most a torn last one goes), so the video
        // plays to within a frame of what was fed.
        const int torn = cutBytes ? 1 : 0;
        QVERIFY2(info.videoPackets >= unrepaired.videoPackets - torn &&
                     info.audioPackets >= unrepaired.audioPackets - torn,
                 qPrintable(QString("%1 video and %2 audio packets, %3 and %4 before")
                                .arg(info.videoPackets)
                                .arg(info.audioPackets)
                                .arg(unrepaired.videoPackets)
                                .arg(unrepaired.audioPackets)));
        const double duration = info.duration;
        QVERIFY2(duration >= seconds - 1.0 / kFps - 0.001 && duration <= seconds + 0.05,
                 qPrintable(QString::number(duration)));
        QVERIFY2(info.audioDuration >= seconds - 1.0, qPrintable(QString::number(info.audioDuration)));
        // A seek lands on the keyframe at or before its target, and keyframes are at most two seconds apart.
        const double target = duration * 3 / 4;
        const auto found = mediaprobe::videoPacketAfterSeek(cut, target);
        QVERIFY2(found.ok, qPrintable(found.error));
        QVERIFY2(found.value > 0 && found.value >= target - 2.0 && found.value <= target + 0.1,
                 qPrintable(QString("seek to %1 found %2").arg(target).arg(found.value)));
        // The completed file reads as well, to the end.
        const mediaprobe::Probe full = probe(path);
        QVERIFY2(full.ok, qPrintable(full.error));
        QVERIFY2(std::abs(full.duration - seconds) < 0.1, qPrintable(QString::number(full.duration)));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCrashSafe)
#include "tst_crashsafe.moc"
