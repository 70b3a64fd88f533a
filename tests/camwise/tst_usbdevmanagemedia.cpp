// Snapshots, the SDK's own recording and the channel stops of the camera manager, on the simulated world.
#include <QtTest>

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "UsbSimTestSupport.h"
#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

using camwise::AudioDev;
using camwise::UsbDev;
using camwise::UsbDevManage;

namespace {

int stopCallsWith(int handle)
{
    int n = 0;
    for (const auto& e : trellis::test::Journal("USB_StopChannel")) {
        n += e.handle == handle ? 1 : 0;
    }
    return n;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestUsbDevManageMedia : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<keelson::VirtualClock> m_clock; // the same second for every snapshot of a case
    std::unique_ptr<UsbDevManage> m_manager;
    UsbDev* m_camera = nullptr;
    AudioDev* m_microphone = nullptr;
    QTemporaryDir m_dir;

    QString folder() const { return m_dir.path(); }

private slots:
    void init()
    {
        trellis::test::Reset();
        trellis::test::SetManualFrames(true);
        QVERIFY(CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit());
        m_clock = std::make_unique<keelson::VirtualClock>();
        usbsim::Bus::Instance()->plug(
            usbsimtest::Device(usbsim::DeviceKind::Camera, "80000000_A1_1", "/dev/sim/cam1", "hub-1"));
        usbsim::Bus::Instance()->plug(usbsimtest::Device(usbsim::DeviceKind::Microphone, "MIC1",
                                                         "/dev/sim/mic1", "hub-1", 0x2E1A, 0x4C02));
        m_manager = std::make_unique<UsbDevManage>();
        m_manager->init();
        m_manager->updateDevInfo(true);
        const auto cameras = m_manager->getUsbDevList();
        const auto microphones = m_manager->getAudioDevList();
        QCOMPARE(int(cameras.size()), 1);
        QCOMPARE(int(microphones.size()), 1);
        m_camera = cameras.front();
        m_microphone = microphones.front();
        for (const QString& f : filesIn(folder())) {
            QFile::remove(QDir(folder()).filePath(f));
        }
    }

    void cleanup()
    {
        trellis::test::Reset();
        m_manager.reset();
        m_clock.reset();
    }

    void snapshotOfAPreviewingCameraIsAJpeg()
    {
        QLabel surface;
        surface.resize(320, 180);
        surface.show();
        UsbPreviewParam preview;
        std::memset(&preview, 0, sizeof preview);
        preview.dwSize = sizeof preview;
        preview.dwPreviewType = 202;
        preview.hWnd = surface.winId();
        preview.byChannel = m_camera->m_devInfo.byChannel;
        const int handle =
            CSingleton<camwise::TrellisCall>::Instance()->usbStartPreview(m_camera->m_iLoginId, &preview);
        QVERIFY(handle >= 0);
        m_camera->m_iPreviewHandle = handle;
        m_camera->m_bPreviewing = true;
        m_camera->m_windowIndex = camwise::WindowIndex(2);
        trellis::test::PumpFrames(3);

        QVERIFY(m_manager->snapPic(folder().toStdString(), m_camera));
        QVERIFY(m_manager->snapPic(folder().toStdString(), m_camera));
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 2);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.jpg$")
                     .match(files[0])
                     .hasMatch(),
                 qPrintable(files.join(',')));
        QCOMPARE(files[1], files[0].chopped(4) + "_2.jpg"); // sorts after the first
        for (const QString& f : files) {
            QImage picture(QDir(folder()).filePath(f));
            QVERIFY2(!picture.isNull(), qPrintable(f));
            QVERIFY(picture.width() > 0);
        }

        QVERIFY(m_manager->stopPreview(m_camera));
        QCOMPARE(m_camera->m_iPreviewHandle, -1);
        QVERIFY(!m_camera->m_bPreviewing);
        QCOMPARE(int(m_camera->m_windowIndex), 0);
    }

    void snapshotFailuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("logText");
        QTest::newRow("missing folder") << "missing/deeper"
                                        << "cannot create";
        QTest::newRow("a file in place of the folder") << "plain.txt"
                                                       << "cannot create";
        QTest::newRow("path longer than the record") << QString(300, 'x') << "path too long";
    }

    void snapshotFailuresLeaveNoFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, logText);
        QFile plain(QDir(folder()).filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        keelson::LogCapture log;
        const QString path = QDir(folder()).filePath(target);
        QVERIFY(!m_manager->snapPic(path.toStdString(), m_camera));
        QVERIFY2(log.contains(keelson::LogLevel::Error, logText.toStdString()), log.dump().c_str());
        QCOMPARE(filesIn(folder()), QStringList{"plain.txt"});
        QVERIFY(!QFileInfo(path).isDir());
    }

    void sdkFailuresAreReported()
    {
        keelson::LogCapture log;
        trellis::test::FailCall(trellis::test::Fault("USB_Capture", 17));
        QVERIFY(!m_manager->snapPic(folder().toStdString(), m_camera));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbCapture error:17"));
        trellis::test::FailCall(trellis::test::Fault("USB_StartRecord", 23));
        QVERIFY(!m_manager->startRecord(folder().toStdString(), m_camera, 101));
        QVERIFY(log.contains(keelson::LogLevel::Error, "usbStartRecord Failed,error:23"));
        QCOMPARE(m_camera->m_iRecordHandle, -1);
        QVERIFY(filesIn(folder()).isEmpty());
    }

    void nullDevicesAreRefused()
    {
        keelson::LogCapture log;
        QVERIFY(!m_manager->snapPic(folder().toStdString(), nullptr));
        QVERIFY(!m_manager->startRecord(folder().toStdString(), nullptr, 0));
        QVERIFY(!m_manager->stopRecord(nullptr));
        QVERIFY(!m_manager->stopPreview(nullptr));
        QVERIFY(!m_manager->stopAudio(nullptr));
        QVERIFY(log.contains("snapPic error,usbDev is nullptr"));
        QVERIFY(log.contains("startRecord error,usbDev is nullptr"));
        QVERIFY(log.contains("stopRecord error,usbDev is nullptr"));
        QVERIFY(log.contains("stopPreview error,usbDev is nullptr"));
        QVERIFY(trellis::test::Journal("USB_StopChannel").empty());
    }

    void directRecordingIsAnMp4()
    {
        QVERIFY(m_manager->startRecord(folder().toStdString(), m_camera, 101));
        QVERIFY(m_camera->m_iRecordHandle >= 0);
        const auto starts = trellis::test::Journal("USB_StartRecord");
        QCOMPARE(int(starts.size()), 1);
        QVERIFY2(QString::fromStdString(starts[0].detail).contains("304"), starts[0].detail.c_str());
        const int handle = m_camera->m_iRecordHandle;
        trellis::test::PumpChannel(handle, 60);
        QVERIFY(m_manager->stopRecord(m_camera));
        QCOMPARE(m_camera->m_iRecordHandle, -1);

        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].endsWith(".mp4"));
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                QDir(folder()).filePath(files[0])});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY2(probe.readAllStandardOutput().contains("video"), "no video stream");
    }

    void stoppingWithoutARecordingFailsWithoutTheSdk()
    {
        keelson::LogCapture log;
        QCOMPARE(m_camera->m_iRecordHandle, -1);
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
        const int handle = m_manager->startAudioStreamCallBack(m_microphone, &request);
        QVERIFY(handle >= 0);
        m_microphone->m_iStreamHandle = handle;
        QVERIFY(m_manager->stopAudio(m_microphone));
        QCOMPARE(m_microphone->m_iStreamHandle, handle); // left as it was
        QVERIFY(!m_manager->stopAudio(m_microphone));    // that channel is gone now
    }
};

QTEST_MAIN(TestUsbDevManageMedia)
#include "tst_usbdevmanagemedia.moc"
