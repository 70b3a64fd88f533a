// A seeded search over damaged copies of a real recording cut by a kill: bits flipped, ranges zeroed or
// scrambled, bytes inserted and deleted, chunk sizes and ids changed, header bytes changed, chunks
// duplicated, and cuts on top. Each copy D is completed by a repair of a folder of its own and must come
// out one of three ways: left as it was (and said so), removed (only when it ends before its first
// chunk could start), or completed keeping every whole undamaged chunk of the recording and changing
// no byte of it outside the damage, the header fields and what a kill leaves at the end.
//
//   VISTRO_REPAIRSEARCH_SEED=<n>   the seed (printed at the start; the suite's default is fixed)
//   VISTRO_REPAIRSEARCH_CASE=<i>   only case i of each row (pick the row as QtTest does: function:row)
//   VISTRO_REPAIRSEARCH=large      thousands of cases, and a two-part file past 1 GiB (on a tmpfs)
//   VISTRO_REPAIRSEARCH_KEEP=<dir> keeps the recording and each failing case's D and result there
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "CutRecording.h"
#include "SearchCheck.h"
#include "SearchDamage.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

namespace completersearch {

struct CaseResult
{
    Kind kind = Cut;
    QString damage;
    enum
    {
        Left,
        Removed,
        Completed,
        Strange
    } outcome = Strange;
    std::optional<Violation> violation;
};

// What the cases of a row came to: outcomes per damage kind, and the failed cases by the rule each
// broke first (a few of each printed, so every class of failure shows).
class Report
{
public:
    Report(quint64 seed, const QString& row) : m_seed(seed), m_row(row) {}

    void add(int index, const CaseResult& r)
    {
        Tally& t = m_tally[r.kind];
        ++t.cases;
        t.left += r.outcome == CaseResult::Left;
        t.removed += r.outcome == CaseResult::Removed;
        t.completed += r.outcome == CaseResult::Completed;
        if (!r.violation)
            return;
        ++t.failed;
        const Violation& v = *r.violation;
        m_byRule[v.rule] << QString("seed %1 case %2 (%3): damage: %4 | rule %5 at %6: %7")
                                .arg(m_seed)
                                .arg(index)
                                .arg(m_row, r.damage, v.rule)
                                .arg(v.at)
                                .arg(v.what);
        if (m_first < 0)
            m_first = index;
    }
    int failed() const
    {
        int n = 0;
        for (const auto& [rule, lines] : m_byRule)
            n += int(lines.size());
        return n;
    }
    void print() const
    {
        for (const auto& [kind, t] : m_tally)
            qInfo("%-10s %4d cases: %4d left, %4d removed, %4d completed, %4d failed", kKindNames[kind],
                  t.cases, t.left, t.removed, t.completed, t.failed);
        for (const auto& [rule, lines] : m_byRule) {
            qInfo("rule %-5s first broken in %4d cases, the first of them:", qPrintable(rule),
                  int(lines.size()));
            for (int i = 0; i < lines.size() && i < kShown; ++i)
                qWarning("%s", qPrintable(lines[i]));
        }
    }
    QString summary() const
    {
        return QString("%1 of the cases failed; the first again: VISTRO_REPAIRSEARCH_SEED=%2 "
                       "VISTRO_REPAIRSEARCH_CASE=%3 tst_completersearch 'damagedCopiesCompleteOrStay:%4'")
            .arg(failed())
            .arg(m_seed)
            .arg(m_first)
            .arg(m_row);
    }

private:
    static constexpr int kShown = 12;
    struct Tally
    {
        int cases = 0, left = 0, removed = 0, completed = 0, failed = 0;
    };
    quint64 m_seed;
    QString m_row;
    std::map<int, Tally> m_tally;
    std::map<QString, QStringList> m_byRule;
    int m_first = -1;
};

quint64 caseSeed(quint64 seed, int row, int index)
{
    quint64 z = seed + 0x9E3779B97F4A7C15ull * ((quint64(row) << 32) | (quint64(index) + 1));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

CaseResult runCase(const Source& s, const QString& base, quint64 seed, const QString& keep,
                   const QString& name)
{
    CaseResult r;
    DamagedCopy d(s);
    const std::vector<Op> ops = Damager(s, d, seed).run();
    r.kind = ops.empty() ? Cut : ops.front().kind;
    r.damage = ops.empty() ? QString("none") : describe(ops);
    QTemporaryDir dir(base + "/case-XXXXXX");
    const QString path = dir.path() + "/cut.avi";
    if (!dir.isValid() || !d.write(path) || !QFile(path + ".unfinished").open(QIODevice::WriteOnly)) {
        r.violation = Violation{"setup", -1, "D cannot be written in " + base};
        return r;
    }
    // What a reader that scans D finds in it before the repair (files of one part: the gigabyte of two is
    // not read twice a case).
    std::set<QByteArray> scanned;
    for (const Packet& p : s.twoParts ? std::vector<Packet>() : packetsOf(path, nullptr, true).value)
        scanned.insert(p.digest);
    Events events;
    int repaired = -1;
    const int rc = MX_RepairUnfinishedEx(QFile::encodeName(dir.path()).constData(), nullptr, &Events::onEvent,
                                         &events, &repaired);
    const bool file = QFile::exists(path);
    const bool marker = QFile::exists(path + ".unfinished");
    QFile f(path);
    const uchar* mapped = file && f.open(QIODevice::ReadOnly) && f.size() > 0 ? f.map(0, f.size()) : nullptr;
    static const uchar kNothing = 0;
    const View result{mapped ? mapped : &kNothing, mapped ? f.size() : 0};
    Check check(s, d, path, result, events);
    const qint64 below = removableBelow(s, d);
    if (rc != MX_OK) {
        r.violation = Violation{"rc", -1, QString("the repair returned %1").arg(rc)};
    } else if (!file) {
        r.outcome = CaseResult::Removed;
        r.violation = check.removed(marker, below);
    } else if (marker || !events.has(MX_REPAIR_COMPLETED)) {
        r.outcome = CaseResult::Left;
        r.violation = check.left(marker, below);
    } else {
        r.outcome = CaseResult::Completed;
        r.violation = check.completed(scanned);
        if (!r.violation && repaired != 1)
            r.violation = Violation{"c", -1, QString("completed, but the repair counts %1").arg(repaired)};
    }
    if (r.violation && !keep.isEmpty()) {
        QDir().mkpath(keep);
        d.write(keep + "/" + name + "-D.avi");
        if (file)
            QFile::copy(path, keep + "/" + name + "-result.avi");
    }
    return r;
}

} // namespace completersearch

using namespace completersearch;

class TestMorphexCompleterSearch : public QObject
{
    Q_OBJECT
    QTemporaryDir m_recordings;
    std::optional<vistro::test::SmallFileSystem> m_disk;
    std::map<QString, std::unique_ptr<Source>> m_sources;
    quint64 m_seed = 20261216;
    bool m_large = false;
    int m_only = -1;
    QString m_keep;

private slots:
    void initTestCase()
    {
        m_large = qEnvironmentVariable("VISTRO_REPAIRSEARCH") == "large";
        if (qEnvironmentVariableIsSet("VISTRO_REPAIRSEARCH_SEED"))
            m_seed = qEnvironmentVariable("VISTRO_REPAIRSEARCH_SEED").toULongLong();
        else if (m_large)
            m_seed = std::random_device()();
        if (qEnvironmentVariableIsSet("VISTRO_REPAIRSEARCH_CASE"))
            m_only = qEnvironmentVariableIntValue("VISTRO_REPAIRSEARCH_CASE");
        m_keep = qEnvironmentVariable("VISTRO_REPAIRSEARCH_KEEP");
        qInfo("completer search: seed %llu (VISTRO_REPAIRSEARCH_SEED), %s run", m_seed,
              m_large ? "large" : "suite");
    }

    // Damaged copies of a recording cut by a kill: each is left as it was, removed only when it ends
    // before its first chunk, or completed without losing a whole undamaged chunk or changing a byte of
    // the recording outside the damage.
    void damagedCopiesCompleteOrStay_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<int>("cases");
        QTest::addColumn<int>("row"); // in the seed of each case
        const int scale = m_large ? 15 : 1;
        QTest::newRow("MJPEG") << "mjpeg" << 4 * fixture::kFps << 0 << 150 * scale << 0;
        QTest::newRow("H.264") << "h264" << 4 * fixture::kFps << 0 << 150 * scale << 1;
        if (m_large)
            QTest::newRow("MJPEG past 1 GiB") << "mjpeg" << 540 << (2 << 20) << 40 << 2;
    }
    void damagedCopiesCompleteOrStay()
    {
        QFETCH(QString, codec);
        QFETCH(int, frames);
        QFETCH(int, frameBytes);
        QFETCH(int, cases);
        QFETCH(int, row);
        // Past 1 GiB on a file system of the test's own: the page cache, not a disk, takes the gigabytes.
        QString base = m_recordings.path();
        if (frameBytes) {
            m_disk.emplace(qint64(frameBytes) * frames * 3 + (512 << 20));
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            base = m_disk->path();
        }
        const QString key = QTest::currentDataTag();
        if (!m_sources.count(key)) {
            QString error;
            m_sources[key] = record(base + "/" + codec + "-" + QString::number(row) + ".avi", codec, frames,
                                    frameBytes, &error);
            QVERIFY2(m_sources[key], qPrintable(error));
        }
        const Source& s = *m_sources[key];
        if (!m_keep.isEmpty() && QDir().mkpath(m_keep))
            QFile::copy(s.path, m_keep + "/" + QFileInfo(s.path).fileName());
        qInfo("%s: C has %lld bytes, %zu chunks, md5 %s", qPrintable(key), s.c.size, s.chunks.size(),
              md5(s.c.data, s.c.size).toHex().constData());

        Report report(m_seed, key);
        for (int i = m_only >= 0 ? m_only : 0; i < (m_only >= 0 ? m_only + 1 : cases); ++i) {
            const QString name = QString("%1-%2-%3").arg(codec).arg(m_seed).arg(i);
            report.add(i, runCase(s, base, caseSeed(m_seed, row, i), m_keep, name));
        }
        report.print();
        QVERIFY2(report.failed() == 0, qPrintable(report.summary()));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterSearch)
#include "tst_completersearch.moc"
