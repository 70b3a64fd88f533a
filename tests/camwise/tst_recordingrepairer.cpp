// Recordings cut short are completed on the repairer's own thread: a repair the test holds holds
// neither the plug-in's start (a controller's construction) nor a recording's start, the start's
// repair and a folder waiting for its repair are not asked for twice, each file completed or left is
// told of on the GUI thread with what it holds, and the last holder going away cancels a held repair
// and leaves its files as they were.
#include "BasaltTestSupport.h"
#include "RecordingWorld.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QSignalSpy>

#include <cerrno>
#include <cmath>

#include "basalt/FileRead.h"
#include "morphex/Morphex.h"
#include "recording/RecordingRepairer.h"
#include "recording/UsbDevRecordController.h"

using camwise::RecordingRepairer;
using camwise::UsbDevRecordController;
using namespace recordtest;

namespace {

// What the repairer told, and whether it told it on the GUI thread (connected directly, so a signal
// raised on the repair thread is seen there).
struct Told
{
    QStringList paths;
    QList<int> kinds; // 0 completed, else the reason it was left
    QList<qint64> values;
    bool offGuiThread = false;

    void listen(RecordingRepairer* repairer, QObject* context)
    {
        QObject::connect(
            repairer, &RecordingRepairer::signalRepaired, context,
            [this](const QString& path, qint64 ms) { note(path, 0, ms); }, Qt::DirectConnection);
        QObject::connect(
            repairer, &RecordingRepairer::signalRepairLeft, context,
            [this](const QString& path, int reason, qint64 bytes) { note(path, reason, bytes); },
            Qt::DirectConnection);
    }
    void note(const QString& path, int kind, qint64 value)
    {
        offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        paths << QFileInfo(path).canonicalFilePath();
        kinds << kind;
        values << value;
    }
};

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
    // without room for its index, left as it was with the room it needs, once however often a repair
    // finds it, and completed by the first repair after room was made.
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
        const QByteArray bytes = [&cut] {
            QFile f(cut);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        Told told;
        told.listen(repairer.get(), this);
        if (fullDisk) {
            for (int start = 0; start < 3; ++start) {
                repairer->repair(folder.toStdString());
                QTRY_VERIFY(!repairer->busy());
            }
            QCoreApplication::processEvents();
            QVERIFY(QFile::exists(cut + ".unfinished"));
            QFile after(cut);
            QVERIFY(after.open(QIODevice::ReadOnly) && after.readAll() == bytes);
            QCOMPARE(told.kinds, QList<int>{RecordingRepairer::LeftNoRoom});
            if (!told.kinds.isEmpty()) {
                QCOMPARE(told.paths.first(), canonical);
                QVERIFY2(told.values.first() > 0 && told.values.first() < 8 << 20,
                         qPrintable(QString::number(told.values.first())));
            }
            disk.release();
        }
        const int before = told.kinds.size();
        repairer->repair(folder.toStdString());
        QTRY_COMPARE(told.kinds.size(), before + 1);
        QCOMPARE(told.kinds.last(), 0);
        QCOMPARE(told.paths.last(), canonical);
        QVERIFY(!told.offGuiThread);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const QString why = heldLength(cut, packetsBefore, told.values.last());
        QVERIFY2(why.isEmpty(), qPrintable(why));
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
