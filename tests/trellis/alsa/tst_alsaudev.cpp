// A camera's microphone on udev, under umockdev: the USB function a sound card is, the SDK's
// microphone paired with its camera through the device tree's parent lookup, and sound cards coming
// and going told as the audio library's device-state callbacks and as WM_DEVICECHANGE.
// GLib's headers name a field "signals": they come before Qt's, which defines it as a keyword.
#include <umockdev.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <libudev.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DeviceChangeWindow.h"
#include "ScriptedAlsa.h"
#include "ScriptedDevice.h"
#include "TestMain.h"
#include "ThreadIds.h"
#include "TrellisTestSupport.h"
#include "alsaio/SoundWatch.h"
#include "keelson/ProcessThreads.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelTestControl.h"
#include "trellis/TrellisAlsaTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "win32/CfgMgr.h"
#include "win32/DeviceNotify.h"

namespace {

// What the listeners heard: "capture +2", "play -2" from the audio library, "mic +<path>" from the
// device-change service (audio-class notifications).
struct Heard
{
    std::mutex mutex;
    std::condition_variable changed;
    QStringList lines;

    void add(const QString& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines << line;
        changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= count; });
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out = lines;
        lines.clear();
        return out;
    }
};
Heard g_heard;

QString Sign(int32_t event)
{
    return event == MURMEL_DEV_ARRIVAL ? "+" : "-";
}

void OnCapture(int32_t, int32_t event, int32_t device)
{
    g_heard.add(QString("capture %1%2").arg(Sign(event)).arg(device));
}

void OnPlay(int32_t, int32_t event, int32_t device)
{
    g_heard.add(QString("play %1%2").arg(Sign(event)).arg(device));
}

LRESULT HearDeviceChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE && lParam) {
        const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
        if (record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
            record->dbcc_classguid == KSCATEGORY_AUDIO) {
            // Each interface class gets its own path; all name the microphone's device instance.
            const std::string path = QString::fromUtf16(record->dbcc_name).toStdString();
            g_heard.add(QString("mic %1%2")
                            .arg(wParam == DBT_DEVICEARRIVAL ? "+" : "-")
                            .arg(QString::fromStdString(win32::DeviceInstanceIdFromPath(path))));
        }
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

class TestAlsaUdev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bedLooksUpBesideOtherThreads();
    void microphonePairsWithItsCamera();
    void hotPlugNotifies();

private:
    gchar* usbDevice(const char* name, const char* pid, const char* serial);
    gchar* usbInterface(const gchar* usb, const char* name, const char* number);
    std::string soundDevice(const gchar* parent, const char* name);
    // The USB function of a sound device, as the engine reads it from udev.
    alsaio::UsbFunction usbFunctionOf(const std::string& syspath);

    UMockdevTestbed* m_bed = nullptr;
    std::string m_card;
    std::string m_headsetCard;
};

void TestAlsaUdev::initTestCase()
{
    g_autoptr(UMockdevTestbed) bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
        QSKIP("needs umockdev's preload library (run through umockdev-wrapper)");
    }
    // This test is about the machine's own devices; the test bed stands in for them.
    qputenv("VISTRO_DEVICE_WORLD", "real");
}

void TestAlsaUdev::init()
{
    m_bed = umockdev_testbed_new();
    QVERIFY(m_bed);
    // A camera with its audio function, and a headset of another device.
    gchar* cam = usbDevice("1-3", "0825", "5A1B2C3D");
    gchar* video = usbInterface(cam, "1-3:1.0", "00");
    g_free(umockdev_testbed_add_device(m_bed, "video4linux", "video0", video, "name", "Video Capture",
                                       nullptr, "DEVNAME", "/dev/video0", "ID_V4L_CAPABILITIES",
                                       ":capture:", nullptr));
    gchar* audio = usbInterface(cam, "1-3:1.2", "02");
    m_card = soundDevice(audio, "card1");
    soundDevice(m_card.c_str(), "pcmC1D0c");
    gchar* headset = usbDevice("1-5", "0a44", "");
    gchar* headsetAudio = usbInterface(headset, "1-5:1.0", "00");
    m_headsetCard = soundDevice(headsetAudio, "card2");
    soundDevice(m_headsetCard.c_str(), "pcmC2D0c");
    for (gchar* p : {cam, video, audio, headset, headsetAudio}) {
        g_free(p);
    }
}

void TestAlsaUdev::cleanup()
{
    trellis::test::UseAlsa(nullptr);
    trellis::test::UseV4l2(nullptr, nullptr);
    trellis::test::Reset();
    g_clear_object(&m_bed);
}

gchar* TestAlsaUdev::usbDevice(const char* name, const char* pid, const char* serial)
{
    return umockdev_testbed_add_device(m_bed, "usb", name, nullptr, "idVendor", "046d", "idProduct", pid,
                                       "serial", serial, "bcdDevice", "0012", "product", "C270 HD WEBCAM",
                                       "manufacturer", "Maker", nullptr, "DEVTYPE", "usb_device", nullptr);
}

gchar* TestAlsaUdev::usbInterface(const gchar* usb, const char* name, const char* number)
{
    return umockdev_testbed_add_device(m_bed, "usb", name, usb, "bInterfaceNumber", number, nullptr,
                                       "DEVTYPE", "usb_interface", nullptr);
}

std::string TestAlsaUdev::soundDevice(const gchar* parent, const char* name)
{
    g_autofree gchar* syspath = umockdev_testbed_add_device(m_bed, "sound", name, parent, nullptr, nullptr);
    return syspath ? std::string(syspath) : std::string();
}

alsaio::UsbFunction TestAlsaUdev::usbFunctionOf(const std::string& syspath)
{
    alsaio::UsbFunction usb;
    udev* u = udev_new();
    if (udev_device* dev = udev_device_new_from_syspath(u, syspath.c_str())) {
        (void)alsaio::UsbFunctionOf(dev, &usb); // off USB: an empty function, which the callers compare
        udev_device_unref(dev);
    }
    udev_unref(u);
    return usb;
}

// The test bed finds a device while another thread takes fstatfs() of anything else, as the listeners
// below do on one arrival: umockdev alone would refuse the device now and then, and a listener lose the
// arrival (tests/support/umockdev_fstatfs.cpp).
void TestAlsaUdev::bedLooksUpBesideOtherThreads()
{
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct statfs fs;
        while (!stop) {
            (void)::fstatfs(root, &fs);
        }
        ::close(root);
    });
    int refused = 0;
    for (int i = 0; i < 500; ++i) {
        refused += usbFunctionOf(m_card).interfaceName.empty() ? 1 : 0;
    }
    stop = true;
    other.join();
    QCOMPARE(refused, 0);
}

void TestAlsaUdev::microphonePairsWithItsCamera()
{
    const alsaio::UsbFunction usb = usbFunctionOf(m_card);
    QCOMPARE(usb.vid, 0x046Du);
    QCOMPARE(usb.pid, 0x0825u);
    QCOMPARE(usb.bcd, 0x0012u);
    QCOMPARE(usb.serial, std::string("5A1B2C3D"));
    QCOMPARE(usb.product, std::string("C270 HD WEBCAM"));
    QCOMPARE(usb.device, std::string("1-3"));
    QCOMPARE(usb.interfaceName, std::string("1-3:1.2"));
    QCOMPARE(usb.interfaceNumber, 2u);

    // The SDK on udev's camera and an ALSA that lists the card with what udev says of it.
    trellis::v4l2::test::ScriptedDevice dev("/dev/video0");
    dev.addUvcDefaults();
    ScriptedAlsa alsa;
    alsaio::Card card;
    card.index = 1;
    card.id = "C270";
    card.name = "C270 HD WEBCAM";
    card.capture = true;
    card.usb = usb;
    alsaio::Card headset = card;
    headset.index = 2;
    headset.id = "Headset";
    headset.usb = usbFunctionOf(m_headsetCard);
    QCOMPARE(headset.usb.interfaceName, std::string("1-5:1.0"));
    alsa.cardList = {card, headset};
    trellis::test::Reset();
    trellis::test::UseV4l2(&dev, nullptr);
    trellis::test::UseAlsa(&alsa);
    QVERIFY(USB_Init());
    const std::vector<tagUSB_DEVICE_INFO> infos = trellistest::EnumerateDevices();
    QCOMPARE(infos.size(), size_t(3));
    QCOMPARE(int(infos[0].byDeviceType), int(USB_DEVICE_TYPE_CAMERA));
    QCOMPARE(int(infos[1].byDeviceType), int(USB_DEVICE_TYPE_MICROPHONE));

    // As the preview area pairs them: the parents of both paths' instance ids are one USB device.
    const std::string cameraParent = ParentIdOf(win32::DeviceInstanceIdFromPath(infos[0].szDevicePath));
    QCOMPARE(cameraParent, std::string("USB\\VID_046D&PID_0825\\1-3"));
    QCOMPARE(ParentIdOf(win32::DeviceInstanceIdFromPath(infos[1].szDevicePath)), cameraParent);
    QCOMPARE(ParentIdOf(win32::DeviceInstanceIdFromPath(infos[2].szDevicePath)),
             std::string("USB\\VID_046D&PID_0A44\\1-5"));
}

void TestAlsaUdev::hotPlugNotifies()
{
    // The card's USB function, as the listeners will read it on the arrival.
    g_autofree gchar* usb = usbDevice("2-1", "0826", "SN9");
    g_autofree gchar* intf = usbInterface(usb, "2-1:1.3", "03");
    const std::string card = soundDevice(intf, "card7");
    const std::string path = alsaio::MicrophonePath(usbFunctionOf(card));
    QCOMPARE(path,
             std::string(
                 "\\\\?\\usb#vid_046d&pid_0826&mi_03#2-1:1.3#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave"));
    const QString id = QString::fromStdString(win32::DeviceInstanceIdFromPath(path));

    g_heard.take();
    const QSet<QString> threadsBefore = vistro::test::ThreadIds();
    QVERIFY(MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_ALL, OnCapture, OnPlay));
    // Whatever the checks find, the callbacks go.
    // Unregistering with nulls only fails for a bad kind; a guard has no test to fail.
    auto done =
        qScopeGuard([] { (void)MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_ALL, nullptr, nullptr); });
    {
        // The window's thread is the test's own: it ends with the window.
        DeviceChangeWindow window(u"AlsaHotPlug", HearDeviceChange);
        QVERIFY(window.registered());

        // The card's devices come: two capture devices and one playback device, one arrival per side.
        const std::string capture0 = soundDevice(card.c_str(), "pcmC7D0c");
        const std::string playback = soundDevice(card.c_str(), "pcmC7D0p");
        const std::string capture1 = soundDevice(card.c_str(), "pcmC7D1c");
        QVERIFY(g_heard.waitFor(3));
        // Unplugged: a side leaves with its last device, told with the path it arrived with.
        for (const std::string& node : {capture0, capture1, playback}) {
            umockdev_testbed_uevent(m_bed, node.c_str(), "remove");
        }
        QVERIFY(g_heard.waitFor(6));
        QStringList heard = g_heard.take();
        // The two listeners each keep their own order; the order between them is free.
        const QStringList fromLibrary = heard.filter(QRegularExpression("^(capture|play) "));
        const QStringList fromService = heard.filter(QRegularExpression("^mic "));
        QCOMPARE(fromLibrary.filter("capture"), QStringList({"capture +7", "capture -7"}));
        QCOMPARE(fromLibrary.filter("play"), QStringList({"play +7", "play -7"}));
        QCOMPARE(fromService, QStringList({"mic +" + id, "mic -" + id}));
    }

    // The library's and the service's watches live until the statics go; their threads end with the
    // program's threads, before main returns.
    QVERIFY(vistro::test::ThreadIds() != threadsBefore);
    keelson::StopProcessThreads();
    const QSet<QString> left = vistro::test::ThreadIds() - threadsBefore;
    QVERIFY2(left.isEmpty(), qPrintable(vistro::test::ThreadNames(left)));
}

VISTRO_TEST_GUILESS_MAIN(TestAlsaUdev)
#include "tst_alsaudev.moc"
