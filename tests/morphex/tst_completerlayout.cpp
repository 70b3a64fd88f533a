// The completion of cut recordings judged by the writer's layout: a damaged header is completed only
// where its layout proves the damaged size, else left as it is and told; a file is removed only when it
// ends before its first chunk; and every cut a kill makes while the writer switches to a new RIFF part
// past 1 GiB is completed with every whole chunk before it.
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <random>

#include "AviIndex.h"
#include "CutRecording.h"
#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

namespace {

enum class HeaderDamage
{
    MoviId,              // a byte of the movi list's id
    StrlId,              // a byte of the first strl list's type
    StrhId,              // a byte of the video stream's strh id
    StrhType,            // the first stream's type: vids -> vidx (a kind this writer makes none of)
    SoundType,           // the second stream's type: auds -> audx
    ListId,              // a byte of the first strl's LIST id
    StreamCount,         // avih counts three streams
    HdrlSize,            // the hdrl list's size reads 0xFFFFFFF0
    StrlSize,            // the first strl list's size 4 too big
    InfoSize,            // the INFO list's size reads 0x7FFFFFFF
    PaddingSize,         // the JUNK before the movi list 4 too big: no layout proves a leaf's size
    CutInHeader,         // the file ends inside the hdrl list
    CutBeforeFirstChunk, // the file ends 5 bytes into the first chunk's header
    CutInFirstFrame,     // the file ends inside its first frame
};

enum class Outcome
{
    Completed, // as a clean file's completion, header byte for byte
    Left,      // byte for byte as it was, marker kept, told as damaged once
    Removed,   // the file and its marker gone
};

// Damage inside the finished first part of a recording past 1 GiB.
enum class PartDamage
{
    ZeroedHeader,             // a video chunk's header all zeros
    OtherStreamsId,           // a video chunk's id the sound stream's
    SoundSizeOneMore,         // a sound chunk's size one more
    SoundSizeOneLess,         // a sound chunk's size one less
    TwoHeaders,               // a video chunk's id the sound stream's, a later one's header zeroed
    ZeroedHeaderIxSizePastIt, // a header zeroed, the ix00 entry naming it 64 bytes longer
    IxEntryMoved,             // the part's ix00 names its first video chunk 2 bytes on
    CompletedIxSizeWrong,     // a completed file's last ix00 names its first chunk one byte short
    IxSizeBitFlipped,         // the ix00 entry of a video chunk: a bit of its size flipped (2^16)
    IxSoundSizeShort,         // the ix01 entry of a sound chunk: its size 2 less
    LastIxEntryLonger,        // the part's last ix00 entry: its size 30,000 more
    ZeroedHeaderIxMoved,      // a header zeroed, its ix00 entry naming a place 16 bytes on, 16 shorter
    NoiseOverThePart,         // 3 MiB of random bytes from a video chunk's header on: no frame among them
    TwoZeroedFirstLost,       // two headers in a row zeroed, the first one's frame opening with noise
    ZerosOverHeaderAndFrame,  // zeros from inside the chunk before a video chunk into that one's JPEG
    OtherStreamsIdNoFrame,    // a video chunk's id the sound stream's, its JPEG's first bytes zeroed
};

qint64 tagAt(const QByteArray& b, const char* tag, qint64 from = 0)
{
    return b.indexOf(tag, int(from));
}

} // namespace

Q_DECLARE_METATYPE(HeaderDamage)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(PartDamage)

class TestMorphexCompleterLayout : public QObject
{
    Q_OBJECT

private:
    // A two-part recording past 1 GiB, killed as it writes, made once on a file system of the test's own
    // (the page cache, not a disk, takes the gigabytes); its chunks and the packets of its completion
    // (by place: the bytes are the recording's). One copy of it serves every row: put back as it was
    // where a completion writes (the header, and from the first part's indexes to past the second part's
    // first chunk) and cut where the row says. Rows that need all of it come before those that cut it.
    std::optional<vistro::test::SmallFileSystem> m_disk;
    QString m_work;
    qint64 m_bigSize = 0;
    std::vector<cutrec::Chunk> m_bigChunks;
    std::vector<cutrec::Packet> m_bigPackets;
    qint64 m_idx1 = -1;
    qint64 m_riff = -1;    // the second part's RIFF header
    cutrec::Chunk m_first; // the second part's first chunk
    QByteArray m_head;
    qint64 m_regionFrom = -1;
    QByteArray m_region;

    bool bigRecording()
    {
        if (!m_work.isEmpty())
            return true;
        const qint64 frameBytes = 2 << 20;
        const int frames = 540;
        m_disk.emplace(frameBytes * frames + (256 << 20));
        if (!m_disk->mounted())
            return false;
        const QString work = m_disk->path() + "/cut/cut.avi";
        if (!QDir().mkpath(m_disk->path() + "/cut") || !cutrec::recordAndKill(work, frames, int(frameBytes)))
            return false;
        m_bigChunks = cutrec::chunksOf(work);
        QFile f(work);
        if (m_bigChunks.empty() || !f.open(QIODevice::ReadWrite) || !f.resize(m_bigChunks.back().end))
            return false;
        m_bigSize = m_bigChunks.back().end;
        for (const cutrec::Chunk& c : m_bigChunks) {
            const QByteArray tag = (f.seek(c.pos), f.read(4));
            if (tag == "idx1")
                m_idx1 = c.pos;
            if (tag.startsWith("ix") && m_regionFrom < 0)
                m_regionFrom = c.pos;
        }
        if (m_idx1 < 0 || m_regionFrom < 0)
            return false;
        m_riff = m_idx1 + 8 + cutrec::le32((f.seek(m_idx1 + 4), f.read(4)));
        m_first = *std::find_if(m_bigChunks.begin(), m_bigChunks.end(),
                                [this](const cutrec::Chunk& c) { return c.pos > m_riff; });
        m_head = (f.seek(0), f.read(1 << 20));
        m_region = (f.seek(m_regionFrom), f.read(m_first.end + 64 - m_regionFrom));
        f.close();
        m_work = work;
        // The packets of the recording as its completion reads them, then the copy as it was.
        if (cutrec::repairIn(m_disk->path() + "/cut") != 1)
            return false;
        const auto packets = cutrec::packetsOf(work, nullptr, false, cutrec::Digest::Place);
        m_bigPackets = packets.value;
        return packets.ok && workCutAt(m_bigSize);
    }

    // The working copy as the recording was up to `cut`, with its marker.
    bool workCutAt(qint64 cut)
    {
        QFile f(m_work);
        if (!f.open(QIODevice::ReadWrite) || !f.resize(cut))
            return false;
        const auto put = [&f, cut](qint64 at, const QByteArray& b) {
            return at >= cut ||
                   (f.seek(at) && f.write(b.left(int(cut - at))) == std::min<qint64>(b.size(), cut - at));
        };
        return put(0, m_head) && put(m_regionFrom, m_region) &&
               QFile(m_work + ".unfinished").open(QIODevice::WriteOnly);
    }

    // The completed working copy reads as the recording's first `whole` packets, in `parts` RIFF parts.
    // `skipped`: the damaged bytes kept that cost frames, `kept` those that cost none, as the repair
    // tells them; a kill's cut is none.
    void completedWith(size_t whole, int parts, qint64 skipped = 0, qint64 kept = 0)
    {
        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(QFileInfo(m_work).path(), &told), 1);
        QCOMPARE(told.back().event, MX_REPAIR_COMPLETED);
        const QString damage = cutrec::toldDamage(told, skipped, kept);
        QVERIFY2(damage.isEmpty(), qPrintable(damage));
        const auto found = cutrec::packetsOf(m_work, nullptr, false, cutrec::Digest::Place);
        QVERIFY2(found.ok, qPrintable(found.error));
        const std::vector<cutrec::Packet> expected(m_bigPackets.begin(),
                                                   m_bigPackets.begin() + qint64(whole));
        QCOMPARE(found.value.size(), expected.size());
        QVERIFY(found.value == expected);
        const mediaprobe::Probe info = mediaprobe::probe(m_work);
        QVERIFY2(info.ok, qPrintable(info.error));
        QFile done(m_work);
        QVERIFY(done.open(QIODevice::ReadOnly));
        QCOMPARE((done.seek(m_riff), done.read(4)) == "RIFF", parts == 2);
        // A one-part file's header names no part index, as a clean stop of one part leaves it.
        const QByteArray head = (done.seek(0), done.read(m_head.indexOf("movi")));
        QCOMPARE(head.contains("indx"), parts == 2);
        QCOMPARE(head.mid(head.indexOf("odml") - 8, 4), QByteArray(parts == 2 ? "LIST" : "JUNK"));
    }

    // Every frame the completed working copy's index names is its chunk whole, and the header's fields
    // count what that index names.
    void everyEntryNamesItsChunk()
    {
        QFile done(m_work);
        QVERIFY(done.open(QIODevice::ReadOnly));
        const uchar* mapped = done.map(0, done.size());
        QVERIFY(mapped);
        const cutrec::View v{mapped, done.size()};
        const aviindex::Header h = aviindex::headerOf(v);
        const aviindex::Index x = aviindex::indexOf(v, h);
        QVERIFY2(x.error.isEmpty(), qPrintable(x.error));
        for (const std::vector<aviindex::Entry>& stream : x.streams) {
            for (const aviindex::Entry& e : stream)
                QVERIFY2(v.has(e.pos, e.tag) && v.u32(e.pos + 4) == e.size,
                         qPrintable(aviindex::describe(e)));
        }
        const QString fields = aviindex::fieldsDisagree(v, h, x);
        QVERIFY2(fields.isEmpty(), qPrintable(fields));
    }

    // The recording, whole or cut right after its second part's headers, with `damage` in its finished
    // first part.
    void finishedPartDamaged(PartDamage damage, bool completes, bool cutAfterTheNextPartsHeaders = false)
    {
        if (!bigRecording()) {
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            QFAIL("the recording past 1 GiB could not be made");
        }
        const qint64 cut = cutAfterTheNextPartsHeaders ? m_riff + 24 : m_bigSize;
        QVERIFY(workCutAt(cut));
        const QString folder = QFileInfo(m_work).path();
        QFile f(m_work);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The data chunk damaged, well inside the first part (a sound one where the row says), and the
        // bytes it held, put back after the row.
        const bool sound = damage == PartDamage::SoundSizeOneMore || damage == PartDamage::SoundSizeOneLess ||
                           damage == PartDamage::IxSoundSizeShort;
        const auto at =
            std::find_if(m_bigChunks.begin() + 200, m_bigChunks.end(), [&f, sound](const cutrec::Chunk& c) {
                return c.data && (f.seek(c.pos), f.read(4)) == (sound ? "01wb" : "00dc");
            });
        QVERIFY(at != m_bigChunks.end());
        const cutrec::Chunk& target = *at;
        QVERIFY(target.end < m_regionFrom);
        const QByteArray header = (f.seek(target.pos), f.read(8));
        struct PutBack
        {
            QFile& f;
            qint64 at;
            QByteArray bytes;
            ~PutBack() { f.seek(at), f.write(bytes); }
        } putBack{f, target.pos, header + (f.seek(target.pos + 8), f.read(4))};
        // A second video chunk further on, for the rows that damage two.
        const cutrec::Chunk& later = *std::find_if(at + 10, m_bigChunks.end(), [&f](const cutrec::Chunk& c) {
            return c.data && (f.seek(c.pos), f.read(4)) == "00dc";
        });
        QVERIFY(later.end < m_regionFrom);
        PutBack putLaterBack{f, later.pos, (f.seek(later.pos), f.read(8))};
        // The entry that names `target`, in the first part's ix00 or, after it, its ix01 (put back by
        // workCutAt()).
        const qint64 ix01 = m_regionFrom + 8 + cutrec::le32((f.seek(m_regionFrom + 4), f.read(4)));
        const auto ixEntryOf = [&f](qint64 chunk, qint64 ixAt) -> qint64 {
            const QByteArray ix = (f.seek(ixAt), f.read(32));
            const qint64 base = qint64(cutrec::le32(ix.mid(20)));
            for (quint32 i = 0; i < cutrec::le32(ix.mid(12)); ++i) {
                const qint64 entry = ixAt + 32 + 8 * qint64(i);
                if (base + cutrec::le32((f.seek(entry), f.read(4))) - 8 == chunk)
                    return entry;
            }
            return -1;
        };
        qint64 completedSize = -1; // a completed file's: its index written anew where it was
        // Where an entry is damaged, the header of the chunk it names, which stays; where the frame
        // there ends as that header says, the entry's size field gets back what it was.
        qint64 namedAt = target.pos;
        qint64 sizeField = -1;
        QByteArray sizeWas;
        // The noise, or the zeros from inside the chunk before, put back after the row.
        const qint64 noiseBytes = 3 << 20;
        const qint64 zerosFrom = (at - 1)->pos + 9;
        const qint64 zerosTo = target.pos + 8 + 100;
        PutBack putBeforeBack{f, (at - 1)->pos, (f.seek((at - 1)->pos), f.read(24))};
        PutBack putNoiseBack{f, target.pos,
                             damage == PartDamage::NoiseOverThePart ? (f.seek(target.pos), f.read(noiseBytes))
                                                                    : QByteArray()};
        PutBack putZerosBack{f, zerosFrom,
                             damage == PartDamage::ZerosOverHeaderAndFrame
                                 ? (f.seek(zerosFrom), f.read(zerosTo - zerosFrom))
                                 : QByteArray()};
        switch (damage) {
        case PartDamage::ZeroedHeader:
            QVERIFY(f.seek(target.pos) && f.write(QByteArray(8, '\0')) == 8);
            break;
        case PartDamage::OtherStreamsId:
            QVERIFY(f.seek(target.pos) && f.write("01wb") == 4);
            break;
        case PartDamage::OtherStreamsIdNoFrame:
            QVERIFY(f.seek(target.pos) &&
                    f.write(QByteArray("01wb") + header.mid(4) + QByteArray(4, '\0')) == 12);
            break;
        case PartDamage::SoundSizeOneMore:
        case PartDamage::SoundSizeOneLess: {
            // An even size: one less is padded to where the chunk ends all the same.
            const quint32 size = cutrec::le32(header.mid(4));
            QCOMPARE(size % 2, 0u);
            const quint32 damaged = damage == PartDamage::SoundSizeOneMore ? size + 1 : size - 1;
            QVERIFY(f.seek(target.pos + 4) && f.write(cutrec::bytes32(damaged)) == 4);
            break;
        }
        case PartDamage::TwoHeaders:
            QVERIFY(f.seek(target.pos) && f.write("01wb") == 4);
            QVERIFY(f.seek(later.pos) && f.write(QByteArray(8, '\0')) == 8);
            break;
        case PartDamage::ZeroedHeaderIxSizePastIt: {
            QVERIFY(f.seek(target.pos) && f.write(QByteArray(8, '\0')) == 8);
            const qint64 entry = ixEntryOf(target.pos, m_regionFrom);
            QVERIFY(entry > 0);
            QVERIFY(f.seek(entry + 4) &&
                    f.write(cutrec::bytes32(quint32(target.end - target.pos - 8 + 64))) == 4);
            break;
        }
        case PartDamage::IxEntryMoved: {
            // The ix00 entry of the first video chunk: its offset 2 bytes on, its size the chunk's.
            const QByteArray ix = (f.seek(m_regionFrom), f.read(40));
            QCOMPARE(ix.left(4), QByteArray("ix00"));
            QVERIFY(f.seek(m_regionFrom + 32) && f.write(cutrec::bytes32(cutrec::le32(ix.mid(32)) + 2)) == 4);
            break;
        }
        case PartDamage::IxSizeBitFlipped:
        case PartDamage::IxSoundSizeShort: {
            const qint64 entry = ixEntryOf(target.pos, sound ? ix01 : m_regionFrom);
            QVERIFY(entry > 0);
            const quint32 size = cutrec::le32((f.seek(entry + 4), f.read(4)));
            QCOMPARE(size & 0x7FFFFFFFu, quint32(target.end - target.pos - 8));
            sizeField = entry + 4;
            sizeWas = cutrec::bytes32(size);
            QVERIFY(f.seek(entry + 4) && f.write(cutrec::bytes32(sound ? size - 2 : size ^ 0x10000u)) == 4);
            break;
        }
        case PartDamage::LastIxEntryLonger: {
            const quint32 n = cutrec::le32((f.seek(m_regionFrom + 12), f.read(4)));
            const qint64 entry = m_regionFrom + 32 + 8 * qint64(n - 1);
            const QByteArray e = (f.seek(entry), f.read(8));
            namedAt = qint64(cutrec::le32((f.seek(m_regionFrom + 20), f.read(4)))) + cutrec::le32(e) - 8;
            sizeField = entry + 4;
            sizeWas = e.mid(4);
            QVERIFY(f.seek(entry + 4) && f.write(cutrec::bytes32(cutrec::le32(e.mid(4)) + 30000)) == 4);
            break;
        }
        case PartDamage::ZeroedHeaderIxMoved: {
            QVERIFY(f.seek(target.pos) && f.write(QByteArray(8, '\0')) == 8);
            const qint64 entry = ixEntryOf(target.pos, m_regionFrom);
            QVERIFY(entry > 0);
            const QByteArray e = (f.seek(entry), f.read(8));
            QVERIFY(f.seek(entry) && f.write(cutrec::bytes32(cutrec::le32(e) + 16) +
                                             cutrec::bytes32(cutrec::le32(e.mid(4)) - 16)) == 8);
            break;
        }
        case PartDamage::NoiseOverThePart: {
            std::mt19937 random(98);
            QByteArray noise(int(noiseBytes), '\0');
            for (char& c : noise)
                c = char(random());
            QVERIFY(f.seek(target.pos) && f.write(noise) == noise.size());
            break;
        }
        case PartDamage::TwoZeroedFirstLost: {
            // The chunk before `target`: its frame's bytes are not what the index names.
            const cutrec::Chunk& before = *(at - 1);
            QVERIFY(before.data);
            QVERIFY(f.seek(before.pos) && f.write(QByteArray(8, '\0') + QByteArray(16, '\x5a')) == 24);
            QVERIFY(f.seek(target.pos) && f.write(QByteArray(8, '\0')) == 8);
            break;
        }
        case PartDamage::ZerosOverHeaderAndFrame:
            // The chunk before keeps its header; the walk takes it whole and meets zeros where the next
            // begins, and the index names a frame there whose opening bytes are gone.
            QCOMPARE((f.seek((at - 1)->pos), f.read(4)), QByteArray("01wb"));
            QVERIFY(f.seek(zerosFrom) &&
                    f.write(QByteArray(int(zerosTo - zerosFrom), '\0')) == zerosTo - zerosFrom);
            break;
        case PartDamage::CompletedIxSizeWrong: {
            f.close();
            QCOMPARE(cutrec::repairIn(folder), 1);
            QVERIFY(f.open(QIODevice::ReadWrite));
            completedSize = f.size();
            QVERIFY(completedSize > m_bigSize);
            // The last part's ix00 lies past its chunks: its first entry's size one less.
            const qint64 ix = m_bigSize + (m_bigSize & 1);
            const QByteArray entry = (f.seek(ix), f.read(40));
            QCOMPARE(entry.left(4), QByteArray("ix00"));
            QVERIFY(f.seek(ix + 36) && f.write(cutrec::bytes32(cutrec::le32(entry.mid(36)) - 1)) == 4);
            QFile(m_work + ".unfinished").open(QIODevice::WriteOnly);
            break;
        }
        }
        f.flush();
        const QByteArray named = (f.seek(namedAt), f.read(8));
        if (completes) {
            // No frame is lost: the damaged header is the one thing told, and it is the chunk's again.
            const bool mended = damage != PartDamage::CompletedIxSizeWrong && sizeField < 0;
            size_t whole = m_bigPackets.size();
            if (cut < m_bigSize)
                whole =
                    size_t(std::count_if(m_bigChunks.begin(), m_bigChunks.end(),
                                         [cut](const cutrec::Chunk& c) { return c.data && c.end <= cut; }));
            completedWith(whole, cut > m_first.end ? 2 : 1, 0,
                          mended ? (damage == PartDamage::TwoHeaders ? 16 : 8) : 0);
            QCOMPARE((f.seek(later.pos), f.read(8)), putLaterBack.bytes);
            QCOMPARE((f.seek(target.pos), f.read(8)), header);
            if (!mended) // the entry was the damage: the header it names stays as it was
                QCOMPARE((f.seek(namedAt), f.read(8)), named);
            if (completedSize >= 0)
                QCOMPARE(QFileInfo(m_work).size(), completedSize);
            // Read through the part's index (above), the frame is whole: its entry's size is the
            // header's again, its key flag as it was.
            if (sizeField >= 0) {
                QCOMPARE((f.seek(sizeField), f.read(4)), sizeWas);
                everyEntryNamesItsChunk();
            }
            return;
        }
        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(folder, &told), 0);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_DAMAGED);
        QVERIFY(QFile::exists(m_work + ".unfinished"));
        QCOMPARE(QFileInfo(m_work).size(), cut);
    }

private slots:
    void init() { morphex::test::Reset(); }

    void headerDamage_data()
    {
        QTest::addColumn<HeaderDamage>("damage");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("the movi id") << HeaderDamage::MoviId << Outcome::Left;
        QTest::newRow("a strl list's type") << HeaderDamage::StrlId << Outcome::Left;
        QTest::newRow("the video stream's strh id") << HeaderDamage::StrhId << Outcome::Left;
        QTest::newRow("the first stream's type") << HeaderDamage::StrhType << Outcome::Left;
        QTest::newRow("the sound stream's type") << HeaderDamage::SoundType << Outcome::Left;
        QTest::newRow("a strl's LIST id") << HeaderDamage::ListId << Outcome::Left;
        QTest::newRow("avih's stream count") << HeaderDamage::StreamCount << Outcome::Left;
        QTest::newRow("the hdrl size") << HeaderDamage::HdrlSize << Outcome::Completed;
        QTest::newRow("a strl size") << HeaderDamage::StrlSize << Outcome::Completed;
        QTest::newRow("the INFO size") << HeaderDamage::InfoSize << Outcome::Completed;
        QTest::newRow("the padding's size") << HeaderDamage::PaddingSize << Outcome::Left;
        QTest::newRow("cut inside the header") << HeaderDamage::CutInHeader << Outcome::Removed;
        QTest::newRow("cut before the first chunk's header")
            << HeaderDamage::CutBeforeFirstChunk << Outcome::Removed;
        QTest::newRow("cut inside the first frame") << HeaderDamage::CutInFirstFrame << Outcome::Left;
    }
    void headerDamage()
    {
        QFETCH(HeaderDamage, damage);
        QFETCH(Outcome, outcome);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("clean") && QDir(tmp.path()).mkpath("damaged"));
        const QString clean = tmp.path() + "/clean/cut.avi";
        const QString damaged = tmp.path() + "/damaged/cut.avi";
        QVERIFY(cutrec::recordAndKill(clean, 2 * fixture::kFps, 0));
        QVERIFY(QFile::copy(clean, damaged));
        QFile(damaged + ".unfinished").open(QIODevice::WriteOnly);

        QByteArray b = fixture::contents(damaged);
        const qint64 movi = tagAt(b, "movi") - 8;
        const qint64 strl = tagAt(b, "strl") - 8;
        const qint64 info = tagAt(b, "INFO") - 8;
        QVERIFY(movi > 0 && strl > 0 && info > 0);
        const auto put32 = [&b](qint64 at, quint32 v) { b.replace(int(at), 4, cutrec::bytes32(v)); };
        switch (damage) {
        case HeaderDamage::MoviId:
            b[int(movi + 9)] = 'O';
            break;
        case HeaderDamage::StrlId:
            b[int(strl + 11)] = 'k';
            break;
        case HeaderDamage::StrhId:
            b[int(tagAt(b, "strh") + 3)] = 'j';
            break;
        case HeaderDamage::StrhType:
            b[int(tagAt(b, "vids") + 3)] = 'x';
            break;
        case HeaderDamage::SoundType:
            b[int(tagAt(b, "auds") + 3)] = 'x';
            break;
        case HeaderDamage::ListId:
            b[int(strl + 3)] = 'U';
            break;
        case HeaderDamage::StreamCount:
            put32(tagAt(b, "avih") + 8 + 24, 3);
            break;
        case HeaderDamage::HdrlSize:
            put32(12 + 4, 0xFFFFFFF0u);
            break;
        case HeaderDamage::StrlSize:
            put32(strl + 4, cutrec::le32(b.mid(int(strl) + 4, 4)) + 4);
            break;
        case HeaderDamage::InfoSize:
            put32(info + 4, 0x7FFFFFFFu);
            break;
        case HeaderDamage::PaddingSize: {
            const qint64 junk = tagAt(b, "JUNK", info);
            put32(junk + 4, cutrec::le32(b.mid(int(junk) + 4, 4)) + 4);
            break;
        }
        case HeaderDamage::CutInHeader:
            b.truncate(int(strl) + 100);
            break;
        case HeaderDamage::CutBeforeFirstChunk:
            b.truncate(int(movi) + 12 + 5);
            break;
        case HeaderDamage::CutInFirstFrame:
            b.truncate(int(movi) + 12 + 8 + 300);
            break;
        }
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(b), qint64(b.size()));
        }

        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(tmp.path() + "/damaged", &told),
                 outcome == Outcome::Completed ? 1 : 0);
        switch (outcome) {
        case Outcome::Completed: {
            QCOMPARE(cutrec::repairIn(tmp.path() + "/clean"), 1);
            const QByteArray want = fixture::contents(clean);
            const QByteArray got = fixture::contents(damaged);
            QCOMPARE(got.left(int(movi) + 12), want.left(int(movi) + 12));
            const auto packets = cutrec::packetsOf(damaged);
            QVERIFY(packets.ok);
            QVERIFY(packets.value == cutrec::packetsOf(clean).value);
            break;
        }
        case Outcome::Left:
            QVERIFY(fixture::contents(damaged) == b);
            QVERIFY(QFile::exists(damaged + ".unfinished"));
            QCOMPARE(int(told.size()), 1);
            QCOMPARE(told[0].event, MX_REPAIR_DAMAGED);
            told.clear();
            QCOMPARE(cutrec::repairTelling(tmp.path() + "/damaged", &told), 0);
            QCOMPARE(int(told.size()), 1); // at every repair: what is news is the caller's to judge
            QCOMPARE(told[0].event, MX_REPAIR_DAMAGED);
            QVERIFY(fixture::contents(damaged) == b);
            break;
        case Outcome::Removed:
            QVERIFY(!QFile::exists(damaged));
            QVERIFY(!QFile::exists(damaged + ".unfinished"));
            break;
        }
    }

    // Damage between the parts (the first part's idx1 header zeroed) with the second part whole after it:
    // the look-ahead finds the second part, and the damage is kept as JUNK; it cost no frame.
    void damageBetweenTheParts()
    {
        if (!bigRecording()) {
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            QFAIL("the recording past 1 GiB could not be made");
        }
        QVERIFY(workCutAt(m_bigSize));
        {
            QFile f(m_work);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(m_idx1));
            QCOMPARE(f.write(QByteArray(8, '\0')), qint64(8));
        }
        completedWith(m_bigPackets.size(), 2, 0, m_riff - m_idx1);
    }

    // Damage inside the finished first part, whose own ix## chunks a reader of the part goes by: where
    // they still name every chunk where it lies, the file is completed around the damage, a chunk header
    // the damage changed is written back as that index has it where the frame's bytes agree, and the
    // damage told; where they name a chunk that neither the walk nor the frame's bytes show there, a
    // reader would lose it or be given damage as a frame: left. And a completed file whose last part's
    // ix00 no longer names its chunks' sizes: indexed anew.
    void damageInAFinishedPart_data()
    {
        QTest::addColumn<PartDamage>("damage");
        QTest::addColumn<bool>("completes");
        QTest::newRow("a chunk header zeroed") << PartDamage::ZeroedHeader << true;
        QTest::newRow("a video chunk's id become the sound's") << PartDamage::OtherStreamsId << true;
        QTest::newRow("a sound chunk's size one more") << PartDamage::SoundSizeOneMore << true;
        QTest::newRow("a sound chunk's size one less") << PartDamage::SoundSizeOneLess << true;
        QTest::newRow("a video id become the sound's, a later header zeroed")
            << PartDamage::TwoHeaders << true;
        QTest::newRow("an ix00 entry naming another place") << PartDamage::IxEntryMoved << false;
        QTest::newRow("a header zeroed, its ix00 entry's size past the chunk")
            << PartDamage::ZeroedHeaderIxSizePastIt << false;
        QTest::newRow("a header zeroed, its ix00 entry 16 bytes on and 16 shorter")
            << PartDamage::ZeroedHeaderIxMoved << false;
        QTest::newRow("a bit of an ix00 entry's size flipped") << PartDamage::IxSizeBitFlipped << true;
        QTest::newRow("an ix01 entry's size 2 short") << PartDamage::IxSoundSizeShort << true;
        QTest::newRow("the last ix00 entry's size 30,000 more") << PartDamage::LastIxEntryLonger << true;
        QTest::newRow("3 MiB of random bytes over the part") << PartDamage::NoiseOverThePart << false;
        QTest::newRow("two headers zeroed, the first frame's opening noise")
            << PartDamage::TwoZeroedFirstLost << false;
        QTest::newRow("zeros over a header and its frame's opening")
            << PartDamage::ZerosOverHeaderAndFrame << false;
        QTest::newRow("a video id become the sound's, its JPEG's opening zeroed")
            << PartDamage::OtherStreamsIdNoFrame << false;
        QTest::newRow("a completed file's last ix00 naming a wrong size")
            << PartDamage::CompletedIxSizeWrong << true;
    }
    void damageInAFinishedPart()
    {
        QFETCH(PartDamage, damage);
        QFETCH(bool, completes);
        finishedPartDamaged(damage, completes);
    }

    // A completion of a two-part file cut inside its second part's third chunk (in its JPEG's bytes,
    // or halfway, in the zeros a camera pads it with), killed while it writes that part's ix## chunks
    // over the torn one (every 8 bytes of them reaching the disk), then completed again: byte for byte
    // one uninterrupted completion, no torn ix## kept inside movi, no damage told.
    void completionKilledInsideItsPartIndex_data()
    {
        QTest::addColumn<bool>("halfway");
        QTest::newRow("cut in the frame's JPEG") << false;
        QTest::newRow("cut in the frame's padding") << true;
    }
    void completionKilledInsideItsPartIndex()
    {
        QFETCH(bool, halfway);
        if (!bigRecording()) {
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            QFAIL("the recording past 1 GiB could not be made");
        }
        const auto first = std::find_if(m_bigChunks.begin(), m_bigChunks.end(),
                                        [this](const cutrec::Chunk& c) { return c.pos > m_riff; });
        const qint64 tail = (first + 2)->pos;
        const qint64 cut = tail + 8 + (halfway ? (first + 2)->size / 2 : 600);
        QVERIFY(workCutAt(cut));
        QFile f(m_work);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray torn = (f.seek(tail), f.readAll());
        QVERIFY(halfway || torn.mid(8 + 400, 200).count('\0') < 100);
        f.close();
        // What a kill leaves: the cut file with the first bytes of the index written over its torn chunk.
        const auto killedAt = [&](int written, const QByteArray& index) {
            if (!workCutAt(cut) || !f.open(QIODevice::ReadWrite) || !f.seek(tail))
                return false;
            const bool ok =
                f.write(torn) == torn.size() && f.seek(tail) && f.write(index.left(written)) == written;
            f.close();
            return ok;
        };
        QVERIFY(killedAt(0, QByteArray()));
        QCOMPARE(cutrec::repairIn(QFileInfo(m_work).path()), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = (f.seek(0), f.read(m_head.size()));
        const QByteArray index = (f.seek(tail), f.readAll());
        QCOMPARE(index.left(2), QByteArray("ix"));
        f.close();
        // A kill stops a write at a page's end, which may fall on any byte of it.
        for (int written = 1; written < index.size(); ++written) {
            const QString at = QString("killed %1 bytes into the index").arg(written);
            QVERIFY(killedAt(written, index));
            cutrec::Tellings told;
            QCOMPARE(cutrec::repairTelling(QFileInfo(m_work).path(), &told), 1);
            QVERIFY2(told.size() == 1 && told.back().event == MX_REPAIR_COMPLETED,
                     qPrintable(at + ": damage told"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.size() == tail + index.size() && (f.seek(0), f.read(m_head.size())) == head &&
                         (f.seek(tail), f.readAll()) == index,
                     qPrintable(at + ": not the bytes of one completion"));
            f.close();
        }
        // Killed while it retyped the odml list or a super index (JUNK while the file had one part),
        // 1 to 3 bytes of the id down: completed again to the same bytes.
        std::vector<std::pair<int, QByteArray>> retyped{{head.indexOf("odml") - 8, "LIST"}};
        for (int at = head.indexOf("indx"); at >= 0; at = head.indexOf("indx", at + 4))
            retyped.push_back({at, "indx"});
        QCOMPARE(int(retyped.size()), 3);
        for (const auto& [at, used] : retyped) {
            QCOMPARE(head.mid(at, 4), used);
            for (int written = 1; written < 4; ++written) {
                QVERIFY(killedAt(int(index.size()), index));
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.seek(0) && f.write(head) == head.size());
                QVERIFY(f.seek(at + written) && f.write(QByteArray("JUNK").mid(written)) == 4 - written);
                f.close();
                cutrec::Tellings told;
                QCOMPARE(cutrec::repairTelling(QFileInfo(m_work).path(), &told), 1);
                QVERIFY(told.size() == 1 && told.back().event == MX_REPAIR_COMPLETED);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QVERIFY2((f.seek(0), f.read(m_head.size())) == head,
                         qPrintable(QString("%1 bytes of %2 down").arg(written).arg(QString(used))));
                f.close();
            }
        }
    }

    // The writer finishes the first part (its ix## chunks, its idx1) and begins the next (RIFF AVIX,
    // LIST movi, its first chunk): a kill at any byte of that leaves a file whose completion keeps every
    // whole chunk before the cut, one part or two.
    void cutDuringThePartSwitch_data()
    {
        QTest::addColumn<QString>("where"); // the element cut, by its id ("RIFF": the new part)
        QTest::addColumn<int>("offset");    // bytes of it that reached the file; < 0: it and that many more
        QTest::addColumn<int>("parts");
        QTest::newRow("inside the last ix##'s header") << "ix01" << 20 << 1;
        QTest::newRow("inside the last ix##'s entries") << "ix01" << 40 << 1;
        QTest::newRow("before idx1") << "idx1" << 0 << 1;
        QTest::newRow("inside idx1's header") << "idx1" << 4 << 1;
        QTest::newRow("inside idx1's entries") << "idx1" << 8 + 16 * 7 + 5 << 1;
        QTest::newRow("after idx1") << "RIFF" << 0 << 1;
        QTest::newRow("inside the new RIFF header") << "RIFF" << 10 << 1;
        QTest::newRow("after the new part's headers") << "RIFF" << 24 << 1;
        QTest::newRow("inside the new part's first chunk") << "RIFF" << 24 + 100 << 1;
        QTest::newRow("after the new part's first chunk") << "first" << -3 << 2;
    }
    void cutDuringThePartSwitch()
    {
        QFETCH(QString, where);
        QFETCH(int, offset);
        QFETCH(int, parts);
        if (!bigRecording()) {
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            QFAIL("the recording past 1 GiB could not be made");
        }
        qint64 ix01 = -1;
        for (const cutrec::Chunk& c : m_bigChunks) {
            if (!c.data && c.pos > m_regionFrom && c.pos < m_idx1)
                ix01 = c.pos;
        }
        const qint64 cut = where == "first"  ? m_first.end - offset
                           : where == "RIFF" ? m_riff + offset
                           : where == "idx1" ? m_idx1 + offset
                                             : ix01 + offset;
        size_t whole = 0;
        for (const cutrec::Chunk& c : m_bigChunks)
            whole += c.data && c.end <= cut ? 1 : 0;
        QVERIFY(workCutAt(cut));
        completedWith(whole, parts);
    }

    // Damage in the finished first part of a recording cut right after the second part's headers: the
    // first part is the last that holds a frame, and its own idx1 names the chunk the damage hit.
    void damageInAFinishedPartCutAfterTheNextPartsHeaders_data()
    {
        QTest::addColumn<PartDamage>("damage");
        QTest::newRow("a chunk header zeroed") << PartDamage::ZeroedHeader;
        QTest::newRow("a video chunk's id become the sound's") << PartDamage::OtherStreamsId;
        QTest::newRow("a sound chunk's size one less") << PartDamage::SoundSizeOneLess;
    }
    void damageInAFinishedPartCutAfterTheNextPartsHeaders()
    {
        QFETCH(PartDamage, damage);
        finishedPartDamaged(damage, true, true);
    }

    // Bytes put in or taken out where the parts meet, the first part's RIFF size changed, or the second
    // part's headers damaged: a reader stepping from part to part by their sizes would lose the second,
    // and what follows the first part's index is no kill's tail (whole frames lie there): left as it is,
    // and told.
    void damageWhereThePartsMeet_data()
    {
        QTest::addColumn<int>("moved");    // bytes put in (> 0) or taken out (< 0) before the new RIFF
        QTest::addColumn<int>("riffSize"); // added to the first part's RIFF size
        QTest::addColumn<int>("overAt");   // from the new RIFF, where `over` is written
        QTest::addColumn<QByteArray>("over");
        QTest::newRow("10 bytes put in before the new part") << 10 << 0 << 0 << QByteArray();
        QTest::newRow("21 bytes of idx1's end taken out") << -21 << 0 << 0 << QByteArray();
        QTest::newRow("the first part's RIFF size 2 more") << 0 << 2 << 0 << QByteArray();
        QTest::newRow("a bit of the new RIFF id flipped") << 0 << 0 << 2 << QByteArray("v");
        QTest::newRow("noise over idx1's end and the new RIFF id")
            << 0 << 0 << -5 << QByteArray("\x5a\xa5\x5a\xa5\x5a\xa5\x5a\xa5\x5a\xa5\x5a\xa5", 12);
        QTest::newRow("the new part's movi id zeroed") << 0 << 0 << 20 << QByteArray(4, '\0');
    }
    void damageWhereThePartsMeet()
    {
        QFETCH(int, moved);
        QFETCH(int, riffSize);
        QFETCH(int, overAt);
        QFETCH(QByteArray, over);
        if (!bigRecording()) {
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            QFAIL("the recording past 1 GiB could not be made");
        }
        const qint64 cut = m_first.end + 64;
        QVERIFY(workCutAt(cut));
        QFile f(m_work);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray after = (f.seek(m_riff), f.read(cut - m_riff));
        QCOMPARE(after.left(4), QByteArray("RIFF"));
        if (moved > 0)
            after.prepend(QByteArray(moved, '\x5a'));
        const qint64 from = m_riff + std::min(moved, 0);
        QVERIFY(f.seek(from) && f.write(after) == after.size() && f.resize(from + after.size()));
        const QByteArray size = (f.seek(4), f.read(4));
        QVERIFY(f.seek(4) && f.write(cutrec::bytes32(cutrec::le32(size) + quint32(riffSize))) == 4);
        QVERIFY(over.isEmpty() || (f.seek(m_riff + overAt) && f.write(over) == over.size()));
        // Where a completion writes: the header, and from the first part's indexes on.
        const auto written = [this, &f] {
            return (f.seek(0), f.read(m_head.size())) + (f.seek(m_regionFrom), f.readAll());
        };
        const QByteArray before = written();
        f.close();
        cutrec::Tellings told;
        QCOMPARE(cutrec::repairTelling(QFileInfo(m_work).path(), &told), 0);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_DAMAGED);
        QVERIFY(QFile::exists(m_work + ".unfinished"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(written() == before);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterLayout)
#include "tst_completerlayout.moc"
