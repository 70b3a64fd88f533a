// Recordings cut short are completed on the repairer's own thread: a repair the test holds holds
// neither the plug-in's start (a controller's construction) nor a recording's start, a folder waiting
// for its repair is not asked for twice, each completed file is told of, and the last holder going
// away cancels a held repair and leaves its files as they were.
#include "BasaltTestSupport.h"
#include "RecordingWorld.h"
#include "TestMain.h"

#include <QSignalSpy>

#include <cerrno>

#include "basalt/FileRead.h"
#include "morphex/Morphex.h"
#include "recording/RecordingRepairer.h"
#include "recording/UsbDevRecordController.h"

using camwise::RecordingRepairer;
using camwise::UsbDevRecordController;
using namespace recordtest;

class TestRecordingRepairer : public QObject
{
    Q_OBJECT

private:
    basalttest::TemporaryStore m_store;
    RecordingWorld w;

    static int repairCalls() { return int(morphex::test::Journal("MX_RepairUnfinishedEx").size()); }

    // A recording whose stop could not complete it: kept as a crash leaves it, with its marker.
    QString cutRecording()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = w.startMjpeg(c, w.folder().path());
        if (h.video < 0 || h.audio < 0 || !w.record(h, 30, 1500, log)) {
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
        QVERIFY(repaired.first().at(1).toLongLong() >= 0);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const Probe mended = probe(cut);
        QVERIFY2(mended.ok, qPrintable(mended.error));
        QVERIFY(mended.duration >= 1.0);
        QTRY_VERIFY(!repairer->busy());
        QCOMPARE(repairCalls(), 2);
        QCOMPARE(repaired.count(), 1);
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
