// The audio page's test section on the simulated world: the test recording (time limit on the virtual
// clock, WAV contents, refused starts, a microphone leaving mid-way, a full disk) and the playback (to
// the end with the speaker's output level, stopped mid-way, failures, the page's destruction).
#include "AudioPageWorld.h"
#include "Catalogue.h"
#include "MessageTip.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include <QDesktopServices>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTranslator>

#include <atomic>
#include <sys/mount.h>
#include <thread>

using namespace audiotest;

namespace {

QString storageFolder()
{
    return QCoreApplication::applicationDirPath() + "/storage";
}

// The page's storage folder shows another folder (a small file system's) while it lives.
class StorageOn
{
public:
    explicit StorageOn(const QString& source)
    {
        QDir().mkpath(storageFolder());
        m_mounted = ::mount(QFile::encodeName(source).constData(),
                            QFile::encodeName(storageFolder()).constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~StorageOn()
    {
        if (m_mounted) {
            ::umount2(QFile::encodeName(storageFolder()).constData(), MNT_DETACH);
        }
    }
    StorageOn(const StorageOn&) = delete;
    StorageOn& operator=(const StorageOn&) = delete;
    bool mounted() const { return m_mounted; }

private:
    bool m_mounted = false;
};

// The tips' texts with their arguments, as a language file gives them.
class ArgumentsShown : public QTranslator
{
public:
    QString translate(const char*, const char* source, const char*, int) const override
    {
        const QByteArray key(source);
        if (key == "DiskFullTestRecordingStopped") {
            return QStringLiteral("DiskFullTestRecordingStopped %1");
        }
        if (key == "DiskTooFullToTest") {
            return QStringLiteral("DiskTooFullToTest %1 %2");
        }
        return QString();
    }
    bool isEmpty() const override { return false; }
};

// Stands in for the desktop: records the folders the tips' links open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

} // namespace

class tst_AudioTestSection : public QObject, private AudioPageWorld
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<UsbDev*>("UsbDev*");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::installTranslator(&m_arguments);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCoreApplication::removeTranslator(&m_arguments);
    }

    void cleanup() { tearDown(); }

    // A 60 s test recording on the virtual clock: ended by the limit after exactly 60000 ms, with a
    // WAV of one minute of mono 16 kHz sound.
    void recordingEndsAfterOneMinute()
    {
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(page->isRecording());
        recordings << page->recordFilePath();
        QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StopRecording"));
        QVERIFY(!form()->m_pPlayBtn->isEnabled());
        QVERIFY(page->recordFilePath().startsWith(QCoreApplication::applicationDirPath() + "/storage/"));
        QVERIFY(page->recordFilePath().endsWith(".wav"));
        // The format chosen for the microphone: its first mono 16-bit entry at 8, 16 or 32 kHz.
        const auto formats = trellis::test::Journal("USB_SetDeviceConfig");
        QVERIFY(std::any_of(formats.begin(), formats.end(), [](const trellis::test::JournalEntry& e) {
            return e.command == USB_SET_AUDIO_PARAM && e.detail == "channels=1 rate=8000 bits=16";
        }));

        trellis::test::PumpFrames(60 * kFramesPerSecond);
        world.clock->advance(59999);
        SETTLE(page.get());
        QVERIFY(page->isRecording());
        world.clock->advance(1);
        QTRY_VERIFY(!page->isRecording());
        QCOMPARE(world.tips(), QStringList({"AudioRecordFinish"}));
        QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StartRecording"));
        QVERIFY(form()->m_pPlayBtn->isEnabled());
        const Wav wav = readWav(page->recordFilePath());
        QVERIFY(wav.valid);
        QCOMPARE(wav.channels, uint16_t(1));
        QCOMPARE(wav.bits, uint16_t(16));
        QCOMPARE(wav.rate, 8000u);
        QCOMPARE(wav.dataSize, 60u * 8000u * 2u);
        QCOMPARE(wav.riffSize, 36u + wav.dataSize);
        QCOMPARE(uint32_t(wav.samples.size()), wav.dataSize);
    }

    // Stopped early by the button: no notice, the file holds what was recorded; a new recording
    // disables Play again.
    void recordingStoppedByButton()
    {
        QVERIFY(setUp({microphone(1, {pcm(1, 16000, 16)})}));
        chooseMicrophone(0);
        const Wav wav = readWav(record(2 * kFramesPerSecond));
        QVERIFY(wav.valid);
        QCOMPARE(wav.dataSize, 2u * 16000u * 2u);
        QVERIFY(world.tips().isEmpty());
        QVERIFY(form()->m_pPlayBtn->isEnabled());
        world.clock->advance(60000);
        SETTLE(page.get());
        QVERIFY(world.tips().isEmpty());
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        recordings << page->recordFilePath();
        QVERIFY(!form()->m_pPlayBtn->isEnabled());
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
    }

    // A refused start is shown as a failure, leaves no file and never claims a finished recording.
    void refusedRecordingStart_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("tip");
        QTest::newRow("format refused")
            << "USB_SetDeviceConfig" << int(USB_SET_AUDIO_PARAM) << "setAudioParamFalied";
        QTest::newRow("stream refused")
            << "USB_StartStreamCallback" << int(keelson::test::kAnyCommand) << "StartRecordingFailed";
    }
    void refusedRecordingStart()
    {
        QFETCH(QString, function);
        QFETCH(int, command);
        QFETCH(QString, tip);
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        const QString earlier = record(kFramesPerSecond);
        QVERIFY(!earlier.isEmpty());
        world.clock->advance(5000); // the next recording gets a name of its own
        trellis::test::FailCall(
            trellis::test::Fault(function.toStdString(), USB_ERR_NOT_SUPPORT).onCommand(command));
        const QStringList before =
            QDir(QCoreApplication::applicationDirPath() + "/storage").entryList(QDir::Files);
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(!page->isRecording());
        QCOMPARE(world.tips(), QStringList({tip}));
        QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StartRecording"));
        QCOMPARE(QDir(QCoreApplication::applicationDirPath() + "/storage").entryList(QDir::Files), before);
        // The earlier recording stays the one to play.
        QCOMPARE(page->recordFilePath(), earlier);
        QVERIFY(form()->m_pPlayBtn->isEnabled());
        world.closeTips();
        world.clock->advance(60000);
        SETTLE(page.get());
        QVERIFY(world.tips().isEmpty());
    }

    // A microphone the list still shows after the manager let it go: the record button says to choose
    // one and starts nothing.
    void listedMicrophoneGone()
    {
        QVERIFY(setUp({microphone(1)}));
        QComboBox* list = form()->m_pMicroComboBox;
        list->insertItem(0, QStringLiteral("Microphone 9"), QStringLiteral("MIC_GONE"));
        chooseMicrophone(0);
        QVERIFY(form()->m_pStartRecordingBtn->isEnabled());
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(!page->isRecording());
        QCOMPARE(world.tips(), QStringList({"PleaseSelectMax"}));
        QCOMPARE(world.tipKinds(), QStringList({"iconBtnFailed"}));
    }

    // A microphone unplugged while it records ends the recording with a complete file.
    void microphoneRemovedWhileRecording()
    {
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(page->isRecording());
        recordings << page->recordFilePath();
        trellis::test::PumpFrames(10);
        for (const auto& d : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Microphone)) {
            usbsim::Bus::Instance()->unplug(d->id());
        }
        manager()->updateDevInfo(false);
        QVERIFY(!page->isRecording());
        QVERIFY(form()->m_pPlayBtn->isEnabled());
        QCOMPARE(world.tips(), QStringList({"AudioRecordFinish"}));
        const Wav wav = readWav(page->recordFilePath());
        QVERIFY(wav.valid);
        QCOMPARE(wav.dataSize, 10u * 160u * 2u);
        QCOMPARE(wav.riffSize, 36u + wav.dataSize);
    }

    // The disk fills while the page records: the recording ends by itself with what fit (2 s of the
    // 5 s), its file reads cleanly, and the failure tip says so with a link to the folder. Stopped by
    // the button before the page heard of it, it tells the same, once.
    void diskFillsWhileRecording_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("ends by itself") << false;
        QTest::newRow("button first") << true;
    }
    void diskFillsWhileRecording()
    {
        QFETCH(bool, button);
        vistro::test::SmallFileSystem disk(16 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        StorageOn storage(disk.path());
        QVERIFY(storage.mounted());
        QVERIFY(setUp({microphone(1, {pcm(1, 16000, 16)})}));
        chooseMicrophone(0);
        QSignalSpy diskFull(page.get(), &AudioParamFrame::signalDiskFull);
        m_desktop.opened.clear();
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(page->isRecording());
        const QString path = page->recordFilePath();
        QVERIFY(disk.fill(64 * 1024));
        trellis::test::PumpFrames(5 * kFramesPerSecond);
        if (button) {
            QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
            QVERIFY(!page->isRecording());
            QCoreApplication::processEvents(); // the stream's word, queued, arrives after the stop
        }

        QTRY_VERIFY(!page->isRecording());
        QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StartRecording"));
        QVERIFY(!page->recordTimer()->isActive());
        QVERIFY(form()->m_pPlayBtn->isEnabled());
        const Wav wav = readWav(path);
        QVERIFY(wav.valid);
        QCOMPARE(uint32_t(wav.samples.size()), wav.dataSize);
        QCOMPARE(wav.riffSize, 36u + wav.dataSize);
        QCOMPARE(wav.dataSize / (16000u * 2u), 2u);
        QCOMPARE(world.tips(), QStringList({"DiskFullTestRecordingStopped 00:00:02"}));
        auto* tip = world.area->findChild<camwise::MessageTip*>();
        QVERIFY(tip->findChild<QPushButton*>(camwise::MessageTip::iconObjectName(camwise::MessageTipFailed)));
        QVERIFY(tip->findChild<QPushButton*>("m_pOpenBtn")->isVisible());
        QTest::mouseClick(tip->findChild<QPushButton*>("m_pOpenBtn"), Qt::LeftButton);
        QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl::fromLocalFile(storageFolder())});
        QCOMPARE(diskFull.count(), 1);
        QCOMPARE(diskFull.first().first().toString(), storageFolder());
    }

    // Too little room in the storage folder: the start is refused before anything is made.
    void startNeedsRoom_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("leave");
        QTest::addColumn<bool>("refused");
        QTest::newRow("4 MiB file system") << (4 << 20) << -1 << true;
        QTest::newRow("a page less than 8 MiB free") << (16 << 20) << (8 << 20) - 4096 << true;
        QTest::newRow("8 MiB free") << (16 << 20) << (8 << 20) << false;
    }
    void startNeedsRoom()
    {
        QFETCH(int, size);
        QFETCH(int, leave);
        QFETCH(bool, refused);
        vistro::test::SmallFileSystem disk(size);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        if (leave >= 0) {
            QVERIFY(disk.fill(leave));
        }
        StorageOn storage(disk.path());
        QVERIFY(storage.mounted());
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        trellis::test::ClearJournal();
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QCOMPARE(page->isRecording(), !refused);
        if (!refused) {
            QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
            QVERIFY(readWav(page->recordFilePath()).valid);
            return;
        }
        QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StartRecording"));
        QVERIFY(!page->recordTimer()->isActive());
        QVERIFY(QDir(storageFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(trellis::test::Journal("USB_StartStreamCallback").empty());
        const QStringList tips = world.tips();
        QCOMPARE(tips.size(), 1);
        const QRegularExpression text("^DiskTooFullToTest " + QRegularExpression::escape(storageFolder()) +
                                      " ([0-9]+\\x{00a0}bytes|[0-9.]+\\x{00a0}(kB|MB))$");
        QVERIFY2(text.match(tips.first()).hasMatch(), qPrintable(tips.first()));
        // The folder is the program's own: the advice is to make room on its disk, never the tiles'
        // advice to choose another storage folder, which this page cannot.
        for (const char* language : {"en", "zh", "ru"}) {
            QTranslator catalogue;
            QVERIFY(vistro::test::LoadCatalogue(catalogue, "camwise", language));
            const QString advice = catalogue.translate("camwise::AudioParamFrame", "DiskTooFullToTest");
            const QString tiles = catalogue.translate("camwise::PreviewContainerFrame", "DiskTooFullToStart");
            QVERIFY(!advice.isEmpty() && !tiles.isEmpty());
            QVERIFY2(!advice.contains(
                         tiles.mid(tiles.lastIndexOf(QRegularExpression("[.。] *\\S")) + 1).trimmed()),
                     qPrintable(advice));
            if (QByteArray(language) == "en") {
                QVERIFY2(advice.endsWith("Free some room on that disk.") &&
                             !advice.contains("choose", Qt::CaseInsensitive),
                         qPrintable(advice));
            }
        }
    }

    // Another recording found a disk full: the test recording ends the same way when its file lies on
    // that file system, and keeps recording when not. Its own file was not cut: it does not pass it on.
    void diskFullElsewhere_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ends");
        QTest::newRow("same file system") << QCoreApplication::applicationDirPath() << true;
        QTest::newRow("another file system") << "/proc" << false;
    }
    void diskFullElsewhere()
    {
        QFETCH(QString, folder);
        QFETCH(bool, ends);
        QVERIFY(setUp({microphone(1, {pcm(1, 16000, 16)})}));
        chooseMicrophone(0);
        QSignalSpy diskFull(page.get(), &AudioParamFrame::signalDiskFull);
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(page->isRecording());
        recordings << page->recordFilePath();
        trellis::test::PumpFrames(2 * kFramesPerSecond);
        page->onDiskFull(folder);
        QCOMPARE(page->isRecording(), !ends);
        if (ends) {
            QCOMPARE(world.tips(), QStringList({"DiskFullTestRecordingStopped 00:00:02"}));
            QCOMPARE(form()->m_pStartRecordingBtn->text(), QString("StartRecording"));
            QCOMPARE(readWav(page->recordFilePath()).dataSize, 2u * 16000u * 2u);
        } else {
            QVERIFY(world.tips().isEmpty());
            QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        }
        QCOMPARE(diskFull.count(), 0);
    }

    // The page judges its start by its own stream. Another starter on the same microphone (here one
    // whose starts fail) writes its handle into the microphone's record while the page starts: the
    // page still records every time.
    void ownStreamJudgesTheStart()
    {
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        camwise::AudioDev* mic = page->currentMicrophone();
        QVERIFY(mic);
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done) {
                (void)manager()->startAudioStreamCallBack(mic, nullptr);
            }
        });
        int misjudged = 0;
        for (int round = 0; round < 50; ++round) {
            QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
            misjudged += page->isRecording() ? 0 : 1;
            if (page->isRecording()) {
                QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
            }
            world.closeTips();
        }
        done = true;
        other.join();
        recordings << page->recordFilePath();
        QCOMPARE(misjudged, 0);
    }

    // Playback to the end: the speaker plays every sample at the slider's volume, and its output
    // level follows both that volume and the endpoint's.
    void playbackToTheEnd_data()
    {
        QTest::addColumn<int>("slider");
        QTest::newRow("57") << 57;
        QTest::newRow("100") << 100;
    }
    void playbackToTheEnd()
    {
        QFETCH(int, slider);
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        form()->m_pVolumeSlider->setValue(100);
        const Wav wav = readWav(record(kFramesPerSecond));
        QVERIFY(wav.valid);
        form()->m_pSpeakVolumeSlider->setValue(slider);
        auto device = speakerNamed("Speakers (A)");
        usbsim::ClearSpeakerOutput(device->id());

        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(waitPlayEnd());
        QCOMPARE(form()->m_pPlayBtn->text(), QString("Play"));
        QTRY_COMPARE(world.tips(), QStringList({"AudioPlayFinish"}));
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(page->lastPlayHandle(), stats));
        QCOMPARE(stats.volume, float(slider / 100.0));
        QVERIFY(stats.released);
        QCOMPARE(stats.renderedBytes, uint64_t(wav.dataSize));
        QCOMPARE(stats.renderedHash, murmel::test::Hash(wav.samples.constData(), size_t(wav.samples.size())));
        // Stream volume and endpoint volume both scale what the speaker sends out.
        const double expected = wav.peak() * (slider / 100.0) * (slider / 100.0);
        QVERIFY2(std::abs(usbsim::SpeakerOutputPeak(device->id()) - expected) < 0.002,
                 qPrintable(QString::number(usbsim::SpeakerOutputPeak(device->id()))));
        // Play again once it has ended.
        world.closeTips();
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(waitPlayEnd());
        QTRY_COMPARE(world.tips(), QStringList({"AudioPlayFinish"}));
    }

    // Play pressed while playing stops it mid-way: the handle is stopped and released once, no
    // finish notice follows, and a refused stop keeps it playing.
    void playbackStoppedMidway()
    {
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QVERIFY(!record(30 * kFramesPerSecond).isEmpty());
        // The speaker plays in real time from here on, so the playback outlasts the test's clicks.
        world.clock.reset();
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(page->isPlaying());
        QCOMPARE(form()->m_pPlayBtn->text(), QString("Stop"));
        // The playback keeps the volume it started with; the slider now moves the endpoint only.
        form()->m_pSpeakVolumeSlider->setValue(90);
        murmel::test::PlayStats playing;
        QVERIFY(murmel::test::GetPlayStats(page->lastPlayHandle(), playing));
        QCOMPARE(playing.volume, 0.3f);
        QCOMPARE(speakerLevel("Speakers (A)"), 90);

        murmel::test::FailCall(murmel::test::Fault("MURMEL_StopPlay", MURMEL_ERR_BAD_PARAM));
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(page->isPlaying());
        QCOMPARE(form()->m_pPlayBtn->text(), QString("Stop"));
        QCOMPARE(world.tips(), QStringList({"StopPlayFailed"}));
        world.closeTips();

        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(!page->isPlaying());
        QCOMPARE(form()->m_pPlayBtn->text(), QString("Play"));
        QVERIFY(page->playThread()->isFinished());
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(page->lastPlayHandle(), stats));
        QVERIFY(stats.stopped);
        QVERIFY(stats.released);
        QVERIFY(stats.renderedBytes < 30u * 8000u * 2u);
        // The worker's finish arrives and is not taken for the end of the file.
        QTest::qWait(50);
        QVERIFY(world.tips().isEmpty());
        QVERIFY(!page->isPlaying());
    }

    // Each step of the playback start that fails shows its notice and releases the handle.
    void playbackFailures_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("handle");
        QTest::newRow("handle") << "MURMEL_CreatePlayHandle"
                                << "CreateHandleFailed" << false;
        QTest::newRow("stream") << "MURMEL_OpenStreamEx"
                                << "OpenStreamFailed" << true;
        QTest::newRow("decoded sound") << "MURMEL_RegisterDecodeDataCallBackEx"
                                       << "registerDecodeDataCallBackFailed" << true;
        QTest::newRow("start") << "MURMEL_StartPlay"
                               << "startPlayFailed" << true;
    }
    void playbackFailures()
    {
        QFETCH(QString, function);
        QFETCH(QString, tip);
        QFETCH(bool, handle);
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QVERIFY(!record(5).isEmpty());
        murmel::test::FailCall(murmel::test::Fault(function.toStdString(), MURMEL_ERR_BAD_PARAM));
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(!page->isPlaying());
        QCOMPARE(world.tips(), QStringList({tip}));
        QCOMPARE(form()->m_pPlayBtn->text(), QString("Play"));
        if (handle) {
            murmel::test::PlayStats stats;
            QVERIFY(murmel::test::GetPlayStats(page->lastPlayHandle(), stats));
            QVERIFY(stats.released);
        }
    }

    // A microphone without a mono 16-bit format at 8, 16 or 32 kHz records (nothing is sent for its
    // format) but cannot be played back.
    void playbackWithoutPlayableFormat()
    {
        QVERIFY(setUp({microphone(1, {pcm(2, 48000, 16), pcm(1, 48000, 16)}), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QVERIFY(!record(5).isEmpty());
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(!page->isPlaying());
        QCOMPARE(world.tips(), QStringList({"AudioParamFailed"}));
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(page->lastPlayHandle(), stats));
        QVERIFY(!stats.opened);
        QVERIFY(stats.released);
    }

    // Choosing "close" while playing stops the playback and disables both test buttons.
    void closeStopsPlayback()
    {
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QVERIFY(!record(30 * kFramesPerSecond).isEmpty());
        world.clock.reset();
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        QVERIFY(page->isPlaying());
        chooseMicrophone(1);
        QVERIFY(!page->isPlaying());
        QVERIFY(!form()->m_pPlayBtn->isEnabled());
        QVERIFY(!form()->m_pStartRecordingBtn->isEnabled());
    }

    // The page's destruction ends a running recording with a complete file and a running playback.
    void destructionEndsTests()
    {
        QVERIFY(setUp({microphone(1), speaker("Speakers (A)", 30)}));
        chooseMicrophone(0);
        QVERIFY(!record(30 * kFramesPerSecond).isEmpty());
        world.clock.reset();
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton);
        const int handle = page->lastPlayHandle();
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QVERIFY(page->isRecording());
        const QString path = page->recordFilePath();
        recordings << path;
        trellis::test::PumpFrames(5);
        world.area->detach(page.get());
        page.reset();
        murmel::test::PlayStats stats;
        QVERIFY(murmel::test::GetPlayStats(handle, stats));
        QVERIFY(stats.released);
        const Wav wav = readWav(path);
        QVERIFY(wav.valid);
        QCOMPARE(wav.dataSize, 5u * 160u * 2u);
    }

private:
    ArgumentsShown m_arguments;
    UrlCatcher m_desktop;
};

VISTRO_TEST_MAIN(tst_AudioTestSection)
#include "tst_audiotestsection.moc"
