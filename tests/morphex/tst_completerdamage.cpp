// The completion of a cut recording whose chunks were damaged, one kind of damage a row: every packet
// the damage did not touch is read, through the index and by scanning; the index names only whole
// chunks; what was skipped is told; the writes come in their order.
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
#include "../../platform/morphex/src/Riff.h"

using namespace fixture;
using namespace cutrec;

namespace {

enum class Damage
{
    None,          // the torn chunk cut off: the last whole chunk ends the file
    FirstSize,     // the first chunk's size reads 0xFFFFFFF0
    Zeroed,        // 8 zero bytes over a header
    ZeroBlock,     // `amount` zero bytes from a header on
    IdByte,        // a byte of a chunk's id flipped
    List,          // a LIST movi header written over a chunk's header
    Riff,          // a RIFF AVIX header written over a chunk's header
    SizeUp,        // a chunk's size one too big
    SizeDown,      // a chunk's size `amount` bytes too small
    SoundSize,     // an MP3 chunk's size `amount` bytes too small (< 0: too big)
    Insert,        // `amount` stray bytes after a chunk: every chunk after it shifted
    Delete,        // `amount` bytes of a frame lost: every chunk after it shifted
    PadLost,       // the pad byte after a chunk of odd size lost: every chunk after it a byte on
    OtherKind,     // a video chunk's id naming the audio stream (00dc -> 01dc)
    NoSuchStream,  // a chunk's id naming the first stream number the file does not have
    GarbageTail,   // bytes that are no chunk of the file where the torn chunk was
    ZerosThenJunk, // there: `amount` zero bytes (blocks a crash left unwritten), then 8 that are no header
    NoiseThenTorn, // there: `amount` bytes of noise, then a torn video chunk
    NoiseThenTornHead, // the same, of the torn chunk only its header and its first 4 bytes
    NotAPartHead,      // there: a new part's first 21 bytes, but for the movi id's first byte
    FakeHeader,        // a header zeroed, and a plausible one inside its frame's bytes with garbage after it
    Straddle,          // a header zeroed, and the next whole one straddling the look-ahead's first block
    LoneChunk,    // a chunk's size raised over the next one, which is whole, and 16 zero bytes after that
    Swallow,      // a chunk's size raised to end on the header `amount` chunks on (its bytes show its end)
    IntoPadding,  // a padded frame's size raised to end `amount` bytes into the next frame's padding
    LastSize,     // the last whole chunk's size raised past the file's end, the torn chunk after it
    WrongId,      // an audio chunk's id become a video one's: of another form (01wb -> 00db, amount 0), or
                  // the video stream's own (01wb -> 00dc, amount 1)
    IndexId,      // a video chunk's id become an index's or JUNK's: ix00, ix01, idx1, JUNK by `amount`
    NoiseBlock,   // `amount` random bytes from a header on
    Pasted,       // a whole sound chunk of the file pasted over a video chunk's header
    BlockEdge,    // a header zeroed, and the next whole one in the last 7 bytes of the look-ahead's block
    FakeH264,     // an H.264 frame's header zeroed, and a plausible 16-byte chunk inside its bytes: its
                  // payload opening with a start code and followed by no chunk's shape (amount 0; 2:
                  // digits in its last bytes), or not opening with one and followed by a chunk's shape
                  // (amount 1)
    BeforeVideo,  // a sound chunk's header zeroed, a video chunk after it
    Hole,         // a hole punched over `amount` bytes from a header on
    HoleThenJunk, // after the last whole chunk: a hole of `amount` bytes, then 8 that are no header
    BeforeJunk,   // a header zeroed, and the chunk after it become a JUNK chunk
    IdsAround,    // the ids of the sound chunks either side of a video chunk damaged past their shape:
                  // a letter for the first one's first digit, a control byte for the second one's second
                  // (amount 0), or the second one's kind and the top byte of its size (amount 1), or
                  // the second one's header zeroed but for its first byte (amount 2)
};

// What a damaged copy of the file looks like, and which of its data chunks the damage touches.
struct Damaged
{
    qint64 from = 0;  // where the damage lies in the copy
    QByteArray bytes; // what it put there
    std::vector<size_t> touched;
    qint64 skipped = -1; // the damaged bytes the repair tells as costing frames (-1: not checked)
};

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestMorphexCompleterDamage : public QObject
{
    Q_OBJECT
private:
    // Damages the copy at `path` of a file whose chunks are `chunks` (its torn chunk after the last).
    static Damaged damageCopy(const QString& path, const std::vector<Chunk>& chunks, Damage damage, int at,
                              int amount)
    {
        Damaged d;
        std::vector<Chunk> data;
        std::copy_if(chunks.begin(), chunks.end(), std::back_inserter(data),
                     [](const Chunk& c) { return c.data; });
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite)) {
            QTest::qFail("cannot open the copy", __FILE__, __LINE__);
            return d;
        }
        const auto headerAt = [&f](qint64 pos) { return (f.seek(pos), f.read(8)); };
        size_t k = size_t(at >= 0 ? at : int(data.size()) + at);
        if (damage == Damage::OtherKind || damage == Damage::FakeHeader || damage == Damage::IndexId ||
            damage == Damage::Pasted) {
            while (!headerAt(data[k].pos).startsWith("00d"))
                ++k; // a video chunk
        }
        if (damage == Damage::FakeH264) {
            while (!headerAt(data[k].pos).startsWith("00d") || data[k].size < 300)
                ++k; // a video chunk with room for the plausible one
        }
        if (damage == Damage::SoundSize || damage == Damage::WrongId) {
            while (!headerAt(data[k].pos).startsWith("01wb"))
                ++k;
        }
        if (damage == Damage::Swallow) {
            // A video chunk when `amount` > 0, else a sound chunk; the last chunk it swallows is a sound
            // chunk, so that a JPEG's end marker does not stand where its raised size ends.
            const char* kind = amount > 0 ? "00dc" : "01wb";
            while (!headerAt(data[k].pos).startsWith(kind) ||
                   !headerAt(data[k + size_t(std::abs(amount)) - 1].pos).startsWith("01wb"))
                ++k;
        }
        if (damage == Damage::IntoPadding) {
            while (!headerAt(data[k].pos).startsWith("00dc") || !headerAt(data[k + 1].pos).startsWith("01wb"))
                ++k; // a video chunk, a sound chunk after it
        }
        if (damage == Damage::NoiseBlock) {
            while (!headerAt(data[k].pos).startsWith("01wb") ||
                   !headerAt(data[k + 1].pos).startsWith("01wb") ||
                   !headerAt(data[k + 2].pos).startsWith("00d"))
                ++k; // two sound chunks, then a video one
        }
        if (damage == Damage::LoneChunk && amount == 1) {
            while (!headerAt(data[k + 1].pos).startsWith("00dc"))
                ++k; // the lone chunk a video chunk
        }
        if (damage == Damage::IdsAround) {
            while (!headerAt(data[k].pos).startsWith("01wb") ||
                   !headerAt(data[k + 1].pos).startsWith("00dc") ||
                   !headerAt(data[k + 2].pos).startsWith("01wb"))
                ++k;
        }
        if (damage == Damage::BeforeVideo) {
            while (!headerAt(data[k].pos).startsWith("01wb") || !headerAt(data[k + 1].pos).startsWith("00dc"))
                ++k;
        }
        if (damage == Damage::Straddle || damage == Damage::BlockEdge) {
            // After a video chunk: a sound chunk before the damage is checked against what follows it,
            // and the look-ahead would start past its header, not past the damaged one.
            while (!headerAt(data[k - 1].pos).startsWith("00dc"))
                ++k;
        }
        if (damage == Damage::PadLost) {
            while (data[k].size % 2 == 0)
                ++k;
        }
        if (damage == Damage::LastSize)
            k = data.size() - 1;
        const Chunk target = data[k];
        const QByteArray header = headerAt(target.pos);
        d.from = target.pos;
        qint64 to = -1; // the end of what the damage touches, where not the bytes put there
        switch (damage) {
        case Damage::None:
            f.resize(chunks.back().end);
            d.from = chunks.back().end;
            break;
        case Damage::FirstSize:
            d.from += 4;
            d.bytes = bytes32(0xFFFFFFF0u);
            break;
        case Damage::Zeroed:
        case Damage::BeforeVideo:
            // The last one's damage runs to the file's end: the torn chunk after it is no kill's tail.
            d.bytes = QByteArray(8, '\0');
            d.skipped = (at == -1 ? f.size() : target.end) - target.pos;
            break;
        case Damage::ZeroBlock:
        case Damage::NoiseBlock: {
            d.bytes = QByteArray(amount, '\0');
            std::mt19937 random(98);
            for (int i = 0; damage == Damage::NoiseBlock && i < amount; ++i)
                d.bytes[i] = char(random());
            // Up to the first header after it: no frame there can be told from bytes put in.
            const auto next = std::find_if(data.begin(), data.end(),
                                           [&](const Chunk& c) { return c.pos >= target.pos + amount; });
            // Zeros to the file's end are what a kill leaves: given back.
            d.skipped = next == data.end() ? 0 : next->pos - target.pos;
            break;
        }
        case Damage::Pasted: {
            const Chunk& sound =
                *std::find_if(data.rbegin() + qint64(data.size() - k), data.rend(),
                              [&](const Chunk& c) { return headerAt(c.pos).startsWith("01wb"); });
            d.bytes = (f.seek(sound.pos), f.read(sound.end - sound.pos));
            d.skipped = target.end - (target.pos + d.bytes.size());
            break;
        }
        case Damage::BeforeJunk:
            f.seek(data[k + 1].pos);
            f.write("JUNK");
            d.bytes = QByteArray(8, '\0');
            // A JUNK id over a frame's first bytes is damage too: the frame under it is told as skipped.
            to = data[k + 1].end;
            d.skipped = to - target.pos;
            break;
        case Damage::IdsAround:
            d.bytes = "p";
            if (amount == 0) {
                f.seek(data[k + 2].pos + 1);
                f.write("\x11");
            } else if (amount == 1) {
                f.seek(data[k + 2].pos + 3);
                f.write("x" + bytes32(data[k + 2].size).mid(0, 3) + "\x40");
            } else {
                f.seek(data[k + 2].pos + 1);
                f.write(QByteArray(7, '\0'));
            }
            break;
        case Damage::Hole:
            if (fallocate(f.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, target.pos, amount) != 0)
                QTest::qFail("no hole punched", __FILE__, __LINE__);
            to = target.pos + amount;
            break;
        case Damage::HoleThenJunk:
            f.resize(chunks.back().end);
            f.resize(chunks.back().end + amount);
            d.from = chunks.back().end + amount;
            d.bytes = "notchunk";
            break;
        case Damage::IdByte:
            d.bytes = header.left(1);
            d.bytes[0] = char(d.bytes[0] ^ 0x04);
            break;
        case Damage::List:
            d.bytes = "LIST" + bytes32(4) + "movi";
            break;
        case Damage::Riff:
            d.bytes = "RIFF" + bytes32(1 << 20) + "AVIX";
            break;
        case Damage::SizeUp:
        case Damage::SizeDown:
            d.from += 4;
            d.bytes = bytes32(le32(header.mid(4)) + (damage == Damage::SizeUp ? 1u : -quint32(amount)));
            // A JPEG's end marker past the size: a frame a reader would get cut goes, and is told.
            if (damage == Damage::SizeDown)
                d.skipped = target.end - target.pos;
            break;
        case Damage::SoundSize:
            d.from += 4;
            d.bytes = bytes32(le32(header.mid(4)) - quint32(amount));
            if (amount == 1)
                d.skipped = target.end - target.pos;
            break;
        case Damage::OtherKind:
            d.bytes = "01dc";
            break;
        case Damage::WrongId:
        case Damage::IndexId:
            d.bytes = damage == Damage::WrongId ? QByteArrayList{"00db", "00dc"}[amount]
                                                : QByteArrayList{"ix00", "ix01", "idx1", "JUNK"}[amount];
            d.skipped = target.end - target.pos;
            break;
        case Damage::LoneChunk: {
            // Chunk k runs over chunk k+1 (whole) into chunk k+2, whose header and first bytes are zeros.
            d.from += 4;
            d.bytes = bytes32(quint32(data[k + 2].pos + 4 - target.pos - 8));
            f.seek(data[k + 2].pos);
            f.write(QByteArray(16, '\0'));
            to = data[k + 2].pos + 16;
            d.touched = {k + 2};
            d.skipped = (data[k + 1].pos - target.pos) + (data[k + 3].pos - data[k + 2].pos);
            break;
        }
        case Damage::Swallow:
            d.from += 4;
            d.bytes = bytes32(quint32(data[k + size_t(std::abs(amount))].pos - target.pos - 8));
            to = d.from + 4;
            d.skipped = data[k + 1].pos - target.pos;
            break;
        case Damage::IntoPadding: {
            size_t next = k + 1;
            while (!headerAt(data[next].pos).startsWith("00dc"))
                ++next;
            d.from += 4;
            d.bytes = bytes32(quint32(data[next].end - amount - target.pos - 8));
            d.skipped = data[k + 1].pos - target.pos;
            break;
        }
        case Damage::LastSize:
            // Past the file's end (amount 0), or into the torn chunk after it.
            d.from += 4;
            d.bytes =
                bytes32(amount ? quint32(chunks.back().end - target.pos + quint32(amount)) : 0x7FFFFFF0u);
            d.skipped = target.end - target.pos;
            break;
        case Damage::NoSuchStream:
            d.bytes = "02wb";
            break;
        case Damage::FakeHeader:
            d.bytes = QByteArray(8, '\0');
            f.seek(target.pos + 8 + 200);
            f.write("00dc" + bytes32(16));
            to = target.end;
            break;
        case Damage::FakeH264:
            // "0\x01ab" and "iy12" are shaped like no chunk id (a digit, then no digit; an index's
            // first letter, then no x); 00 00 02 is no start code.
            d.bytes = QByteArray(8, '\0');
            f.seek(target.pos + 8 + 200);
            f.write("00dc" + bytes32(16) +
                    (QByteArray(amount == 1 ? "\0\0\x02\x01" : "\0\0\0\x01", 4) + QByteArray(12, '\x11')) +
                    (amount == 1   ? QByteArray("01wb")
                     : amount == 2 ? QByteArray("iy12")
                                   : QByteArray("0\x01"
                                                "ab")) +
                    QByteArray(4, '\x22'));
            to = target.end;
            break;
        case Damage::GarbageTail: {
            std::mt19937 random(7);
            d.from = chunks.back().end;
            d.bytes.resize(amount);
            for (char& c : d.bytes)
                c = char(random());
            d.bytes[0] = 'x';
            f.resize(d.from);
            break;
        }
        case Damage::NoiseThenTorn:
        case Damage::NoiseThenTornHead:
            d.from = chunks.back().end;
            d.bytes = QByteArray(amount, '\x5a') + "00dc" + bytes32(100000) + "\xff\xd8\xff\xe0" +
                      QByteArray(damage == Damage::NoiseThenTorn ? 500 : 0, '\x11');
            // However few, the bytes may be what is left of a frame: told as skipped.
            d.skipped = amount;
            f.resize(d.from);
            break;
        case Damage::ZerosThenJunk:
        case Damage::NotAPartHead:
            d.from = chunks.back().end;
            d.bytes = damage == Damage::ZerosThenJunk
                          ? QByteArray(amount, '\0') + "notchunk"
                          : ("RIFF" + bytes32(1 << 20) + "AVIXLIST" + bytes32(4) + "X");
            f.resize(d.from);
            break;
        case Damage::Insert:
        case Damage::Delete:
        case Damage::PadLost:
        case Damage::Straddle:
        case Damage::BlockEdge: {
            // Bytes come and go: every chunk after them moves.
            QByteArray all = (f.seek(0), f.readAll());
            if (damage == Damage::Insert) {
                d.from = target.end;
                d.bytes = QByteArray(amount, '\x5a');
                // From the file alone, stray bytes read as the remnant of a frame the damage took whole,
                // however few: told as skipped, and so is the torn chunk no kill's tail is after them.
                d.skipped = at == -1 ? all.size() - d.from + amount : amount;
                all.insert(int(d.from), d.bytes);
            } else if (damage == Damage::Delete) {
                all.remove(int(target.pos) + 8 + 50, amount);
                to = target.end;
            } else if (damage == Damage::PadLost) {
                d.from = target.pos + 8 + target.size;
                if (all.at(int(d.from)) != '\0')
                    QTest::qFail("no pad byte after the chunk", __FILE__, __LINE__);
                all.remove(int(d.from), 1);
                to = d.from;
                d.skipped = 0;
            } else {
                // The look-ahead from the byte after the zeroed header reads 64 KiB blocks: the next whole
                // header is made to start 4 bytes (BlockEdge: `amount` bytes) before the first block ends.
                const qint64 next = target.pos + 1 + (64 << 10) - (damage == Damage::Straddle ? 4 : amount);
                const auto j = std::find_if(chunks.begin(), chunks.end(),
                                            [next](const Chunk& c) { return c.pos >= next; });
                to = j->pos;
                all = all.left(int(target.pos)) + QByteArray(int(next - target.pos), '\0') +
                      all.mid(int(j->pos));
            }
            f.resize(0);
            f.seek(0);
            f.write(all);
            break;
        }
        }
        if (!d.bytes.isEmpty() && damage != Damage::Insert) {
            f.seek(d.from);
            f.write(d.bytes);
        }
        if (to < 0)
            to = damage == Damage::Insert ? d.from : d.from + d.bytes.size();
        if (damage == Damage::LoneChunk) {
            d.touched.insert(d.touched.begin(), k);
            return d;
        }
        if (damage == Damage::IdsAround) {
            d.touched = {k, k + 2}; // the video chunk between them is whole
            return d;
        }
        for (size_t i = 0; i < data.size(); ++i) {
            const qint64 from =
                damage == Damage::Delete || damage == Damage::FakeHeader || damage == Damage::FakeH264
                    ? target.pos
                    : d.from;
            if (data[i].pos < to && from < data[i].end)
                d.touched.push_back(i);
        }
        return d;
    }

    // Every packet the damage did not touch is read, in order; a touched chunk may still be read, and
    // at most `extras` (-1: any number) packets that the file without the damage lacks. Packets of equal
    // bytes (a steady tone's) are matched as best they can be, not first come first served.
    static void comparePackets(const std::vector<Packet>& expected, const std::vector<Packet>& found,
                               const std::vector<size_t>& touched, int extras)
    {
        const auto isTouched = [&touched](size_t i) {
            return std::find(touched.begin(), touched.end(), i) != touched.end();
        };
        size_t j = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (isTouched(i))
                continue;
            while (j < found.size() && !(found[j] == expected[i]))
                ++j;
            QVERIFY2(j < found.size(),
                     qPrintable(QString("packet %1 of %2 is lost").arg(i).arg(expected.size())));
            ++j;
        }
        // The most packets matched with every untouched one among them: best[j] over found[j..] for the
        // packets from i on.
        const int none = -(1 << 28);
        const size_t m = found.size();
        std::vector<int> best(m + 1, 0), row(m + 1);
        for (size_t i = expected.size(); i-- > 0;) {
            const bool skippable = isTouched(i);
            row[m] = skippable ? best[m] : none;
            for (size_t k = m; k-- > 0;) {
                int b = std::max(row[k + 1], skippable ? best[k] : none);
                if (found[k] == expected[i] && best[k + 1] > none)
                    b = std::max(b, best[k + 1] + 1);
                row[k] = b;
            }
            std::swap(best, row);
        }
        const int extra = int(m) - best[0];
        QVERIFY2(extras < 0 || extra <= extras,
                 qPrintable(QString("%1 packets read that are not the file's").arg(extra)));
    }

    // Each entry of the completed file's idx1 names a chunk with its id and size, with an id the writer
    // writes (00dc: video, 01wb: audio).
    static void indexNamesItsChunks(const QString& path)
    {
        const std::vector<IndexEntry> entries = idx1Of(path);
        QVERIFY(!entries.empty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const IndexEntry& e : entries) {
            const QByteArray header = (f.seek(e.pos), f.read(8));
            QVERIFY2(header.left(4) == e.tag && le32(header.mid(4)) == e.size,
                     qPrintable(QString("the entry %1 at %2 names %3")
                                    .arg(QString(e.tag))
                                    .arg(e.pos)
                                    .arg(QString(header.left(4)))));
            QVERIFY2(e.tag == "00dc" || e.tag == "01wb", e.tag.constData());
        }
    }

    // The index, a sync, and only then the header fields and JUNK chunks before it; the blocks past the
    // new end given back and synced last.
    static void writesComeInOrder()
    {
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
    }

private slots:
    void init() { cutrec::resetRepairControl(); }

    // A recording cut by a kill, with damage where its chunks lie: completed, it keeps every packet of
    // the same file without the damage but those of the chunks the damage touches, under their own
    // streams, for a reader of its index and for one that scans it; it decodes. The header fields and
    // JUNK chunks are written only once its index is on the disk, and the look-ahead over damage reads
    // it in blocks.
    void damageCostsOnlyTheChunksItTouches_data()
    {
        QTest::addColumn<int>("frameBytes"); // 0: small JPEGs
        QTest::addColumn<int>("frames");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("at");     // the data chunk damaged: from the start, or < 0 from the end
        QTest::addColumn<int>("amount"); // bytes, for the damages that say so
        QTest::addColumn<int>("extras"); // packets read that the file without the damage lacks
        const int n = 3 * kFps;
        const int big = 2 << 20;
        QTest::newRow("none, the last whole chunk ends the file") << 0 << n << Damage::None << 0 << 0 << 0;
        QTest::newRow("the first chunk's size") << 0 << n << Damage::FirstSize << 0 << 0 << 0;
        QTest::newRow("a header zeroed") << 0 << n << Damage::Zeroed << 100 << 0 << 0;
        QTest::newRow("a 4 KiB block of zeros") << 0 << n << Damage::ZeroBlock << 100 << 4096 << 0;
        QTest::newRow("a 200 KiB block of zeros") << 0 << n << Damage::ZeroBlock << 20 << (200 << 10) << 0;
        // Bytes over headers hide the frames they cost, whatever they are: told as skipped, never as
        // costing none.
        QTest::newRow("800 zero bytes over headers") << 0 << n << Damage::ZeroBlock << 101 << 800 << 0;
        // Over two sound chunks' headers: the span ends in a sound frame's bytes, where no JPEG ends.
        QTest::newRow("random bytes over two sound headers")
            << 0 << n << Damage::NoiseBlock << 100 << 400 << 0;
        QTest::newRow("H.264, random bytes over two sound headers")
            << 0 << n << Damage::NoiseBlock << 100 << 400 << 0;
        QTest::newRow("H.264, 4 KiB of random bytes over headers")
            << 0 << n << Damage::NoiseBlock << 100 << 4096 << 0;
        QTest::newRow("a sound chunk pasted over a video chunk's header")
            << 0 << n << Damage::Pasted << 100 << 0 << 1;
        QTest::newRow("an id byte flipped") << 0 << n << Damage::IdByte << 100 << 0 << 0;
        QTest::newRow("a LIST header over a header") << 0 << n << Damage::List << 100 << 0 << 0;
        QTest::newRow("a RIFF header over a header") << 0 << n << Damage::Riff << 100 << 0 << 0;
        QTest::newRow("a size one too big") << 0 << n << Damage::SizeUp << 100 << 0 << 0;
        QTest::newRow("a size one too big, the next one") << 0 << n << Damage::SizeUp << 101 << 0 << 0;
        // One byte short of an even size, the pad byte holds the frame's last: its end marker says so.
        for (int k : {1, 2, 7, 8, 9})
            QTest::addRow("a size %d bytes too small", k) << 0 << n << Damage::SizeDown << 100 << k << 0;
        // An MP3 frame's header gives its length: the size that disagrees goes, with that frame.
        for (int k : {1, 2, 5})
            QTest::addRow("a sound chunk's size %d bytes too small", k)
                << 0 << n << Damage::SoundSize << 100 << k << 0;
        QTest::newRow("a sound chunk's size 3 bytes too big")
            << 0 << n << Damage::SoundSize << 100 << -3 << 0;
        for (int k : {1, 2, 7, 8, 13})
            QTest::addRow("%d stray bytes after a chunk", k) << 0 << n << Damage::Insert << 100 << k << 0;
        QTest::newRow("a stray byte after the last whole chunk") << 0 << n << Damage::Insert << -1 << 1 << 0;
        for (int k : {1, 6, 9})
            QTest::addRow("%d bytes of a frame lost", k) << 0 << n << Damage::Delete << 100 << k << 0;
        QTest::newRow("a pad byte lost") << 0 << n << Damage::PadLost << 100 << 0 << 0;
        QTest::newRow("a video chunk named as audio") << 0 << n << Damage::OtherKind << 100 << 0 << 0;
        QTest::newRow("a chunk of a stream the file lacks")
            << 0 << n << Damage::NoSuchStream << 100 << 0 << 0;
        QTest::newRow("garbage where the torn chunk was") << 0 << n << Damage::GarbageTail << 0 << 5001 << 0;
        // What follows unwritten blocks is judged as the end itself: a whole 8 bytes are no torn header.
        // Past the damage, the chunk a kill tore is given back as a kill's tail is.
        QTest::newRow("noise, then a torn chunk") << 0 << n << Damage::NoiseThenTorn << 0 << 21 << 0;
        QTest::newRow("noise, then a torn chunk's first 12 bytes")
            << 0 << n << Damage::NoiseThenTornHead << 0 << 21 << 0;
        QTest::newRow("a byte of noise, then a torn chunk's first 12 bytes")
            << 0 << n << Damage::NoiseThenTornHead << 0 << 1 << 0;
        QTest::newRow("zeros, then 8 bytes of no chunk") << 0 << n << Damage::ZerosThenJunk << 0 << 4096 << 0;
        QTest::newRow("8 bytes of no chunk") << 0 << n << Damage::ZerosThenJunk << 0 << 0 << 0;
        QTest::newRow("a new part's headers, but for the movi id")
            << 0 << n << Damage::NotAPartHead << 0 << 0 << 0;
        QTest::newRow("a plausible header inside a frame") << 0 << n << Damage::FakeHeader << 100 << 0 << 0;
        QTest::newRow("a header across the look-ahead's blocks")
            << 0 << n << Damage::Straddle << 20 << 0 << 0;
        QTest::newRow("the last whole chunk before the torn one") << 0 << n << Damage::Zeroed << -1 << 0 << 0;
        QTest::newRow("a lone whole chunk between two damages")
            << 0 << n << Damage::LoneChunk << 100 << 0 << 0;
        QTest::newRow("a lone sound chunk between two damages")
            << 0 << n << Damage::LoneChunk << 101 << 0 << 0;
        QTest::newRow("a lone video chunk between two damages")
            << 0 << n << Damage::LoneChunk << 90 << 1 << 0;
        for (int k : {2, 3, 10})
            QTest::addRow("a video size swallowing %d chunks", k - 1)
                << 0 << n << Damage::Swallow << 100 << k << 0;
        QTest::newRow("a sound size swallowing 2 chunks") << 0 << n << Damage::Swallow << 100 << -3 << 0;
        QTest::newRow("the last whole chunk's size past the file's end")
            << 0 << n << Damage::LastSize << 0 << 0 << 0;
        QTest::newRow("the last whole chunk's size into the torn chunk")
            << 0 << n << Damage::LastSize << 0 << 100 << 0;
        QTest::newRow("a sound chunk's id become 00db") << 0 << n << Damage::WrongId << 100 << 0 << 0;
        // Its bytes open as a sound frame, not as a JPEG: no video key frame made of them.
        QTest::newRow("a sound chunk's id become 00dc") << 0 << n << Damage::WrongId << 100 << 1 << 0;
        // A frame's bytes under an index's or JUNK's id: its loss is told.
        for (int k : {0, 1, 2, 3})
            QTest::addRow("a video chunk's id become %s", k == 0   ? "ix00"
                                                          : k == 1 ? "ix01"
                                                          : k == 2 ? "idx1"
                                                                   : "JUNK")
                << 0 << n << Damage::IndexId << 100 << k << 0;
        for (int k : {1, 7})
            QTest::addRow("a header %d bytes before the look-ahead's block ends", k)
                << 0 << n << Damage::BlockEdge << 20 << k << 0;
        // A frame with no end of its own (H.264) is known by where the damaged id after it ends.
        QTest::newRow("a video chunk between two ids damaged past their shape")
            << 0 << n << Damage::IdsAround << 100 << 0 << 0;
        QTest::newRow("H.264, a video chunk between two ids damaged past their shape")
            << 0 << n << Damage::IdsAround << 100 << 0 << 0;
        // Shaped like a chunk's, an id says it was one whatever its size.
        QTest::newRow("H.264, a video chunk before an id of another kind with its size damaged")
            << 0 << n << Damage::IdsAround << 100 << 1 << 0;
        QTest::newRow("H.264, a video chunk before a header zeroed but for its first byte")
            << 0 << n << Damage::IdsAround << 100 << 2 << 0;
        QTest::newRow("H.264, a plausible header followed by no chunk's shape")
            << 0 << n << Damage::FakeH264 << 100 << 0 << 0;
        QTest::newRow("H.264, a plausible header without a start code")
            << 0 << n << Damage::FakeH264 << 100 << 1 << 0;
        QTest::newRow("H.264, a plausible header followed by digits of no chunk's shape")
            << 0 << n << Damage::FakeH264 << 100 << 2 << 0;
        // The next frame's padding ends in zeros as a padded frame does: no end the raised size is told by.
        QTest::newRow("a padded frame's size run into the next frame's padding")
            << big << 40 << Damage::IntoPadding << 10 << (1 << 20) << 0;
        // The look-ahead finds a padded frame by the zeros its size ends in.
        QTest::newRow("a header zeroed before a padded video frame")
            << (128 << 10) << n << Damage::BeforeVideo << 20 << 0 << 0;
        // Holes are stepped over, not read.
        QTest::newRow("a header zeroed, a JUNK chunk after it")
            << 0 << n << Damage::BeforeJunk << 100 << 0 << 0;
        QTest::newRow("a 200 KiB hole") << 0 << n << Damage::Hole << 20 << (200 << 10) << 0;
        QTest::newRow("a hole, then 8 bytes of no chunk")
            << 0 << n << Damage::HoleThenJunk << 0 << (1 << 20) << 0;
        QTest::newRow("a header zeroed past the 1 GiB point")
            << big << 540 << Damage::Zeroed << -20 << 0 << 0;
    }
    void damageCostsOnlyTheChunksItTouches()
    {
        QFETCH(int, frameBytes);
        QFETCH(int, frames);
        QFETCH(Damage, damage);
        QFETCH(int, at);
        QFETCH(int, amount);
        QFETCH(int, extras);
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
        // Rows named "H.264, ..." record H.264, the rest MJPEG.
        const bool h264 = QByteArray(QTest::currentDataTag()).startsWith("H.264");
        QVERIFY(recordAndKill(whole, frames, frameBytes, h264 ? "h264" : "mjpeg"));
        QVERIFY(QFile::exists(whole + ".unfinished"));
        // Cut at its last whole chunk, then a torn one after it, whatever the kill left.
        std::vector<Chunk> chunks = chunksOf(whole);
        QVERIFY(chunks.size() > 10);
        {
            QFile f(whole);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(chunks.back().end));
            f.seek(chunks.back().end);
            f.write("01wb" + bytes32(100000) + QByteArray(999, '\x11'));
        }
        QVERIFY(QFile::copy(whole, damaged));
        QFile(damaged + ".unfinished").open(QIODevice::WriteOnly);
        const Damaged d = damageCopy(damaged, chunks, damage, at, amount);
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray damagedBytes = contents(damaged);

        morphex::test::ClearRepairIo();
        QCOMPARE(repairIn(base + "/whole"), 1);
        const int64_t wholeReads = morphex::test::RepairReads();
        // Gigabytes are compared by where each packet lies: their bytes are the recording's.
        const cutrec::Digest digest = frameBytes ? cutrec::Digest::Place : cutrec::Digest::Bytes;
        const auto expected = packetsOf(whole, nullptr, false, digest);
        QVERIFY2(expected.ok, qPrintable(expected.error));
        QCOMPARE(expected.value.size(),
                 size_t(std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.data; })));
        morphex::test::ClearRepairIo();
        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(base + "/damaged", &told), 1);
        const int64_t damagedReads = morphex::test::RepairReads();
        QVERIFY(!QFile::exists(damaged + ".unfinished"));
        if (d.skipped >= 0) {
            qint64 skipped = 0;
            for (const cutrec::Told& t : told)
                skipped += t.event == MX_REPAIR_SKIPPED ? t.value : 0;
            QCOMPARE(skipped, d.skipped);
        }
        // Blocks of look-ahead over the damage, not a read per byte of it.
        QVERIFY2(morphex::test::RepairReads() <= wholeReads + 64,
                 qPrintable(QString("%1 reads, %2 without the damage")
                                .arg(morphex::test::RepairReads())
                                .arg(wholeReads)));

        for (bool scanning : {false, true}) {
            if (scanning && frameBytes)
                break;
            const auto found = packetsOf(damaged, nullptr, scanning, digest);
            QVERIFY2(found.ok, qPrintable(found.error));
            comparePackets(expected.value, found.value, d.touched, scanning ? -1 : extras);
            if (QTest::currentTestFailed())
                qWarning("read %s", scanning ? "scanning the file" : "through its index");
            QVERIFY(!QTest::currentTestFailed());
        }
        if (!frameBytes)
            indexNamesItsChunks(damaged);
        QVERIFY(!QTest::currentTestFailed());
        const mediaprobe::Probe info = mediaprobe::probe(damaged, mediaprobe::CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        // Every kept JPEG decodes; H.264 frames after a lost one wait for the next key frame.
        if (!h264)
            QCOMPARE(info.videoFrames, info.videoPackets);
        writesComeInOrder();
        QVERIFY(!QTest::currentTestFailed());
        if (damage == Damage::None)
            QCOMPARE(QFileInfo(damaged).size(), QFileInfo(whole).size());
        // Kept where it lay, but for the JUNK header over its start.
        if (damage == Damage::GarbageTail || damage == Damage::ZerosThenJunk ||
            damage == Damage::NotAPartHead) {
            QCOMPARE(contents(damaged).mid(int(d.from) + 8, d.bytes.size() - 8), d.bytes.mid(8));
            QVERIFY(QFileInfo(damaged).size() >= QFileInfo(base + "/whole/cut.avi").size() + d.bytes.size());
        }
        if (damage == Damage::HoleThenJunk)
            QCOMPARE(contents(damaged).mid(int(d.from), 8), d.bytes);
        if (damage == Damage::NoiseThenTorn || damage == Damage::NoiseThenTornHead) {
            const QByteArray done = contents(damaged);
            if (amount > 8)
                QCOMPARE(done.mid(int(d.from) + 8, amount - 8), d.bytes.mid(8, amount - 8));
            QCOMPARE(done.mid(int(d.from) + amount, 5), QByteArray("\0idx1", 5));
        }
        if (damage == Damage::IdsAround)
            eachReadFailingLeavesIt(damaged, damagedBytes, damagedReads);
    }

    // The completion of the damaged copy put back as `bytes`, with each of its `reads` reads failing in
    // turn (the look-ahead's among them): told as failed with the read's error, the file and its marker
    // as they were.
    static void eachReadFailingLeavesIt(const QString& path, const QByteArray& bytes, int64_t reads)
    {
        QVERIFY(reads > 3);
        const QString folder = QFileInfo(path).path();
        for (int64_t n = 0; n < reads; ++n) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
            f.close();
            QVERIFY(QFile(path + ".unfinished").open(QIODevice::WriteOnly));
            morphex::test::FailCall(morphex::test::Fault("AviCompleter::read", EIO).after(int(n)).times(1));
            cutrec::Tellings told;
            const int repaired = cutrec::repairTelling(folder, &told);
            morphex::test::ClearFaults();
            const QString at = QString("read %1 of %2 failing: ").arg(n).arg(reads);
            QVERIFY2(repaired == 0 && told.size() == 1 && told[0].event == MX_REPAIR_FAILED &&
                         told[0].value == EIO,
                     qPrintable(at + QString("%1 repaired, %2 told").arg(repaired).arg(told.size())));
            QVERIFY2(contents(path) == bytes, qPrintable(at + "the file changed"));
            QVERIFY2(QFile::exists(path + ".unfinished"), qPrintable(at + "its marker is gone"));
        }
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterDamage)
#include "tst_completerdamage.moc"
