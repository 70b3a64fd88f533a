// Snapshots, the SDK's own recording and the channel stops of the camera manager, on the simulated world.
#include <QRegularExpression>
#include <QTest>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "UsbSimTestSupport.h"
#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "keelson/TimeUtil.h"
#include "recording/MediaFileName.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDev;
using camwise::UsbDev;
using camwise::UsbDevManage;

namespace {

// Counts the simulated SDK's journaled USB_StopChannel calls made with one handle. Passing -1, the
// value of an unset record handle, shows whether stopping a camera with no recording reached the
// SDK at all.
int stopCallsWith(int handle)
{
    int n = 0;
    for (const auto& e : trellis::test::Journal("USB_StopChannel")) {
        n += e.handle == handle ? 1 : 0;
    }
    return n;
}

// Lists only plain files, sorted by name. Subfolders made by a case never count, and the order
// lets the snapshot case compare the first name with the second.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Each case starts from init with a fresh simulated SDK, virtual clock and manager holding one
// camera and one microphone on the same hub. Cleanup releases them again, so no handle, journal
// entry or fault carries into the next case.
class TestUsbDevManageMedia : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<keelson::VirtualClock> m_clock; // the same second for every snapshot of a case
    // Destroyed in cleanup before the preview surface and the clock.
    std::unique_ptr<UsbDevManage> m_manager;
    // Points into the manager's list as filled by init's refresh pass, so it is usable only while
    // m_manager lives.
    UsbDev* m_camera = nullptr;
    AudioDev* m_microphone = nullptr;
    // One folder serves every case. Init deletes its files rather than making a new folder, so a
    // case that creates subfolders must remove them itself.
    QTemporaryDir m_dir;

    QString folder() const { return m_dir.path(); }

    // A preview of the camera in window 2, with a few frames delivered.
    void startPreview()
    {
        // The label supplies the window handle the preview draws into. It is kept in a member so
        // it outlives this call, and cleanup frees it only after the manager.
        m_surface = std::make_unique<QLabel>();
        m_surface->resize(320, 180);
        m_surface->show();
        UsbPreviewParam preview;
        // Zeroing first leaves every field not set below at 0, and dwSize carries the structure's
        // own size.
        std::memset(&preview, 0, sizeof preview);
        preview.dwSize = sizeof preview;
        preview.dwPreviewType = 202;
        preview.hWnd = m_surface->winId();
        // The channel comes from the camera's own device record rather than a fixed number.
        preview.byChannel = m_camera->devInfo().byChannel;
        // The window given here becomes the camera's window index, which later asserts read back
        // as 2 while previewing and 0 after a stop.
        QVERIFY(m_manager->startPreview(m_camera, &preview, camwise::Window2));
        // Init turns manual frames on, so nothing reaches the preview until pumped. Three frames
        // are delivered before any case snaps or records.
        trellis::test::PumpFrames(3);
    }
    std::unique_ptr<QLabel> m_surface;

private slots:
    void init()
    {
        // The simulated SDK is reset before anything else, so journals and queued faults start
        // empty. It must then be initialised again before devices are plugged.
        trellis::test::Reset();
        trellis::test::SetManualFrames(true);
        QVERIFY(CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit());
        // A new clock per case, so the time one case advances is never seen by the next.
        m_clock = std::make_unique<keelson::VirtualClock>();
        // Both devices are on the bus before the manager exists, so its first adding pass finds
        // them together.
        usbsim::Bus::Instance()->plug(
            usbsimtest::Device(usbsim::DeviceKind::Camera, "80000000_A1_1", "/dev/sim/cam1", "hub-1"));
        usbsim::Bus::Instance()->plug(usbsimtest::Device(usbsim::DeviceKind::Microphone, "MIC1",
                                                         "/dev/sim/mic1", "hub-1", 0x2E1A, 0x4C02));
        m_manager = std::make_unique<UsbDevManage>();
        m_manager->init();
        // The adding pass fills both lists; the compares below require exactly one camera and one
        // microphone.
        m_manager->updateDevInfo(true);
        const auto cameras = m_manager->getUsbDevList();
        const auto microphones = m_manager->getAudioDevList();
        QCOMPARE(int(cameras.size()), 1);
        QCOMPARE(int(microphones.size()), 1);
        m_camera = cameras.front();
        m_microphone = microphones.front();
        // Clears files left by an earlier case in the shared folder, so each case's listings count
        // only its own output.
        for (const QString& f : filesIn(folder())) {
            QFile::remove(QDir(folder()).filePath(f));
        }
    }

    void cleanup()
    {
        // The SDK is reset first, then the manager is destroyed while the preview window still
        // exists. The clock goes last.
        trellis::test::Reset();
        m_manager.reset();
        m_surface.reset();
        m_clock.reset();
    }

    // On the virtual clock both snapshots fall in the same second, so the second must get a
    // different, suffixed name.
    void snapshotOfAPreviewingCameraIsAJpeg()
    {
        startPreview();

        QVERIFY(m_manager->snapPic(folder().toStdString(), m_camera));
        QVERIFY(m_manager->snapPic(folder().toStdString(), m_camera));
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 2);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.jpg$")
                     .match(files[0])
                     .hasMatch(),
                 qPrintable(files.join(',')));
        // chopped(4) drops ".jpg", so "2024-03-04 09.05.03.jpg" leads to "2024-03-04
        // 09.05.03_2.jpg". '_' sorts after '.', so the suffixed name comes second in the listing.
        QCOMPARE(files[1], files[0].chopped(4) + "_2.jpg"); // sorts after the first
        for (const QString& f : files) {
            QImage picture(QDir(folder()).filePath(f));
            QVERIFY2(!picture.isNull(), qPrintable(f));
            QVERIFY(picture.width() > 0);
        }

        // A successful stop clears all three preview fields: handle -1, not previewing, window
        // index 0.
        QVERIFY(m_manager->stopPreview(m_camera));
        QCOMPARE(m_camera->previewHandle(), -1);
        QVERIFY(!m_camera->isPreviewing());
        QCOMPARE(int(m_camera->windowIndex()), 0);
    }

    void snapshotFailuresLeaveNoFile_data()
    {
        // target is relative to the case's folder, and logText is the error line the failing calls
        // must write.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("logText");
        // Nothing creates "missing", and "plain.txt" is the empty file each row writes before the
        // calls. Neither can hold a new file.
        QTest::newRow("missing folder") << "missing/deeper"
                                        << "no file name free";
        QTest::newRow("a file in place of the folder") << "plain.txt"
                                                       << "no file name free";
        // A single 300-character name is more than common file systems accept for one name, so the
        // system itself refuses it.
        QTest::newRow("folder name the system refuses") << QString(300, 'x') << "File name too long";
        // Each folder name is fine; together with the file name they overrun the 256-byte field.
        QTest::newRow("path longer than the record")
            << QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(40, 'c') << "path too long";
    }

    void snapshotFailuresLeaveNoFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, logText);
        // Made for every row, so the final listing can always expect exactly this one file.
        QFile plain(QDir(folder()).filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        keelson::LogCapture log;
        const QString path = QDir(folder()).filePath(target);
        // Only this row creates its folders, so its failure comes from the length alone and not
        // from a missing folder.
        if (logText == "path too long") {
            QVERIFY(QDir().mkpath(path));
        }
        QVERIFY(!m_manager->snapPic(path.toStdString(), m_camera));
        QVERIFY(!m_manager->startRecord(path.toStdString(), m_camera, 101));
        // At least one error line with the row's text must appear; the dump is printed when it
        // does not.
        QVERIFY2(log.contains(keelson::LogLevel::Error, logText.toStdString()), log.dump().c_str());
        QCOMPARE(filesIn(folder()), QStringList{"plain.txt"});
        if (logText == "path too long") {
            QVERIFY(filesIn(path).isEmpty()); // the reserved name was given back
            // target.left(100) is the first folder level, so removing it recursively drops all
            // three levels created above.
            QVERIFY(QDir(QDir(folder()).filePath(target.left(100))).removeRecursively());
        } else {
            // The failing calls must not have created the folder as a side effect.
            QVERIFY(!QFileInfo(path).isDir());
        }
        // Both journals are empty, so each failure is decided before any call reaches the SDK.
        QVERIFY(trellis::test::Journal("USB_Capture").empty());
        QVERIFY(trellis::test::Journal("USB_StartRecord").empty());
    }

    // Names come from the local time of the call, field by field: pinned to 4 March 2024 09:05:03 on
    // the virtual clock, an offset of a month or a year would show.
    void namesFollowTheLocalTime()
    {
        // Zero-initialised, then filled in mktime's terms: tm_year counts from 1900, tm_mon from 0
        // (2 is March), and tm_isdst -1 lets mktime choose daylight saving.
        struct tm pinned
        {
        };
        pinned.tm_year = 2024 - 1900;
        pinned.tm_mon = 2;
        pinned.tm_mday = 4;
        pinned.tm_hour = 9;
        pinned.tm_min = 5;
        pinned.tm_sec = 3;
        pinned.tm_isdst = -1;
        const time_t target = mktime(&pinned);
        // Moves the virtual clock by the gap between the pinned and the current second, scaled by
        // 1000 for advance, so the calls below run at the pinned local time.
        m_clock->advance((int64_t(target) - int64_t(keelson::TimeUtil::Now())) * 1000);
        startPreview();

        QVERIFY(m_manager->snapPic(folder().toStdString(), m_camera));
        QVERIFY(m_manager->startRecord(folder().toStdString(), m_camera, 101));
        QVERIFY(m_manager->stopRecord(m_camera));
        // Both names share the same stem; ".jpg" sorts before ".mp4".
        QCOMPARE(filesIn(folder()), (QStringList{"2024-03-04 09.05.03.jpg", "2024-03-04 09.05.03.mp4"}));
    }

    // Ten started in the same second (tiles at once, snapshots racing a recording) are ten files.
    void tenAtOnceAreTenFiles()
    {
        startPreview();
        constexpr int kCount = 10;
        std::vector<std::thread> threads;
        std::atomic<int> ok{0};
        std::atomic<bool> go{false};
        for (int i = 0; i < kCount; ++i) {
            // Every thread spins on go so all ten calls start together. Thread 0 records and the
            // other nine snap, giving one .mp4 and nine .jpg files.
            threads.emplace_back([&, i] {
                while (!go) {
                    std::this_thread::yield();
                }
                if (i == 0) {
                    ok += m_manager->startRecord(folder().toStdString(), m_camera, 101) ? 1 : 0;
                } else {
                    ok += m_manager->snapPic(folder().toStdString(), m_camera) ? 1 : 0;
                }
            });
        }
        go = true;
        for (auto& t : threads) {
            t.join();
        }
        QCOMPARE(ok.load(), kCount);
        QVERIFY(m_manager->stopRecord(m_camera));
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), kCount);
        QCOMPARE(files.filter(".mp4").size(), 1);
        for (const QString& f : files.filter(".jpg")) {
            QVERIFY2(!QImage(QDir(folder()).filePath(f)).isNull(), qPrintable(f));
        }
    }

    // The name reservation itself, as the muxed recording uses it too.
    void reservedNamesNeverCollide()
    {
        // A stem without extension, in the case's own folder.
        const std::string stem = QDir(folder()).filePath("2024-03-04 09.05.03").toStdString();
        constexpr int kCount = 10;
        std::vector<std::string> names(kCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < kCount; ++i) {
            // Ten threads reserve the same stem at once; each result is written only to its own
            // slot.
            threads.emplace_back([&, i] { names[i] = camwise::reserveFilePath(stem, ".avi"); });
        }
        for (auto& t : threads) {
            t.join();
        }
        QSet<QString> distinct;
        for (const std::string& n : names) {
            QVERIFY(!n.empty());
            distinct.insert(QString::fromStdString(n));
        }
        QCOMPARE(distinct.size(), kCount);
        // Reserving creates the file, so ten reservations leave ten files in the folder.
        QCOMPARE(filesIn(folder()).size(), kCount);
        QVERIFY(distinct.contains(QString::fromStdString(stem) + ".avi"));
        // One name is the bare stem and the others carry suffixes _2 to _10, so ten names end with
        // "_10".
        QVERIFY(distinct.contains(QString::fromStdString(stem) + "_10.avi"));
        // A stem in a folder that does not exist yields an empty string, not a name.
        QVERIFY(camwise::reserveFilePath(QDir(folder()).filePath("no/such").toStdString(), ".avi").empty());
    }

    // An SDK that refuses to stop changes nothing: the preview state stays, the recording handle is kept.
    void refusedStopsChangeNothing()
    {
        startPreview();
        QVERIFY(m_manager->startRecord(folder().toStdString(), m_camera, 101));
        const int previewHandle = m_camera->previewHandle();
        const int recordHandle = m_camera->recordHandle();
        keelson::LogCapture log;
        // The fault covers the next two USB_StopChannel calls, one for the preview stop and one
        // for the recording stop. The third call succeeds.
        trellis::test::FailCall(trellis::test::Fault("USB_StopChannel", 31).times(2));
        QVERIFY(!m_manager->stopPreview(m_camera));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbStopPreview Failed,error:31"));
        QCOMPARE(m_camera->previewHandle(), previewHandle);
        QVERIFY(m_camera->isPreviewing());
        // The window index still names Window2, set by startPreview.
        QCOMPARE(int(m_camera->windowIndex()), 2);
        QVERIFY(!m_manager->stopRecord(m_camera));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbStopRecord Failed,error:31"));
        QCOMPARE(m_camera->recordHandle(), recordHandle);
        // Once the SDK answers again, the kept handle stops the very recording.
        QVERIFY(m_manager->stopRecord(m_camera));
        // The last journaled stop carries the recording handle kept across the refused stop.
        QCOMPARE(trellis::test::Journal("USB_StopChannel").back().handle, recordHandle);
        QCOMPARE(m_camera->recordHandle(), -1);
    }

    void sdkFailuresAreReported()
    {
        keelson::LogCapture log;
        // Each fault covers one call, so the startRecord below meets only its own fault.
        trellis::test::FailCall(trellis::test::Fault("USB_Capture", 17));
        QVERIFY(!m_manager->snapPic(folder().toStdString(), m_camera));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbCapture error:17"));
        trellis::test::FailCall(trellis::test::Fault("USB_StartRecord", 23));
        QVERIFY(!m_manager->startRecord(folder().toStdString(), m_camera, 101));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbStartRecord Failed,error:23"));
        // A failed start leaves the record without a handle, and no file is left behind.
        QCOMPARE(m_camera->recordHandle(), -1);
        QVERIFY(filesIn(folder()).isEmpty());
    }

    void nullDevicesAreRefused()
    {
        keelson::LogCapture log;
        // Every entry point gets a null device. The four checks below confirm that each refused
        // call, except stopAudio, wrote its own log line.
        QVERIFY(!m_manager->snapPic(folder().toStdString(), nullptr));
        QVERIFY(!m_manager->startRecord(folder().toStdString(), nullptr, 0));
        QVERIFY(!m_manager->stopRecord(nullptr));
        QVERIFY(!m_manager->stopPreview(nullptr));
        QVERIFY(!m_manager->stopAudio(nullptr, 0));
        QVERIFY(log.contains("snapPic error,usbDev is nullptr"));
        QVERIFY(log.contains("startRecord error,usbDev is nullptr"));
        QVERIFY(log.contains("stopRecord error,usbDev is nullptr"));
        QVERIFY(log.contains("stopPreview error,usbDev is nullptr"));
        // No null call reached the SDK's stop.
        QVERIFY(trellis::test::Journal("USB_StopChannel").empty());
    }

    void directRecordingIsAnMp4()
    {
        // A recording starts without any preview running.
        QVERIFY(m_manager->startRecord(folder().toStdString(), m_camera, 101));
        QVERIFY(m_camera->recordHandle() >= 0);
        const auto starts = trellis::test::Journal("USB_StartRecord");
        QCOMPARE(int(starts.size()), 1);
        QVERIFY2(QString::fromStdString(starts[0].detail).contains("304"), starts[0].detail.c_str());
        const int handle = m_camera->recordHandle();
        // Delivers 60 frames on the recording channel, so the file has content to probe.
        trellis::test::PumpChannel(handle, 60);
        QVERIFY(m_manager->stopRecord(m_camera));
        QCOMPARE(m_camera->recordHandle(), -1);

        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].endsWith(".mp4"));
        // The probe opens the file as media and must find exactly one video stream.
        const mediaprobe::Probe info = mediaprobe::probe(QDir(folder()).filePath(files[0]));
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
    }

    // A full disk ends the camera's own recording; the manager tells so while the handle runs, with the
    // time the file keeps, and the stop keeps the file.
    // The disk fills while the picture is written: neither the snapshot's name nor the part written
    // stays behind.
    void snapshotOnAFullDiskLeavesNoFile()
    {
        vistro::test::SmallFileSystem disk(1 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        startPreview();
        // With no argument the disk is filled completely, so this snapshot fails before any of it
        // is written.
        QVERIFY(disk.fill());
        keelson::LogCapture log;
        QVERIFY(!m_manager->snapPic(disk.path().toStdString(), m_camera));
        QVERIFY2(log.contains(keelson::LogLevel::Error, "snapPic error"), log.dump().c_str());
        // Every file, hidden ones too, but the disk's own fillers.
        auto left = [&disk] {
            QStringList files = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
            files.erase(std::remove_if(files.begin(), files.end(),
                                       [](const QString& f) { return f.startsWith(".filler-"); }),
                        files.end());
            return files;
        };
        QCOMPARE(left(), QStringList()); // nothing of it reached the disk
        // Room for part of it: what fit is kept under the snapshot's name, nothing hidden beside it.
        disk.release();
        // 8 << 10 is 8192 bytes, enough for the second snapshot to write part of its picture but
        // not all of it.
        QVERIFY(disk.fill(8 << 10));
        QVERIFY(!m_manager->snapPic(disk.path().toStdString(), m_camera));
        const QStringList part = left();
        QCOMPARE(part.size(), 1);
        QVERIFY2(part[0].endsWith(".jpg") && !part[0].startsWith('.'), qPrintable(part[0]));
        QVERIFY(QFileInfo(QDir(disk.path()).filePath(part[0])).size() > 0);
        // The partial file is removed and all room released, so the third snapshot succeeds and
        // becomes the only file left.
        QVERIFY(QFile::remove(QDir(disk.path()).filePath(part[0])));
        disk.release();
        QVERIFY(m_manager->snapPic(disk.path().toStdString(), m_camera));
        const QStringList files = left();
        QCOMPARE(files.size(), 1);
        QVERIFY2(!QImage(QDir(disk.path()).filePath(files[0])).isNull(), qPrintable(files[0]));
    }

    void fullDiskEndingTheRecordingIsReported()
    {
        vistro::test::SmallFileSystem disk(4 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        int64_t savedMs = -1;
        // savedMs starts at -1 and reads 0 afterwards, so the call writes it even when no
        // recording runs.
        QVERIFY(!m_manager->recordEndedByFullDisk(m_camera, &savedMs)); // not recording
        QCOMPARE(savedMs, int64_t(0));
        QVERIFY(m_manager->startRecord(disk.path().toStdString(), m_camera, 101));
        const int handle = m_camera->recordHandle();
        // PumpChannel returns the frames written: all 90. The 3000 ms that follows means 30 frames
        // per second on this channel.
        QCOMPARE(trellis::test::PumpChannel(handle, 90), 90);
        QVERIFY(!m_manager->recordEndedByFullDisk(m_camera, &savedMs));
        QCOMPARE(savedMs, int64_t(3000));

        // Once the disk is full, 60 more frames are offered. The time the file keeps stays between
        // 2000 and 3000 ms, no later than what was written before the fill.
        QVERIFY(disk.fill());
        trellis::test::PumpChannel(handle, 60);
        QVERIFY(m_manager->recordEndedByFullDisk(m_camera, &savedMs));
        QVERIFY2(savedMs >= 2000 && savedMs <= 3000, qPrintable(QString::number(savedMs)));
        // Zero frames are written after the disk filled, and the report keeps answering true until
        // the stop.
        QCOMPARE(trellis::test::PumpChannel(handle, 30), 0); // it writes nothing more
        QVERIFY(m_manager->recordEndedByFullDisk(m_camera, &savedMs));

        QVERIFY(m_manager->stopRecord(m_camera));
        QCOMPARE(m_camera->recordHandle(), -1);
        QVERIFY(!m_manager->recordEndedByFullDisk(m_camera, &savedMs)); // no recording any more
        const QStringList files = filesIn(disk.path()).filter(".mp4");
        QCOMPARE(files.size(), 1);
        const mediaprobe::Probe info = mediaprobe::probe(QDir(disk.path()).filePath(files[0]));
        QVERIFY2(info.ok, qPrintable(info.error));
        // At least two seconds must survive in the file the stop kept.
        QVERIFY2(info.duration >= 2.0, qPrintable(QString::number(info.duration)));
    }

    // The record keeps one preview and one recording handle: a second start while the first runs is
    // refused, so the first stays the one the record names and its stop ends it.
    void aSecondStartLeavesTheFirstInCharge()
    {
        keelson::LogCapture log;
        startPreview();
        const int preview = m_camera->previewHandle();
        QVERIFY(preview >= 0);
        UsbPreviewParam again;
        std::memset(&again, 0, sizeof again);
        again.dwSize = sizeof again;
        again.dwPreviewType = 202;
        again.hWnd = m_surface->winId();
        // A second preview into Window3 is refused while the first runs.
        QVERIFY(!m_manager->startPreview(m_camera, &again, camwise::Window3));
        QVERIFY(
            log.contains(keelson::LogLevel::Error, "startPreview Failed, the camera is already previewing"));
        QCOMPARE(m_camera->previewHandle(), preview);
        QCOMPARE(int(m_camera->windowIndex()), int(camwise::Window2));

        QVERIFY(m_manager->startRecord(folder().toStdString(), m_camera, 0));
        const int recording = m_camera->recordHandle();
        // The repeat start is refused before the SDK: the journal still holds one USB_StartRecord.
        QVERIFY(!m_manager->startRecord(folder().toStdString(), m_camera, 0));
        QVERIFY(log.contains(keelson::LogLevel::Error, "startRecord error,the camera is already recording"));
        QCOMPARE(int(trellis::test::Journal("USB_StartRecord").size()), 1);
        QCOMPARE(m_camera->recordHandle(), recording);
        trellis::test::PumpChannel(recording, 30);

        QVERIFY(m_manager->stopRecord(m_camera));
        QVERIFY(m_manager->stopPreview(m_camera));
        // Both stops succeeded and no simulated channel is left open.
        QCOMPARE(trellis::test::ChannelCount(), 0); // nothing left running
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 1); // no second, empty file either
        const mediaprobe::Probe info = mediaprobe::probe(QDir(folder()).filePath(files[0]));
        QVERIFY2(info.ok, qPrintable(info.error));
    }

    void stoppingWithoutARecordingFailsWithoutTheSdk()
    {
        keelson::LogCapture log;
        QCOMPARE(m_camera->recordHandle(), -1);
        // With the record handle at -1, the stop fails in the manager; the count below shows no
        // stop with -1 was sent.
        QVERIFY(!m_manager->stopRecord(m_camera));
        QCOMPARE(stopCallsWith(-1), 0);
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbStopRecord Failed"));
    }

    void microphoneStreamStops()
    {
        UsbStreamCallbackParam request;
        std::memset(&request, 0, sizeof request);
        request.dwSize = sizeof request;
        request.dwStreamType = 1;
        request.fnStreamCallBack = [](int, tagUSB_FRAME_INFO*, void*) {};
        request.byChannel = 1;
        // Two starts on the same microphone must give distinct stream handles, and the record is
        // left naming the second.
        const int first = m_manager->startAudioStreamCallBack(m_microphone, &request);
        QVERIFY(first >= 0);
        const int second = m_manager->startAudioStreamCallBack(m_microphone, &request);
        QVERIFY(second >= 0 && second != first);
        QCOMPARE(m_microphone->streamHandle(), second); // the manager keeps the last one
        // The first starter's stop ends its own stream, not the one the record names.
        QVERIFY(m_manager->stopAudio(m_microphone, first));
        QCOMPARE(m_microphone->streamHandle(), second); // left as it was
        // The second stream still runs: one frame offered, one delivered.
        QCOMPARE(trellis::test::PumpChannel(second, 1), 1);
        // The first channel is already closed, so a repeat stop with its handle fails.
        QVERIFY(!m_manager->stopAudio(m_microphone, first)); // that channel is gone now
        QVERIFY(m_manager->stopAudio(m_microphone, second));
    }
};

VISTRO_TEST_MAIN(TestUsbDevManageMedia)
#include "tst_usbdevmanagemedia.moc"
