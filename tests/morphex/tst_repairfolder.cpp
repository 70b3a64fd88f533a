// The repair of a folder of cut recordings as a whole: what each file's caller is told, the order the
// files are completed in, and several repairs (threads, and other programs) over one folder at once.
#include <QTest>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "CutRecording.h"
#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using cutrec::collect;
using cutrec::Tellings;
using cutrec::Told;

namespace {

// What a kill leaves of a recording of `frames` frames and their sound: the file as it is on the disk
// while the recording runs. Empty when it could not be made.
QByteArray cutRecording(int frames)
{
    QTemporaryDir dir;
    const QString live = dir.filePath("live.avi");
    void* h = setUp(MX_VIDEO_MJPEG, live);
    if (!h)
        return {};
    Tone tone(AudioFormat{});
    bool fed = true;
    for (int i = 0; i < frames && fed; ++i) {
        const int stamp = i * 1000 / kFps;
        fed = feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, stamp) == MX_OK &&
              feedAudio(h, tone.next(), i, stamp) == MX_OK &&
              feedAudio(h, tone.next(), i, stamp + 20) == MX_OK;
        morphex::test::WaitUntilWritten(h);
    }
    const QByteArray cut = contents(live);
    // Only the copy taken while it ran is wanted.
    (void)MX_DestroyHandle(h);
    return fed ? cut : QByteArray();
}

// Puts a cut recording and its marker into a folder, as a kill leaves them.
bool putCut(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QFile marker(path + ".unfinished");
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           marker.open(QIODevice::WriteOnly);
}

// What a completion of a cut recording does where nothing fails (in a folder of its own): the file it
// makes (empty when it went), the reads it takes and its writes in their order, the index first.
struct CleanCompletion
{
    bool completed = false;
    QByteArray bytes;
    qint64 reads = 0;
    std::vector<morphex::test::RepairIo> writes;
};

CleanCompletion completionOf(const QByteArray& cut)
{
    CleanCompletion c;
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.avi");
    if (!putCut(path, cut))
        return c;
    morphex::test::ClearRepairIo();
    Tellings told;
    c.completed = cutrec::repairTelling(dir.path(), &told) == 1;
    c.bytes = contents(path);
    c.reads = morphex::test::RepairReads();
    for (const morphex::test::RepairIo& io : morphex::test::RepairJournal()) {
        if (io.kind == 'w')
            c.writes.push_back(io);
    }
    c.completed = c.completed && !c.writes.empty();
    return c;
}

// A cut recording that ends right after a whole chunk (nothing torn at its end), so that a completion
// that cannot finish leaves it byte for byte as it was. Empty when it could not be made.
QByteArray wholeCut(int frames)
{
    const QByteArray cut = cutRecording(frames);
    const CleanCompletion clean = completionOf(cut);
    return clean.completed ? cut.left(int(clean.writes.front().at)) : QByteArray();
}

// A repair on a thread of its own, and a recording started meanwhile: joined and destroyed however
// the test leaves.
struct RepairAndRecording
{
    std::thread repair;
    void* recording = nullptr;
    ~RepairAndRecording()
    {
        if (repair.joinable())
            repair.join();
        if (recording)
            (void)MX_DestroyHandle(recording); // a failed row's: its own failure is what it reports
    }
};

struct Times
{
    bool hasBirth = false;
    qint64 birth = 0;
    qint64 modified = 0;
};

Times timesOf(const QString& path)
{
    struct statx sx;
    Times t;
    if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return t;
    t.hasBirth = sx.stx_mask & STATX_BTIME;
    t.birth = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    t.modified = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    return t;
}

} // namespace

class TestMorphexRepairFolder : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        morphex::test::Reset();
        morphex::test::SlowRepairReads(0);
    }

    // A file the repair has to leave keeps its bytes, its last write and its marker, and its caller
    // hears why at every repair (what is news is the caller's to judge): of a file without room, of a
    // damaged one, of a name that holds no file to complete (a link, followed or not, a FIFO, a
    // directory) with the type of what stands there; once the room is made or a file of the
    // recording stands under its name again, it is completed. The log warns of each once over three
    // starts, and of nothing else. A file that ends before its first frame holds nothing and goes with
    // its marker, and so does a marker whose file is gone.
    void aFileLeftIsToldAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("event");      // what a repair tells of it, -1: nothing
        QTest::addColumn<qint64>("value");   // the value told, -1: any room above 0
        QTest::addColumn<QString>("logged"); // said once in the log, empty: nothing
        QTest::newRow("no room for its index")
            << "no room" << MX_REPAIR_NO_ROOM << qint64(-1) << "could not be completed now";
        QTest::newRow("bytes the writer did not write")
            << "foreign" << MX_REPAIR_DAMAGED << qint64(0) << "cannot be completed without dropping";
        QTest::newRow("ends inside its header, before its first frame")
            << "header only" << -1 << qint64(0) << "";
        QTest::newRow("its file is gone") << "gone" << -1 << qint64(0) << "";
        QTest::newRow("a symbolic link to a cut recording")
            << "link" << MX_REPAIR_NOT_A_FILE << qint64(S_IFLNK) << "is a symbolic link, not a file";
        QTest::newRow("a symbolic link to nothing")
            << "dangling link" << MX_REPAIR_NOT_A_FILE << qint64(S_IFLNK) << "is a symbolic link, not a file";
        QTest::newRow("a FIFO") << "fifo" << MX_REPAIR_NOT_A_FILE << qint64(S_IFIFO)
                                << "is a FIFO, not a file";
        QTest::newRow("a directory") << "directory" << MX_REPAIR_NOT_A_FILE << qint64(S_IFDIR)
                                     << "is a directory, not a file";
    }
    void aFileLeftIsToldAndKept()
    {
        QFETCH(QString, kind);
        QFETCH(int, event);
        QFETCH(qint64, value);
        QFETCH(QString, logged);
        vistro::test::SmallFileSystem disk(8 << 20);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        QString folder = tmp.path();
        if (kind == "no room") {
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
            folder = disk.path();
        }
        QByteArray bytes = cutRecording(2 * kFps);
        QVERIFY(!bytes.isEmpty());
        const QByteArray recording = bytes;
        if (kind == "foreign")
            bytes = QByteArray("not a recording of ours ").repeated(100);
        else if (kind == "header only")
            bytes.truncate(bytes.indexOf("movi") - 8);
        const QString path = folder + "/rec.avi";
        const QByteArray local = folder.toLocal8Bit();
        const QByteArray name = path.toLocal8Bit();
        const QString linked = elsewhere.filePath("rec.avi"); // what a link names
        QVERIFY(putCut(path, bytes));
        if (kind == "gone") {
            QVERIFY(QFile::remove(path));
        } else if (kind.endsWith("link")) {
            QVERIFY(QFile::remove(path));
            if (kind == "link")
                QVERIFY(putCut(linked, bytes));
            QCOMPARE(::symlink(QFile::encodeName(linked).constData(), name.constData()), 0);
        } else if (kind == "fifo") {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == "directory") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        // A copy has no room reserved past its end: on a full disk its index does not fit.
        QVERIFY(kind != "no room" || disk.fill(0));
        struct stat was;
        QCOMPARE(::lstat(name.constData(), &was), kind == "gone" ? -1 : 0);

        keelson::LogCapture log;
        for (int run = 0; run < 3; ++run) {
            Tellings told;
            int repaired = -1;
            QCOMPARE(MX_RepairUnfinishedEx(local.constData(), nullptr, collect, &told, &repaired), MX_OK);
            QCOMPARE(repaired, 0);
            QCOMPARE(int(told.size()), event >= 0 ? 1 : 0);
            if (event >= 0) {
                QCOMPARE(told[0].event, event);
                QCOMPARE(told[0].name, QString("rec.avi"));
                if (value >= 0)
                    QCOMPARE(told[0].value, value);
                else
                    QVERIFY2(told[0].value > 0, qPrintable(QString::number(told[0].value)));
            }
            const bool kept = event >= 0;
            QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), kept);
            QCOMPARE(QFile::exists(path + ".unfinished"), kept);
            struct stat now;
            if (kept) {
                // Untouched: what stands there, its bytes, and its last write.
                QCOMPARE(::lstat(name.constData(), &now), 0);
                QCOMPARE(now.st_mode, was.st_mode);
                QCOMPARE(now.st_ino, was.st_ino);
                QCOMPARE(qint64(now.st_mtim.tv_sec), qint64(was.st_mtim.tv_sec));
                QCOMPARE(qint64(now.st_mtim.tv_nsec), qint64(was.st_mtim.tv_nsec));
                if (S_ISREG(now.st_mode))
                    QVERIFY(contents(path) == bytes);
            }
            if (kind == "link")
                QVERIFY(contents(linked) == bytes);
        }
        if (!logged.isEmpty()) {
            QVERIFY2(log.count(logged.toStdString()) == 1, log.dump().c_str());
            const auto records = log.records();
            const auto warned =
                std::count_if(records.begin(), records.end(), [](const keelson::LogRecord& r) {
                    return r.level >= keelson::LogLevel::Warn &&
                           r.message.find("rec.avi") != std::string::npos;
                });
            QVERIFY2(warned == 1, log.dump().c_str());
        } else
            QVERIFY2(!log.contains(keelson::LogLevel::Warn, "rec.avi"), log.dump().c_str());

        if (kind == "no room") { // room again: the next start completes it
            disk.release();
        } else if (event != MX_REPAIR_DAMAGED && event >= 0) { // the recording's own file under its name
            if (kind == "directory")
                QVERIFY(QDir().rmdir(path));
            else
                QVERIFY(QFile::remove(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(recording) == recording.size());
        } else {
            return;
        }
        Tellings told;
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinishedEx(local.constData(), nullptr, collect, &told, &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_COMPLETED);
        QVERIFY2(told[0].value >= 1000, qPrintable(QString::number(told[0].value)));
        QVERIFY(!QFile::exists(path + ".unfinished"));
    }

    // The cut recordings of a folder are completed, and told, in the order they were recorded: by the
    // file's birth where the file system keeps it, not by its name nor by its last write.
    void completesTheOldestFirst_data()
    {
        QTest::addColumn<QStringList>("made");    // in the order the recordings were made
        QTest::addColumn<QString>("writtenLast"); // written to after all the others were made
        QTest::newRow("made in an order unlike their names")
            << QStringList{"c.avi", "a.avi", "d.avi", "b.avi"} << QString();
        QTest::newRow("the first one made was written to last")
            << QStringList{"b.avi", "c.avi", "a.avi"} << "b.avi";
    }
    void completesTheOldestFirst()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, writtenLast);
        const QByteArray cut = cutRecording(kFps / 2);
        QVERIFY(!cut.isEmpty());
        QTemporaryDir dir;
        Times last;
        for (const QString& name : made) {
            // Each one made after the one before by the file system's clock (it ticks every few ms).
            const QString path = dir.filePath(name);
            QDeadlineTimer deadline(10000);
            for (;;) {
                QVERIFY(putCut(path, cut));
                const Times t = timesOf(path);
                if ((!t.hasBirth || t.birth > last.birth) && t.modified > last.modified) {
                    last = t;
                    break;
                }
                QVERIFY(!deadline.hasExpired());
                QVERIFY(QFile::remove(path));
            }
        }
        QStringList expected = made;
        if (!writtenLast.isEmpty()) {
            QFile f(dir.filePath(writtenLast));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
            // Where the file system keeps no birth, the last write is all there is to go by.
            if (!last.hasBirth)
                expected.move(expected.indexOf(writtenLast), expected.size() - 1);
        }
        Tellings told;
        int repaired = -1;
        QCOMPARE(
            MX_RepairUnfinishedEx(dir.path().toLocal8Bit().constData(), nullptr, collect, &told, &repaired),
            MX_OK);
        QCOMPARE(repaired, made.size());
        QStringList order;
        for (const Told& t : told) {
            QCOMPARE(t.event, MX_REPAIR_COMPLETED);
            order << t.name;
        }
        QCOMPARE(order, expected);
    }

    // Several repairs over one folder at once (two copies of the program starting together, or one
    // starting while another repairs its recording folder): every cut file is completed by one of
    // them, told by that one alone, and is what one completion makes of it.
    void eachFileIsCompletedOnceByRacingRepairs_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("programs");
        QTest::newRow("four threads") << 4 << 0;
        QTest::newRow("two threads and two other programs") << 2 << 2;
    }
    void eachFileIsCompletedOnceByRacingRepairs()
    {
        QFETCH(int, threads);
        QFETCH(int, programs);
        const QByteArray cut = cutRecording(kFps);
        QVERIFY(!cut.isEmpty());
        QTemporaryDir alone;
        QVERIFY(putCut(alone.filePath("one.avi"), cut));
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(alone.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        const QByteArray once = contents(alone.filePath("one.avi"));
        QVERIFY(once.size() > cut.size());

        // The window is short: a few rounds over a folder of many files, each file a chance to hit it.
        for (int round = 0; round < 8; ++round) {
            race(cut, once, threads, programs);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A file without room for its index is told the room its completion needs, in bytes as the disk
    // counts them (whole blocks, less those the file already holds past its end): freeing that much
    // lets the next repair complete it, a block less does not. A seeded search over where a file was
    // cut and the room it holds past its end goes beside the rows.
    void noRoomIsTheRoomTheCompletionNeeds_data()
    {
        QTest::addColumn<int>("chop");       // bytes cut off a file that ended after a whole chunk
        QTest::addColumn<int>("heldBlocks"); // blocks it holds past its end, as a recording reserves
        QTest::newRow("ends after a whole chunk") << 0 << 0;
        QTest::newRow("ends inside its last chunk") << 100 << 0;
        QTest::newRow("holds a block past its end") << 0 << 1;
    }
    void noRoomIsTheRoomTheCompletionNeeds()
    {
        QFETCH(int, chop);
        QFETCH(int, heldBlocks);
        vistro::test::SmallFileSystem disk(8 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QByteArray whole = wholeCut(10 * kFps);
        QVERIFY(!whole.isEmpty());
        checkNoRoom(disk, whole.left(whole.size() - chop), heldBlocks);
    }
    void noRoomIsTheRoomTheCompletionNeedsWhereverCut()
    {
        vistro::test::SmallFileSystem disk(8 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QByteArray whole = wholeCut(10 * kFps);
        QVERIFY(!whole.isEmpty());
        const int body = whole.size() - (whole.indexOf("movi") + 4);
        QRandomGenerator random(20261216);
        for (int i = 0; i < 16 && !QTest::currentTestFailed(); ++i) {
            const int chop = int(random.bounded(body / 2));
            const int heldBlocks = int(random.bounded(4));
            qInfo("cut %d bytes short, %d blocks held past its end", chop, heldBlocks);
            checkNoRoom(disk, whole.left(whole.size() - chop), heldBlocks);
        }
    }

    // A read or a write of a completion that fails: its caller hears MX_REPAIR_FAILED with the errno
    // at every repair, the log says it once, and the file (its bytes and its last write) and its marker
    // stay as they were, also when the index was written already. Once the disk
    // works again the next repair completes the file as if nothing had failed; a recording cut again under
    // that name is logged anew.
    void aFailedReadOrWriteLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("after"); // calls of it that go through first; -1: all but the last
        QTest::addColumn<int>("error");
        QTest::newRow("the first read") << "AviCompleter::read" << 0 << EIO;
        QTest::newRow("the last read") << "AviCompleter::read" << -1 << EIO;
        QTest::newRow("the index write") << "AviCompleter::write" << 0 << EROFS;
        QTest::newRow("the index sync") << "AviCompleter::sync" << 0 << EIO;
        QTest::newRow("the first header write") << "AviCompleter::write" << 1 << EIO;
        QTest::newRow("the last header write") << "AviCompleter::write" << -1 << EROFS;
        QTest::newRow("the last sync") << "AviCompleter::sync" << 1 << EIO;
    }
    void aFailedReadOrWriteLeavesTheFileAsItWas()
    {
        QFETCH(QString, call);
        QFETCH(int, after);
        QFETCH(int, error);
        const QByteArray cut = wholeCut(kFps);
        QVERIFY(!cut.isEmpty());
        const CleanCompletion clean = completionOf(cut);
        QVERIFY(clean.completed);
        if (after < 0)
            after = int(call.endsWith("read") ? clean.reads : qint64(clean.writes.size())) - 1;
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.avi");
        QVERIFY(putCut(path, cut));
        const auto fail = [&] {
            morphex::test::ClearFaults();
            morphex::test::FailCall(morphex::test::Fault(call.toStdString(), error).after(after));
        };

        keelson::LogCapture log;
        const qint64 written = timesOf(path).modified;
        for (int run = 0; run < 3; ++run) {
            fail();
            Tellings told;
            QCOMPARE(cutrec::repairTelling(dir.path(), &told), 0);
            QCOMPARE(int(told.size()), 1);
            QCOMPARE(told[0].event, MX_REPAIR_FAILED);
            QCOMPARE(told[0].value, qint64(error));
            QVERIFY(contents(path) == cut);
            QCOMPARE(timesOf(path).modified, written); // the recording's last write, not the repair's
            QVERIFY(QFile::exists(path + ".unfinished"));
        }
        QVERIFY2(log.count("could not be completed now") == 1, log.dump().c_str());

        morphex::test::ClearFaults();
        Tellings told;
        QCOMPARE(cutrec::repairTelling(dir.path(), &told), 1);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_COMPLETED);
        QVERIFY(contents(path) == clean.bytes);
        QVERIFY(!QFile::exists(path + ".unfinished"));

        QVERIFY(putCut(path, cut));
        fail();
        told.clear();
        QCOMPARE(cutrec::repairTelling(dir.path(), &told), 0);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].event, MX_REPAIR_FAILED);
        QVERIFY2(log.count("could not be completed now") == 2, log.dump().c_str());
    }

    // A file completed around damage is told MX_REPAIR_SKIPPED with the damaged bytes it keeps where
    // frames may have been lost (a chunk's header lost in the middle of it; a byte inserted between two
    // chunks, which reads as the remnant of a frame), and MX_REPAIR_KEPT with those it keeps where none
    // was (only a finished part's index proves that: the test control stands in), in that order, right
    // before its MX_REPAIR_COMPLETED; a file without damage is told its completion alone.
    void damageKeptIsToldBeforeTheCompletion_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<qint64>("keptByControl"); // kept bytes the test control adds
        QTest::newRow("without damage") << "" << qint64(0);
        QTest::newRow("a chunk's header lost") << "header lost" << qint64(0);
        QTest::newRow("a byte inserted between two chunks") << "byte inserted" << qint64(0);
        QTest::newRow("a chunk's header lost, and damage kept") << "header lost" << qint64(1234);
    }
    void damageKeptIsToldBeforeTheCompletion()
    {
        QFETCH(QString, damage);
        QFETCH(qint64, keptByControl);
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.avi");
        QByteArray cut = wholeCut(kFps);
        QVERIFY(!cut.isEmpty());
        QVERIFY(putCut(path, cut));
        const std::vector<cutrec::Chunk> chunks = cutrec::chunksOf(path);
        QVERIFY(chunks.size() > 10);
        const cutrec::Chunk at = chunks[chunks.size() / 2];
        QStringList expected; // the events before the completion, "event:value"
        const auto event = [](int e, qint64 value) { return QStringLiteral("%1:%2").arg(e).arg(value); };
        if (damage == "header lost") {
            cut.replace(int(at.pos), 8, QByteArray(8, '\xee'));
            expected << event(MX_REPAIR_SKIPPED, at.end - at.pos);
        } else if (damage == "byte inserted") {
            cut.insert(int(at.pos), '\xee');
            expected << event(MX_REPAIR_SKIPPED, 1);
        }
        if (keptByControl > 0) {
            morphex::test::FailCall(morphex::test::Fault("Repair::kept", int(keptByControl)).times(1));
            expected << event(MX_REPAIR_KEPT, keptByControl);
        }
        QVERIFY(putCut(path, cut));
        Tellings told;
        QCOMPARE(cutrec::repairTelling(dir.path(), &told), 1);
        QStringList events;
        for (const Told& t : told) {
            QCOMPARE(t.name, QString("rec.avi"));
            events << event(t.event, t.event == MX_REPAIR_COMPLETED ? 0 : t.value);
        }
        expected << event(MX_REPAIR_COMPLETED, 0);
        QCOMPARE(events, expected);
    }

    // A recording may start under a cut file's name while a repair still reads that file (slowly
    // here): the repair leaves the new recording's file and marker alone, whether the cut file held
    // no frame (and goes) or was completed (and its marker goes).
    void aRecordingStartedDuringTheRepairKeepsItsFile_data()
    {
        QTest::addColumn<bool>("frames"); // the cut file holds frames, else it ends before its first chunk
        QTest::newRow("a file without a frame") << false;
        QTest::newRow("a file completed") << true;
    }
    void aRecordingStartedDuringTheRepairKeepsItsFile()
    {
        QFETCH(bool, frames);
        QByteArray cut = wholeCut(2);
        QVERIFY(!cut.isEmpty());
        if (!frames)
            cut.truncate(cut.indexOf("movi") + 4);
        const CleanCompletion clean = completionOf(cut);
        QCOMPARE(clean.completed, frames);
        QCOMPARE(clean.bytes.isEmpty(), !frames); // one without a frame goes

        // The window is the repair's first read, which waits slowMs before it reads: the recording
        // counts as started within it when it has started less than slowMs after the last look that
        // found no read asked for. A machine too busy for that has another go with slower reads.
        for (int slowMs = 20;; slowMs *= 2) {
            QVERIFY2(slowMs <= 10000, "the recording never started while the repair read the file");
            QTemporaryDir dir;
            const QString path = dir.filePath("rec.avi");
            QVERIFY(putCut(path, cut));
            morphex::test::ClearRepairIo();
            morphex::test::SlowRepairReads(slowMs);
            Tellings told;
            int repaired = -1;
            {
                RepairAndRecording race;
                QElapsedTimer clock;
                clock.start();
                qint64 noReadYet = 0;
                race.repair = std::thread([&] { repaired = cutrec::repairTelling(dir.path(), &told); });
                for (;;) {
                    const qint64 now = clock.nsecsElapsed();
                    if (morphex::test::RepairReads() > 0)
                        break;
                    noReadYet = now;
                    QVERIFY(now < 20 * qint64(1000000000));
                    std::this_thread::yield();
                }
                race.recording = setUp(MX_VIDEO_MJPEG, path);
                const bool inTime = clock.nsecsElapsed() - noReadYet < qint64(slowMs) * 1000000;
                race.repair.join();
                morphex::test::SlowRepairReads(0);
                QVERIFY(race.recording);
                if (!inTime)
                    continue;
                QCOMPARE(repaired, frames ? 1 : 0);
                QVERIFY(QFile::exists(path + ".unfinished"));
                for (int i = 0; i < kFps; ++i) {
                    QCOMPARE(feedVideo(race.recording, MX_VIDEO_MJPEG, jpegFrame(i), i, i * 1000 / kFps),
                             MX_OK);
                }
                QCOMPARE(MX_DestroyHandle(std::exchange(race.recording, nullptr)), MX_OK);
            }
            const mediaprobe::Probe info = mediaprobe::probe(path);
            QVERIFY2(info.ok, qPrintable(info.error));
            QCOMPARE(info.videoPackets, kFps);
            QVERIFY(!QFile::exists(path + ".unfinished"));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"rec.avi"});
            return;
        }
    }

private:
    // A cut file on the small disk, holding `heldBlocks` blocks past its end: on the full disk it is
    // told the room its index needs; with a block less free it is kept as it is; with that much free
    // it is completed as where nothing fails. Leaves the disk empty.
    void checkNoRoom(vistro::test::SmallFileSystem& disk, const QByteArray& cut, int heldBlocks)
    {
        const CleanCompletion clean = completionOf(cut);
        QVERIFY(clean.completed);
        const QString path = disk.filePath("rec.avi");
        QVERIFY(putCut(path, cut));
        struct stat st;
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(fd >= 0);
            const bool made = ::fstat(fd, &st) == 0 &&
                              (heldBlocks == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(cut.size()),
                                                              off_t(heldBlocks) * st.st_blksize) == 0) &&
                              ::fstat(fd, &st) == 0;
            ::close(fd);
            QVERIFY(made);
        }
        const qint64 block = st.st_blksize;
        const qint64 indexEnd = clean.writes.front().at + clean.writes.front().bytes;
        const qint64 needed =
            std::max<qint64>(0, (indexEnd + block - 1) / block * block - qint64(st.st_blocks) * 512);

        const auto repairWith = [&](qint64 free, int completed) {
            disk.release();
            QVERIFY(disk.fill(free));
            Tellings told;
            QCOMPARE(cutrec::repairTelling(disk.path(), &told), completed);
            QCOMPARE(int(told.size()), 1);
            QCOMPARE(told[0].event, completed ? MX_REPAIR_COMPLETED : MX_REPAIR_NO_ROOM);
            if (!completed) {
                QCOMPARE(told[0].value, needed);
                QVERIFY(contents(path) == cut);
                QVERIFY(QFile::exists(path + ".unfinished"));
            } else {
                QVERIFY(contents(path) == clean.bytes);
                QVERIFY(!QFile::exists(path + ".unfinished"));
            }
        };
        if (needed == 0) { // the blocks it holds take the index
            repairWith(0, 1);
        } else {
            repairWith(0, 0);
            if (!QTest::currentTestFailed() && needed > block)
                repairWith(needed - block, 0);
            if (!QTest::currentTestFailed())
                repairWith(needed, 1);
        }
        QFile::remove(path);
        QFile::remove(path + ".unfinished");
        disk.release();
    }

    // One race of threads and other programs over a folder of cut copies of `cut`, each of which
    // must end up as `once`, completed and told once.
    void race(const QByteArray& cut, const QByteArray& once, int threads, int programs)
    {
        QTemporaryDir dir;
        const int files = 64;
        QStringList names;
        for (int i = 0; i < files; ++i) {
            names << QString("rec%1.avi").arg(i, 2, 10, QChar('0'));
            QVERIFY(putCut(dir.filePath(names.back()), cut));
        }
        const QByteArray folder = dir.path().toLocal8Bit();

        std::vector<std::unique_ptr<QProcess>> others;
        for (int p = 0; p < programs; ++p) {
            others.push_back(std::make_unique<QProcess>());
            QProcess& other = *others.back();
            other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            other.start(QCoreApplication::applicationDirPath() + "/repair_child", {dir.path()});
            QVERIFY2(other.waitForStarted(10000), qPrintable(other.errorString()));
            QVERIFY(other.canReadLine() || other.waitForReadyRead(10000));
            QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
        }
        std::atomic<bool> go{false};
        std::vector<Tellings> told(size_t(threads + programs));
        std::vector<int> counts(size_t(threads + programs), -1);
        std::vector<int> results(size_t(threads), -1);
        std::vector<std::thread> repairs;
        for (int t = 0; t < threads; ++t) {
            repairs.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                results[size_t(t)] = MX_RepairUnfinishedEx(folder.constData(), nullptr, collect,
                                                           &told[size_t(t)], &counts[size_t(t)]);
            });
        }
        for (auto& other : others)
            other->write("go\n");
        for (auto& other : others)
            other->waitForBytesWritten(10000);
        go = true;
        for (std::thread& t : repairs)
            t.join();
        for (int t = 0; t < threads; ++t)
            QCOMPARE(results[size_t(t)], MX_OK);
        for (int p = 0; p < programs; ++p) {
            QProcess& other = *others[size_t(p)];
            QVERIFY(other.waitForFinished(60000));
            QCOMPARE(other.exitCode(), 0);
            const QList<QByteArray> lines = other.readAllStandardOutput().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() == 3 && f[0] == "done") {
                    QCOMPARE(f[1].toInt(), MX_OK);
                    counts[size_t(threads + p)] = f[2].toInt();
                } else if (f.size() >= 3) {
                    told[size_t(threads + p)].push_back(
                        Told{f[0].toInt(), f[1].toLongLong(),
                             QFileInfo(QString::fromLocal8Bit(line.mid(f[0].size() + f[1].size() + 2)))
                                 .fileName()});
                }
            }
        }

        std::map<QString, int> completions;
        int total = 0;
        for (size_t r = 0; r < told.size(); ++r) {
            QCOMPARE(counts[r], int(told[r].size()));
            total += counts[r];
            for (const Told& t : told[r]) {
                QCOMPARE(t.event, MX_REPAIR_COMPLETED);
                ++completions[t.name];
            }
        }
        for (const QString& name : names) {
            QVERIFY2(completions[name] == 1,
                     qPrintable(QString("%1 completed %2 times").arg(name).arg(completions[name])));
            QVERIFY2(contents(dir.filePath(name)) == once, qPrintable(name));
        }
        QCOMPARE(total, files);
        names.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexRepairFolder)
#include "tst_repairfolder.moc"
