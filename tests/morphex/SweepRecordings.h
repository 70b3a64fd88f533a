#pragma once
// The recordings the sweep cuts (tst_completersweep): a one-part stop in each codec, the same made into a
// small two-part file, and a two-part recording past 1 GiB, each with the stop's own index and packets.
#include <QTest>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include "AviIndex.h"
#include "CutRecording.h"
#include "MorphexFixture.h"
#include "SweepCut.h"

namespace completersweep {

using namespace fixture;

// The stop's own index and packets, read before any cut.
inline bool readStop(Recording& r)
{
    QFile file(r.path);
    const uchar* mapped = file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
    if (!mapped)
        return false;
    const View f{mapped, file.size()};
    const aviindex::Index x = aviindex::indexOf(f, aviindex::headerOf(f));
    r.entries = x.streams;
    const auto read = cutrec::packetsOf(r.path, nullptr, false, cutrec::Digest::Place);
    r.packets = read.value;
    if (!x.error.isEmpty() || !read.ok)
        qWarning("the stop: %s %s", qPrintable(x.error), qPrintable(read.error));
    return x.error.isEmpty() && read.ok;
}

// A stopped one-part recording of two seconds: MJPEG, or H.264 copied (an IDR every tenth frame).
inline bool makeOnePart(Recording& r, uint32_t codec)
{
    const int frames = 2 * kFps;
    const std::vector<QByteArray> h264 =
        codec == MX_VIDEO_H264 ? cutrec::h264Frames(frames) : std::vector<QByteArray>();
    void* h = setUp(codec, r.path);
    if (!h || (codec == MX_VIDEO_H264 && h264.empty()))
        return false;
    Tone tone(AudioFormat{});
    for (int i = 0; i < frames; ++i) {
        const int stamp = i * 1000 / kFps;
        const QByteArray frame = h264.empty() ? jpegFrame(i) : h264[size_t(i)];
        if (feedVideo(h, codec, frame, i, stamp) != MX_OK || feedAudio(h, tone.next(), i, stamp) != MX_OK ||
            feedAudio(h, tone.next(), i, stamp + 20) != MX_OK)
            return false;
        morphex::test::WaitUntilWritten(h);
        if (i == kFps / 2)
            r.early = contents(r.path); // the header as an early sync left it
    }
    if (MX_DestroyHandle(h) != MX_OK)
        return false;
    r.stop = contents(r.path);
    const View v{reinterpret_cast<const uchar*>(r.stop.constData()), r.stop.size()};
    const qint64 movi = cutrec::moviListOf(v);
    const std::vector<cutrec::Chunk> chunks = cutrec::chunksOf(v);
    if (movi < 0 || chunks.size() < 20 || !v.has(chunks.back().pos, "idx1"))
        return false;
    r.early.truncate(int(movi + 12));
    r.trailer = chunks.back().pos;
    // The trailer closes the movi list before it writes idx1, and the RIFF list after it.
    r.patches.push_back(Patch{r.trailer, movi + 4, r.stop.mid(int(movi) + 4, 4)});
    r.patches.push_back(Patch{r.stop.size(), 4, r.stop.mid(4, 4)});
    r.sweepFrom = chunks[chunks.size() - 3].pos; // its last two chunks, then idx1
    r.sweepTo = r.stop.size();
    r.regionFrom = r.sweepFrom;
    r.region = r.stop.mid(int(r.regionFrom));
    r.nameElements(v, r.sweepFrom);
    return readStop(r);
}

// A stopped recording past 1 GiB: frames padded to 8 MiB, their padding halved frame by frame as the
// file nears 1 GiB so that the switch to the second part comes among small chunks, then small frames
// into the second part. The header is kept as a sync left it before the switch (`early`) and after it;
// the second tells what the switch changes in it. Once stopped the padding is punched out: the file is
// sparse.
inline bool makeTwoParts(Recording& r, uint32_t codec)
{
    const std::vector<QByteArray> h264 =
        codec == MX_VIDEO_H264 ? cutrec::h264Frames(250) : std::vector<QByteArray>();
    void* h = setUp(codec, r.path);
    if (!h || (codec == MX_VIDEO_H264 && h264.empty()))
        return false;
    Tone tone(AudioFormat{});
    const qint64 gib = qint64(1) << 30;
    QByteArray after;
    for (int i = 0; after.isEmpty(); ++i) {
        const qint64 room = gib - QFileInfo(r.path).size();
        if (room < (32 << 20) && r.early.isEmpty())
            r.early = contents(r.path).left(1 << 20);
        QByteArray frame = h264.empty() ? jpegFrame(i % 1000) : h264[size_t(i) % h264.size()];
        const qint64 pad = room > (32 << 20) ? (8 << 20) : room > (64 << 10) ? room / 2 : 0;
        frame.append(QByteArray(int(std::max<qint64>(0, pad - frame.size())), '\0'));
        const int stamp = i * 1000 / kFps;
        if (feedVideo(h, codec, frame, i, stamp) != MX_OK || feedAudio(h, tone.next(), i, stamp) != MX_OK ||
            feedAudio(h, tone.next(), i, stamp + 20) != MX_OK)
            return false;
        morphex::test::WaitUntilWritten(h);
        if (QFileInfo(r.path).size() > gib + (256 << 10)) {
            QFile f(r.path);
            after = f.open(QIODevice::ReadOnly) ? f.read(r.early.size()) : QByteArray("-");
        }
    }
    if (MX_DestroyHandle(h) != MX_OK)
        return false;
    QFile file(r.path);
    const uchar* mapped = file.open(QIODevice::ReadWrite) ? file.map(0, file.size()) : nullptr;
    if (!mapped)
        return false;
    const View v{mapped, file.size()};
    const qint64 movi = cutrec::moviListOf(v);
    const std::vector<cutrec::Chunk> chunks = cutrec::chunksOf(v);
    const aviindex::Header late =
        aviindex::headerOf(View{reinterpret_cast<const uchar*>(after.constData()), after.size()});
    const auto idx1 = std::find_if(chunks.begin(), chunks.end(),
                                   [&v](const cutrec::Chunk& c) { return v.has(c.pos, "idx1"); });
    const auto ix = std::find_if(chunks.begin(), chunks.end(),
                                 [&v](const cutrec::Chunk& c) { return v.has(c.pos, "ix00"); });
    if (movi < 0 || idx1 == chunks.end() || ix == chunks.begin() || ix == chunks.end() ||
        late.superIndex.size() != 2 || late.superIndex[0] < 0 || late.superIndex[1] < 0)
        return false;
    r.early.truncate(int(movi + 12));
    // The switch: each stream's ix## names its part in the super index once written, the movi list is
    // closed after them, the RIFF list after idx1.
    for (size_t st = 0; st < 2; ++st) {
        const qint64 slot = late.superIndex[st];
        r.patches.push_back(Patch{(ix + long(st))->end, slot,
                                  after.mid(int(slot), int(8 + cutrec::le32(mapped + slot + 4)))});
    }
    r.patches.push_back(Patch{idx1->pos, movi + 4, after.mid(int(movi) + 4, 4)});
    r.patches.push_back(Patch{idx1->end, 4, after.mid(4, 4)});
    r.newPart = idx1->end;
    const auto first = idx1 + 1;
    if (first + 3 >= chunks.end() || !v.has(r.newPart, "RIFF"))
        return false;
    r.twoPartsAt = first->pos + 8 + first->size;
    r.inSecondPart = (first + 2)->pos + 8 + (first + 2)->size / 2;
    r.sweepFrom = (ix - 2)->pos; // the first part's last two chunks
    r.sweepTo = first->end + 8;
    r.regionFrom = r.sweepFrom;
    r.region = QByteArray(reinterpret_cast<const char*>(mapped + r.regionFrom),
                          int((first + 3)->end - r.regionFrom));
    // The new part's sizes as its headers were written, before a sync.
    r.region.replace(int(r.newPart + 4 - r.regionFrom), 4, cutrec::bytes32(0xFFFFFFFFu));
    r.region.replace(int(r.newPart + 16 - r.regionFrom), 4, cutrec::bytes32(0xFFFFFFFFu));
    r.nameElements(v, r.sweepFrom);
    for (const cutrec::Chunk& c : chunks) {
        const qint64 from = (c.pos + 8 + (64 << 10) + 4095) & ~qint64(4095);
        const qint64 to = (c.pos + 8 + c.size) & ~qint64(4095);
        if (c.data && to > from &&
            fallocate(file.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) != 0)
            return false;
    }
    return readStop(r);
}

// A two-part recording made small: the one-part stop's chunks split into a first RIFF part, closed as
// the writer closes one at 1 GiB (each stream's ix## in its movi list, then idx1), and a second AVIX part
// after it. Nothing in a completion hangs on where the switch comes, so the paths for recordings past
// 1 GiB run on a file of kilobytes. The stop of it is its completion once cut after its last chunk.
inline QByteArray ixChunk(const View& v, const std::vector<cutrec::Chunk>& chunks, const QByteArray& tag,
                          qint64 movi, const std::vector<bool>& keys)
{
    QByteArray entries;
    quint32 n = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!v.has(chunks[i].pos, tag.constData()))
            continue;
        entries += cutrec::bytes32(quint32(chunks[i].pos - movi)) +
                   cutrec::bytes32(chunks[i].size | (keys[i] ? 0 : 0x80000000u));
        ++n;
    }
    return "ix" + tag.mid(0, 2) + cutrec::bytes32(24 + 8 * n) + QByteArray("\x02\x00\x00\x01", 4) +
           cutrec::bytes32(n) + tag + cutrec::bytes32(quint32(movi + 8)) + QByteArray(8, '\0') + entries;
}

inline bool makeSmallTwoParts(Recording& r, const Recording& one)
{
    const View v{reinterpret_cast<const uchar*>(one.stop.constData()), one.stop.size()};
    const qint64 movi = cutrec::moviListOf(v);
    std::vector<cutrec::Chunk> all = cutrec::chunksOf(v);
    if (movi < 0 || all.size() < 20 || !v.has(all.back().pos, "idx1"))
        return false;
    const qint64 idx1 = all.back().pos;
    all.pop_back();
    // Keys as the stop's idx1 flags them; the first part ends before a video chunk halfway.
    std::vector<bool> keys;
    for (size_t i = 0; i < all.size(); ++i)
        keys.push_back(v.u32(idx1 + 8 + 16 * qint64(i) + 4) & 0x10);
    size_t split = all.size() / 2;
    while (!v.has(all[split].pos, "00dc"))
        ++split;
    const std::vector<cutrec::Chunk> first(all.begin(), all.begin() + long(split));
    const std::vector<cutrec::Chunk> second(all.begin() + long(split), all.end());
    const std::vector<bool> firstKeys(keys.begin(), keys.begin() + long(split));
    const qint64 firstEnd = first.back().end;
    QByteArray file = one.stop.left(int(firstEnd));
    file += ixChunk(v, first, "00dc", movi, firstKeys) + ixChunk(v, first, "01wb", movi, firstKeys);
    const qint64 idx1Pos = file.size();
    file += "idx1" + cutrec::bytes32(quint32(16 * split)) + one.stop.mid(int(idx1) + 8, int(16 * split));
    r.newPart = file.size();
    file += "RIFF" + cutrec::bytes32(0xFFFFFFFFu) + "AVIXLIST" + cutrec::bytes32(0xFFFFFFFFu) + "movi";
    const qint64 shift = r.newPart + 24 - second.front().pos;
    file += one.stop.mid(int(second.front().pos), int(second.back().end - second.front().pos));
    // The header: the one-part stop's, its first part's sizes closed once the switch wrote them.
    r.early = one.stop.left(int(movi + 12));
    r.patches = {Patch{idx1Pos, movi + 4, cutrec::bytes32(quint32(idx1Pos - movi - 8))},
                 Patch{r.newPart, 4, cutrec::bytes32(quint32(r.newPart - 8))}};
    r.sweepFrom = first[first.size() - 2].pos;
    r.regionFrom = r.sweepFrom;
    r.region = file.mid(int(r.regionFrom));
    r.twoPartsAt = second.front().pos + shift + 8 + second.front().size;
    r.inSecondPart = second[2].pos + shift + 8 + second[2].size / 2;
    r.sweepTo = r.twoPartsAt + 8;
    r.trailer = -1;
    r.stop.clear();
    r.nameElements(View{reinterpret_cast<const uchar*>(file.constData()), file.size()}, r.sweepFrom);
    // The stop: the whole file completed.
    const QByteArray head = r.headAt(file.size());
    file.replace(0, head.size(), head);
    QFile f(r.path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
        return false;
    f.close();
    if (!QFile(r.path + ".unfinished").open(QIODevice::WriteOnly))
        return false;
    const Told told = repair(r);
    if (told.events.size() != 1 || !completedTelling(told).isEmpty()) {
        qWarning("the small two-part stop: %s", qPrintable(completedTelling(told) + " " + telling(told)));
        return false;
    }
    return readStop(r);
}

} // namespace completersweep
