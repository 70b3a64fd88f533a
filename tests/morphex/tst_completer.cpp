// The completion of cut recordings when what a crash left is not only a torn last chunk: sizes that claim
// gigabytes, a part past what its sizes can say, a completion or a stop killed inside an index, padded
// frames, a slow disk under a cancel. Damaged chunks have a unit of their own (tst_completerdamage).
#include <QTest>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "AviIndex.h"
#include "CutRecording.h"
#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"
// The MPEG audio frame length by which the completion judges a sound chunk's size.
#include "../../platform/morphex/src/HeadFilter.h"
#include "../../platform/morphex/src/Riff.h"

using namespace fixture;
using namespace cutrec;

namespace {

// The recording cut at its last whole chunk, then 64 KiB of a torn video chunk after it.
bool tornAfterLastChunk(const QString& path, const std::vector<Chunk>& chunks)
{
    const QByteArray torn = "00dc" + bytes32(100000) + QByteArray(65536, '\x11');
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.resize(chunks.back().end) && f.seek(chunks.back().end) &&
           f.write(torn) == torn.size();
}

} // namespace

class TestMorphexCompleter : public QObject
{
    Q_OBJECT
private:
    // The header of the recording at `clean`, then a video chunk of each size in `claims` holding
    // nothing but a hole (a sparse file: no disk space is taken).
    static bool writeSparseFrames(const QString& clean, const QString& sparse,
                                  const std::vector<quint32>& claims)
    {
        const std::vector<Chunk> chunks = chunksOf(clean);
        QFile f(sparse);
        if (chunks.empty() || !f.open(QIODevice::WriteOnly))
            return false;
        qint64 at = chunks[0].pos;
        f.write(contents(clean).left(int(at)));
        for (quint32 claim : claims) {
            if (!f.seek(at) || f.write("00dc" + bytes32(claim)) != 8)
                return false;
            at += 8 + claim + (claim & 1);
        }
        return f.resize(at);
    }

    // A recording of `frames` frames with sound, stopped as the user stops it: the writer's own idx1
    // ends it.
    static bool recordAndStop(const QString& path, int frames)
    {
        void* h = setUp(MX_VIDEO_MJPEG, path);
        if (!h)
            return false;
        Tone tone(AudioFormat{});
        bool fed = true;
        for (int i = 0; i < frames && fed; ++i) {
            const int stamp = i * 1000 / kFps;
            fed = feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, stamp) == MX_OK &&
                  feedAudio(h, tone.next(), i, stamp) == MX_OK &&
                  feedAudio(h, tone.next(), i, stamp + 20) == MX_OK;
        }
        return MX_DestroyHandle(h) == MX_OK && fed;
    }

    // Lays `bytes` as a cut file in `folder` and completes it, with what it told. Empty when it was
    // completed, else what went wrong.
    static QString completeCopy(const QString& folder, const QByteArray& bytes, cutrec::Tellings* told)
    {
        const QString path = folder + "/cut.avi";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return "cannot write the copy";
        f.close();
        QFile(path + ".unfinished").open(QIODevice::WriteOnly);
        if (cutrec::repairTelling(folder, told) != 1 || told->empty() ||
            told->back().event != MX_REPAIR_COMPLETED)
            return "not completed";
        return QString();
    }

    // Completes `bytes` as a cut file in `folder`: completed with no damage told. Empty when so, else
    // what went wrong.
    static QString completeQuietly(const QString& folder, const QByteArray& bytes)
    {
        cutrec::Tellings told;
        if (const QString why = completeCopy(folder, bytes, &told); !why.isEmpty())
            return why;
        if (told.size() != 1 || told[0].event != MX_REPAIR_COMPLETED)
            return QString("told %1 events, the first %2")
                .arg(told.size())
                .arg(told.empty() ? -1 : told[0].event);
        return QString();
    }

private slots:
    void init() { cutrec::resetRepairControl(); }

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
        QVERIFY(writeSparseFrames(clean, sparse, {claim}));
        QFile(sparse + ".unfinished").open(QIODevice::WriteOnly);
        QFile::remove(clean);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        morphex::test::ClearRepairIo();
        QCOMPARE(repairIn(dir.path()), 1);
        getrusage(RUSAGE_SELF, &after);
        // No read larger than the header's 1 MiB: the frame's head is read in 4 KiB, then 64 KiB.
        QVERIFY2(morphex::test::RepairLargestRead() <= (1 << 20),
                 qPrintable(QString("a read of %1 bytes").arg(morphex::test::RepairLargestRead())));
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

    // Two frames claiming nearly 4 GiB each (a sparse file): their part holds more than its 32-bit sizes
    // can say, so the file is left as it was and told, not given sizes that wrap.
    void aPartPastWhatItsSizesCanSayIsLeft()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("cut"));
        const QString clean = dir.filePath("clean.avi");
        void* h = setUp(MX_VIDEO_I420, clean);
        QVERIFY(h);
        QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(0, false), 0, 0), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const QString sparse = dir.filePath("cut/sparse.avi");
        QVERIFY(writeSparseFrames(clean, sparse, {0xFF000000u, 0xFF000000u}));
        QFile(sparse + ".unfinished").open(QIODevice::WriteOnly);
        const qint64 size = QFileInfo(sparse).size();
        QVERIFY(size > (qint64(1) << 32));
        QFile f(sparse);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(1 << 20);
        f.close();

        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(dir.filePath("cut"), &told), 0);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_DAMAGED);
        QCOMPARE(QFileInfo(sparse).size(), size);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(1 << 20) == head);
        QVERIFY(QFile::exists(sparse + ".unfinished"));
    }

    // A completion killed once its index is on the disk, before the header's fields (and, in the second
    // row, after it gave the torn tail back): the next one finds that index naming every chunk it walks
    // and completes the file byte for byte as one uninterrupted completion does.
    void completionKilledAfterItsIndexCompletesTheSame_data()
    {
        QTest::addColumn<bool>("tailGivenBack");
        QTest::newRow("the index written") << false;
        QTest::newRow("the index written, the torn tail given back") << true;
    }
    void completionKilledAfterItsIndexCompletesTheSame()
    {
        QFETCH(bool, tailGivenBack);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QString once = dir.path() + "/a/cut.avi";
        const QString twice = dir.path() + "/b/cut.avi";
        QVERIFY(recordAndKill(once, 2 * kFps, 0));
        const std::vector<Chunk> chunks = chunksOf(once);
        const auto first = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.data; });
        QVERIFY(first != chunks.end());
        // A torn chunk after the last whole one, for the completion to give back.
        QVERIFY(tornAfterLastChunk(once, chunks));
        const QByteArray cut = contents(once);
        QCOMPARE(repairIn(dir.path() + "/a"), 1);
        const QByteArray completed = contents(once);
        QVERIFY(completed.size() < cut.size());

        // What the disk holds at the kill: the completed file from its first chunk on, the cut file's
        // header before it.
        QByteArray killed = cut.left(int(first->pos)) + completed.mid(int(first->pos));
        if (!tailGivenBack)
            killed += cut.mid(completed.size());
        {
            QFile f(twice);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(killed) == killed.size());
        }
        QFile(twice + ".unfinished").open(QIODevice::WriteOnly);
        QCOMPARE(repairIn(dir.path() + "/b"), 1);
        QVERIFY(!QFile::exists(twice + ".unfinished"));
        QVERIFY(contents(twice) == completed);
    }

    // A stop killed while it writes idx1: cut at any byte of it, the file completes to the packets of the
    // stop up to its last whole chunk, told as no damage; its idx1 names the chunks the stop's names.
    // The entries read as 16-byte chunks: a cut less than 8 bytes past one must not make it a frame.
    void cutInsideAStopsIndexCompletesAsTheStop_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("offset"); // bytes of idx1 that reached the file; -1: every byte of it
        for (int k : {40, 44, 48, 52, 56, 60, 100, 1000, 5000, 10000, 10004})
            QTest::addRow("idx1 + %d", k) << 10 * kFps << k;
        QTest::newRow("every byte of a short one's idx1") << kFps << -1;
    }
    void cutInsideAStopsIndexCompletesAsTheStop()
    {
        QFETCH(int, frames);
        QFETCH(int, offset);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("cut"));
        const QString stopped = dir.filePath("stopped.avi");
        QVERIFY(recordAndStop(stopped, frames));
        const QByteArray bytes = contents(stopped);
        const std::vector<Chunk> chunks = chunksOf(stopped);
        const auto idx1 = std::find_if(chunks.begin(), chunks.end(), [&bytes](const Chunk& c) {
            return bytes.mid(int(c.pos), 4) == "idx1";
        });
        QVERIFY(idx1 != chunks.end());
        const auto stop = packetsOf(stopped);
        QVERIFY2(stop.ok, qPrintable(stop.error));
        const std::vector<IndexEntry> stopIndex = idx1Of(stopped);
        QCOMPARE(stopIndex.size(), stop.value.size());
        const qint64 from = offset < 0 ? idx1->pos : idx1->pos + offset;
        const qint64 to = offset < 0 ? idx1->end : from + 1;
        QVERIFY(to <= bytes.size());
        for (qint64 cut = from; cut < to; ++cut) {
            const QString at = QString("cut at idx1 + %1").arg(cut - idx1->pos);
            const QString why = completeQuietly(dir.filePath("cut"), bytes.left(int(cut)));
            QVERIFY2(why.isEmpty(), qPrintable(at + ": " + why));
            const QString path = dir.filePath("cut/cut.avi");
            for (bool scanning : {false, true}) {
                const auto found = packetsOf(path, nullptr, scanning);
                QVERIFY2(found.ok, qPrintable(at + ": " + found.error));
                QVERIFY2(found.value == stop.value, qPrintable(QString("%1: %2 packets, the stop has %3")
                                                                   .arg(at)
                                                                   .arg(found.value.size())
                                                                   .arg(stop.value.size())));
            }
            const std::vector<IndexEntry> index = idx1Of(path);
            QVERIFY2(index.size() == stopIndex.size() &&
                         std::equal(index.begin(), index.end(), stopIndex.begin(),
                                    [](const IndexEntry& a, const IndexEntry& b) {
                                        return a.tag == b.tag && a.pos == b.pos && a.size == b.size;
                                    }),
                     qPrintable(at + ": its idx1 is not the stop's"));
        }
    }

    // An H.264 recording names its codec twice (strh's handler, strf's compression): with either damaged
    // the other still says H.264, and the index flags only its key frames as keys, as a clean
    // completion's does.
    void h264IsKnownByEitherCodecName_data()
    {
        QTest::addColumn<QByteArray>("element"); // whose codec name is damaged
        QTest::addColumn<int>("offset");         // of the name in its data
        QTest::newRow("strh's handler") << QByteArray("strh") << 4;
        QTest::newRow("strf's compression") << QByteArray("strf") << 16;
    }
    void h264IsKnownByEitherCodecName()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, offset);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("whole") && QDir(tmp.path()).mkpath("damaged"));
        const QString whole = tmp.path() + "/whole/cut.avi";
        const QString damaged = tmp.path() + "/damaged/cut.avi";
        QVERIFY(recordAndKill(whole, 3 * kFps, 0, "h264"));
        QVERIFY(QFile::copy(whole, damaged));
        QFile(damaged + ".unfinished").open(QIODevice::WriteOnly);
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray head = f.read(4096);
            const int at = head.indexOf(element) + 8 + offset;
            QCOMPARE(head.mid(at, 4), QByteArray("H264"));
            QVERIFY(f.seek(at) && f.write(QByteArray("\x13\x37\x00\x42", 4)) == 4);
        }
        QCOMPARE(repairIn(tmp.path() + "/whole"), 1);
        QCOMPARE(repairIn(tmp.path() + "/damaged"), 1);
        const auto keysOf = [](const QString& path) {
            const QByteArray b = fixture::contents(path);
            const cutrec::View v{reinterpret_cast<const uchar*>(b.constData()), b.size()};
            const aviindex::Index x = aviindex::indexOf(v, aviindex::headerOf(v));
            std::vector<bool> keys;
            for (const aviindex::Entry& e : x.streams.at(0))
                keys.push_back(e.key);
            return keys;
        };
        const std::vector<bool> keys = keysOf(whole);
        QVERIFY(std::count(keys.begin(), keys.end(), false) > 0);
        QVERIFY(keysOf(damaged) == keys);
    }

    // The search for a completion's own head, where it reads bytes of its own, looks only where the byte
    // test says a head may open; the test of many offsets at once finds exactly the offsets the byte test
    // finds, one lane width at a time or another, with up to six last bytes of ids (past four, the byte
    // test alone). Seeded random keys and blocks, drawn from few byte values so that hits are many.
    void headFilterFindsWhatTheByteTestFinds()
    {
        std::mt19937 random(4242);
        const auto byteOf = [&](int k) { return uint8_t(random() % uint32_t(k)); };
        for (int round = 0; round < 3000; ++round) {
            uint8_t alphabet[8];
            for (uint8_t& b : alphabet)
                b = uint8_t(random());
            morphex::HeadKey key;
            key.first[0] = alphabet[byteOf(8)];
            key.first[1] = alphabet[byteOf(8)];
            key.second[0] = alphabet[byteOf(8)];
            key.second[1] = alphabet[byteOf(8)];
            for (int lasts = 1 + byteOf(6); lasts > 0; --lasts)
                key.addLast(alphabet[byteOf(8)]);
            const size_t n = 1 + random() % 200;
            std::vector<uint8_t> block(n + 3);
            for (uint8_t& b : block)
                b = alphabet[byteOf(8)];
            const size_t from = random() % n;
            size_t want = from;
            while (want < n && !key.mayOpen(block.data() + want))
                ++want;
            const size_t got = morphex::firstHeadFrom(block.data(), from, n, key);
            QVERIFY2(got == want, qPrintable(QString("round %1: %2, not %3").arg(round).arg(got).arg(want)));
            // Each width on its own skips only offsets where no head opens.
            const auto skipsRight = [&](size_t skipped) { return skipped <= want && skipped >= from; };
            if (key.lasts <= 4) {
                QVERIFY(skipsRight(morphex::headfilter::skipLanes16(block.data(), from, n, key)));
#ifdef MORPHEX_SCAN_AVX2
                if (morphex::haveAvx2())
                    QVERIFY(skipsRight(morphex::headfilter::skipLanes32(block.data(), from, n, key)));
#endif
            }
        }
    }

    // Damage is read once: the look-ahead over it and what the file's tail asks of the same bytes share
    // one pass. Random bytes or zeros, after the last whole chunk or between two, take at most one read of
    // 64 KiB each beyond what the clean cut takes.
    void damageIsReadOnce_data()
    {
        QTest::addColumn<bool>("zeros");
        QTest::addColumn<bool>("between");
        QTest::newRow("random bytes after the last chunk") << false << false;
        QTest::newRow("random bytes between two chunks") << false << true;
        QTest::newRow("zeros after the last chunk") << true << false;
        QTest::newRow("zeros between two chunks") << true << true;
    }
    void damageIsReadOnce()
    {
        QFETCH(bool, zeros);
        QFETCH(bool, between);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("cut"));
        const QString path = dir.filePath("cut/cut.avi");
        QVERIFY(recordAndKill(path, 2 * kFps, 0));
        const std::vector<Chunk> chunks = chunksOf(path);
        QVERIFY(chunks.size() > 4);
        const QByteArray clean = contents(path).left(int(chunks.back().end));
        const auto readsFor = [&](const QByteArray& bytes, qint64* reads) -> QString {
            morphex::test::ClearRepairIo();
            cutrec::Tellings told;
            const QString why = completeCopy(dir.filePath("cut"), bytes, &told);
            *reads = morphex::test::RepairReads();
            return why;
        };
        qint64 cleanReads = 0;
        QString why = readsFor(clean, &cleanReads);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        constexpr int kSpan = 4 << 20;
        QByteArray damage(kSpan, '\0');
        std::mt19937 random(98);
        for (int i = 0; !zeros && i < kSpan; i += 4) {
            const quint32 v = random();
            memcpy(damage.data() + i, &v, 4);
        }
        QByteArray damaged = clean;
        damaged.insert(int(between ? chunks[chunks.size() / 2].end : chunks.back().end), damage);
        qint64 reads = 0;
        why = readsFor(damaged, &reads);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const qint64 blocks = kSpan / (64 << 10);
        QVERIFY2(reads <= cleanReads + blocks + 16,
                 qPrintable(QString("%1 reads, %2 for the clean cut").arg(reads).arg(cleanReads)));
    }

    // A camera pads its JPEG frames with zeros past their end marker. Each frame's end is read back over
    // the padding, never its body: the completion makes a few reads a chunk, however large the frames.
    void paddedFramesAreReadAtTheirEndOnly()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("cut"));
        const QString stopped = dir.filePath("stopped.avi");
        void* h = setUp(MX_VIDEO_MJPEG, stopped);
        QVERIFY(h);
        const int frames = kFps;
        for (int i = 0; i < frames; ++i) {
            const QByteArray frame = jpegFrame(i) + QByteArray(1 << 20, '\0');
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, frame, i, i * 1000 / kFps), MX_OK);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const QByteArray bytes = contents(stopped);
        const std::vector<Chunk> chunks = chunksOf(stopped);
        const auto idx1 = std::find_if(chunks.begin(), chunks.end(), [&bytes](const Chunk& c) {
            return bytes.mid(int(c.pos), 4) == "idx1";
        });
        QVERIFY(idx1 != chunks.end());
        morphex::test::ClearRepairIo();
        const QString why = completeQuietly(dir.filePath("cut"), bytes.left(int(idx1->pos)));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // A scan of each frame's megabyte of padding would take 16 reads of 64 KiB a frame.
        QVERIFY2(morphex::test::RepairReads() <= 3 * frames + 16,
                 qPrintable(QString("%1 reads for %2 frames").arg(morphex::test::RepairReads()).arg(frames)));
    }

    // A completion killed while it writes its own idx1 over the torn tail it gives back: what reached the
    // disk is a first part of that idx1 (a kill ends a write at a page's end: its 8-byte header is whole
    // unless it straddles one) and what the kill before left after it. Completed again, the file is byte
    // for byte what one uninterrupted completion makes, told as no damage.
    void completionCutInsideItsIndexCompletesTheSame()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QString once = dir.path() + "/a/cut.avi";
        QVERIFY(recordAndKill(once, 2 * kFps, 0));
        const std::vector<Chunk> chunks = chunksOf(once);
        QVERIFY(!chunks.empty());
        QVERIFY(tornAfterLastChunk(once, chunks));
        const QByteArray cut = contents(once);
        QCOMPARE(repairIn(dir.path() + "/a"), 1);
        const QByteArray completed = contents(once);
        const qint64 index = chunks.back().end;
        QCOMPARE(completed.mid(int(index), 4), QByteArray("idx1"));
        for (qint64 k = 0; index + k <= completed.size(); k += k ? 4 : 8) {
            QByteArray killed = cut;
            killed.replace(int(index), int(k), completed.mid(int(index), int(k)));
            const QString why = completeQuietly(dir.path() + "/b", killed);
            QVERIFY2(why.isEmpty(), qPrintable(QString("%1 bytes of the index: %2").arg(k).arg(why)));
            QVERIFY2(contents(dir.path() + "/b/cut.avi") == completed,
                     qPrintable(QString("%1 bytes of the index: not the uninterrupted completion").arg(k)));
        }
    }

    // Every MPEG audio header (layers I-III of MPEG-1, 2 and 2.5, every bitrate, sample rate and pad bit)
    // gives the frame length the standard's formula gives, from the standard's own bitrates; the
    // reserved values give none.
    void mpegAudioFrameLengthsAreTheStandards()
    {
        // kbit/s for bitrate indices 1-14: MPEG-1 layers I, II, III; MPEG-2 and 2.5 layer I, layers II/III.
        static const int kV1[3][14] = {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                       {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
        static const int kV2[2][14] = {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
        struct Version
        {
            int bits;
            int rates[3];
        };
        static const Version kVersions[] = {
            {3, {44100, 48000, 32000}}, {2, {22050, 24000, 16000}}, {0, {11025, 12000, 8000}}};
        QStringList wrong;
        for (const Version& v : kVersions) {
            for (int layer = 1; layer <= 3; ++layer) {
                for (int b = 0; b < 16; ++b) {
                    for (int r = 0; r < 4; ++r) {
                        for (int pad = 0; pad < 2; ++pad) {
                            const uint8_t h[4] = {0xFF, uint8_t(0xE0 | v.bits << 3 | (4 - layer) << 1 | 1),
                                                  uint8_t(b << 4 | r << 2 | pad << 1), 0};
                            int want = -1;
                            if (b > 0 && b < 15 && r < 3) {
                                const int kbits =
                                    v.bits == 3 ? kV1[layer - 1][b - 1] : kV2[layer == 1 ? 0 : 1][b - 1];
                                const int bits = kbits * 1000;
                                const int rate = v.rates[r];
                                want = layer == 1
                                           ? (12 * bits / rate + pad) * 4
                                           : (layer == 3 && v.bits != 3 ? 72 : 144) * bits / rate + pad;
                            }
                            const int got = morphex::riff::mpegAudioFrameBytes(h);
                            if (got != want)
                                wrong
                                    << QString("version bits %1, layer %2, bitrate index %3, rate index %4, "
                                               "pad %5: %6, the standard's %7")
                                           .arg(v.bits)
                                           .arg(layer)
                                           .arg(b)
                                           .arg(r)
                                           .arg(pad)
                                           .arg(got)
                                           .arg(want);
                        }
                    }
                }
            }
        }
        // The reserved version and layer are no header.
        const uint8_t reservedVersion[4] = {0xFF, 0xE0 | 1 << 3 | 1 << 1 | 1, 0x90, 0};
        const uint8_t reservedLayer[4] = {0xFF, 0xE0 | 3 << 3 | 1, 0x90, 0};
        QCOMPARE(morphex::riff::mpegAudioFrameBytes(reservedVersion), -1);
        QCOMPARE(morphex::riff::mpegAudioFrameBytes(reservedLayer), -1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // A cancel raised during the last read of the walk is seen before anything is written: the file is
    // as it was and keeps its marker.
    void cancelAfterTheLastReadWritesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        QVERIFY(recordAndKill(dir.path() + "/a/cut.avi", 2 * kFps, 0));
        QVERIFY(QFile::copy(dir.path() + "/a/cut.avi", dir.path() + "/b/cut.avi"));
        QFile(dir.path() + "/b/cut.avi.unfinished").open(QIODevice::WriteOnly);
        const QByteArray before = contents(dir.path() + "/b/cut.avi");
        morphex::test::ClearRepairIo();
        QCOMPARE(repairIn(dir.path() + "/a"), 1);
        const int64_t reads = morphex::test::RepairReads();

        morphex::test::ClearRepairIo();
        int cancel = 0;
        morphex::test::CancelRepairsAfterReads(&cancel, reads);
        int repaired = -1;
        const QByteArray folder = QFile::encodeName(dir.path() + "/b");
        QCOMPARE(MX_RepairUnfinishedEx(folder.constData(), &cancel, nullptr, nullptr, &repaired),
                 MX_ERR_CANCELLED);
        QCOMPARE(repaired, 0);
        QCOMPARE(morphex::test::RepairReads(), reads);
        QVERIFY(morphex::test::RepairJournal().empty());
        QVERIFY(contents(dir.path() + "/b/cut.avi") == before);
        QVERIFY(QFile::exists(dir.path() + "/b/cut.avi.unfinished"));
        morphex::test::ClearRepairIo();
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
