// Recordings cut short are completed on the repairer's own thread: a repair the test holds holds
// neither the plug-in's start (a controller's construction) nor a recording's start, the start's
// repair and a folder waiting for its repair are not asked for twice, each file completed or left is
// told of on the GUI thread with what Morphex told of it, once per file also across starts, the
// files one repair leaves for lack of room together with the room they need together, and the last
// holder going away cancels a held repair and leaves its files as they were.
#include "BasaltTestSupport.h"
#include "RecordingWorld.h"
#include "RepairTellings.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "basalt/FileRead.h"
#include "morphex/Morphex.h"
#include "recording/RecordingRepairer.h"
#include "recording/UsbDevRecordController.h"

using camwise::RecordingRepairer;
using camwise::UsbDevRecordController;
using namespace recordtest;
using repairtest::contents;
using repairtest::putCut;
using repairtest::toldByMorphex;
using repairtest::valueTold;

namespace {

// What the repairer told, and whether it told it on the GUI thread (connected directly, so a signal
// raised on the repair thread is seen there).
struct Told
{
    struct Telling
    {
        int kind = 0;      // 0 completed, else the reason it was left
        QStringList paths; // canonical; several for files left together for lack of room
        qint64 value = 0;  // the recorded time, the errno or the room needed
        qint64 skipped = 0;
        qint64 kept = 0;
    };
    QList<Telling> all;
    bool offGuiThread = false;

    void listen(RecordingRepairer* repairer, QObject* context)
    {
        QObject::connect(
            repairer, &RecordingRepairer::signalRepaired, context,
            [this](const QString& path, qint64 ms, qint64 skipped, qint64 kept) {
                note(0, {path}, ms, skipped, kept);
            },
            Qt::DirectConnection);
        QObject::connect(
            repairer, &RecordingRepairer::signalRepairLeft, context,
            [this](const QString& path, int reason, qint64 value) { note(reason, {path}, value); },
            Qt::DirectConnection);
        QObject::connect(
            repairer, &RecordingRepairer::signalRepairLeftNoRoom, context,
            [this](const QStringList& paths, qint64 bytes) {
                note(RecordingRepairer::LeftNoRoom, paths, bytes);
            },
            Qt::DirectConnection);
    }
    void note(int kind, const QStringList& paths, qint64 value, qint64 skipped = 0, qint64 kept = 0)
    {
        offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        Telling t{kind, {}, value, skipped, kept};
        for (const QString& path : paths)
            t.paths << QFileInfo(path).canonicalFilePath();
        all << t;
    }
    QList<int> kinds() const
    {
        QList<int> found;
        for (const Telling& t : all)
            found << t.kind;
        return found;
    }
};

// Repairs the folder with the repairer and lets its signals arrive.
bool repairWith(RecordingRepairer* repairer, const QString& folder)
{
    repairer->repair(folder.toStdString());
    if (!waitFor([repairer] { return !repairer->busy(); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// The size of the index (idx1) that ends a completed recording below 1 GiB; -1 when it has none.
qint64 indexBytes(const QString& file)
{
    const QByteArray bytes = contents(file);
    const int at = bytes.lastIndexOf("idx1");
    if (at < 0 || at + 8 > bytes.size())
        return -1;
    const auto* size = reinterpret_cast<const uchar*>(bytes.constData() + at + 4);
    return 8 + qint64(size[0] | size[1] << 8 | size[2] << 16 | quint32(size[3]) << 24);
}

// Why the completed file does not hold what the cut one held, with the length the repair told;
// empty when it does. A lost last frame is the fault this looks for: one frame's time is the slack.
QString heldLength(const QString& file, int videoPacketsBefore, qint64 toldMs)
{
    const Probe p = probe(file);
    if (!p.ok)
        return p.error;
    const double frameMs = 1000.0 / 30;
    if (p.videoPackets != videoPacketsBefore || std::abs(p.duration * 1000 - double(toldMs)) > frameMs)
        return QStringLiteral("%1 video packets (%2 before the repair), %3 ms long, told %4 ms")
            .arg(p.videoPackets)
            .arg(videoPacketsBefore)
            .arg(p.duration * 1000)
            .arg(toldMs);
    return QString();
}

int videoPackets(const QString& file)
{
    const auto packets = mediaprobe::videoPackets(file);
    return packets.ok ? int(packets.value.size()) : -1;
}

} // namespace

class TestRecordingRepairer : public QObject
{
    Q_OBJECT

private:
    basalttest::TemporaryStore m_store;
    RecordingWorld w;

    static int repairCalls() { return int(morphex::test::Journal("MX_RepairUnfinishedEx").size()); }

    // A recording whose stop could not complete it: kept as a crash leaves it, with its marker.
    QString cutRecording(int ms = 1500)
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = w.startMjpeg(c, w.folder().path());
        if (h.video < 0 || h.audio < 0 || !w.record(h, 30, ms, log)) {
            return QString();
        }
        // The start's repairs are done before the writes fail, so the fault meets only the recording.
        if (!waitFor([] { return !RecordingRepairer::instance()->busy(); })) {
            return QString();
        }
        morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000000));
        const bool stopped = c.stopRecord();
        morphex::test::ClearFaults();
        const QString file = w.newestAvi();
        return !stopped && QFile::exists(file + ".unfinished") ? file : QString();
    }

    // A start of the plug-in: the repairer of the last one (if any) goes, as at its exit, and a new
    // one comes with a new listener.
    void start(std::shared_ptr<RecordingRepairer>& repairer, std::unique_ptr<Told>& told)
    {
        repairer.reset();
        repairer = RecordingRepairer::instance();
        told = std::make_unique<Told>();
        told->listen(repairer.get(), this);
    }

private slots:
    void initTestCase() { QVERIFY(m_store.isValid()); }
    void init()
    {
        w.videoSent = w.audioSent = 0;
        QVERIFY(w.setUp());
        // The plug-in's start repairs the storage folder: the test's own.
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", w.folder().path()));
    }
    void cleanup()
    {
        morphex::test::Reset();
        w.tearDown();
    }

    // The case seen from outside: the start's repair of a cut recording takes its time, and meanwhile
    // the controller is built, records and stops. Released, the repair completes the file and tells of
    // it; the recording's start asked for the folder again, and that repair finds nothing left.
    void aHeldRepairHoldsNeitherStartNorRecording()
    {
        const QString cut = cutRecording();
        QVERIFY(!cut.isEmpty());
        const int packetsBefore = videoPackets(cut);
        QVERIFY(packetsBefore > 0);
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);

        UsbDevRecordController c;
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        QSignalSpy repaired(repairer.get(), &RecordingRepairer::signalRepaired);
        keelson::LogCapture log;
        const StreamHandles h = w.startMjpeg(c, w.folder().path());
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 1000, log));
        QVERIFY(c.stopRecord());
        const QString fresh = w.newestAvi();
        QVERIFY(fresh != cut);
        QVERIFY(!QFile::exists(fresh + ".unfinished"));
        const Probe recorded = probe(fresh);
        QVERIFY2(recorded.ok, qPrintable(recorded.error));
        QVERIFY(recorded.duration >= 0.9);
        QCOMPARE(morphex::test::RepairsWaiting(), 1);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(repaired.count(), 0);

        morphex::test::HoldRepairs(false);
        QTRY_COMPARE(repaired.count(), 1);
        QCOMPARE(QFileInfo(repaired.first().at(0).toString()).canonicalFilePath(),
                 QFileInfo(cut).canonicalFilePath());
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const QString why = heldLength(cut, packetsBefore, repaired.first().at(1).toLongLong());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(probe(cut).duration >= 1.0);
        QTRY_VERIFY(!repairer->busy());
        QCOMPARE(repairCalls(), 2);
        QCOMPARE(repaired.count(), 1);
    }

    // Every tile builds a controller at the plug-in's start; only the first asks for the start's
    // repair, and those built while it runs queue no other.
    void startRepairIsAskedOnce()
    {
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);
        UsbDevRecordController first;
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        UsbDevRecordController second;
        UsbDevRecordController third;
        morphex::test::HoldRepairs(false);
        QTRY_VERIFY(!repairer->busy());
        QCOMPARE(repairCalls(), 1);
    }

    // A cut file is told of on the GUI thread: completed, with the length it holds; or, on a disk
    // without room for its index, left as it was with the room Morphex says it needs (no less than the
    // index the completion then writes), once however often a repair finds it, and completed by the
    // first repair after room was made.
    void cutFileIsToldOfOnTheGuiThread_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("completed") << false;
        QTest::newRow("no room, then room") << true;
    }
    void cutFileIsToldOfOnTheGuiThread()
    {
        QFETCH(bool, fullDisk);
        vistro::test::SmallFileSystem disk(8 << 20);
        if (fullDisk)
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
        // Long enough that its index does not fit in the slack of its last page.
        QString cut = cutRecording(fullDisk ? 6000 : 1500);
        QVERIFY(!cut.isEmpty());
        const int packetsBefore = videoPackets(cut);
        QVERIFY(packetsBefore > 0);
        QString folder = w.folder().path();
        if (fullDisk) {
            // What a kill leaves on a disk filled since: a file with no room past its end, its marker.
            const QString moved = disk.filePath(QFileInfo(cut).fileName());
            QVERIFY(QFile::copy(cut, moved) && QFile::copy(cut + ".unfinished", moved + ".unfinished"));
            QVERIFY(QFile::remove(cut + ".unfinished"));
            cut = moved;
            folder = disk.path();
            QVERIFY(disk.fill(0));
        }
        const QString canonical = QFileInfo(cut).canonicalFilePath();
        const QByteArray bytes = contents(cut);

        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        Told told;
        told.listen(repairer.get(), this);
        qint64 needed = -1;
        if (fullDisk) {
            needed = valueTold(toldByMorphex(folder), MX_REPAIR_NO_ROOM);
            for (int repairs = 0; repairs < 3; ++repairs)
                QVERIFY(repairWith(repairer.get(), folder));
            QVERIFY(QFile::exists(cut + ".unfinished"));
            QVERIFY(contents(cut) == bytes);
            QCOMPARE(told.kinds(), QList<int>{RecordingRepairer::LeftNoRoom});
            QCOMPARE(told.all.first().paths, QStringList{canonical});
            QCOMPARE(told.all.first().value, needed);
            disk.release();
        }
        const int before = told.all.size();
        repairer->repair(folder.toStdString());
        QTRY_COMPARE(told.all.size(), before + 1);
        QCOMPARE(told.all.last().kind, 0);
        QCOMPARE(told.all.last().paths, QStringList{canonical});
        QCOMPARE(told.all.last().skipped, qint64(0));
        QCOMPARE(told.all.last().kept, qint64(0));
        QVERIFY(!told.offGuiThread);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const QString why = heldLength(cut, packetsBefore, told.all.last().value);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (fullDisk) {
            // Not an errno, nor the room in KiB: room for the whole index the completion wrote.
            const qint64 index = indexBytes(cut);
            QVERIFY2(index > 0 && needed >= index && needed < index + (1 << 20),
                     qPrintable(QStringLiteral("told %1 bytes, the index takes %2").arg(needed).arg(index)));
        }
    }

    // Cut files one repair leaves on a full disk are told of together, oldest first, with the room
    // Morphex says each needs added up: freeing what one needs completes only the oldest. They ask the
    // user to free room: told once by the repairs of one start, and again by the repairer of each later
    // start while they wait; told again, all of them with the new total, when another one joins them
    // or one of them is no longer there.
    void filesLeftForRoomAreToldTogether()
    {
        vistro::test::SmallFileSystem disk(24 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QString cut = cutRecording(6000);
        QVERIFY(!cut.isEmpty());
        const QByteArray bytes = contents(cut);
        const QStringList files{disk.filePath("20261216_093000.avi"), disk.filePath("20261216_093100.avi"),
                                disk.filePath("20261216_093200.avi")};
        // The files Morphex leaves for lack of room, in its order, and the room they need together.
        QStringList left;
        qint64 needed = 0;
        const auto ask = [&] {
            left.clear();
            needed = 0;
            for (const repairtest::Telling& t : toldByMorphex(disk.path())) {
                if (t.event == MX_REPAIR_NO_ROOM) {
                    left << QFileInfo(t.path).canonicalFilePath();
                    needed += t.value;
                }
            }
        };
        std::shared_ptr<RecordingRepairer> repairer;
        std::unique_ptr<Told> told;
        // What the repairs of the present start told: one telling of all the files left, or none.
        const auto toldOnce = [&](bool expected) {
            if (!expected)
                return told->all.isEmpty();
            return told->kinds() == QList<int>{RecordingRepairer::LeftNoRoom} &&
                   told->all.first().paths == left && told->all.first().value == needed;
        };
        QVERIFY(putCut(files[0], bytes) && putCut(files[1], bytes));
        QVERIFY(disk.fill(0));
        ask();
        QCOMPARE(left.size(), 2);

        for (int starts = 0; starts < 2; ++starts) {
            start(repairer, told);
            for (int repairs = 0; repairs < 2; ++repairs)
                QVERIFY(repairWith(repairer.get(), disk.path()));
            QVERIFY(toldOnce(true));
        }

        disk.release();
        QVERIFY(putCut(files[2], bytes));
        QVERIFY(disk.fill(0));
        ask();
        QCOMPARE(left.size(), 3);
        told->all.clear();
        QVERIFY(repairWith(repairer.get(), disk.path()));
        QVERIFY(repairWith(repairer.get(), disk.path()));
        QVERIFY(toldOnce(true));

        // The user removed the oldest (its marker stays, and goes with the next repair); what it
        // freed is taken meanwhile.
        QVERIFY(QFile::remove(files[0]));
        QVERIFY(disk.fill(0));
        told->all.clear();
        QVERIFY(repairWith(repairer.get(), disk.path()));
        QVERIFY(!QFile::exists(files[0] + ".unfinished"));
        ask();
        QCOMPARE(left.size(), 2);
        QVERIFY(toldOnce(true));
        told->all.clear();
        QVERIFY(repairWith(repairer.get(), disk.path()));
        QVERIFY(toldOnce(false));
        for (const QString& file : files.mid(1))
            QVERIFY(contents(file) == bytes);
    }

    // A cut file that could not be read or written, holds bytes this writer did not write, or whose
    // name is a symbolic link, is told of once with why: not again by later repairs nor by the repairer
    // of a later start, while it stays as it is. Cut again, the same file once completed, another one
    // under its name, or another damaged file copied over it in place (same inode and birth; another
    // size, or the same size and another last write), it is told of again.
    void aFileLeftIsToldOncePerFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<qint64>("value");
        QTest::newRow("a read fails")
            << "AviCompleter::read" << int(RecordingRepairer::LeftFailed) << qint64(EIO);
        QTest::newRow("a write fails")
            << "AviCompleter::write" << int(RecordingRepairer::LeftFailed) << qint64(EIO);
        QTest::newRow("bytes the writer did not write")
            << "foreign" << int(RecordingRepairer::LeftDamaged) << qint64(0);
        QTest::newRow("a symbolic link") << "link" << int(RecordingRepairer::LeftNotAFile) << qint64(S_IFLNK);
    }
    void aFileLeftIsToldOncePerFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(qint64, value);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString file = dir.filePath("20261216_093000.avi");
        const bool fault = kind.contains(QLatin1String("::"));
        const QByteArray bytes = kind == QLatin1String("foreign")
                                     ? QByteArray("not a recording of ours ").repeated(100)
                                     : contents(cutRecording());
        // Puts the cut file of the row, and its marker, under `path`.
        const auto put = [&](const QString& path) {
            if (kind != QLatin1String("link"))
                return putCut(path, bytes);
            const QString linked = elsewhere.filePath(QFileInfo(path).fileName());
            return putCut(linked, bytes) && QFile::remove(linked + ".unfinished") &&
                   QFile::link(linked, path) && QFile(path + ".unfinished").open(QIODevice::WriteOnly);
        };
        QVERIFY(put(file));
        const auto breakIt = [&] {
            if (fault)
                morphex::test::FailCall(morphex::test::Fault(kind.toStdString(), EIO).times(1000000));
        };
        breakIt();
        const QString canonical = QFileInfo(file).canonicalFilePath();

        std::shared_ptr<RecordingRepairer> repairer;
        std::unique_ptr<Told> told;
        start(repairer, told);
        for (int repairs = 0; repairs < 3; ++repairs)
            QVERIFY(repairWith(repairer.get(), dir.path()));
        QCOMPARE(told->kinds(), QList<int>{reason});
        QCOMPARE(told->all.first().paths, QStringList{canonical});
        QCOMPARE(told->all.first().value, value);

        start(repairer, told);
        QVERIFY(repairWith(repairer.get(), dir.path()));
        QCOMPARE(told->all.size(), 0);
        QVERIFY(contents(file) == bytes);
        QVERIFY(QFile::exists(file + ".unfinished"));
        const auto toldAgain = [&] {
            QVERIFY(repairWith(repairer.get(), dir.path()));
            QCOMPARE(told->kinds(), QList<int>{reason});
            QCOMPARE(told->all.first().value, value);
            told->all.clear();
        };

        if (kind != QLatin1String("foreign")) {
            // Mended: the disk works again, or the recording's own file stands under its name.
            morphex::test::ClearFaults();
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::remove(file) && putCut(file, bytes));
            QVERIFY(repairWith(repairer.get(), dir.path()));
            QCOMPARE(told->kinds(), QList<int>{0});
            QCOMPARE(told->all.first().paths, QStringList{QFileInfo(file).canonicalFilePath()});
            QVERIFY(!QFile::exists(file + ".unfinished"));
            told->all.clear();
            // The same file cut again (its marker back) and left again.
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::remove(file) && put(file));
            else
                QVERIFY(QFile(file + ".unfinished").open(QIODevice::WriteOnly));
            breakIt();
            toldAgain();
            if (QTest::currentTestFailed())
                return;
        }
        // Another recording cut under the same name: a file of its own, with a marker of its own.
        QVERIFY(put(file + ".new"));
        QVERIFY(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) ==
                0);
        QVERIFY(QFile::remove(file + ".new.unfinished"));
        QFile::remove(file + ".unfinished");
        QVERIFY(QFile(file + ".unfinished").open(QIODevice::WriteOnly));
        morphex::test::ClearFaults();
        breakIt();
        toldAgain();
        if (QTest::currentTestFailed() || kind == QLatin1String("link"))
            return;

        // Another damaged file copied over it in place: first of another size, then of the same size
        // with another last write (as a copy that keeps its source's time does).
        const QByteArray name = QFile::encodeName(file);
        struct stat before;
        QCOMPARE(::stat(name.constData(), &before), 0);
        for (const bool sameSize : {false, true}) {
            QByteArray other = bytes;
            if (sameSize)
                other[other.size() - 1] = char(other.at(other.size() - 1) ^ 0x5a);
            else
                other.chop(1);
            struct stat was;
            QCOMPARE(::stat(name.constData(), &was), 0);
            QFile over(file);
            QVERIFY(over.open(QIODevice::WriteOnly) && over.write(other) == other.size());
            over.close();
            const struct timespec times[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 1, was.st_mtim.tv_nsec}};
            QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
            struct stat now;
            QCOMPARE(::stat(name.constData(), &now), 0);
            QCOMPARE(now.st_ino, before.st_ino);
            toldAgain();
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A cut file with damage is completed around it, and told of with the damaged bytes Morphex kept
    // where frames were lost (a lost block) and those it kept where none was (a byte inserted between
    // two chunks), and the length Morphex told.
    void damageIsTold_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<qint64>("keptByControl"); // kept bytes the test control adds to each completion
        QTest::addColumn<bool>("skips");           // Morphex tells bytes skipped
        QTest::addColumn<bool>("keeps");           // Morphex tells bytes kept
        QTest::newRow("a lost block") << "lost block" << qint64(0) << true << false;
        // Nothing proves the byte cost no frame: it reads as what is left of one.
        QTest::newRow("a byte inserted between two chunks") << "byte inserted" << qint64(0) << true << false;
        QTest::newRow("a lost block, and damage kept") << "lost block" << qint64(4321) << true << true;
    }
    void damageIsTold()
    {
        QFETCH(QString, damage);
        QFETCH(qint64, keptByControl);
        QFETCH(bool, skips);
        QFETCH(bool, keeps);
        const QByteArray cut = contents(cutRecording());
        const QByteArray bytes = damage == QLatin1String("lost block") ? repairtest::withLostBlock(cut)
                                                                       : repairtest::withByteInserted(cut);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        QTemporaryDir twin;
        const QString file = dir.filePath("20261216_093000.avi");
        QVERIFY(putCut(file, bytes) && putCut(twin.filePath("20261216_093000.avi"), bytes));
        if (keptByControl > 0)
            morphex::test::FailCall(morphex::test::Fault("Repair::kept", int(keptByControl)).times(2));
        const auto morphexTold = toldByMorphex(twin.path());
        const qint64 skipped = valueTold(morphexTold, MX_REPAIR_SKIPPED);
        const qint64 kept = valueTold(morphexTold, MX_REPAIR_KEPT);
        QVERIFY2(skips ? skipped > 0 : skipped < 0, qPrintable(QString::number(skipped)));
        QVERIFY2(keeps ? kept > 0 : kept < 0, qPrintable(QString::number(kept)));
        QVERIFY(keptByControl == 0 || kept == keptByControl);

        const auto repairer = RecordingRepairer::instance();
        Told told;
        told.listen(repairer.get(), this);
        QVERIFY(repairWith(repairer.get(), dir.path()));
        QCOMPARE(told.kinds(), QList<int>{0});
        QCOMPARE(told.all.first().paths, QStringList{QFileInfo(file).canonicalFilePath()});
        QCOMPARE(told.all.first().skipped, std::max<qint64>(skipped, 0));
        QCOMPARE(told.all.first().kept, std::max<qint64>(kept, 0));
        QCOMPARE(told.all.first().value, valueTold(morphexTold, MX_REPAIR_COMPLETED));
        const Probe p = probe(file);
        QVERIFY2(p.ok, qPrintable(p.error));
    }

    // The repair of a folder also finishes the snapshots a kill left as hidden parts there: a whole
    // picture gets its name, a torn one goes.
    void snapshotPartsAreFinished()
    {
        QTemporaryDir dir;
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray picture;
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPG"));
        const auto put = [&dir](const QString& name, const QByteArray& bytes) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(put(".a.jpg.999999-0.part", picture));
        QVERIFY(put(".b.jpg.999999-1.part", picture.left(picture.size() / 2)));
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        QVERIFY(repairWith(repairer.get(), dir.path()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
        QFile kept(dir.filePath("a.jpg"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), picture);
    }

    // Asked again and again while the first repair waits: each folder is repaired once more, not once
    // per request.
    void aWaitingFolderIsQueuedOnce()
    {
        QTemporaryDir other;
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        repairer->repair(w.folder().path().toStdString());
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        for (int i = 0; i < 3; ++i) {
            repairer->repair(w.folder().path().toStdString());
            repairer->repair(other.path().toStdString());
        }
        QVERIFY(repairer->busy());
        morphex::test::HoldRepairs(false);
        QTRY_VERIFY(!repairer->busy());
        QCOMPARE(repairCalls(), 3);
    }

    // The controller that goes last (the plug-in's exit), idle or recording: its destruction cancels
    // the held repair, which leaves the cut file untouched with its marker; the next start completes it.
    void lastHolderCancelsAHeldRepair_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("idle") << false;
        QTest::newRow("recording") << true;
    }
    void lastHolderCancelsAHeldRepair()
    {
        QFETCH(bool, recording);
        const QString cut = cutRecording();
        QVERIFY(!cut.isEmpty());
        const QByteArray before = [&cut] {
            QFile f(cut);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);

        auto c = std::make_unique<UsbDevRecordController>();
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        if (recording) {
            keelson::LogCapture log;
            const StreamHandles h = w.startMjpeg(*c, w.folder().path());
            QVERIFY(h.video >= 0 && h.audio >= 0);
            QVERIFY(w.record(h, 30, 500, log));
        }
        c.reset();
        QCOMPARE(morphex::test::RepairsWaiting(), 0);
        const auto calls = morphex::test::Journal("MX_RepairUnfinishedEx");
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().result, MX_ERR_CANCELLED);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QFile after(cut);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == before);

        morphex::test::HoldRepairs(false);
        UsbDevRecordController next;
        QTRY_VERIFY(!QFile::exists(cut + ".unfinished"));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestRecordingRepairer)
#include "tst_recordingrepairer.moc"
