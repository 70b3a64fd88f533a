// The library's own Linux back end on a umockdev test bed: libudev and libusb find the update devices
// described here, and a hidraw node answers through umockdev's device emulation as the kernel lays
// out its reports, and a DFU download goes through libusb into an emulated usbfs node. Runs with
// umockdev's preload library (the test's environment sets it).
// GLib names a struct member "signals": it comes before Qt, which makes that word a macro.
#include <umockdev.h>

#include "Backend.h"
#include "TestMain.h"
#include "VexloTestControl.h"
#include "VexloTestSupport.h"
#include "linux/LinuxBackend.h"
#include "vexlo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <thread>

using namespace vexlo;

namespace {

// A report descriptor with one 64-byte input and one 4096-byte output value, numbered with the id
// when it is not 0.
std::vector<uint8_t> descriptor(int reportId)
{
    std::vector<uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    if (reportId)
        d.insert(d.end(), {0x85, uint8_t(reportId)});
    d.insert(d.end(), {0x75, 0x08, 0x95, 0x40, 0x09, 0x02, 0x81, 0x02});
    d.insert(d.end(), {0x75, 0x08, 0x96, 0x00, 0x10, 0x09, 0x03, 0x91, 0x02, 0xC0});
    return d;
}

// A GLib main context iterated on a thread of its own: umockdev's handlers run there while the
// library blocks in the calls they answer.
class HandlerThread
{
public:
    HandlerThread() : m_context(g_main_context_new()) {}
    ~HandlerThread()
    {
        stop();
        g_main_context_unref(m_context);
    }
    // Its owner stops it before the handler goes: the node is detached from the test bed first, so
    // no client reaches the handler any more.
    void stop()
    {
        if (m_bed) {
            umockdev_testbed_detach_ioctl(m_bed, m_devnode.c_str(), nullptr);
            m_bed = nullptr;
        }
        m_stop = true;
        g_main_context_wakeup(m_context);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Attaches the handler to the node; handlers made and attached here run on this context.
    bool attach(UMockdevTestbed* bed, const char* devnode, UMockdevIoctlBase* handler)
    {
        g_main_context_push_thread_default(m_context);
        GError* error = nullptr;
        const bool ok = umockdev_testbed_attach_ioctl(bed, devnode, handler, &error);
        if (error) {
            qWarning("attach %s: %s", devnode, error->message);
            g_error_free(error);
        }
        g_main_context_pop_thread_default(m_context);
        if (ok) {
            m_bed = bed;
            m_devnode = devnode;
        }
        return ok;
    }
    GMainContext* context() const { return m_context; }
    void start()
    {
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            while (!m_stop)
                g_main_context_iteration(m_context, TRUE);
            g_main_context_pop_thread_default(m_context);
        });
    }

private:
    GMainContext* m_context;
    UMockdevTestbed* m_bed = nullptr; // the test bed outlives the node
    std::string m_devnode;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// A hidraw node as the kernel serves it: the report descriptor through HIDIOCGRDESCSIZE and
// HIDIOCGRDESC, every written report kept, and one input report per read (nothing queued: EAGAIN)
// with the report id first only when the descriptor numbers reports. The handler runs on its own
// GLib main context, iterated on a thread of its own while the library blocks in its calls.
class HidrawNode
{
public:
    HidrawNode(UMockdevTestbed* bed, const char* devnode, int reportId) : m_reportId(reportId)
    {
        m_descriptor = descriptor(reportId);
        g_main_context_push_thread_default(m_thread.context());
        m_handler = umockdev_ioctl_base_new();
        g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&HidrawNode::onIoctl), this);
        g_signal_connect(m_handler, "handle-read", G_CALLBACK(&HidrawNode::onRead), this);
        g_signal_connect(m_handler, "handle-write", G_CALLBACK(&HidrawNode::onWrite), this);
        g_main_context_pop_thread_default(m_thread.context());
        attached = m_thread.attach(bed, devnode, m_handler);
        m_thread.start();
    }
    ~HidrawNode()
    {
        m_thread.stop();
        g_object_unref(m_handler);
    }

    // The text the board answers once `after` reports were written.
    void answer(const QByteArray& text, size_t after)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = text;
        m_answerAfter = after;
    }
    std::vector<QByteArray> writes() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_writes;
    }

    bool attached = false;

private:
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto* node = static_cast<HidrawNode*>(self);
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const size_t size = request == HIDIOCGRDESCSIZE ? sizeof(int)
                            : request == HIDIOCGRDESC   ? sizeof(hidraw_report_descriptor)
                                                        : 0;
        if (size == 0) {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
        if (!data) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        const int length = int(node->m_descriptor.size());
        if (request == HIDIOCGRDESCSIZE) {
            std::memcpy(data->data, &length, sizeof length);
        } else {
            auto* desc = reinterpret_cast<hidraw_report_descriptor*>(data->data);
            if (desc->size < uint32_t(length)) {
                g_object_unref(data);
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            std::memcpy(desc->value, node->m_descriptor.data(), size_t(length));
        }
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    static gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto* node = static_cast<HidrawNode*>(self);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        {
            std::lock_guard<std::mutex> lock(node->m_lock);
            node->m_writes.emplace_back(reinterpret_cast<const char*>(arg->data), arg->data_len);
        }
        umockdev_ioctl_client_complete(client, arg->data_len, 0);
        return TRUE;
    }

    static gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto* node = static_cast<HidrawNode*>(self);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        QByteArray report;
        {
            std::lock_guard<std::mutex> lock(node->m_lock);
            if (!node->m_answer.isEmpty() && node->m_writes.size() >= node->m_answerAfter) {
                report = node->m_answer.leftJustified(64, '\0', true);
                if (node->m_reportId)
                    report.prepend(char(node->m_reportId));
                node->m_answer.clear();
            }
        }
        if (report.isEmpty()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        // hidraw gives at most the reader's buffer of a report.
        const int n = std::min(int(report.size()), arg->data_len);
        std::memcpy(arg->data, report.constData(), size_t(n));
        umockdev_ioctl_client_complete(client, n, 0);
        return TRUE;
    }

    const int m_reportId;
    std::vector<uint8_t> m_descriptor;
    HandlerThread m_thread;
    UMockdevIoctlBase* m_handler = nullptr;
    mutable std::mutex m_lock;
    QByteArray m_answer;
    size_t m_answerAfter = 0;
    std::vector<QByteArray> m_writes;
};

// A DFU device behind usbfs as libusb drives it: interface claims and settings succeed, control
// transfers are URBs answered at submission and reaped in order. The device keeps every DNLOAD
// block and is idle between them; after the closing empty block it resets, so GETSTATUS fails.
class DfuNode
{
public:
    DfuNode(UMockdevTestbed* bed, const char* devnode)
    {
        g_main_context_push_thread_default(m_thread.context());
        m_handler = umockdev_ioctl_base_new();
        g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&DfuNode::onIoctl), this);
        g_main_context_pop_thread_default(m_thread.context());
        attached = m_thread.attach(bed, devnode, m_handler);
        m_thread.start();
    }
    ~DfuNode()
    {
        m_thread.stop();
        for (UMockdevIoctlData* urb : m_done)
            g_object_unref(urb);
        g_object_unref(m_handler);
    }
    QByteArray downloaded() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_blocks;
    }
    int blocks() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_blockCount;
    }

    bool attached = false;

private:
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto* node = static_cast<DfuNode*>(self);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        GError* error = nullptr;
        switch (umockdev_ioctl_client_get_request(client)) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), &error);
            if (caps) {
                std::memset(caps->data, 0, sizeof(uint32_t));
                g_object_unref(caps);
            }
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_SUBMITURB: {
            UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
            if (!urbData) {
                g_clear_error(&error);
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return TRUE;
            }
            auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
            UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                                    size_t(urb->buffer_length), &error);
            g_clear_error(&error);
            if (urb->type != USBDEVFS_URB_TYPE_CONTROL || !buffer || urb->buffer_length < 8) {
                if (buffer)
                    g_object_unref(buffer);
                g_object_unref(urbData);
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            node->control(urb, buffer->data);
            g_object_unref(buffer);
            {
                std::lock_guard<std::mutex> lock(node->m_lock);
                node->m_done.push_back(urbData);
            }
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            UMockdevIoctlData* urb = nullptr;
            {
                std::lock_guard<std::mutex> lock(node->m_lock);
                if (!node->m_done.empty()) {
                    urb = node->m_done.front();
                    node->m_done.erase(node->m_done.begin());
                }
            }
            if (!urb) {
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return TRUE;
            }
            UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
            g_clear_error(&error);
            if (slot) {
                umockdev_ioctl_data_set_ptr(slot, 0, urb);
                g_object_unref(slot);
            }
            g_object_unref(urb);
            umockdev_ioctl_client_complete(client, slot ? 0 : -1, slot ? 0 : EFAULT);
            return TRUE;
        }
        default:
            // Claiming, releasing and setting interfaces: nothing to emulate.
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
    }

    // One control transfer: the setup packet, then the data stage.
    void control(usbdevfs_urb* urb, uint8_t* buffer)
    {
        const uint8_t requestType = buffer[0];
        const uint8_t request = buffer[1];
        const uint16_t length = uint16_t(buffer[6] | buffer[7] << 8);
        uint8_t* data = buffer + 8;
        std::lock_guard<std::mutex> lock(m_lock);
        urb->status = 0;
        urb->actual_length = 0;
        if (requestType == 0x21 && request == 1) { // DNLOAD
            if (length == 0) {
                m_reset = true;
            } else {
                m_blocks.append(reinterpret_cast<const char*>(data), length);
                ++m_blockCount;
            }
            urb->actual_length = length;
        } else if (requestType == 0xA1 && request == 3 && !m_reset) { // GETSTATUS: OK, no wait
            const uint8_t status[6] = {0, 0, 0, 0, uint8_t(m_blockCount ? 5 : 2), 0};
            std::memcpy(data, status, std::min<size_t>(length, sizeof status));
            urb->actual_length = int(std::min<size_t>(length, sizeof status));
        } else {
            urb->status = m_reset ? -ENODEV : -EPIPE; // gone after the reset; a stall otherwise
        }
    }

    HandlerThread m_thread;
    UMockdevIoctlBase* m_handler = nullptr;
    mutable std::mutex m_lock;
    std::vector<UMockdevIoctlData*> m_done; // completed URBs, reaped in order
    QByteArray m_blocks;
    int m_blockCount = 0;
    bool m_reset = false;
};

// The Linux back end for every device, with a virtual clock: the upgrade's 100 ms ticks run at once.
class VirtualClock final : public DeviceBackend
{
public:
    explicit VirtualClock(std::shared_ptr<DeviceBackend> real) : m_real(std::move(real)) {}

    std::vector<VexloCamera*> cameras() override { return m_real->cameras(); }
    UpdateDrive findUpdateDrive(const UsbId& id) override { return m_real->findUpdateDrive(id); }
    bool isDriveRoot(int folderFd, const UpdateDrive& drive) override
    {
        return m_real->isDriveRoot(folderFd, drive);
    }
    std::string findSerialPort(const UsbId& id) override { return m_real->findSerialPort(id); }
    bool usbDevicePresent(const UsbId& id) override { return m_real->usbDevicePresent(id); }
    std::vector<std::string> findHid(const UsbId& id) override { return m_real->findHid(id); }
    int openHid(const std::string& path) override { return m_real->openHid(path); }
    bool hidReportDescriptor(int handle, std::vector<uint8_t>& out) override
    {
        return m_real->hidReportDescriptor(handle, out);
    }
    void closeHandle(int handle) override { m_real->closeHandle(handle); }
    long hidWrite(int handle, const uint8_t* report, size_t length) override
    {
        return m_real->hidWrite(handle, report, length);
    }
    long hidRead(int handle, uint8_t* report, size_t length, int timeoutMs) override
    {
        return m_real->hidRead(handle, report, length, timeoutMs);
    }
    void sleepMs(int ms) override { m_now += uint32_t(std::max(ms, 0)); }
    uint32_t tickMs() override { return m_now; }

private:
    std::shared_ptr<DeviceBackend> m_real;
    uint32_t m_now = 0;
};

void progress(const VexloChar* t, void* user)
{
    *static_cast<QString*>(user) = QString::fromUtf16(t);
}

} // namespace

class tst_Umockdev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discovery_data();
    void discovery();
    void updateDrive();
    void hidUpgrade_data();
    void hidUpgrade();
    void dfuUpgrade();

private:
    gchar* usbDevice(const char* name, const char* vid, const char* pid, const char* serial = "0001");
    gchar* usbInterface(const gchar* usb, const char* name);
    void addHidraw(const gchar* usb, const char* vidPid, const char* hidraw);
    void addSerial(const gchar* usb, const char* tty);
    bool initLibrary(const QByteArray& ini);

    UMockdevTestbed* m_bed = nullptr;
    QTemporaryDir m_dir;
    int m_devnum = 2;
};

void tst_Umockdev::initTestCase()
{
    // Only a test bed makes the preload library answer for it.
    g_autoptr(UMockdevTestbed) bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment())
        QSKIP("needs umockdev's preload library (run through umockdev-wrapper)");
}

void tst_Umockdev::init()
{
    m_bed = umockdev_testbed_new();
    QVERIFY(m_bed);
}

void tst_Umockdev::cleanup()
{
    const int deinit = KT_UVC_Deinit();
    test::InstallBackend(nullptr);
    g_clear_object(&m_bed);
    QCOMPARE(deinit, 1);
}

gchar* tst_Umockdev::usbDevice(const char* name, const char* vid, const char* pid, const char* serial)
{
    // A device descriptor (for libusb) followed by an empty configuration.
    const uint16_t v = uint16_t(QByteArray(vid).toUShort(nullptr, 16));
    const uint16_t p = uint16_t(QByteArray(pid).toUShort(nullptr, 16));
    guint8 descriptors[] = {18,         0x01,
                            0x00,       0x02,
                            0x00,       0x00,
                            0x00,       0x40,
                            uint8_t(v), uint8_t(v >> 8),
                            uint8_t(p), uint8_t(p >> 8),
                            0x00,       0x01,
                            0x01,       0x02,
                            0x03,       0x01,
                            9,          0x02,
                            9,          0,
                            0,          1,
                            0,          0x80,
                            0xFA};
    const QByteArray devnum = QByteArray::number(m_devnum++);
    const QByteArray devname = "/dev/bus/usb/001/" + devnum.rightJustified(3, '0');
    gchar* usb = umockdev_testbed_add_device(
        m_bed, "usb", name, nullptr,
        // attributes
        "idVendor", vid, "idProduct", pid, "serial", serial, "busnum", "1", "devnum", devnum.constData(),
        "bConfigurationValue", "1", "speed", "480", nullptr,
        // properties
        "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", devnum.rightJustified(3, '0').constData(),
        "DEVNAME", devname.constData(), nullptr);
    umockdev_testbed_set_attribute_binary(m_bed, usb, "descriptors", descriptors, int(sizeof descriptors));
    return usb;
}

gchar* tst_Umockdev::usbInterface(const gchar* usb, const char* name)
{
    return umockdev_testbed_add_device(m_bed, "usb", name, usb, "bInterfaceNumber", "00", nullptr, "DEVTYPE",
                                       "usb_interface", nullptr);
}

void tst_Umockdev::addHidraw(const gchar* usb, const char* vidPid, const char* hidraw)
{
    gchar* intf = usbInterface(usb, (QByteArray(strrchr(usb, '/') + 1) + ":1.0").constData());
    const QByteArray hidName = QByteArray("0003:") + vidPid + ".0001";
    const QByteArray hidId = "0003:0000" + QByteArray(vidPid).replace(':', ":0000").toUpper();
    gchar* hid = umockdev_testbed_add_device(m_bed, "hid", hidName.constData(), intf, nullptr, "HID_ID",
                                             hidId.constData(), nullptr);
    g_free(umockdev_testbed_add_device(m_bed, "hidraw", hidraw, hid, "dev", "241:0", nullptr, "DEVNAME",
                                       hidraw, nullptr));
    // The node itself, in the test bed's /dev: umockdev's emulation serves what is opened there.
    g_autofree gchar* root = umockdev_testbed_get_root_dir(m_bed);
    const QString dev = QString::fromLocal8Bit(root) + "/dev";
    QDir().mkpath(dev);
    QFile node(dev + "/" + hidraw);
    node.open(QIODevice::WriteOnly);
    g_free(hid);
    g_free(intf);
}

void tst_Umockdev::addSerial(const gchar* usb, const char* tty)
{
    gchar* intf = usbInterface(usb, (QByteArray(strrchr(usb, '/') + 1) + ":1.0").constData());
    g_free(umockdev_testbed_add_device(m_bed, "tty", tty, intf, nullptr, "DEVNAME", tty, nullptr));
    g_free(intf);
}

bool tst_Umockdev::initLibrary(const QByteArray& ini)
{
    const QString path = m_dir.filePath("vexlo.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(ini);
    f.close();
    return KT_UVC_Init(0, reinterpret_cast<const char16_t*>(path.utf16())) == 1;
}

void tst_Umockdev::discovery_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("devType");
    QTest::addColumn<QString>("devName");
    QTest::newRow("camera in serial update mode") << "serialmode" << 2 << "/dev/ttyACM0";
    QTest::newRow("DFU device, through libusb") << "dfu" << 4 << "DFU Device";
    QTest::newRow("camera in HID update mode") << "hidmode" << 5 << "/dev/hidraw0";
    QTest::newRow("HID audio update device, its descriptor read") << "hidaudio" << 6 << "/dev/hidraw1";
    QTest::newRow("serial audio update device") << "serialaudio" << 7 << "/dev/ttyACM1";
    QTest::newRow("another vendor's HID device") << "other" << 0 << "";
}

// KT_UVC_EnumDevice on the product's back end lists the update device of the test bed by its type.
void tst_Umockdev::discovery()
{
    QFETCH(QString, device);
    QFETCH(int, devType);
    QFETCH(QString, devName);
    std::unique_ptr<HidrawNode> node;
    if (device == "serialmode") {
        g_autofree gchar* usb = usbDevice("1-1", "0eff", "9999");
        addSerial(usb, "ttyACM0");
    } else if (device == "dfu") {
        g_free(usbDevice("1-2", "0955", "701a"));
    } else if (device == "hidmode") {
        g_autofree gchar* usb = usbDevice("1-3", "0955", "6789");
        addHidraw(usb, "0955:6789", "hidraw0");
    } else if (device == "hidaudio") {
        g_autofree gchar* usb = usbDevice("1-4", "0eff", "ffff");
        addHidraw(usb, "0EFF:FFFF", "hidraw1");
        node = std::make_unique<HidrawNode>(m_bed, "/dev/hidraw1", 0);
        QVERIFY(node->attached);
    } else if (device == "serialaudio") {
        g_autofree gchar* usb = usbDevice("1-5", "0eff", "aaaa");
        addSerial(usb, "ttyACM1");
    } else {
        g_autofree gchar* usb = usbDevice("1-6", "046d", "c31c");
        addHidraw(usb, "046D:C31C", "hidraw2");
    }
    QVERIFY(initLibrary("[Language]\nlang=en\n"));
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    if (devType == 0) {
        QCOMPARE(KT_UVC_GetDevCount(), uint8_t(0));
        return;
    }
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    const UvcDevInst* rec = KT_UVC_GetDevInst(0);
    QVERIFY(rec);
    QCOMPARE(rec->devType, devType);
    QCOMPARE(vexloText(rec->devName), devName);
}

// The update drive: a removable USB disk of the drive's id whose partition is mounted.
void tst_Umockdev::updateDrive()
{
    g_autofree gchar* usb = usbDevice("1-7", "0eff", "0666");
    g_autofree gchar* intf = usbInterface(usb, "1-7:1.0");
    g_autofree gchar* disk =
        umockdev_testbed_add_device(m_bed, "block", "sdb", intf, "removable", "1", nullptr, "DEVTYPE", "disk",
                                    "DEVNAME", "/dev/sdb", "MAJOR", "8", "MINOR", "16", nullptr);
    g_free(umockdev_testbed_add_device(m_bed, "block", "sdb1", disk, nullptr, "DEVTYPE", "partition",
                                       "DEVNAME", "/dev/sdb1", "MAJOR", "8", "MINOR", "17", nullptr));
    const QString mountinfo = m_dir.filePath("mountinfo");
    QFile f(mountinfo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "40 22 8:17 / /media/user/UPDATE rw,nosuid shared:5 - vfat /dev/sdb1 rw\n");
    f.close();
    const std::shared_ptr<DeviceBackend> b =
        linuxdev::makeBackend(linuxdev::makeUdevTree(), mountinfo.toStdString());
    const UpdateDrive drive = b->findUpdateDrive(parseUsbId(u"USB\\VID_0EFF&PID_0666"));
    QCOMPARE(QString::fromStdString(drive.mountPoint), QString("/media/user/UPDATE"));
    QCOMPARE(drive.device, makedev(8, 17));
    QVERIFY(b->findUpdateDrive(parseUsbId(u"USB\\VID_0EFF&PID_0667")).mountPoint.empty());
}

void tst_Umockdev::hidUpgrade_data()
{
    QTest::addColumn<int>("reportId");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reports without numbers") << 0 << QByteArray("update ok") << "Write data to flash ok";
    QTest::newRow("numbered reports") << 5 << QByteArray("update ok") << "Write data to flash ok";
    QTest::newRow("board reports an error") << 0 << QByteArray("update err") << "Upgrade fail";
}

// A whole HID upgrade over hidraw: the stream goes out in 4097-byte reports with report number 0,
// the board's answer comes back as hidraw lays it out and is understood.
void tst_Umockdev::hidUpgrade()
{
    QFETCH(int, reportId);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    g_autofree gchar* usb = usbDevice("1-3", "0955", "6789");
    addHidraw(usb, "0955:6789", "hidraw0");
    HidrawNode node(m_bed, "/dev/hidraw0", reportId);
    QVERIFY(node.attached);
    node.answer(answer, 2);

    test::InstallBackend(std::make_shared<VirtualClock>(makeLinuxBackend()));
    test::SetUpgradeLimits(UpgradeLimits{20, 20, 20});
    QVERIFY(initLibrary("[Language]\nlang=en\n[Update]\nUpdateType=Hid\nHidWaitBeforeWrite=100\n"));
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    UvcDevInst* rec = KT_UVC_GetDevInst(0);
    QCOMPARE(rec->devType, 5);

    QByteArray image(5000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13 + 7);
    const QString imagePath = m_dir.filePath("image.img");
    QFile f(imagePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    QString last;
    const int upgraded =
        KT_UVC_Upgrade(rec, reinterpret_cast<const char16_t*>(imagePath.utf16()), &progress, nullptr, &last);
    test::SetUpgradeLimits(UpgradeLimits{});
    QCOMPARE(upgraded, 0); // the bed has no device to come back after the reboot

    QVERIFY2(last.contains(expected), qPrintable(last));
    QVERIFY2(last.contains(QString::fromLatin1(answer)), qPrintable(last)); // the board's own text
    const std::vector<QByteArray> writes = node.writes();
    QCOMPARE(writes.size(), size_t(2)); // 80 + 5000 bytes in two reports
    QByteArray stream;
    for (const QByteArray& r : writes) {
        QCOMPARE(r.size(), 4097);
        QCOMPARE(r.at(0), '\0');
        stream += r.mid(1);
    }
    QCOMPARE(stream.left(2), QByteArray("\x66\x99", 2));
    QCOMPARE(stream.mid(16, 4), QByteArray("IMG\0", 4));
    QCOMPARE(stream.mid(80, image.size()), image);
}

// A DFU download through libusb and usbfs: the blocks of the transfer size the functional
// descriptor gives, each followed by a status request, then the empty block; the device resets.
void tst_Umockdev::dfuUpgrade()
{
    // A device in DFU mode: one interface of class 0xFE, subclass 1, protocol 2, and its functional
    // descriptor with a transfer size of 1024.
    guint8 descriptors[] = {18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x55, 0x09, 0x1A, 0x70, 0x00, 0x01,
                            0x00, 0x00, 0x00, 0x01,
                            // configuration, 27 bytes, one interface
                            9, 0x02, 27, 0, 1, 1, 0, 0x80, 0xFA,
                            // interface 0: DFU, DFU mode
                            9, 0x04, 0, 0, 0, 0xFE, 0x01, 0x02, 0,
                            // DFU functional: download capable, transfer size 1024, DFU 1.1
                            9, 0x21, 0x0B, 0xFF, 0x00, 0x00, 0x04, 0x10, 0x01};
    g_autofree gchar* usb = usbDevice("1-2", "0955", "701a");
    umockdev_testbed_set_attribute_binary(m_bed, usb, "descriptors", descriptors, int(sizeof descriptors));
    g_autofree gchar* devnumText = umockdev_testbed_get_property(m_bed, usb, "DEVNUM");
    const QByteArray devnum(devnumText);
    g_autofree gchar* root = umockdev_testbed_get_root_dir(m_bed);
    const QString busDir = QString::fromLocal8Bit(root) + "/dev/bus/usb/001";
    QVERIFY(QDir().mkpath(busDir));
    QFile nodeFile(busDir + "/" + devnum);
    QVERIFY(nodeFile.open(QIODevice::WriteOnly));
    nodeFile.close();
    DfuNode node(m_bed, ("/dev/bus/usb/001/" + devnum).constData());
    QVERIFY(node.attached);

    test::InstallBackend(std::make_shared<VirtualClock>(makeLinuxBackend()));
    test::SetUpgradeLimits(UpgradeLimits{20, 20, 20});
    QVERIFY(initLibrary("[Language]\nlang=en\n[Update]\nUpdateType=DFU\n"));
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    UvcDevInst* rec = KT_UVC_GetDevInst(0);
    QCOMPARE(rec->devType, 4);

    QByteArray image(2500, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 3);
    const QString imagePath = m_dir.filePath("image.img");
    QFile f(imagePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    QString last;
    const int upgraded =
        KT_UVC_Upgrade(rec, reinterpret_cast<const char16_t*>(imagePath.utf16()), &progress, nullptr, &last);
    test::SetUpgradeLimits(UpgradeLimits{});
    QCOMPARE(upgraded, 0); // the bed has no device to come back after the reboot

    QCOMPARE(node.blocks(), 3); // 1024 + 1024 + 452
    QCOMPARE(node.downloaded(), image);
    QVERIFY2(last.contains("Download done."), qPrintable(last));
}

VISTRO_TEST_GUILESS_MAIN(tst_Umockdev)
#include "tst_umockdev.moc"
