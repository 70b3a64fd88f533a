#pragma once
// The sweep's cuts (tst_completersweep): a clean stop, how a kill at any byte of its swept span leaves the
// file (made in place on one working copy), the repair of each cut and what it must come to, and a
// completion's writes replayed up to a kill.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "AviIndex.h"
#include "CutRecording.h"
#include "morphex/MorphexTestControl.h"

namespace completersweep {

using aviindex::Entry;
using cutrec::Packet;
using cutrec::View;
using Entries = std::vector<std::vector<Entry>>;

// Header bytes the writer changes once a given byte of the file was written (a list's size closed,
// a part's index named in the super index).
struct Patch
{
    qint64 after; // from a cut at this byte on
    qint64 at;
    QByteArray bytes;
};

// A clean stop, and how a kill at any byte of its swept span leaves the file.
struct Recording
{
    QString path; // the working copy, alone in its folder
    QByteArray early;
    std::vector<Patch> patches;
    qint64 regionFrom = 0;
    QByteArray region; // the bytes from regionFrom on as the writer wrote them
    qint64 sweepFrom = 0;
    qint64 sweepTo = 0;
    qint64 trailer = -1;      // one part: where the stop's idx1 begins; the cuts from there are the stop's
    QByteArray stop;          // one part: the stop's bytes
    qint64 newPart = -1;      // two parts: the second RIFF header
    qint64 twoPartsAt = -1;   // two parts: cuts from here on keep the second part
    qint64 inSecondPart = -1; // two parts: a cut inside the second part's third chunk
    Entries entries;          // the stop's own index
    std::map<qint64, QString> elements; // the stop's elements from the swept span on, by where they begin
    std::vector<Packet> packets;

    QString folder() const { return QFileInfo(path).path(); }

    // The header as it was when the writer had written the file up to `cut`.
    QByteArray headAt(qint64 cut) const
    {
        QByteArray h = early;
        for (const Patch& p : patches) {
            if (cut >= p.after)
                h.replace(int(p.at), p.bytes.size(), p.bytes);
        }
        return h;
    }
    // What a repair after a cut at `cut` must index: the stop's entries whole before it (past the first
    // part only once the second holds a whole chunk).
    Entries expected(qint64 cut) const
    {
        Entries out(entries.size());
        for (size_t st = 0; st < entries.size(); ++st) {
            for (const Entry& e : entries[st]) {
                if (e.pos + 8 + qint64(e.size) <= cut &&
                    (newPart < 0 || cut >= twoPartsAt || e.pos < newPart))
                    out[st].push_back(e);
            }
        }
        return out;
    }
    int parts(qint64 cut) const { return newPart >= 0 && cut >= twoPartsAt ? 2 : 1; }
    // "cut at idx1 + 48 (at 147386)": the element of the stop the cut falls in.
    QString where(qint64 cut) const
    {
        auto e = elements.upper_bound(cut);
        if (e == elements.begin())
            return QString("cut at %1").arg(cut);
        --e;
        return QString("cut at %1 + %2 (at %3)").arg(e->second).arg(cut - e->first).arg(cut);
    }
    void nameElements(const View& v, qint64 from)
    {
        for (qint64 pos = from; pos + 8 <= v.size;) {
            const bool list = v.has(pos, "RIFF") || v.has(pos, "LIST");
            elements[pos] = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(v.data + pos), 4));
            const qint64 size = v.u32(pos + 4);
            pos += list ? 12 : 8 + size + (size & 1);
        }
    }
};

bool writeAt(int fd, const QByteArray& b, qint64 at, qint64 n = -1)
{
    n = n < 0 ? b.size() : n;
    return pwrite(fd, b.constData(), size_t(n), off_t(at)) == n;
}

// The working copy as a kill at `cut` leaves it, with its marker.
bool cutAt(const Recording& r, qint64 cut)
{
    const int fd = ::open(QFile::encodeName(r.path).constData(), O_RDWR | O_CLOEXEC);
    const bool ok = fd >= 0 && ftruncate(fd, off_t(r.regionFrom)) == 0 &&
                    writeAt(fd, r.region, r.regionFrom, cut - r.regionFrom) && writeAt(fd, r.headAt(cut), 0);
    if (fd >= 0)
        ::close(fd);
    return ok && QFile(r.path + ".unfinished").open(QIODevice::WriteOnly);
}

struct Told
{
    int rc = -1;
    int repaired = -1;
    std::vector<std::pair<int, qint64>> events;
    static void on(const char*, int event, int64_t value, void* user)
    {
        static_cast<Told*>(user)->events.push_back({event, qint64(value)});
    }
};

// "4 (784), 0 (2000)": each event a repair told, with its value.
QString telling(const Told& t)
{
    QStringList events;
    for (const auto& [event, value] : t.events)
        events << QString("%1 (%2)").arg(event).arg(value);
    return events.join(", ");
}

// Empty when the repair completed its one file (told last), whatever damage it told before; else what
// it told.
QString completedTelling(const Told& t)
{
    if (t.rc == MX_OK && t.repaired == 1 && !t.events.empty() && t.events.back().first == MX_REPAIR_COMPLETED)
        return {};
    return QString("repaired %1, told: %2").arg(t.repaired).arg(telling(t));
}

// Whether a completion after a killed one told what the uninterrupted one told: the same events, but
// damage that the killed one had covered with its JUNK header already, which no longer shows.
bool toldAsOnce(const Told& again, const Told& once)
{
    if (again.events.empty() || again.events.back() != once.events.back())
        return false;
    for (const auto& [event, value] : again.events) {
        const auto same = std::find_if(once.events.begin(), once.events.end(),
                                       [event = event](const auto& e) { return e.first == event; });
        if (same == once.events.end() ||
            (event == MX_REPAIR_COMPLETED ? value != same->second : value > same->second))
            return false;
    }
    return true;
}

Told repair(const Recording& r)
{
    Told t;
    t.rc =
        MX_RepairUnfinishedEx(QFile::encodeName(r.folder()).constData(), nullptr, &Told::on, &t, &t.repaired);
    return t;
}

// The result's bytes that differ from cut to cut: the header, and the file from the swept span on.
QByteArray resultBytes(const Recording& r, const View& f)
{
    QByteArray b(reinterpret_cast<const char*>(f.data), int(std::min<qint64>(f.size, r.early.size())));
    if (f.size > r.regionFrom)
        b.append(reinterpret_cast<const char*>(f.data + r.regionFrom), int(f.size - r.regionFrom));
    return b + QByteArray::number(f.size);
}

// Checks the repair of one cut; what is wrong, or empty. `reads` keeps libavformat's reading of each
// distinct result, so that the gigabytes are read once per kind of result, not once per cut.
class CutCheck
{
public:
    explicit CutCheck(const Recording& r) : m_r(r) {}

    QString check(qint64 cut, const Told& told, QByteArray* bytes = nullptr)
    {
        if (told.rc != MX_OK || told.repaired != 1 || told.events.size() != 1 ||
            told.events[0].first != MX_REPAIR_COMPLETED)
            return QString("repaired %1, told: %2").arg(told.repaired).arg(telling(told));
        if (QFile::exists(m_r.path + ".unfinished"))
            return "completed, but its marker stays";
        QFile file(m_r.path);
        const uchar* mapped = file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
        if (!mapped)
            return "the completed file cannot be read";
        const View f{mapped, file.size()};
        const aviindex::Header h = aviindex::headerOf(f);
        const aviindex::Index x = aviindex::indexOf(f, h);
        if (!x.error.isEmpty())
            return "its index: " + x.error;
        if (x.parts != m_r.parts(cut))
            return QString("%1 parts, not %2").arg(x.parts).arg(m_r.parts(cut));
        const Entries want = m_r.expected(cut);
        for (size_t st = 0; st < want.size(); ++st) {
            const std::vector<Entry>& got = x.streams[st];
            size_t i = 0;
            while (i < got.size() && i < want[st].size() && got[i] == want[st][i])
                ++i;
            if (i < got.size() || i < want[st].size())
                return QString("stream %1: entry %2 of %3 is %4, the stop's is %5")
                    .arg(st)
                    .arg(i)
                    .arg(want[st].size())
                    .arg(i < got.size() ? aviindex::describe(got[i]) : "missing")
                    .arg(i < want[st].size() ? aviindex::describe(want[st][i]) : "none");
        }
        if (const QString why = aviindex::fieldsDisagree(f, h, x); !why.isEmpty())
            return "the header: " + why;
        if (!m_r.stop.isEmpty() && cut >= m_r.trailer &&
            (f.size != m_r.stop.size() || memcmp(f.data, m_r.stop.constData(), size_t(f.size)) != 0))
            return "cut inside the stop's trailer, but not the stop's bytes";
        const QByteArray result = resultBytes(m_r, f);
        if (bytes)
            *bytes = result;
        return packetsRead(result, want);
    }

private:
    QString packetsRead(const QByteArray& result, const Entries& want)
    {
        const QByteArray key = cutrec::md5(reinterpret_cast<const uchar*>(result.constData()), result.size());
        if (!m_reads.count(key)) {
            const auto read = cutrec::packetsOf(m_r.path, nullptr, false, cutrec::Digest::Place);
            m_reads[key] = read.ok ? read.value : std::vector<Packet>{Packet{-1, read.error.toUtf8()}};
        }
        const std::vector<Packet>& got = m_reads[key];
        if (!got.empty() && got[0].stream < 0)
            return "libavformat: " + QString::fromUtf8(got[0].digest);
        // Each stream's packets in order (how libavformat interleaves the streams follows the kind of
        // index: one part's idx1, or the parts' ix## chunks).
        for (size_t st = 0; st < want.size(); ++st) {
            std::vector<Packet> stop, found;
            for (const Packet& p : m_r.packets) {
                // libavformat places a packet at its data, past the chunk's header.
                const qint64 pos = p.digest.left(p.digest.indexOf(':')).toLongLong() - 8;
                const auto& list = want[st];
                if (p.stream == int(st) &&
                    std::any_of(list.begin(), list.end(), [pos](const Entry& e) { return e.pos == pos; }))
                    stop.push_back(p);
            }
            std::copy_if(got.begin(), got.end(), std::back_inserter(found),
                         [st](const Packet& p) { return p.stream == int(st); });
            if (found != stop)
                return QString("libavformat reads %1 packets of stream %2, the stop's whole before the cut "
                               "are %3")
                    .arg(found.size())
                    .arg(st)
                    .arg(stop.size());
        }
        return {};
    }

    const Recording& m_r;
    std::map<QByteArray, std::vector<Packet>> m_reads;
};

// What went wrong across a sweep: each kind of failure with the first cuts it showed at, and the runs
// of cuts it showed at.
class Failures
{
public:
    explicit Failures(const QString& what) : m_what(what) {}
    void add(qint64 cut, const QString& where, const QString& why)
    {
        QString kind = why;
        kind.replace(QRegularExpression("\\d+"), "#");
        Kind& k = m_byKind[kind];
        if (k.first.size() < 4)
            k.first << where + ": " + why;
        if (!k.runs.empty() && k.runs.back().second == cut - 1)
            k.runs.back().second = cut;
        else
            k.runs.push_back({cut, cut});
        ++m_count;
    }
    int count() const { return m_count; }
    const QString& what() const { return m_what; }
    QString summary() const
    {
        QStringList out{QString("%1: %2 cuts failed").arg(m_what).arg(m_count)};
        for (const auto& [kind, k] : m_byKind) {
            out << k.first;
            QStringList runs;
            for (size_t i = 0; i < k.runs.size() && i < 16; ++i)
                runs << QString("%1..%2").arg(k.runs[i].first).arg(k.runs[i].second);
            out << QString("  those of this kind at %1%2")
                       .arg(runs.join(" "))
                       .arg(k.runs.size() > 16 ? " ..." : "");
        }
        return out.join("\n  ");
    }

private:
    struct Kind
    {
        QStringList first;
        std::vector<std::pair<qint64, qint64>> runs;
    };
    QString m_what;
    std::map<QString, Kind> m_byKind;
    int m_count = 0;
};

// The completed file's bytes where completions write: its header, and from the swept span on.
struct Completed
{
    QByteArray head;
    qint64 regionFrom = 0;
    QByteArray tail;

    static Completed of(const Recording& r)
    {
        QFile f(r.path);
        Completed c;
        c.regionFrom = r.regionFrom;
        if (f.open(QIODevice::ReadOnly)) {
            c.head = f.read(r.early.size());
            c.tail = (f.seek(r.regionFrom), f.readAll());
        }
        return c;
    }
    QByteArray at(qint64 pos, qint64 n) const
    {
        return pos < head.size() ? head.mid(int(pos), int(n)) : tail.mid(int(pos - regionFrom), int(n));
    }
    // The first byte where `o` differs, -1 when none does.
    qint64 firstDifference(const Completed& o) const
    {
        for (const auto& [a, b, from] :
             {std::make_tuple(&head, &o.head, qint64(0)), std::make_tuple(&tail, &o.tail, regionFrom)}) {
            const qint64 n = std::min(a->size(), b->size());
            const qint64 i =
                std::mismatch(a->constData(), a->constData() + n, b->constData()).first - a->constData();
            if (i < a->size() || i < b->size())
                return from + i;
        }
        return -1;
    }
};

// The completion's writes land in the header or from the swept span on, nowhere between (where the
// cuts would not put them back), and no two overlap (each is replayed from the completed bytes).
QString writesReplayable(const Recording& r, const std::vector<morphex::test::RepairIo>& io)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const morphex::test::RepairIo& w : io) {
        if (w.kind != 'w')
            continue;
        if (!(w.at + w.bytes <= r.early.size() || w.at >= r.regionFrom))
            return QString("a write of %1 bytes at %2, between the header and the swept span")
                .arg(w.bytes)
                .arg(w.at);
        for (const auto& [from, to] : spans) {
            if (w.at < to && from < w.at + w.bytes)
                return QString("two writes at %1 and %2 overlap").arg(from).arg(w.at);
        }
        spans.push_back({w.at, w.at + w.bytes});
    }
    return {};
}

// The working copy cut at `cut`, then what a completion killed after `writes` of its writes and `more`
// bytes into the next one had written of `done`.
bool killedCompletion(const Recording& r, qint64 cut, const std::vector<morphex::test::RepairIo>& io,
                      size_t writes, qint64 more, const Completed& done)
{
    if (!cutAt(r, cut))
        return false;
    const int fd = ::open(QFile::encodeName(r.path).constData(), O_RDWR | O_CLOEXEC);
    bool ok = fd >= 0;
    size_t made = 0;
    for (size_t i = 0; ok && i < io.size() && made <= writes; ++i) {
        const morphex::test::RepairIo& w = io[i];
        if (w.kind == 's')
            continue;
        const qint64 n = made < writes ? w.bytes : more;
        if (w.kind == 'w')
            ok = writeAt(fd, done.at(w.at, n), w.at);
        else if (made < writes)
            ok = ftruncate(fd, off_t(w.at)) == 0;
        ++made;
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace completersweep
