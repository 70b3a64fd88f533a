// A tile's recording whose stop could not complete its file is completed by the repair at the next
// recording's start, while that recording runs; the preview area then tells the user which recording
// was completed, with its length when the repair knows it, or which one was left as it was and why
// (with the room to free), and links its folder. Closing the area while a repair waits cancels it.
// Tips are read in the built English.
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTranslator>

#include <cerrno>

#include "Catalogue.h"
#include "PreviewWorld.h"
#include "RecordingWorld.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "morphex/Morphex.h"
#include "morphex/MorphexTestControl.h"
#include "recording/DiskRoom.h"
#include "recording/RecordingRepairer.h"

using namespace camwise;
using previewtest::manager;

class TestPreviewRepair : public QObject
{
    Q_OBJECT

private:
    previewtest::PreviewWorld m_world;
    QTranslator m_english;
    UrlSink m_sink;

    static QString english(const char* key)
    {
        return QCoreApplication::translate("camwise::PreviewContainerFrame", key);
    }
    QPushButton* recordBtn() const { return m_world.barButton(1, "recordBtn"); }

    // Presses record in window 1 (camera 1 with its microphone) and feeds `ms` of both streams.
    void recordFor(int ms)
    {
        trellis::test::ClearJournal();
        recordBtn()->click();
        QVERIFY(recordBtn()->isChecked());
        recordtest::RecordingWorld streams;
        streams.camera = m_world.cameras[0];
        streams.microphone = manager()->getAudioDevList().front();
        const recordtest::StreamHandles h = streams.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        keelson::LogCapture log;
        QVERIFY(streams.record(h, 30, ms, log));
    }

    // A recording of window 1 whose stop could not complete the file: kept with its marker.
    void cutRecording(QString* file)
    {
        m_world.sources->onSourceBtnClicked(1);
        QVERIFY(m_world.area->startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window1));
        QVERIFY(m_world.showFrames(1));
        recordFor(1500);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The start's repair is done before the writes fail, so the fault meets only the recording.
        QTRY_VERIFY(!RecordingRepairer::instance()->busy());
        morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000000));
        recordBtn()->click();
        morphex::test::ClearFaults();
        QCOMPARE(m_world.lastTip(), english("RecodeFailed"));
        const QStringList avis = m_world.files("*.avi");
        QCOMPARE(avis.size(), 1);
        *file = QDir(m_world.folder->path()).filePath(avis.first());
        QVERIFY(QFile::exists(*file + ".unfinished"));
        m_world.closeTips();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(vistro::test::LoadCatalogue(m_english, "camwise", "en"));
        QCoreApplication::installTranslator(&m_english);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCoreApplication::removeTranslator(&m_english);
    }
    void init()
    {
        morphex::test::Reset();
        m_sink.urls.clear();
        QVERIFY(m_world.setUp());
    }
    void cleanup()
    {
        morphex::test::Reset();
        m_world.tearDown();
    }

    // The tip names the file completed or left as it was, gives its length or the room to free only
    // when the repair knows it, and its link opens the file's folder.
    void tipNamesTheRecording_data()
    {
        QTest::addColumn<int>("left"); // 0 completed, else RecordingRepairer::LeftReason
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("completed, length known")
            << 0 << qint64(751400) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi (00:12:31).";
        QTest::newRow("completed, length not known")
            << 0 << qint64(0) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi.";
        // Rounded up: freeing 12.3 MB would not be enough.
        QTest::newRow("no room, room known")
            << int(RecordingRepairer::LeftNoRoom) << qint64(12345678) << "iconBtnWarning"
            << "A recording cut short could not be completed for lack of room: 20261215_093000.avi. Free at "
               "least 12.4\u00a0MB on its disk; it is completed at the next start.";
        QTest::newRow("no room, room not known")
            << int(RecordingRepairer::LeftNoRoom) << qint64(0) << "iconBtnWarning"
            << "A recording cut short could not be completed for lack of room: 20261215_093000.avi. Free "
               "some "
               "room on its disk; it is completed at the next start.";
        QTest::newRow("damaged")
            << int(RecordingRepairer::LeftDamaged) << qint64(0) << "iconBtnFailed"
            << "A recording cut short is damaged and was kept as it is: 20261215_093000.avi.";
        QTest::newRow("read failed")
            << int(RecordingRepairer::LeftFailed) << qint64(EIO) << "iconBtnFailed"
            << "A recording cut short could not be completed now: 20261215_093000.avi "
               "(Input/output error). It is kept as it is and tried again at the next "
               "start.";
    }
    void tipNamesTheRecording()
    {
        QFETCH(int, left);
        QFETCH(qint64, value);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath("20261215_093000.avi");
        if (left)
            emit RecordingRepairer::instance()->signalRepairLeft(path, left, value);
        else
            emit RecordingRepairer::instance()->signalRepaired(path, value);
        QCOMPARE(m_world.lastTip(), text);
        MessageTip* tip = m_world.area->findChildren<MessageTip*>().last();
        QVERIFY(tip->findChild<QPushButton*>(icon));
        auto* link = tip->findChild<QPushButton*>("m_pOpenBtn");
        QVERIFY(link && link->isVisible());
        link->click();
        QCOMPARE(m_sink.urls.size(), 1);
        QCOMPARE(m_sink.urls.first(), QUrl::fromLocalFile(elsewhere.path()));
    }

    // The case seen from outside: a record press while the repair of a cut recording takes its time.
    // The recording starts, runs and is saved meanwhile; released, the repair completes the cut file
    // and the user is told which one.
    void recordingRunsWhileARepairWaits()
    {
        QString cut;
        cutRecording(&cut);
        if (QTest::currentTestFailed()) {
            return;
        }
        morphex::test::HoldRepairs(true);
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        recordFor(1000);
        QCOMPARE(started.count(), 1);
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        QVERIFY(m_world.showFrames(1)); // the preview stays live
        recordBtn()->click();
        QCOMPARE(m_world.lastTip(), english("RecodeSucceeded"));
        QCOMPARE(m_world.files("*.avi").size(), 2);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(morphex::test::RepairsWaiting(), 1);

        morphex::test::HoldRepairs(false);
        // The tip names the file and the length the completed file holds.
        const QString name = QFileInfo(cut).fileName();
        QTRY_VERIFY2(m_world.lastTip().contains(name), qPrintable(m_world.lastTip()));
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const recordtest::Probe mended = recordtest::probe(cut);
        QVERIFY2(mended.ok, qPrintable(mended.error));
        // The file's length, to the second a reader's rounding may differ by.
        QStringList lengths;
        for (const qint64 ms : {-500, 0, 500})
            lengths << english("RecordingRepairedWithLength")
                           .arg(name, SavedLengthText(qint64(mended.duration * 1000) + ms));
        QVERIFY2(lengths.contains(m_world.lastTip()),
                 qPrintable(m_world.lastTip() + " / " + lengths.join(" | ")));
    }

    // Closing the preview area (the plug-in's exit) while the repair waits cancels it: the cut file
    // keeps its marker and its bytes for the next start.
    void closingCancelsAWaitingRepair()
    {
        QString cut;
        cutRecording(&cut);
        if (QTest::currentTestFailed()) {
            return;
        }
        const qint64 size = QFileInfo(cut).size();
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);
        recordFor(500);
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        manager()->detach(m_world.area.get());
        m_world.area.reset(); // its tiles stop their recordings, the repairer's last holders go
        QCOMPARE(morphex::test::RepairsWaiting(), 0);
        const auto calls = morphex::test::Journal("MX_RepairUnfinishedEx");
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().result, MX_ERR_CANCELLED);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(QFileInfo(cut).size(), size);
    }
};

VISTRO_TEST_MAIN(TestPreviewRepair)
#include "tst_previewrepair.moc"
