// The completion of cut recordings when what a crash left is not only a torn last chunk: damaged chunk
// headers, sizes that claim gigabytes, a slow disk under a cancel.
#include <QTest>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;

namespace {

quint32 le32(const QByteArray& b)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QByteArray bytes32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

struct Chunk
{
    qint64 pos = 0;
    qint64 end = 0; // past its pad byte
    bool data = false;
};

// The chunks of an AVI's movi lists as a reader walks them, up to the last whole one; `torn` says
// where a chunk that runs past the file's end begins (-1: none).
std::vector<Chunk> chunksOf(const QString& path, qint64* torn = nullptr)
{
    std::vector<Chunk> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const qint64 size = f.size();
    qint64 pos = 12;
    for (; pos + 12 <= size; pos += 8 + ((le32((f.seek(pos + 4), f.read(4))) + 1) & ~1u)) {
        f.seek(pos);
        if (f.read(4) == "LIST" && (f.seek(pos + 8), f.read(4)) == "movi")
            break;
    }
    pos += 12;
    if (torn)
        *torn = -1;
    while (pos + 8 <= size) {
        f.seek(pos);
        const QByteArray tag = f.read(4);
        const quint32 n = le32(f.read(4));
        if (tag == "RIFF" || tag == "LIST") {
            pos += 12;
            continue;
        }
        if (pos + 8 + qint64(n) > size) {
            if (torn)
                *torn = pos;
            break;
        }
        const bool data = tag.endsWith("dc") || tag.endsWith("wb");
        out.push_back(Chunk{pos, pos + 8 + qint64(n) + (n & 1), data});
        pos = out.back().end;
    }
    return out;
}

struct Packet
{
    int stream = 0;
    QByteArray digest;
    bool operator==(const Packet& o) const { return stream == o.stream && digest == o.digest; }
};

// Every packet libavformat reads from the file, as the file stores it (no parser joins or splits).
mediaprobe::Read<std::vector<Packet>> packetsOf(const QString& path)
{
    mediaprobe::Read<std::vector<Packet>> r;
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        r.error = "cannot open " + path;
        return r;
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        r.value.push_back(
            Packet{pkt->stream_index,
                   QCryptographicHash::hash(
                       QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size),
                       QCryptographicHash::Md5)});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    r.ok = true;
    return r;
}

// A recording of `frames` MJPEG frames with sound, cut by a kill as it writes (tests/morphex/cut_child).
bool recordAndKill(const QString& path, int frames, int frameBytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/cut_child",
                {path, QString::number(frames), QString::number(frameBytes)});
    if (!child.waitForStarted(10000) || !(child.canReadLine() || child.waitForReadyRead(120000)) ||
        child.readLine().trimmed() != "ready")
        return false;
    child.kill();
    return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

int repairIn(const QString& folder)
{
    int repaired = -1;
    return MX_RepairUnfinished(QFile::encodeName(folder).constData(), &repaired) == MX_OK ? repaired : -1;
}

enum class Damage
{
    None,      // the torn chunk cut off: the last whole chunk ends the file
    FirstSize, // the first chunk's size reads 0xFFFFFFF0
    Zeroed,    // 8 zero bytes over a header
    ZeroBlock, // 4 KiB of zeros from a header on
    IdByte,    // a byte of a chunk's id flipped
    List,      // a LIST movi header written over a chunk's header
    Riff,      // a RIFF AVIX header written over a chunk's header
    SizeUp,    // a chunk's size one too big
};

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestMorphexCompleter : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        morphex::test::Reset();
        morphex::test::SlowRepairReads(0);
        morphex::test::ClearRepairIo();
    }

    // A frame that claims nearly 4 GiB on a sparse file: its key test reads a bounded head of it, not
    // a buffer of the size it claims; with no slice in that head it is not taken for a keyframe.
    // First in this program, so the high-water mark of its memory is still low.
    void frameClaimingGigabytesCompletesInFlatMemory()
    {
        QTemporaryDir dir;
        const QString clean = dir.filePath("clean.avi");
        void* h = setUp(MX_VIDEO_I420, clean);
        QVERIFY(h);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(i, false), i, i * 1000 / kFps), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const std::vector<Chunk> chunks = chunksOf(clean);
        QVERIFY(!chunks.empty());
        const quint32 claim = 0xFF000000u;
        const QString sparse = dir.filePath("sparse.avi");
        {
            QFile f(sparse);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents(clean).left(int(chunks[0].pos)));
            f.write("00dc" + bytes32(claim));
            QVERIFY(f.resize(chunks[0].pos + 8 + claim));
        }
        QFile(sparse + ".unfinished").open(QIODevice::WriteOnly);
        QFile::remove(clean);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QCOMPARE(repairIn(dir.path()), 1);
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < (64 << 10),
                 qPrintable(QString("memory grew by %1 KiB").arg(after.ru_maxrss - before.ru_maxrss)));
        // The idx1 entry of that one frame: not a keyframe.
        QFile f(sparse);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), chunks[0].pos + 8 + claim + 8 + 16);
        f.seek(f.size() - 16);
        QCOMPARE(f.read(4), QByteArray("00dc"));
        QCOMPARE(le32(f.read(4)), 0u);
    }

    // A recording cut by a kill, with damage where its chunks lie: completed, it keeps every packet of
    // the same file without the damage but those of the chunks the damage touches, and decodes. The
    // header fields and JUNK chunks are written only once its index is on the disk.
    void damageCostsOnlyTheChunksItTouches_data()
    {
        QTest::addColumn<int>("frameBytes"); // 0: small JPEGs
        QTest::addColumn<int>("frames");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("at"); // the data chunk damaged: from the start, or < 0 from the end
        const int n = 3 * kFps;
        QTest::newRow("none, the last whole chunk ends the file") << 0 << n << Damage::None << 0;
        QTest::newRow("the first chunk's size") << 0 << n << Damage::FirstSize << 0;
        QTest::newRow("a header zeroed") << 0 << n << Damage::Zeroed << 100;
        QTest::newRow("a 4 KiB block of zeros") << 0 << n << Damage::ZeroBlock << 100;
        QTest::newRow("an id byte flipped") << 0 << n << Damage::IdByte << 100;
        QTest::newRow("a LIST header over a header") << 0 << n << Damage::List << 100;
        QTest::newRow("a RIFF header over a header") << 0 << n << Damage::Riff << 100;
        QTest::newRow("a size one too big") << 0 << n << Damage::SizeUp << 100;
        QTest::newRow("a size one too big, the next one") << 0 << n << Damage::SizeUp << 101;
        QTest::newRow("the last whole chunk before the torn one") << 0 << n << Damage::Zeroed << -1;
        QTest::newRow("a header zeroed past the 1 GiB point") << (2 << 20) << 540 << Damage::Zeroed << -20;
    }
    void damageCostsOnlyTheChunksItTouches()
    {
        QFETCH(int, frameBytes);
        QFETCH(int, frames);
        QFETCH(Damage, damage);
        QFETCH(int, at);
        // Past 1 GiB on a file system of the test's own: the page cache, not a disk, takes the gigabytes.
        std::optional<vistro::test::SmallFileSystem> disk;
        QTemporaryDir tmp;
        QString base = tmp.path();
        if (frameBytes) {
            disk.emplace(qint64(frameBytes) * frames * 2 + (256 << 20));
            VISTRO_SKIP_UNLESS_MOUNTED(*disk);
            base = disk->path();
        }
        QVERIFY(QDir(base).mkpath("whole") && QDir(base).mkpath("damaged"));
        const QString whole = base + "/whole/cut.avi";
        const QString damaged = base + "/damaged/cut.avi";
        QVERIFY(recordAndKill(whole, frames, frameBytes));
        QVERIFY(QFile::exists(whole + ".unfinished"));
        // Cut at its last whole chunk, then a torn one after it, whatever the kill left.
        qint64 torn = -1;
        std::vector<Chunk> chunks = chunksOf(whole, &torn);
        QVERIFY(chunks.size() > 10);
        {
            QFile f(whole);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(chunks.back().end));
            f.seek(chunks.back().end);
            f.write("01wb" + bytes32(100000) + QByteArray(999, '\x11'));
        }
        QVERIFY(QFile::copy(whole, damaged));
        QFile(damaged + ".unfinished").open(QIODevice::WriteOnly);
        std::vector<Chunk> data;
        for (const Chunk& c : chunks) {
            if (c.data)
                data.push_back(c);
        }
        const Chunk target = data[size_t(at >= 0 ? at : int(data.size()) + at)];
        qint64 from = target.pos;
        QByteArray bytes;
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(target.pos);
            const QByteArray header = f.read(8);
            switch (damage) {
            case Damage::None:
                QVERIFY(f.resize(chunks.back().end));
                from = chunks.back().end;
                break;
            case Damage::FirstSize:
                bytes = bytes32(0xFFFFFFF0u);
                from += 4;
                break;
            case Damage::Zeroed:
                bytes = QByteArray(8, '\0');
                break;
            case Damage::ZeroBlock:
                bytes = QByteArray(4096, '\0');
                break;
            case Damage::IdByte:
                bytes = header.left(1);
                bytes[0] = char(bytes[0] ^ 0x04);
                break;
            case Damage::List:
                bytes = "LIST" + bytes32(4) + "movi";
                break;
            case Damage::Riff:
                bytes = "RIFF" + bytes32(1 << 20) + "AVIX";
                break;
            case Damage::SizeUp:
                bytes = bytes32(le32(header.mid(4)) + 1);
                from += 4;
                break;
            }
            f.seek(from);
            f.write(bytes);
        }
        const qint64 to = from + bytes.size();
        std::vector<size_t> touched;
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i].pos < to && from < data[i].end)
                touched.push_back(i);
        }

        QCOMPARE(repairIn(base + "/whole"), 1);
        const auto expected = packetsOf(whole);
        QVERIFY2(expected.ok, qPrintable(expected.error));
        QCOMPARE(expected.value.size(), data.size());
        morphex::test::ClearRepairIo();
        QCOMPARE(repairIn(base + "/damaged"), 1);
        QVERIFY(!QFile::exists(damaged + ".unfinished"));

        const auto found = packetsOf(damaged);
        QVERIFY2(found.ok, qPrintable(found.error));
        // Every packet the damage did not touch, in order; a touched chunk may still be read.
        size_t j = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            if (std::find(touched.begin(), touched.end(), i) != touched.end())
                continue;
            while (j < found.value.size() && !(found.value[j] == expected.value[i]))
                ++j;
            QVERIFY2(j < found.value.size(),
                     qPrintable(QString("packet %1 of %2 is lost").arg(i).arg(data.size())));
            ++j;
        }
        QVERIFY2(found.value.size() <= expected.value.size(),
                 qPrintable(
                     QString("%1 packets, %2 without the damage").arg(found.value.size()).arg(data.size())));
        const mediaprobe::Probe info = mediaprobe::probe(damaged, mediaprobe::CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoFrames, info.videoPackets);

        // The index, a sync, and only then the header fields and JUNK chunks before it.
        const std::vector<morphex::test::RepairIo> io = morphex::test::RepairJournal();
        QVERIFY(io.size() >= 4);
        QCOMPARE(io[0].kind, 'w');
        QCOMPARE(io[1].kind, 's');
        for (size_t i = 2; i + 2 < io.size(); ++i) {
            QCOMPARE(io[i].kind, 'w');
            QVERIFY(io[i].at + io[i].bytes <= io[0].at);
        }
        QCOMPARE(io[io.size() - 2].kind, 't');
        QCOMPARE(io.back().kind, 's');
        if (damage == Damage::None)
            QCOMPARE(QFileInfo(damaged).size(), QFileInfo(whole).size());
    }

    // A cancel raised while a large file is walked on a slow disk ends the completion at the next
    // read; the file is as it was and its marker stays, for the next start.
    void cancelOnASlowDiskStopsAtTheNextRead()
    {
        QTemporaryDir dir;
        const QString cut = dir.filePath("cut.avi");
        QVERIFY(recordAndKill(cut, 10 * kFps, 0));
        const QByteArray before = contents(cut);
        QVERIFY(chunksOf(cut).size() > 500);
        morphex::test::SlowRepairReads(20);
        const QByteArray folder = QFile::encodeName(dir.path());
        int cancel = 0;
        int repaired = -1;
        int rc = MX_OK;
        std::thread repair(
            [&] { rc = MX_RepairUnfinishedEx(folder.constData(), &cancel, nullptr, nullptr, &repaired); });
        QTRY_VERIFY_WITH_TIMEOUT(morphex::test::RepairReads() >= 20, 30000);
        const int64_t readsAtCancel = morphex::test::RepairReads();
        __atomic_store_n(&cancel, 1, __ATOMIC_RELEASE);
        repair.join();
        morphex::test::SlowRepairReads(0);
        QCOMPARE(rc, MX_ERR_CANCELLED);
        QVERIFY2(morphex::test::RepairReads() - readsAtCancel <= 1,
                 qPrintable(
                     QString("%1 reads after the cancel").arg(morphex::test::RepairReads() - readsAtCancel)));
        QVERIFY(morphex::test::RepairJournal().empty());
        QVERIFY(contents(cut) == before);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(repairIn(dir.path()), 1);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleter)
#include "tst_completer.moc"
