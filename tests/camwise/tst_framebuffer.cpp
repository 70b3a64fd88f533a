/*
 * Drives the video and audio frame buffers through scripted steps of write, get, release and
 * reset. After each step it checks the result, the entry count and the read and write offsets, and
 * that bytes read back match the bytes written. Each stored entry takes its data plus 64 bytes, as
 * the offsets show: a 600-byte write moves the write offset to 664. The audio buffer splits a
 * write into chunks of the length given to setChunkSize, stamped apart by its second argument, 20
 * here. The video buffer stores each write as one entry.
 */
#include <QTest>

#include <vector>

#include "TestMain.h"
#include "recording/FrameBuffer.h"

using camwise::CAudioFrameBuffer;
using camwise::CVideoFrameBuffer;
using camwise::FrameInfoHeader;

namespace {

// A step of a scenario: write (kind 'w', video or audio), get ('g'), release ('r'), reset ('x').
struct Step
{
    // Any character other than 'w', 'g', 'r' or 'x' does nothing, and its step counts as failed.
    char op;
    int len;         // data length of a write
    int stamp;       // time stamp of a write
    bool ok;         // expected result
    int count;       // entry count afterwards
    int readOffset;  // read position afterwards
    int writeOffset; // write position afterwards
};

// The seed differs per step, so bytes from one write returned in place of another fail the memcmp
// in scenarios.
std::vector<uint8_t> data(int len, int seed)
{
    std::vector<uint8_t> d(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i)
        d[size_t(i)] = uint8_t(i * 13 + seed);
    return d;
}

// Points at d's bytes. scenarios keeps each written vector alive in written so the later
// comparison can read it.
FrameInfoHeader header(int type, int stamp, const std::vector<uint8_t>& d, int num)
{
    FrameInfoHeader h{};
    h.dwStreamType = type;
    h.dwWidth = 640;
    h.dwHeight = 480;
    h.nTimeStamp = stamp;
    h.dwFrameRate = 30;
    h.dwFrameNum = uint32_t(num);
    h.pBuffer = d.data();
    h.dwBufSize = uint32_t(d.size());
    return h;
}

} // namespace

// Lets a step list serve as a QTest column.
Q_DECLARE_METATYPE(std::vector<Step>)

class TestFrameBuffer : public QObject
{
    Q_OBJECT
private slots:
    void scenarios_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<std::vector<Step>>("steps");
        // 64 + 600 stored; released; 64 + 700 finds a tail of 336 but tail + head suffice: both
        // positions go back to the start and the entry is stored there.
        QTest::newRow("video: wrap to the start of a 1,000-byte buffer")
            << false << 1000 << 0
            << std::vector<Step>{{'w', 600, 0, true, 1, 0, 664},
                                 {'r', 0, 0, true, 0, 664, 664},
                                 {'w', 700, 40, true, 1, 0, 764},
                                 {'g', 700, 40, true, 1, 0, 764}};
        // 300 and 200 take 364 and 264 bytes. After the first is released, 500 needs 564, but only
        // 372 remain at the end. So the unread 264-byte entry moves to offset 0, and the new entry
        // ends at 264 + 564 = 828.
        QTest::newRow("video: unread entries move to the start")
            << false << 1000 << 0
            << std::vector<Step>{{'w', 300, 0, true, 1, 0, 364},   {'w', 200, 40, true, 2, 0, 628},
                                 {'r', 0, 0, true, 1, 364, 628},   {'w', 500, 80, true, 2, 0, 828},
                                 {'g', 200, 40, true, 2, 0, 828},  {'r', 0, 0, true, 1, 264, 828},
                                 {'g', 500, 80, true, 1, 264, 828}};
        QTest::newRow("video: 64 + 1,000 never fits 1,000 bytes")
            << false << 1000 << 0
            << std::vector<Step>{{'w', 1000, 0, false, 0, 0, 0}, {'g', 0, 0, false, 0, 0, 0}};
        // 864 bytes are in use and nothing is released. 164 more would end at 1028, and no space
        // lies before the read offset, so the write fails.
        QTest::newRow("video: a full buffer refuses and stays as it is")
            << false << 1000 << 0
            << std::vector<Step>{{'w', 800, 0, true, 1, 0, 864},
                                 {'w', 100, 40, false, 1, 0, 864},
                                 {'g', 800, 0, true, 1, 0, 864}};
        QTest::newRow("empty buffer: get and release fail")
            << false << 1000 << 0
            << std::vector<Step>{{'g', 0, 0, false, 0, 0, 0}, {'r', 0, 0, false, 0, 0, 0}};
        // 10,000 bytes in 3,840-byte chunks need 10,192 bytes: three entries, stamped S, S+20, S+40.
        QTest::newRow("audio: 10,000 bytes as three chunks")
            << true << 4 * 1024 * 1024 << 3840
            << std::vector<Step>{{'w', 10000, 500, true, 3, 0, 10192},
                                 {'g', 3840, 500, true, 3, 0, 10192},
                                 {'r', 0, 0, true, 2, 3904, 10192},
                                 {'g', 3840, 520, true, 2, 3904, 10192},
                                 {'r', 0, 0, true, 1, 7808, 10192},
                                 {'g', 2320, 540, true, 1, 7808, 10192},
                                 {'r', 0, 0, true, 0, 10192, 10192},
                                 {'g', 0, 0, false, 0, 10192, 10192},
                                 {'x', 0, 0, true, 0, 0, 0}};
        // One byte short of the 10,192 needed, and nothing is stored, not even the chunks that
        // would fit.
        QTest::newRow("audio: 10,000 bytes do not fit 10,191")
            << true << 10191 << 3840 << std::vector<Step>{{'w', 10000, 0, false, 0, 0, 0}};
        QTest::newRow("audio: no chunk length refuses without dividing")
            << true << 1000 << 0 << std::vector<Step>{{'w', 100, 0, false, 0, 0, 0}};
    }
    void scenarios()
    {
        QFETCH(bool, audio);
        QFETCH(int, capacity);
        QFETCH(int, chunk);
        QFETCH(std::vector<Step>, steps);
        // Both buffers exist so either can be reached through the FrameStore base. Only the row's
        // chosen buffer is written.
        CVideoFrameBuffer video;
        CAudioFrameBuffer sound;
        camwise::detail::FrameStore& store = audio ? static_cast<camwise::detail::FrameStore&>(sound) : video;
        QVERIFY(store.allocBuffer(capacity));
        (void)sound.setChunkSize(chunk, 20);       // 0 in one row: the writes are refused, as checked
        std::vector<std::vector<uint8_t>> written; // every write's bytes, to check what comes back
        // offsetInWrite is how far into the current write the released chunks reach. nextRead is
        // the index in written of the write that the next get should come from.
        size_t offsetInWrite = 0;
        size_t nextRead = 0;
        int n = 0;
        for (const Step& s : steps) {
            const QByteArray where = QByteArray("step ") + QByteArray::number(n++) + " '" + s.op + "'";
            bool ok = false;
            if (s.op == 'w') {
                written.push_back(data(s.len, n));
                const FrameInfoHeader h = header(audio ? 1 : 101, s.stamp, written.back(), n);
                ok = audio ? sound.writeFrame(h) : video.writeFrame(h);
                // Only stored writes are kept, so written lines up with the buffer's entries.
                if (!ok)
                    written.pop_back();
            } else if (s.op == 'g') {
                // A non-null sentinel, never dereferenced. The check below proves that a failed
                // getFrame sets it to null.
                FrameInfoHeader* out = reinterpret_cast<FrameInfoHeader*>(1);
                ok = store.getFrame(&out);
                QVERIFY2(ok == (out != nullptr), where.constData());
                if (ok) {
                    QVERIFY2(nextRead < written.size(), where.constData());
                    QCOMPARE(int(out->dwBufSize), s.len);
                    QCOMPARE(out->nTimeStamp, s.stamp);
                    QCOMPARE(out->dwWidth, 640u);
                    const std::vector<uint8_t>& src = written[nextRead];
                    // For audio, an entry is the part of a write starting at offsetInWrite. For
                    // example, the second 3840-byte chunk starts at byte 3840.
                    QVERIFY2(memcmp(out->pBuffer, src.data() + offsetInWrite, size_t(s.len)) == 0,
                             where.constData());
                }
            } else if (s.op == 'r') {
                FrameInfoHeader* out = nullptr;
                // Peeks first, since the entry's length is needed after the release to advance
                // within the write.
                const bool had = store.getFrame(&out);
                const uint32_t len = had ? out->dwBufSize : 0;
                ok = store.releaseFrame();
                if (ok) {
                    offsetInWrite += len;
                    // A video entry is a whole write. For audio, the last 2320 bytes after 7680
                    // complete the 10000-byte write and move on to the next.
                    if (offsetInWrite >= written[nextRead].size()) {
                        offsetInWrite = 0;
                        ++nextRead;
                    }
                }
            } else if (s.op == 'x') {
                // Audio rows reset through CAudioFrameBuffer itself, the call audioNextTimeStamp
                // checks to clear the next stamp too.
                ok = audio ? sound.resetBuffer() : store.resetBuffer();
            }
            QVERIFY2(ok == s.ok, where.constData());
            QVERIFY2(store.getFrameCount() == s.count, where.constData());
            QVERIFY2(store.readOffset() == s.readOffset, where.constData());
            QVERIFY2(store.writeOffset() == s.writeOffset, where.constData());
        }
    }

    void audioNextTimeStamp()
    {
        CAudioFrameBuffer b;
        QVERIFY(b.allocBuffer(100000));
        QVERIFY(b.setChunkSize(640, 20));
        const auto d = data(1000, 1);
        // 640-byte chunks split 1000 bytes into 640 and 360, stamped 1000 and 1020. The next stamp
        // is therefore the last chunk's 1020.
        QVERIFY(b.writeFrame(header(1, 1000, d, 1)));
        QCOMPARE(b.getNextTimeStamp(), 1020);
        const std::vector<uint8_t> none;
        QVERIFY(b.writeFrame(header(1, 777, none, 2))); // no data: nothing stored, its own stamp
        QCOMPARE(b.getNextTimeStamp(), 777);
        // The count stays 2, because the empty write added no entry.
        QCOMPARE(b.getFrameCount(), 2);
        QVERIFY(b.resetBuffer());
        QCOMPARE(b.getNextTimeStamp(), 0);
    }
};

VISTRO_TEST_APPLESS_MAIN(TestFrameBuffer)
#include "tst_framebuffer.moc"
