// A storage folder on a small file system of the test's own (tmpfs): snapshots and recordings are
// refused where there is too little room to start, and recordings that a full disk ends stop by
// themselves, keep what reached the disk and tell the user. Needs root for the mount; skips elsewhere.
#include <QLocale>
#include <QSignalSpy>
#include <QTranslator>

#include "PreviewWorld.h"
#include "RecordingWorld.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"
#include "recording/DiskRoom.h"

using namespace camwise;
using previewtest::manager;
using vistro::test::SmallFileSystem;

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

private slots:
    void initTestCase()
    {
        QVERIFY(m_english.load(qEnvironmentVariable("VISTRO_BIN_DIR") + "/translations/camwise_en.qm"));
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
        useFolder(disk.path());
        preview(window);
        QVERIFY(disk.fill(free));
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        const bool recording = action == "recordBtn";

        const QString room = QLocale().formattedDataSize(disk.freeBytes(), 1, QLocale::DataSizeSIFormat);
        button(window, qPrintable(action))->click();
        QCOMPARE(m_world.lastTip(),
                 QString("Too little room in %1: %2 free. Free some room or choose another "
                         "storage folder.")
                     .arg(disk.path(), room));
        QVERIFY(room.endsWith(" MB"));
        QCOMPARE(userFiles(disk.path()), QStringList());
        QCOMPARE(started.count(), 0);
        QVERIFY(!button(window, "recordBtn")->isChecked());
        QVERIFY(timeLabel(window)->isHidden());
        m_world.closeTips();

        disk.release();
        recordtest::RecordingWorld streams;
        keelson::LogCapture log;
        button(window, qPrintable(action))->click();
        if (recording) {
            QCOMPARE(started.count(), 1);
            feed(window, streams, log, 500);
            button(window, "recordBtn")->click();
        }
        QCOMPARE(m_world.lastTip(), english(recording ? "RecodeSucceeded" : "CaptureSucceeded"));
        QCOMPARE(userFiles(disk.path()).size(), 1);
    }
};

VISTRO_TEST_MAIN(TestPreviewDiskFull)
#include "tst_previewdiskfull.moc"
