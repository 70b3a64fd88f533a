// The completion of cut recordings judged by the writer's layout: a damaged header is completed only
// where its layout proves the damaged size, else left as it is and told; a file is removed only when it
// ends before its first chunk; and every cut a kill makes while the writer switches to a new RIFF part
// past 1 GiB is completed with every whole chunk before it.
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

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

qint64 tagAt(const QByteArray& b, const char* tag, qint64 from = 0)
{
    return b.indexOf(tag, int(from));
}

} // namespace

Q_DECLARE_METATYPE(HeaderDamage)
Q_DECLARE_METATYPE(Outcome)

class TestMorphexCompleterLayout : public QObject
{
    Q_OBJECT

private:
    // A two-part recording past 1 GiB, killed as it writes, made once on a file system of the test's own
    // (the page cache, not a disk, takes the gigabytes); its chunks and the packets of its completion.
    std::optional<vistro::test::SmallFileSystem> m_disk;
    QString m_big;
    std::vector<cutrec::Chunk> m_bigChunks;
    std::vector<cutrec::Packet> m_bigPackets;

    bool bigRecording()
    {
        if (!m_big.isEmpty())
            return true;
        const qint64 frameBytes = 2 << 20;
        const int frames = 540;
        m_disk.emplace(frameBytes * frames * 2 + (512 << 20));
        if (!m_disk->mounted())
            return false;
        const QString folder = m_disk->path() + "/whole";
        if (!QDir().mkpath(folder) || !cutrec::recordAndKill(folder + "/cut.avi", frames, int(frameBytes)))
            return false;
        m_bigChunks = cutrec::chunksOf(folder + "/cut.avi");
        QFile f(folder + "/cut.avi");
        if (m_bigChunks.empty() || !f.open(QIODevice::ReadWrite) || !f.resize(m_bigChunks.back().end))
            return false;
        f.close();
        m_big = m_disk->path() + "/cut.avi";
        if (!QFile::copy(folder + "/cut.avi", m_big) || cutrec::repairIn(folder) != 1)
            return false;
        const auto packets = cutrec::packetsOf(folder + "/cut.avi");
        m_bigPackets = packets.value;
        QFile::remove(folder + "/cut.avi");
        return packets.ok;
    }

    qint64 bigChunk(const char* tag, int nth = 0) const
    {
        QFile f(m_big);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const cutrec::Chunk& c : m_bigChunks) {
            if ((f.seek(c.pos), f.read(4)) == tag && nth-- == 0)
                return c.pos;
        }
        return -1;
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
            QVERIFY(told.empty()); // once per file
            QVERIFY(fixture::contents(damaged) == b);
            break;
        case Outcome::Removed:
            QVERIFY(!QFile::exists(damaged));
            QVERIFY(!QFile::exists(damaged + ".unfinished"));
            break;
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
        QTest::newRow("inside the last ix##") << "ix01" << 20 << 1;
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
        const qint64 idx1 = bigChunk("idx1");
        QVERIFY(idx1 > 0);
        QFile big(m_big);
        QVERIFY(big.open(QIODevice::ReadOnly));
        const qint64 riff = idx1 + 8 + cutrec::le32((big.seek(idx1 + 4), big.read(4)));
        QCOMPARE((big.seek(riff), big.read(4)), QByteArray("RIFF"));
        const cutrec::Chunk first = *std::find_if(m_bigChunks.begin(), m_bigChunks.end(),
                                                  [riff](const cutrec::Chunk& c) { return c.pos > riff; });
        const qint64 cut = where == "first"  ? first.end - offset
                           : where == "RIFF" ? riff + offset
                                             : bigChunk(where.toLatin1().constData()) + offset;
        size_t whole = 0;
        for (const cutrec::Chunk& c : m_bigChunks)
            whole += c.data && c.end <= cut ? 1 : 0;

        const QString folder = m_disk->path() + "/cut";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/cut.avi";
        QFile::remove(path);
        QVERIFY(QFile::copy(m_big, path));
        QVERIFY(QFile(path).resize(cut));
        QFile(path + ".unfinished").open(QIODevice::WriteOnly);
        QCOMPARE(cutrec::repairIn(folder), 1);
        const auto found = cutrec::packetsOf(path);
        QVERIFY(found.ok);
        QCOMPARE(found.value.size(), whole);
        QVERIFY(std::equal(found.value.begin(), found.value.end(), m_bigPackets.begin()));
        const mediaprobe::Probe info = mediaprobe::probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QFile done(path);
        QVERIFY(done.open(QIODevice::ReadOnly));
        QCOMPARE((done.seek(riff), done.read(4)) == "RIFF", parts == 2);
        QFile::remove(path);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterLayout)
#include "tst_completerlayout.moc"
