// A storage folder on a small file system of the test's own (tmpfs): snapshots and recordings are
// refused where there is too little room to start, and recordings that a full disk ends stop by
// themselves, keep what reached the disk and tell the user. Needs root for the mount; skips elsewhere.
#include <algorithm>

#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTranslator>

#include "Catalogue.h"
#include "ClockSettle.h"
#include "PreviewWorld.h"
#include "RecordingWorld.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"
#include "recording/DiskRoom.h"

using namespace camwise;
using previewtest::manager;
using vistro::test::SmallFileSystem;

// A helper's failed check ends the test that called it.
#define STEP(call)                                                                                           \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

class TestPreviewDiskFull : public QObject
{
    Q_OBJECT

private:
    previewtest::PreviewWorld m_world;
    QTranslator m_english;

    QPushButton* button(int window, const char* name) const { return m_world.barButton(window, name); }
    QLabel* timeLabel(int window) const
    {
        return m_world.tile(window)->bottomBar()->findChild<QLabel*>("timeLabel");
    }
    static QString english(const char* key)
    {
        return QCoreApplication::translate("camwise::PreviewContainerFrame", key);
    }
    // The user's files in the folder: the fillers of the small file system are hidden.
    static QStringList userFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

    void useFolder(const QString& folder)
    {
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", folder));
    }
    void preview(int window)
    {
        m_world.sources->onSourceBtnClicked(window);
        QVERIFY(
            m_world.area->startPreview(m_world.cameras[window - 1], USB_STREAM_MJPEG, WindowIndex(window)));
        QVERIFY(m_world.showFrames(window));
    }
    // Feeds a running recording of the window's camera for `ms`: both streams of a muxed one, the SDK's
    // own channel otherwise.
    void feed(int window, recordtest::RecordingWorld& streams, keelson::LogCapture& log, int ms)
    {
        if (window != 1) {
            trellis::test::PumpFrames(ms * 30 / 1000);
            return;
        }
        if (!streams.camera) {
            streams.camera = m_world.cameras[0];
            streams.microphone = manager()->getAudioDevList().front();
            m_handles = streams.waitForStreams();
        }
        QVERIFY(m_handles.video >= 0 && m_handles.audio >= 0);
        QVERIFY(streams.record(m_handles, 30, ms, log));
    }
    recordtest::StreamHandles m_handles;

    // Pumps `ms` of the window's recording, or less once a full disk has ended it.
    void feedUntilFull(int window, recordtest::RecordingWorld& streams, keelson::LogCapture& log, int ms)
    {
        CPreviewFrame* tile = m_world.tile(window);
        UsbDev* cam = m_world.cameras[window - 1];
        if (window == 1) {
            if (!streams.camera) {
                STEP(feed(window, streams, log, 0));
            }
            QVERIFY(streams.record(m_handles, 30, ms, log, true, true,
                                   [tile] { return tile->recordEndedByFullDisk(nullptr); }));
            return;
        }
        for (int frame = 0; frame < ms * 30 / 1000; ++frame) {
            if (manager()->recordEndedByFullDisk(cam, nullptr)) {
                return;
            }
            trellis::test::PumpChannel(cam->recordHandle(), 1);
        }
    }
    // The next poll of the running recordings.
    void nextPoll()
    {
        m_world.clock->advance(PreviewContainerFrame::kDiskPollMs);
        SETTLE(m_world.area.get());
    }
    struct Tip
    {
        QString text;
        bool link = false;
    };
    QList<Tip> tips() const
    {
        QList<Tip> out;
        for (MessageTip* tip : m_world.area->findChildren<MessageTip*>()) {
            auto* label = tip->findChild<CLabel*>("messageLabel");
            auto* link = tip->findChild<QPushButton*>("m_pOpenBtn");
            out << Tip{label ? label->strText() : QString(), link && !link->isHidden()};
        }
        return out;
    }
    // The saved length in ms that a full-disk tip gives for the window's camera, -1 for any other text.
    int64_t savedMsOf(const QString& tip, int window) const
    {
        const QString camera = QString::fromStdString(m_world.cameras[window - 1]->deviceName());
        const QRegularExpression text("^The disk is full: recording of " +
                                      QRegularExpression::escape(camera) +
                                      " stopped, (\\d\\d):(\\d\\d):(\\d\\d) saved\\.$");
        const QRegularExpressionMatch m = text.match(tip);
        if (!m.hasMatch()) {
            return -1;
        }
        return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                m.captured(3).toLongLong()) *
               1000;
    }
    // The recording's file stays and plays: its streams are read to the end, and it is as long as the
    // tip said, give or take the part of a second the tip leaves out. A recording that ended because
    // another one found the disk full may fall short of its tip by what it had not yet written out.
    void checkKeptFile(const QString& folder, const QString& pattern, bool withSound, int64_t savedMs,
                       int64_t shortByMs = 100)
    {
        const QStringList files = QDir(folder).entryList(QStringList() << pattern, QDir::Files);
        QVERIFY2(files.size() == 1,
                 qPrintable(pattern + ": " + QDir(folder).entryList(QDir::Files).join(", ")));
        const recordtest::Probe p = recordtest::probe(QDir(folder).filePath(files.first()));
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, withSound ? 1 : 0);
        QVERIFY(p.videoPackets > 0);
        QVERIFY2(p.duration * 1000 >= savedMs - shortByMs && p.duration * 1000 < savedMs + 1500,
                 qPrintable(QString("file %1 s, tip %2 ms").arg(p.duration).arg(savedMs)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(vistro::test::LoadCatalogue(m_english, "camwise", "en"));
        QCoreApplication::installTranslator(&m_english);
    }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_english); }
    void init()
    {
        morphex::test::Reset();
        m_handles = recordtest::StreamHandles();
        QVERIFY(m_world.setUp());
    }
    void cleanup() { m_world.tearDown(); }

    // Too little room refuses the start and names the folder and its free room; nothing is created.
    // Once room is given back, the same start works.
    void tooLittleRoomToStart_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("window"); // window 1 shows camera 1 (with microphone), window 2 camera 2
        QTest::addColumn<qint64>("free");
        // A snapshot and the SDK's H.264 need the least room a start takes.
        QTest::newRow("snapshot") << "snapBtn" << 2 << qint64(7 << 20);
        QTest::newRow("sdk recording") << "recordBtn" << 2 << qint64(7 << 20);
        // A muxed 720p MJPEG recording takes more than that in its first seconds.
        QTest::newRow("muxed mjpeg recording") << "recordBtn" << 1 << qint64(12 << 20);
    }
    void tooLittleRoomToStart()
    {
        QFETCH(QString, action);
        QFETCH(int, window);
        QFETCH(qint64, free);
        SmallFileSystem disk(32 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        STEP(useFolder(disk.path()));
        STEP(preview(window));
        QVERIFY(disk.fill(free));
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        const bool recording = action == "recordBtn";

        // Its number and unit joined by a no-break space.
        const QString room = QLocale(QLocale::English)
                                 .formattedDataSize(disk.freeBytes(), 1, QLocale::DataSizeSIFormat)
                                 .replace(QLatin1Char(' '), QChar::Nbsp);
        button(window, qPrintable(action))->click();
        QCOMPARE(m_world.lastTip(),
                 QString("Too little room in %1: %2 free. Free some room or choose another "
                         "storage folder.")
                     .arg(disk.path(), room));
        QVERIFY(room.endsWith(QStringLiteral("\u00a0MB")));
        QCOMPARE(userFiles(disk.path()), QStringList());
        QCOMPARE(started.count(), 0);
        QVERIFY(!button(window, "recordBtn")->isChecked());
        QVERIFY(timeLabel(window)->isHidden());
        m_world.closeTips();

        disk.release();
        trellis::test::ClearJournal(); // the streams of the next recording are the ones fed
        recordtest::RecordingWorld streams;
        keelson::LogCapture log;
        button(window, qPrintable(action))->click();
        if (recording) {
            QCOMPARE(started.count(), 1);
            STEP(feed(window, streams, log, 500));
            button(window, "recordBtn")->click();
        }
        QCOMPARE(m_world.lastTip(), english(recording ? "RecodeSucceeded" : "CaptureSucceeded"));
        QCOMPARE(userFiles(disk.path()).size(), 1);
    }

    // A recording that a full disk ends stops by itself: the button goes idle, the clock stops, the
    // user is told how much was saved, with the folder's link, and the file keeps what fit.
    void fullDiskEndsARecording_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("fillAfterMs"); // the disk is filled after that much; -1: it fills up
        QTest::addColumn<int>("pumpMs");      // what the camera sends, at most
        QTest::addColumn<int>("leastSavedMs");
        // 30 s of the 720p MJPEG camera with its microphone do not fit a fresh 20 MB file system.
        QTest::newRow("muxed, 30 s into 20 MB") << 1 << -1 << 30000 << 8000;
        QTest::newRow("muxed, filled") << 1 << 1500 << 3000 << 1000;
        QTest::newRow("sdk mp4, filled") << 2 << 1500 << 3000 << 1000;
    }
    void fullDiskEndsARecording()
    {
        QFETCH(int, window);
        QFETCH(int, fillAfterMs);
        QFETCH(int, pumpMs);
        QFETCH(int, leastSavedMs);
        const bool muxed = window == 1;
        SmallFileSystem disk(20 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        STEP(useFolder(disk.path()));
        STEP(preview(window));
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        QSignalSpy ended(m_world.area.get(), &PreviewContainerFrame::signalRecordEnd);
        QSignalSpy diskFull(m_world.area.get(), &PreviewContainerFrame::signalDiskFull);
        recordtest::RecordingWorld streams;
        keelson::LogCapture log;

        button(window, "recordBtn")->click();
        QCOMPARE(started.count(), 1);
        if (fillAfterMs >= 0) {
            STEP(feedUntilFull(window, streams, log, fillAfterMs));
            QVERIFY(disk.fill());
        }
        STEP(feedUntilFull(window, streams, log, pumpMs));
        nextPoll();

        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), window);
        QCOMPARE(diskFull.count(), 1);
        QCOMPARE(diskFull.first().at(0).toString(), disk.path());
        QVERIFY(!button(window, "recordBtn")->isChecked());
        QVERIFY(timeLabel(window)->isHidden());
        QVERIFY(!m_world.tile(window)->isRecording());
        const QList<Tip> shown = tips();
        QCOMPARE(shown.size(), 1);
        const int64_t savedMs = savedMsOf(shown.first().text, window);
        QVERIFY2(savedMs >= leastSavedMs, qPrintable(shown.first().text));
        QVERIFY(shown.first().link);
        STEP(checkKeptFile(disk.path(), muxed ? "*.avi" : "*.mp4", muxed, savedMs));

        // Nothing more ends later, and the next recording into a folder with room works.
        nextPoll();
        QCOMPARE(ended.count(), 1);
        m_world.closeTips();
        STEP(useFolder(m_world.folder->path()));
        trellis::test::ClearJournal(); // the streams of the next recording are the ones fed
        button(window, "recordBtn")->click();
        QCOMPARE(started.count(), 2);
        recordtest::RecordingWorld more;
        m_handles = recordtest::StreamHandles();
        STEP(feed(window, more, log, 500));
        button(window, "recordBtn")->click();
        QCOMPARE(m_world.lastTip(), english("RecodeSucceeded"));
        QCOMPARE(m_world.files(muxed ? "*.avi" : "*.mp4").size(), 1);
    }

    // Two tiles record into one small file system: the full disk that ends one ends the other too,
    // each with its own tip, and each file keeps what it had.
    void fullDiskEndsEveryRecordingOnIt()
    {
        SmallFileSystem disk(40 << 20); // room for both to start
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        STEP(useFolder(disk.path()));
        STEP(preview(1));
        STEP(preview(2));
        QSignalSpy ended(m_world.area.get(), &PreviewContainerFrame::signalRecordEnd);
        QSignalSpy diskFull(m_world.area.get(), &PreviewContainerFrame::signalDiskFull);
        recordtest::RecordingWorld streams;
        keelson::LogCapture log;
        button(1, "recordBtn")->click();
        button(2, "recordBtn")->click();
        STEP(feedUntilFull(1, streams, log, 1000));
        STEP(feedUntilFull(2, streams, log, 3000));

        // The muxed recording meets the full disk; the camera's own has not written since, and keeps
        // what it had written out when the full disk ends it (its file is written a second at a time).
        QVERIFY(disk.fill());
        STEP(feedUntilFull(1, streams, log, 3000));
        nextPoll();

        QCOMPARE(ended.count(), 2);
        QCOMPARE(diskFull.count(), 1);
        for (int window : {1, 2}) {
            QVERIFY(!button(window, "recordBtn")->isChecked());
            QVERIFY(timeLabel(window)->isHidden());
        }
        // Each tip names its camera and what that recording saved, and none covers the other.
        const QList<Tip> shown = tips();
        QCOMPARE(shown.size(), 2);
        int64_t savedMs[2] = {-1, -1};
        for (const Tip& tip : shown) {
            for (int window : {1, 2}) {
                savedMs[window - 1] = std::max(savedMs[window - 1], savedMsOf(tip.text, window));
            }
            QVERIFY(tip.link);
        }
        QVERIFY2(savedMs[0] >= 0 && savedMs[1] >= 0, qPrintable(shown[0].text + " | " + shown[1].text));
        const QList<MessageTip*> shownTips = m_world.area->findChildren<MessageTip*>();
        QVERIFY(shownTips[0]->isVisible() && shownTips[1]->isVisible());
        QVERIFY(!shownTips[0]->geometry().intersects(shownTips[1]->geometry()));
        STEP(checkKeptFile(disk.path(), "*.avi", true, savedMs[0]));
        STEP(checkKeptFile(disk.path(), "*.mp4", false, savedMs[1], 1100));
    }

    // The audio page's full disk ends the tiles' recordings on that file system, and only those; the
    // area does not tell the audio page back.
    void audioPageFullDiskEndsTheRecordingsOnItsDisk()
    {
        SmallFileSystem disk(20 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QVERIFY(QDir(disk.path()).mkpath("sound"));
        STEP(preview(1));
        STEP(preview(2));
        QSignalSpy ended(m_world.area.get(), &PreviewContainerFrame::signalRecordEnd);
        QSignalSpy diskFull(m_world.area.get(), &PreviewContainerFrame::signalDiskFull);
        recordtest::RecordingWorld streams;
        keelson::LogCapture log;
        button(1, "recordBtn")->click(); // into the world's folder, on another file system
        STEP(useFolder(disk.path()));
        button(2, "recordBtn")->click();
        STEP(feedUntilFull(1, streams, log, 1000));
        STEP(feedUntilFull(2, streams, log, 1000));

        m_world.area->onDiskFull(QDir(disk.path()).filePath("sound"));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), 2);
        QCOMPARE(diskFull.count(), 0);
        QVERIFY(!button(2, "recordBtn")->isChecked());
        QVERIFY(button(1, "recordBtn")->isChecked());
        QVERIFY(!timeLabel(1)->isHidden());
        const int64_t savedMs = savedMsOf(m_world.lastTip(), 2);
        QVERIFY2(savedMs >= 0, qPrintable(m_world.lastTip()));
        STEP(checkKeptFile(disk.path(), "*.mp4", false, savedMs));

        STEP(feedUntilFull(1, streams, log, 500));
        nextPoll();
        QCOMPARE(ended.count(), 1);
        button(1, "recordBtn")->click();
        QCOMPARE(ended.count(), 2);
        QCOMPARE(m_world.lastTip(), english("RecodeSucceeded"));
        QCOMPARE(m_world.files("*.avi").size(), 1);
    }
};

VISTRO_TEST_MAIN(TestPreviewDiskFull)
#include "tst_previewdiskfull.moc"
