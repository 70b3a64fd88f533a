// Every cut a kill can make while an index is written, swept byte by byte instead of sampled: a stop
// killed anywhere from its last two chunks through the end of its idx1; a recording killed anywhere in
// its switch to a new RIFF part past 1 GiB (the first part's last chunks, its ix## and idx1, the new part's
// headers, its first chunk); and a completion killed after each of its writes, and at every byte inside
// each that changes the file (a kill stops a write at a page's end, which may fall anywhere in it). Each cut
// is completed by a repair of its folder and must come out as a clean stop of the chunks whole before the
// cut: completed with no damage told, its own index naming exactly those chunks (ids, sizes, key flags) as
// the stop's index names them, its header fields agreeing, libavformat reading the stop's packets in the
// stop's order; a cut inside the stop's trailer, the stop's very bytes; a completion cut short, the bytes of
// one uninterrupted completion.
//
// A cut is made in place: the one working copy is cut down to where the swept span begins, that span
// put back up to the cut from the bytes saved of it, and the header put back as the writer had it at
// that byte. The two-part file is never copied, and is sparse (the frames' padding punched out).
//
//   VISTRO_REPAIRSEARCH=large   also the two-part recording past 1 GiB (on a tmpfs of its own)
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <unistd.h>

#include "AviIndex.h"
#include "CutRecording.h"
#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "SweepCut.h"
#include "SweepRecordings.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace completersweep;

// The completion the journal last counted run again on the file `lay` puts down, with each of its reads
// failing in turn: each told MX_REPAIR_FAILED with the read's errno and the file left as `before` (and
// its marker, where `markerKept`).
void eachReadFailingLeavesIt(const Recording& r, const std::function<bool()>& lay, const Completed& before,
                             bool markerKept)
{
    const int64_t reads = morphex::test::RepairReads();
    QVERIFY(reads > 3);
    for (int64_t n = 0; n < reads; ++n) {
        QVERIFY(lay());
        morphex::test::FailCall(morphex::test::Fault("AviCompleter::read", EIO).after(int(n)).times(1));
        const Told told = repair(r);
        morphex::test::ClearFaults();
        const QString at = QString("read %1 of %2 failing: ").arg(n).arg(reads);
        QVERIFY2(told.repaired == 0 && told.events.size() == 1 && told.events[0].first == MX_REPAIR_FAILED &&
                     told.events[0].second == EIO,
                 qPrintable(at + telling(told)));
        QVERIFY2(Completed::of(r).firstDifference(before) < 0, qPrintable(at + "the file changed"));
        QVERIFY2(!markerKept || QFile::exists(r.path + ".unfinished"), qPrintable(at + "its marker is gone"));
    }
}

class TestMorphexCompleterSweep : public QObject
{
    Q_OBJECT
    // The cuts are completed on a file system in memory, where a repair's data syncs cost nothing.
    std::optional<vistro::test::SmallFileSystem> m_disk;
    QTemporaryDir m_tmp;
    bool m_large = false;
    std::map<uint, std::unique_ptr<Recording>> m_onePart;
    std::map<uint, std::unique_ptr<Recording>> m_smallTwoParts;
    // The recordings past 1 GiB, by codec, each on a file system of its own (sparse once made).
    std::map<uint, std::pair<std::unique_ptr<vistro::test::SmallFileSystem>, std::unique_ptr<Recording>>>
        m_big;

    QString folderFor(const QString& name)
    {
        const QString folder = (m_disk->mounted() ? m_disk->path() : m_tmp.path()) + "/" + name;
        return QDir().mkpath(folder) ? folder : QString();
    }

    // Cuts at every byte of [from, to] of the recording, each completed and checked.
    void sweep(const Recording& r, qint64 from, qint64 to, const QString& what)
    {
        CutCheck check(r);
        Failures failures(what);
        for (qint64 cut = from; cut <= to; ++cut) {
            if (!cutAt(r, cut)) {
                failures.add(cut, r.where(cut), "the cut cannot be made");
                break;
            }
            const QString why = check.check(cut, repair(r));
            if (!why.isEmpty())
                failures.add(cut, r.where(cut), why);
        }
        qInfo("%s: %lld cuts", qPrintable(what), to - from + 1);
        QVERIFY2(failures.count() == 0, qPrintable(failures.summary()));
    }

    // A completion of the cut at `cut`, killed after each of its writes and at every byte inside each,
    // then completed again: the bytes of the uninterrupted completion, told as it was told (a clean cut:
    // no damage told; a damaged one, `damaged`: the damage it told, whatever it was).
    void killEveryWrite(const Recording& r, qint64 cut, const QString& what, bool damaged = false)
    {
        QVERIFY(cutAt(r, cut));
        const Completed before = Completed::of(r);
        morphex::test::ClearRepairIo();
        const Told once = repair(r);
        const std::vector<morphex::test::RepairIo> io = morphex::test::RepairJournal();
        const QString why = damaged ? completedTelling(once) : CutCheck(r).check(cut, once);
        QVERIFY2(why.isEmpty(), qPrintable(r.where(cut) + ", completed once: " + why));
        const QString replay = writesReplayable(r, io);
        QVERIFY2(replay.isEmpty(), qPrintable(replay));
        const Completed done = Completed::of(r);
        // (writes whole, bytes of the next). A byte a write puts where the same byte was leaves the file as
        // the byte before it did: no cut of its own.
        std::vector<std::pair<size_t, qint64>> kills;
        size_t steps = 0;
        for (const morphex::test::RepairIo& w : io) {
            if (w.kind == 's')
                continue;
            for (qint64 n = w.kind == 'w' ? 1 : w.bytes; n < w.bytes; ++n) {
                const QByteArray was = before.at(w.at + n - 1, 1);
                if (was.isEmpty() || was != done.at(w.at + n - 1, 1))
                    kills.push_back({steps, n});
            }
            kills.push_back({++steps, 0});
        }
        QVERIFY(steps >= 3);
        Failures failures(what + ", " + r.where(cut) + ", its completion killed");
        for (const auto& [writes, more] : kills) {
            const QString at = QString("after %1 writes and %2 bytes").arg(writes).arg(more);
            if (!killedCompletion(r, cut, io, writes, more, done)) {
                failures.add(qint64(writes), at, "the kill cannot be made");
                break;
            }
            morphex::test::ClearRepairIo();
            const Told again = repair(r);
            QString wrong = writesReplayable(r, morphex::test::RepairJournal());
            if (wrong.isEmpty() && (again.rc != MX_OK || again.repaired != 1 || !toldAsOnce(again, once)))
                wrong = QString("told %1, not %2").arg(telling(again), telling(once));
            const qint64 differs = wrong.isEmpty() ? Completed::of(r).firstDifference(done) : -1;
            if (differs >= 0)
                wrong = QString("not the bytes of one completion, from %1 on").arg(differs);
            if (!wrong.isEmpty())
                failures.add(qint64(writes) * 1000000 + more, at, wrong);
        }
        qInfo("%s: %zu kills", qPrintable(failures.what()), kills.size());
        QVERIFY2(failures.count() == 0, qPrintable(failures.summary()));
    }

    // The small two-part recording in `codec`, in a folder of its own.
    const Recording& smallTwoParts(uint codec)
    {
        std::unique_ptr<Recording>& r = m_smallTwoParts[codec];
        if (!r) {
            const Recording& one = onePart(codec);
            r = std::make_unique<Recording>();
            const QString folder = folderFor(codec == MX_VIDEO_H264 ? "h264-two" : "mjpeg-two");
            r->path = folder + "/cut.avi";
            if (one.path.isEmpty() || folder.isEmpty() || !makeSmallTwoParts(*r, one))
                r->path.clear();
        }
        return *r;
    }

    // A copy of the one-part recording damaged `before` data chunks before its last: that chunk's header
    // `zeroed`, and (`stray`) a byte put in before it. The copy is put back from there on; `cut` falls in
    // the last chunk.
    static Recording damagedCopy(const Recording& clean, int before, bool zeroed, bool stray, qint64* cut)
    {
        const View v{reinterpret_cast<const uchar*>(clean.stop.constData()), clean.stop.size()};
        std::vector<cutrec::Chunk> chunks = cutrec::chunksOf(v);
        chunks.pop_back(); // idx1
        Recording r = clean;
        const cutrec::Chunk& damaged = chunks[chunks.size() - 1 - size_t(before)];
        r.regionFrom = damaged.pos;
        r.region = r.stop.mid(int(r.regionFrom));
        // A cut lays the file from its region on: what an earlier row's completions wrote before this
        // row's region (a JUNK header over that row's damage) goes back to the stop's bytes here.
        QFile file(r.path);
        if (!file.open(QIODevice::ReadWrite) || file.write(r.stop.left(int(r.regionFrom))) != r.regionFrom)
            r.path.clear();
        *cut = (chunks.back().pos + chunks.back().end) / 2;
        if (zeroed)
            r.region.replace(0, 8, QByteArray(8, '\0'));
        if (stray) {
            r.region.insert(0, '\x5a');
            ++*cut;
        }
        r.stop.clear();
        return r;
    }

    const Recording& onePart(uint codec)
    {
        std::unique_ptr<Recording>& r = m_onePart[codec];
        if (!r) {
            r = std::make_unique<Recording>();
            const QString folder = folderFor(codec == MX_VIDEO_H264 ? "h264" : "mjpeg");
            r->path = folder + "/cut.avi";
            if (folder.isEmpty() || !makeOnePart(*r, codec))
                r->path.clear();
        }
        return *r;
    }

    // The recording past 1 GiB in `codec`, made once; QSKIPs where no file system can be mounted, and
    // has an empty path where it could not be made.
    const Recording* twoParts(uint codec)
    {
        auto& [disk, r] = m_big[codec];
        if (!r) {
            r = std::make_unique<Recording>();
            disk = std::make_unique<vistro::test::SmallFileSystem>(qint64(1300) << 20);
            if (disk->mounted() && QDir().mkpath(disk->path() + "/cut")) {
                r->path = disk->path() + "/cut/cut.avi";
                if (!makeTwoParts(*r, codec))
                    r->path.clear();
            }
        }
        return disk->mounted() ? r.get() : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_large = qEnvironmentVariable("VISTRO_REPAIRSEARCH") == "large";
        m_disk.emplace(64 << 20);
    }
    void init() { morphex::test::Reset(); }

    // A stop killed at every byte from the start of its last two chunks through the end of its idx1.
    void stopKilledAtEveryByteOfItsTrailer_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::newRow("MJPEG") << uint(MX_VIDEO_MJPEG);
        QTest::newRow("H.264 copied") << uint(MX_VIDEO_H264);
    }
    void stopKilledAtEveryByteOfItsTrailer()
    {
        QFETCH(uint, codec);
        const Recording& r = onePart(codec);
        QVERIFY2(!r.path.isEmpty(), "the recording could not be made");
        sweep(r, r.sweepFrom, r.sweepTo, QString("one part, %1").arg(QTest::currentDataTag()));
    }

    // A recording killed at every byte of its switch to a second RIFF part past 1 GiB: from the first
    // part's last two chunks through its ix## chunks and idx1, the new part's headers and its first chunk.
    void recordingKilledAtEveryByteOfThePartSwitch_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::newRow("small, MJPEG") << uint(MX_VIDEO_MJPEG);
        QTest::newRow("small, H.264 copied") << uint(MX_VIDEO_H264);
        QTest::newRow("MJPEG") << uint(MX_VIDEO_MJPEG);
        QTest::newRow("H.264 copied") << uint(MX_VIDEO_H264);
    }
    void recordingKilledAtEveryByteOfThePartSwitch()
    {
        QFETCH(uint, codec);
        if (QByteArray(QTest::currentDataTag()).startsWith("small")) {
            const Recording& r = smallTwoParts(codec);
            QVERIFY2(!r.path.isEmpty(), "the small two-part recording could not be made");
            sweep(r, r.sweepFrom, r.sweepTo, QTest::currentDataTag());
            return;
        }
        if (!m_large)
            QSKIP("the recordings past 1 GiB are swept with VISTRO_REPAIRSEARCH=large");
        const Recording* r = twoParts(codec);
        if (!r)
            QSKIP("mounting a file system of the test's own (tmpfs) failed or needs root");
        QVERIFY2(!r->path.isEmpty(), "the recording past 1 GiB could not be made");
        sweep(*r, r->sweepFrom, r->sweepTo, QString("two parts, %1").arg(QTest::currentDataTag()));
    }

    // A completion of a stop killed inside its last chunk, or inside idx1, killed in turn.
    void completionKilledAtEveryWrite_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<bool>("inIdx1"); // else inside the last chunk; two parts: inside the second part
        QTest::newRow("MJPEG, a torn last chunk") << uint(MX_VIDEO_MJPEG) << false;
        QTest::newRow("MJPEG, a torn idx1") << uint(MX_VIDEO_MJPEG) << true;
        QTest::newRow("H.264, a torn last chunk") << uint(MX_VIDEO_H264) << false;
        // Its index: the second part's ix## chunks and their super index entries.
        QTest::newRow("two parts, MJPEG, a torn chunk in the second") << uint(MX_VIDEO_MJPEG) << true;
        QTest::newRow("two parts, H.264, a torn chunk in the second") << uint(MX_VIDEO_H264) << true;
        QTest::newRow("small two parts, MJPEG, a torn chunk in the second") << uint(MX_VIDEO_MJPEG) << true;
        QTest::newRow("small two parts, H.264, a torn chunk in the second") << uint(MX_VIDEO_H264) << true;
        // The torn chunk's size then reads as one that fits once its first bytes are the index's.
        QTest::newRow("MJPEG, a last chunk two bytes short") << uint(MX_VIDEO_MJPEG) << false;
        QTest::newRow("small two parts, MJPEG, a chunk in the second two bytes short")
            << uint(MX_VIDEO_MJPEG) << true;
        // The first part's ix00 and ix01 naming a chunk with a bit of its size flipped: the sizes its
        // headers give are written back over them.
        QTest::newRow("small two parts, MJPEG, an ix00 and an ix01 size damaged")
            << uint(MX_VIDEO_MJPEG) << true;
        QTest::newRow("small two parts, H.264, an ix00 and an ix01 size damaged")
            << uint(MX_VIDEO_H264) << true;
    }
    void completionKilledAtEveryWrite()
    {
        QFETCH(uint, codec);
        QFETCH(bool, inIdx1);
        const bool short2 = QByteArray(QTest::currentDataTag()).endsWith("two bytes short");
        if (QByteArray(QTest::currentDataTag()).startsWith("small two parts")) {
            const Recording& small = smallTwoParts(codec);
            QVERIFY2(!small.path.isEmpty(), "the small two-part recording could not be made");
            const qint64 cut =
                short2 ? small.elements.upper_bound(small.inSecondPart)->first - 2 : small.inSecondPart;
            if (QByteArray(QTest::currentDataTag()).endsWith("size damaged")) {
                Recording damaged = small;
                std::vector<int> sizeFields;
                for (const char* ix : {"ix00", "ix01"}) {
                    const int sizeField = damaged.region.indexOf(ix) + 32 + 8 + 4; // its second entry's
                    QVERIFY(sizeField > 44);
                    damaged.region[sizeField + 1] = char(damaged.region[sizeField + 1] ^ 0x01);
                    sizeFields.push_back(sizeField);
                }
                killEveryWrite(damaged, cut, QTest::currentDataTag(), true);
                const Completed done = Completed::of(damaged);
                for (const int at : sizeFields)
                    QCOMPARE(done.at(damaged.regionFrom + at, 4), small.region.mid(at, 4));
                return;
            }
            killEveryWrite(small, cut, QTest::currentDataTag());
            return;
        }
        if (QByteArray(QTest::currentDataTag()).startsWith("two parts")) {
            if (!m_large)
                QSKIP("the recordings past 1 GiB are swept with VISTRO_REPAIRSEARCH=large");
            const Recording* big = twoParts(codec);
            if (!big)
                QSKIP("mounting a file system of the test's own (tmpfs) failed or needs root");
            QVERIFY2(!big->path.isEmpty(), "the recording past 1 GiB could not be made");
            killEveryWrite(*big, big->inSecondPart, QTest::currentDataTag());
            return;
        }
        const Recording& r = onePart(codec);
        QVERIFY2(!r.path.isEmpty(), "the recording could not be made");
        // Inside idx1: 5 bytes into its seventh entry.
        const qint64 lastChunk = std::prev(r.elements.lower_bound(r.trailer))->first;
        const qint64 cut = inIdx1   ? r.trailer + 8 + 16 * 6 + 5
                           : short2 ? r.trailer - 2
                                    : (lastChunk + r.trailer) / 2;
        killEveryWrite(r, cut, QString("one part, %1").arg(QTest::currentDataTag()));
    }

    // A completed two-part recording whose last part's ix00 no longer names its chunks as they lie (its
    // entry count one less; its last entry cut off, left as 8 bytes of no chunk, and its size perhaps put
    // on the first entry's, so that the bytes it names add up): the part is not taken as indexed, its
    // index is written anew, and every packet is read.
    void lastPartIndexNotNamingItsChunks_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<bool>("cutOff");
        QTest::addColumn<bool>("sameBytes");
        for (const auto& [name, codec] :
             {std::pair("MJPEG", uint(MX_VIDEO_MJPEG)), {"H.264", MX_VIDEO_H264}}) {
            QTest::addRow("%s, its entry count one less", name) << codec << false << false;
            QTest::addRow("%s, its last entry cut off", name) << codec << true << false;
            QTest::addRow("%s, its last entry cut off, its bytes on the first", name)
                << codec << true << true;
        }
    }
    void lastPartIndexNotNamingItsChunks()
    {
        QFETCH(uint, codec);
        QFETCH(bool, cutOff);
        QFETCH(bool, sameBytes);
        const Recording& r = smallTwoParts(codec);
        QVERIFY2(!r.path.isEmpty(), "the small two-part recording could not be made");
        QVERIFY(cutAt(r, r.regionFrom + r.region.size()));
        QVERIFY(completedTelling(repair(r)).isEmpty());
        QFile f(r.path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 ix = (f.seek(r.newPart), r.newPart + f.readAll().indexOf("ix00"));
        QVERIFY(ix > r.newPart);
        const quint32 n = cutrec::le32((f.seek(ix + 12), f.read(4)));
        QVERIFY(f.seek(ix + 12) && f.write(cutrec::bytes32(n - 1)) == 4);
        if (cutOff)
            QVERIFY(f.seek(ix + 4) && f.write(cutrec::bytes32(24 + 8 * (n - 1))) == 4);
        if (sameBytes) {
            const quint32 last = cutrec::le32((f.seek(ix + 32 + 8 * (n - 1) + 4), f.read(4))) & 0x7FFFFFFFu;
            const quint32 first = cutrec::le32((f.seek(ix + 36), f.read(4)));
            QVERIFY(f.seek(ix + 36) && f.write(cutrec::bytes32(first + last)) == 4);
        }
        f.close();
        QVERIFY(QFile(r.path + ".unfinished").open(QIODevice::WriteOnly));
        const Told told = repair(r);
        QVERIFY2(completedTelling(told).isEmpty(), qPrintable(completedTelling(told)));
        QVERIFY(!QFile::exists(r.path + ".unfinished"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const uchar* mapped = f.map(0, f.size());
        QVERIFY(mapped);
        const View v{mapped, f.size()};
        const aviindex::Index x = aviindex::indexOf(v, aviindex::headerOf(v));
        QVERIFY2(x.error.isEmpty(), qPrintable(x.error));
        QCOMPARE(x.parts, 2);
        QVERIFY(x.streams == r.entries);
        const auto read = cutrec::packetsOf(r.path, nullptr, false, cutrec::Digest::Place);
        QVERIFY2(read.ok, qPrintable(read.error));
        QVERIFY(read.value == r.packets);
    }

    // The small two-part recording cut in its second part, a bit flipped in the size its first part's
    // ix00 gives its second video chunk: where that frame ends as its header says (a JPEG's end marker;
    // an H.264 frame's next chunk), the entry gets the header's size back; where bytes follow the frame's
    // end marker inside the chunk, its bytes say nothing of which size is right and the entry stays.
    // Completed again with each read failing in turn: told MX_REPAIR_FAILED with the read's errno, the
    // file as it was.
    void finishedPartEntrySizeDamaged_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<bool>("frameEnds");
        QTest::newRow("the frame ends where its header says") << uint(MX_VIDEO_MJPEG) << true;
        QTest::newRow("bytes past the frame's end marker") << uint(MX_VIDEO_MJPEG) << false;
        QTest::newRow("H.264, the next chunk where its header says") << uint(MX_VIDEO_H264) << true;
    }
    void finishedPartEntrySizeDamaged()
    {
        QFETCH(uint, codec);
        QFETCH(bool, frameEnds);
        const Recording& small = smallTwoParts(codec);
        QVERIFY2(!small.path.isEmpty(), "the small two-part recording could not be made");
        Recording r = small;
        const int ix = r.region.indexOf("ix00");
        QVERIFY(ix >= 0);
        const qint64 chunk = cutrec::le32(r.region.mid(ix + 20)) + cutrec::le32(r.region.mid(ix + 40)) - 8;
        QFile f(r.path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The region from that chunk on, put back as it was after the row.
        const QByteArray before = (f.seek(chunk), f.read(small.regionFrom - chunk));
        struct PutBack
        {
            QFile& f;
            qint64 at;
            QByteArray bytes;
            ~PutBack() { f.seek(at), f.write(bytes); }
        } putBack{f, chunk, before};
        QCOMPARE(before.left(4), QByteArray("00dc"));
        const bool jpeg = codec == MX_VIDEO_MJPEG;
        r.regionFrom = chunk;
        r.region = before + small.region;
        const int sizeField = int(small.regionFrom - chunk) + ix + 44;
        const QByteArray was = r.region.mid(sizeField, 4);
        const int end = 8 + int(cutrec::le32(before.mid(4)));
        if (jpeg)
            QCOMPARE(r.region.mid(end - 2, 2), QByteArray("\xff\xd9"));
        if (!frameEnds)
            r.region.replace(end - 4, 4, QByteArray("\xff\xd9\x5a\x5a"));
        r.region[sizeField + 1] = char(r.region[sizeField + 1] ^ 0x01);
        const QByteArray damaged = r.region.mid(sizeField, 4);
        QVERIFY(cutAt(r, small.inSecondPart));
        const Completed cut = Completed::of(r);
        morphex::test::ClearRepairIo();
        const Told once = repair(r);
        QVERIFY2(completedTelling(once).isEmpty(), qPrintable(completedTelling(once)));
        QCOMPARE(Completed::of(r).at(chunk + sizeField, 4), frameEnds ? was : damaged);
        eachReadFailingLeavesIt(
            r, [&] { return cutAt(r, small.inSecondPart); }, cut, false);
    }

    // A completion of a cut recording with damage before its torn last chunk, killed in turn: where it
    // writes a JUNK header over a header's zeros (with a whole chunk between them and the torn chunk, or
    // none: the index then goes where the torn chunk begins), and where its index begins at an odd offset (a
    // byte put in before the last whole chunk moved it), with the pad byte before it.
    void damagedCompletionKilledAtEveryWrite_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("before");  // the data chunk damaged, counted back from the torn one
        QTest::addColumn<bool>("zeroed"); // its header zeroed
        QTest::addColumn<bool>("stray");  // a stray byte put in before it
        QTest::addColumn<int>("ids");     // "idx1" ids put in after it
        QTest::addColumn<int>("random");  // random bytes put in after it
        const uint mjpeg = MX_VIDEO_MJPEG;
        const uint h264 = MX_VIDEO_H264;
        QTest::newRow("MJPEG, a header zeroed") << mjpeg << 2 << true << false << 0 << 0;
        QTest::newRow("MJPEG, the header before the torn chunk zeroed")
            << mjpeg << 1 << true << false << 0 << 0;
        QTest::newRow("H.264, the header before the torn chunk zeroed")
            << h264 << 1 << true << false << 0 << 0;
        QTest::newRow("MJPEG, a stray byte: the index at an odd offset")
            << mjpeg << 1 << false << true << 0 << 0;
        QTest::newRow("H.264, a stray byte: the index at an odd offset")
            << h264 << 1 << false << true << 0 << 0;
        QTest::newRow("MJPEG, a stray byte and the header before the torn chunk zeroed: at an odd offset")
            << mjpeg << 1 << true << true << 0 << 0;
        // Ids of an index with sizes past the file's end, more of them than the look-ahead puts aside for
        // the search for the completion's own index to judge.
        QTest::newRow("MJPEG, the header before the torn chunk zeroed, 300 index ids after it")
            << mjpeg << 1 << true << false << 300 << 0;
        QTest::newRow("MJPEG, as above with a stray byte: at an odd offset")
            << mjpeg << 1 << true << true << 300 << 0;
        // Damage over several of the look-ahead's blocks before the torn chunk.
        QTest::newRow("MJPEG, the header before the torn chunk zeroed, 200 KiB of random bytes after it")
            << mjpeg << 1 << true << false << 0 << (200 << 10);
        QTest::newRow("H.264, as above with a stray byte: at an odd offset")
            << h264 << 1 << true << true << 0 << (200 << 10);
    }
    void damagedCompletionKilledAtEveryWrite()
    {
        QFETCH(uint, codec);
        QFETCH(int, before);
        QFETCH(bool, zeroed);
        QFETCH(bool, stray);
        QFETCH(int, ids);
        QFETCH(int, random);
        const Recording& clean = onePart(codec);
        QVERIFY2(!clean.path.isEmpty(), "the recording could not be made");
        qint64 cut = -1;
        Recording r = damagedCopy(clean, before, zeroed, stray, &cut);
        QVERIFY2(!r.path.isEmpty(), "the damaged copy could not be laid");
        // Put in after the damaged header, packed: each id's size is the next id, past the file's end; the
        // last one's is stray bytes, and so are the bytes after it, where a frame's would open a chunk.
        const int at = 8 + (stray ? 1 : 0);
        const QByteArray idsIn = QByteArray(int((r.regionFrom + at) & 1), '\x5a') +
                                 QByteArray("idx1").repeated(ids) + QByteArray(ids ? 8 : 0, '\x5a');
        QByteArray randomIn(random, '\0');
        std::mt19937 bytes(98);
        for (char& c : randomIn)
            c = char(bytes());
        r.region.insert(at, idsIn + randomIn);
        cut += idsIn.size() + randomIn.size();
        killEveryWrite(r, cut, QString("one part, %1").arg(QTest::currentDataTag()), true);
    }

    // Blocks a crash left unwritten are holes, which read as zeros: a completion over them is the one over
    // zeros on the disk, byte for byte and told alike. The hole here ends where a completion killed
    // while it wrote its index at an odd offset, over the chunk a kill tore, had written the index's
    // first bytes; the pad byte before them (a zero) lies in the hole, the damage before it too.
    void aHoleCompletesAsItsZeros_data()
    {
        QTest::addColumn<int>("more"); // bytes of the index past its pad byte that reached the disk
        // The look-ahead's blocks begin where the hole ends; the pad byte lies at that end, or at the end
        // of the first block the look-ahead reads past it.
        QTest::addColumn<qint64>("after");
        for (int more : {0, 1, 3, 4, 5, 7, 8})
            QTest::newRow(qPrintable(QString("%1 bytes of the index").arg(more))) << more << qint64(0);
        for (int more : {1, 3, 4})
            QTest::newRow(qPrintable(QString("%1 bytes of the index, a block past the hole").arg(more)))
                << more << qint64(64 << 10);
    }
    void aHoleCompletesAsItsZeros()
    {
        QFETCH(int, more);
        QFETCH(qint64, after);
        const Recording& clean = onePart(MX_VIDEO_MJPEG);
        QVERIFY2(!clean.path.isEmpty(), "the recording could not be made");
        const View v{reinterpret_cast<const uchar*>(clean.stop.constData()), clean.stop.size()};
        std::vector<cutrec::Chunk> chunks = cutrec::chunksOf(v);
        chunks.pop_back(); // idx1
        qint64 cut = -1;
        Recording r = damagedCopy(clean, 1, true, true, &cut);
        QVERIFY2(!r.path.isEmpty(), "the damaged copy could not be laid");
        // Stray bytes enough for the torn chunk to begin a byte before a block's end, with a hole before
        // it longer than the blocks the look-ahead reads, so that it steps over the hole's end.
        constexpr qint64 kBlock = 4096;
        constexpr qint64 kHole = 20 * kBlock;
        qint64 torn = chunks.back().pos + 1;
        qint64 extra = (kBlock - 1 - torn % kBlock + kBlock) % kBlock;
        while (torn + extra + 1 - after - kHole < r.regionFrom + 8)
            extra += kBlock;
        r.region.insert(0, QByteArray(int(extra), '\x5a'));
        torn += extra;
        cut += extra;
        const qint64 holeFrom = torn + 1 - after - kHole;
        r.region.replace(int(holeFrom - r.regionFrom), int(kHole), QByteArray(int(kHole), '\0'));

        QVERIFY(cutAt(r, cut));
        morphex::test::ClearRepairIo();
        QVERIFY(completedTelling(repair(r)).isEmpty());
        const std::vector<morphex::test::RepairIo> io = morphex::test::RepairJournal();
        const Completed done = Completed::of(r);
        QVERIFY2(!io.empty() && io.front().kind == 'w' && io.front().at == torn,
                 "the completion's first write is not its index, a pad byte first, where the torn chunk was");
        const QByteArray index = done.at(torn, 1 + more);
        QCOMPARE(index.left(5), QByteArray("\0idx1", 5).left(std::min(5, 1 + more)));

        const auto completeOver = [&](bool hole) -> std::optional<std::pair<QByteArray, QString>> {
            if (!cutAt(r, cut))
                return std::nullopt;
            const int fd = ::open(QFile::encodeName(r.path).constData(), O_RDWR | O_CLOEXEC);
            bool ok = fd >= 0 && writeAt(fd, index, torn);
            if (ok && hole) {
                ok = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(holeFrom),
                               off_t(kHole)) == 0 &&
                     lseek(fd, off_t(holeFrom), SEEK_DATA) == off_t(torn + 1 - after);
            }
            if (fd >= 0)
                ::close(fd);
            if (!ok)
                return std::nullopt;
            const Told told = repair(r);
            return std::make_pair(fixture::contents(r.path), telling(told) + " " + completedTelling(told));
        };
        const auto zeros = completeOver(false);
        QVERIFY(zeros);
        const auto hole = completeOver(true);
        if (!hole)
            QSKIP("the file system here keeps no holes");
        QCOMPARE(hole->second, zeros->second);
        QVERIFY2(hole->first == zeros->first, "over the hole, not the completion over zeros");
    }

    // A completion killed some bytes into its index, completed again with a read failing, each of its
    // reads in turn: told MX_REPAIR_FAILED with the read's errno, the file and its marker as they were.
    void completionAfterAKillWithAReadFailing_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("before");  // the header zeroed, counted back from the torn chunk; 0: none
        QTest::addColumn<bool>("stray");  // a stray byte put in before it: the index at an odd offset
        QTest::addColumn<int>("shortBy"); // the cut's bytes short of the last chunk's end; 0: halfway
        QTest::addColumn<bool>("inJunk"); // killed in the JUNK header over the damage; else in the index
        QTest::addColumn<int>("more");    // bytes of that write down at the kill; -1: all of it
        const uint mjpeg = MX_VIDEO_MJPEG;
        QTest::newRow("damage up to the torn chunk, 5 bytes of the index")
            << mjpeg << 1 << false << 0 << false << 5;
        // Entries of frames that are not keys read as empty chunks, and those after them as chunks.
        QTest::newRow("H.264, damage up to the torn chunk, 212 bytes of the index")
            << uint(MX_VIDEO_H264) << 1 << false << 0 << false << 212;
        QTest::newRow("a chunk two bytes short, 5 bytes of the index")
            << mjpeg << 0 << false << 2 << false << 5;
        QTest::newRow("odd damage up to the torn chunk, the index") << mjpeg << 1 << true << 0 << false << -1;
        QTest::newRow("odd damage up to the torn chunk, 5 bytes of its JUNK header")
            << mjpeg << 1 << true << 0 << true << 5;
    }
    void completionAfterAKillWithAReadFailing()
    {
        QFETCH(uint, codec);
        QFETCH(int, before);
        QFETCH(bool, stray);
        QFETCH(int, shortBy);
        QFETCH(bool, inJunk);
        QFETCH(int, more);
        const Recording& clean = onePart(codec);
        QVERIFY2(!clean.path.isEmpty(), "the recording could not be made");
        qint64 cut = -1;
        Recording r = before ? damagedCopy(clean, before, true, stray, &cut) : clean;
        QVERIFY2(!r.path.isEmpty(), "the damaged copy could not be laid");
        if (shortBy)
            cut = r.trailer - shortBy;
        QVERIFY(cutAt(r, cut));
        morphex::test::ClearRepairIo();
        QVERIFY(completedTelling(repair(r)).isEmpty());
        const std::vector<morphex::test::RepairIo> io = morphex::test::RepairJournal();
        const Completed done = Completed::of(r);
        // The writes before the one killed, as killedCompletion() counts them.
        size_t writes = 0;
        for (const morphex::test::RepairIo& w : io) {
            if (w.kind == 's')
                continue;
            if (!inJunk || w.at == r.regionFrom)
                break;
            ++writes;
        }
        if (more < 0) {
            ++writes;
            more = 0;
        }
        QVERIFY(killedCompletion(r, cut, io, writes, more, done));
        const Completed killed = Completed::of(r);
        morphex::test::ClearRepairIo();
        QVERIFY(completedTelling(repair(r)).isEmpty());
        eachReadFailingLeavesIt(
            r, [&] { return killedCompletion(r, cut, io, writes, more, done); }, killed, true);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterSweep)
#include "tst_completersweep.moc"
