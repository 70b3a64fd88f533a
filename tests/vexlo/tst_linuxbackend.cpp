// The Linux back end over a hand-written device tree standing in for udev: which nodes it takes for
// cameras, update drives, serial ports and HID devices, and which it leaves.
#include "Backend.h"
#include "TestMain.h"
#include "linux/DeviceTree.h"
#include "linux/LinuxBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vexlo;
using linuxdev::SysDevice;

namespace {

// Answers devices() from the nodes list instead of the system, so each test decides exactly which
// nodes the backend is shown.
class TreeStub : public linuxdev::DeviceTree
{
public:
    // Returns copies of the nodes whose subsystem equals the one asked for, in list order, which
    // is the order the tests expect results in; an unknown subsystem gives an empty vector.
    std::vector<SysDevice> devices(const std::string& subsystem) override
    {
        std::vector<SysDevice> out;
        for (const SysDevice& d : nodes)
            if (d.subsystem == subsystem)
                out.push_back(d);
        return out;
    }
    // Filled by backend() for each test; nodes of every subsystem share this one list.
    std::vector<SysDevice> nodes;
};

// The identifier cameraDescriptors writes into its unit block; findExtensionUnit answers -1 when
// the block carries a different one, as the "another GUID" row checks.
const uint8_t kGuid[16] = {0x41, 0x76, 0x9E, 0xA2, 0x04, 0xDE, 0xE3, 0x47,
                           0x8B, 0x2B, 0xF4, 0x34, 0x1A, 0xFF, 0x88, 0x88};

// Device and configuration descriptors of a camera whose extension unit has the given id, in a
// video-control interface (or, to test the rule, a video-streaming one).
std::vector<uint8_t> cameraDescriptors(int unit, bool inControl = true, bool guid = true)
{
    // These are 18 values, so index 18 is the first byte of the block appended next; the
    // zero-length row overwrites exactly that byte.
    std::vector<uint8_t> d = {18,   0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x5A,
                              0x2E, 0x02, 0xE8, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
    d.insert(d.end(), {9, 0x02, 0, 0, 2, 1, 0, 0x80, 0xFA});                       // configuration
    // inControl changes only one value here; with 2 instead of 1 the unit that follows is no
    // longer found, as the video-streaming row checks.
    d.insert(d.end(), {9, 0x04, 0, 0, 1, 0x0E, uint8_t(inControl ? 1 : 2), 0, 0}); // interface
    d.insert(d.end(), {13, 0x24, 0x01, 0x00, 0x01, 0x4D, 0x00, 0x00, 0x6C, 0xDC, 0x02, 0x01, 0x01}); // header
    d.insert(d.end(), {18, 0x24, 0x02, 0x01, 0x01, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}); // camera
    // The unit id goes in the fourth position, cut to a byte; the rows use 4, 5 and 10.
    std::vector<uint8_t> xu = {27, 0x24, 0x06, uint8_t(unit)};
    // With guid false every byte is XORed with 1, so all 16 differ from kGuid while the length
    // stays the same.
    for (uint8_t b : kGuid)
        xu.push_back(guid ? b : uint8_t(b ^ 1));
    // 4 + 16 + 7 = 27 values, matching the 27 the block starts with.
    xu.insert(xu.end(), {0x18, 0x01, 0x01, 0x03, 0xFF, 0xFF, 0x00});
    d.insert(d.end(), xu.begin(), xu.end());
    d.insert(d.end(), {7, 0x05, 0x83, 0x03, 0x10, 0x00, 0x06}); // endpoint
    return d;
}

// Every node built here claims USB with the given ids and a /dev node named after sysname, so
// "ttyACM1" gives "/dev/ttyACM1"; tests clear hasUsb afterwards to model a device on another bus.
SysDevice usbNode(const char* subsystem, const char* sysname, uint16_t vid, uint16_t pid)
{
    SysDevice d;
    d.subsystem = subsystem;
    d.sysname = sysname;
    d.devnode = std::string("/dev/") + sysname;
    d.hasUsb = true;
    d.usbVid = vid;
    d.usbPid = pid;
    return d;
}

// A capturing video4linux node with ids 2E5A:E802 and the serial "SN-" plus its name, which is
// what identity() returns in the cameras test.
SysDevice camera(const char* sysname, std::vector<uint8_t> descriptors, bool capture = true)
{
    SysDevice d = usbNode("video4linux", sysname, 0x2E5A, 0xE802);
    d.capture = capture;
    d.name = "Korvath Camera";
    d.usbSerial = std::string("SN-") + sysname;
    d.usbDescriptors = std::move(descriptors);
    return d;
}

// A block node numbered 8:minor, the same pair the mountinfo lines give in their third field; the
// default ids are the 0EFF:0666 that the update-drive lookup asks for.
SysDevice block(const char* sysname, const char* devtype, unsigned minor, bool removable,
                uint16_t vid = 0x0EFF, uint16_t pid = 0x0666)
{
    SysDevice d = usbNode("block", sysname, vid, pid);
    d.devtype = devtype;
    d.devnum = makedev(8, minor);
    d.removable = removable;
    // A partition's disk is the first three characters of its name, so "sdb1" belongs to "sdb".
    if (std::string(devtype) == "partition")
        d.disk = std::string(sysname).substr(0, 3);
    return d;
}

// hidraw nodes carry zero USB ids, so a match can come only from hidId, written as
// bus:vendor:product with eight hex digits each.
SysDevice hidraw(const char* sysname, const char* hidId)
{
    SysDevice d = usbNode("hidraw", sysname, 0, 0);
    d.hidId = hidId;
    return d;
}

} // namespace

class tst_LinuxBackend : public QObject
{
    Q_OBJECT

private slots:
    void extensionUnit_data();
    void extensionUnit();
    void cameras();
    void updateDrive_data();
    void updateDrive();
    void driveRoot_data();
    void driveRoot();
    void serialPorts();
    void hidNodes();
    void usbIds_data();
    void usbIds();

private:
    // Builds a fresh backend over the given nodes, with mountinfo as the text of its mount table.
    std::shared_ptr<DeviceBackend> backend(const std::vector<SysDevice>& nodes,
                                           const QByteArray& mountinfo = {});
    // Kept as a member so the tree given to the last backend stays reachable; each backend() call
    // replaces it.
    std::shared_ptr<TreeStub> m_tree;
    // Holds the mountinfo file, and also gives driveRoot a folder and hidNodes an absent path.
    QTemporaryDir m_dir;
};

std::shared_ptr<DeviceBackend> tst_LinuxBackend::backend(const std::vector<SysDevice>& nodes,
                                                         const QByteArray& mountinfo)
{
    m_tree = std::make_shared<TreeStub>();
    m_tree->nodes = nodes;
    // Every call rewrites the same file with Truncate, so a row with an empty table gets an empty
    // file rather than the previous row's lines; if opening fails, nothing is written.
    const QString path = m_dir.filePath("mountinfo");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(mountinfo);
    // The backend gets the path of the table, not its text, so rows decide what is mounted where
    // by writing the file.
    return linuxdev::makeBackend(m_tree, path.toStdString());
}

void tst_LinuxBackend::extensionUnit_data()
{
    QTest::addColumn<QByteArray>("descriptors");
    QTest::addColumn<int>("unit");
    // Copies the bytes into a QByteArray so rows fit the data table and can be cut with left().
    const auto q = [](const std::vector<uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
    };
    QTest::newRow("unit 4 in the video-control interface") << q(cameraDescriptors(4)) << 4;
    QTest::newRow("unit 10") << q(cameraDescriptors(10)) << 10;
    QTest::newRow("another GUID") << q(cameraDescriptors(4, true, false)) << -1;
    QTest::newRow("in a video-streaming interface") << q(cameraDescriptors(4, false)) << -1;
    // The descriptors total 101 bytes and the unit occupies offsets 67 to 93, so keeping 80 stops
    // midway through it.
    QTest::newRow("cut inside the unit") << q(cameraDescriptors(4)).left(80) << -1;
    QByteArray zero = q(cameraDescriptors(4));
    zero[18] = 0; // a zero length ends the walk
    QTest::newRow("zero-length descriptor") << zero << -1;
    // An empty buffer finds nothing rather than failing.
    QTest::newRow("nothing") << QByteArray() << -1;
}

void tst_LinuxBackend::extensionUnit()
{
    QFETCH(QByteArray, descriptors);
    QFETCH(int, unit);
    // The pointer and size come straight from the row's bytes; for the empty row the size is 0.
    QCOMPARE(linuxdev::findExtensionUnit(reinterpret_cast<const uint8_t*>(descriptors.constData()),
                                         size_t(descriptors.size())),
             unit);
}

void tst_LinuxBackend::cameras()
{
    SysDevice noUsb = camera("video6", cameraDescriptors(4));
    noUsb.hasUsb = false;
    // Of the five nodes, only video0 and video4 should come back: video1 does not capture, video2
    // has another identifier in its unit and video6 is not on USB; video4 shows that a unit id of
    // 5 is taken as well as 4.
    auto b = backend({camera("video0", cameraDescriptors(4)), camera("video1", cameraDescriptors(4), false),
                      camera("video2", cameraDescriptors(4, true, false)), noUsb,
                      camera("video4", cameraDescriptors(5))});
    const std::vector<VexloCamera*> found = b->cameras();
    QCOMPARE(found.size(), size_t(2));
    QCOMPARE(QString::fromStdString(found[0]->friendlyName()), QString("Korvath Camera"));
    QCOMPARE(QString::fromStdString(found[0]->identity()), QString("SN-video0"));
    QCOMPARE(QString::fromStdString(found[1]->identity()), QString("SN-video4"));
    // A node that does not exist answers no request, and says so as a failure, not as "no unit".
    uint8_t buf[11] = {0x55};
    QCOMPARE(found[0]->xuQuery(2, buf, sizeof buf, true), XuResult::Failed);
    // Each camera handed out by cameras() is released by the caller once the test is done with it.
    for (VexloCamera* c : found)
        c->release();
}

void tst_LinuxBackend::updateDrive_data()
{
    QTest::addColumn<bool>("removable");
    QTest::addColumn<uint>("pid");
    QTest::addColumn<QByteArray>("mountinfo");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<uint>("minor"); // of the device found
    // Each line follows the mountinfo layout: mount id, parent id, major:minor, root inside the
    // file system, mount point and options, then after "-" the type and source. The system disk is
    // 8:0 and is not on USB.
    const QByteArray system = "25 1 8:0 / / rw - ext4 /dev/sda rw\n";
    const QByteArray partition =
        system + "97 25 8:17 / /media/user/CAM\\040UPD rw,nosuid - vfat /dev/sdb1 rw\n";
    const QByteArray whole = system + "98 25 8:16 / /mnt/cam rw - vfat /dev/sdb rw\n";
    // A root of /firmware means only a folder of sdb1 is mounted at /mnt/fw, not the drive itself.
    const QByteArray folderBound = system + "96 25 8:17 /firmware /mnt/fw rw - vfat /dev/sdb1 rw\n";
    QTest::newRow("mounted partition") << true << 0x0666u << partition << "/media/user/CAM UPD" << 17u;
    QTest::newRow("mounted whole disk") << true << 0x0666u << whole << "/mnt/cam" << 16u;
    QTest::newRow("a folder of the drive bound before the drive's own mount")
        << true << 0x0666u << folderBound + partition.mid(system.size()) << "/media/user/CAM UPD" << 17u;
    QTest::newRow("only a folder of the drive bound") << true << 0x0666u << folderBound << "" << 0u;
    QTest::newRow("not mounted") << true << 0x0666u << system << "" << 0u;
    // With removable false, both sdb and sdb1 are refused even though they are mounted.
    QTest::newRow("fixed disk") << false << 0x0666u << partition << "" << 0u;
    // The drive reports product 0667 while the lookup still asks for 0666.
    QTest::newRow("another product") << true << 0x0667u << partition << "" << 0u;
}

void tst_LinuxBackend::updateDrive()
{
    QFETCH(bool, removable);
    QFETCH(uint, pid);
    QFETCH(QByteArray, mountinfo);
    QFETCH(QString, expected);
    QFETCH(uint, minor);
    // The system disk has other ids and no USB, so it is never a candidate, even though the table
    // mounts it at /.
    SysDevice system = block("sda", "disk", 0, false, 0x1234, 0x5678);
    system.hasUsb = false;
    auto b = backend({system, block("sdb", "disk", 16, removable, 0x0EFF, uint16_t(pid)),
                      block("sdb1", "partition", 17, removable, 0x0EFF, uint16_t(pid))},
                     mountinfo);
    // The lookup is always 0EFF:0666; the rows change the drive instead.
    const UpdateDrive drive = b->findUpdateDrive(parseUsbId(u"USB\\VID_0EFF&PID_0666"));
    QCOMPARE(QString::fromStdString(drive.mountPoint), expected);
    // A drive that is not found carries device 0; a found one carries 8:minor of whichever node
    // was mounted, 8:16 for the whole disk and 8:17 for the partition.
    QCOMPARE(drive.device, expected.isEmpty() ? dev_t(0) : makedev(8, minor));
}

void tst_LinuxBackend::driveRoot_data()
{
    QTest::addColumn<QString>("folder"); // "mount root", or "folder" inside a mount
    QTest::addColumn<QString>("entry");  // what the table says of the folder's mount
    QTest::addColumn<bool>("expected");
    QTest::newRow("the drive's own mount") << "mount root"
                                           << "drive" << true;
    QTest::newRow("a bind mount of a folder of the drive") << "mount root"
                                                           << "drive folder" << false;
    QTest::newRow("another file system mounted over the drive") << "mount root"
                                                                << "other" << false;
    QTest::newRow("a mount the table does not list") << "mount root"
                                                     << "none" << false;
    QTest::newRow("a folder inside the drive's mount") << "folder"
                                                       << "drive" << false;
}

// The folder's own mount decides, as the kernel names it, whatever the table says of other mounts.
void tst_LinuxBackend::driveRoot()
{
    QFETCH(QString, folder);
    QFETCH(QString, entry);
    QFETCH(bool, expected);
    // "mount root" opens /, which the check below requires to be the root of its mount; "folder"
    // opens the temporary directory inside whatever mount holds it.
    const QByteArray path = folder == "folder" ? QFile::encodeName(m_dir.path()) : QByteArray("/");
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct statx sx
    {
    };
    // statx on the open descriptor, with an empty path and AT_EMPTY_PATH, reports that directory's
    // own mount id; the mask confirms the kernel filled that field in.
    const bool known = ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID);
    // The mount-root rows need / to be a mount root, or the "drive" row could not expect true; the
    // folder row needs only the mount id.
    if (!known || (folder != "folder" && !(sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))) {
        ::close(fd);
        QSKIP(known ? "/ is no mount root here (a chroot)" : "this kernel does not tell a folder's mount");
    }
    // 8:17 is the number the table lines give the drive, and isDriveRootFolder compares against
    // it.
    const dev_t drive = makedev(8, 17);
    // The folder's real mount id, written in decimal as the first field of the lines below.
    const QByteArray id = QByteArray::number(qulonglong(sx.stx_mnt_id));
    // The drive's own mount under another id, listed first: not the folder's mount.
    QByteArray table =
        QByteArray::number(qulonglong(sx.stx_mnt_id) + 1) + " 1 8:17 / /mnt/cam rw - vfat /dev/sdb1 rw\n";
    // Only the line carrying the folder's id describes its mount: a /firmware root marks a bind of
    // a folder, a 0:52 tmpfs entry another file system, and "none" adds no line, leaving only the
    // id + 1 line.
    if (entry == "drive")
        table += id + " 1 8:17 / /media/cam rw - vfat /dev/sdb1 rw\n";
    else if (entry == "drive folder")
        table += id + " 1 8:17 /firmware /media/cam rw - vfat /dev/sdb1 rw\n";
    else if (entry == "other")
        table += id + " 1 0:52 / /media/cam rw - tmpfs tmpfs rw\n";
    // True only in the "drive" row, where the folder's own mount is listed with device 8:17 and
    // root /, and the folder is that mount's root.
    const bool root = linuxdev::isDriveRootFolder(fd, drive, table.toStdString());
    ::close(fd);
    QCOMPARE(root, expected);
}

void tst_LinuxBackend::serialPorts()
{
    // Same ids as ttyACM1 but not on USB, so the 9999 lookup must pick ttyACM1 rather than ttyS0,
    // which comes first.
    SysDevice builtIn = usbNode("tty", "ttyS0", 0x0EFF, 0x9999);
    builtIn.hasUsb = false;
    auto b = backend({builtIn, usbNode("tty", "ttyACM0", 0x0EFF, 0x1111),
                      usbNode("tty", "ttyACM1", 0x0EFF, 0x9999), usbNode("tty", "ttyUSB0", 0x0EFF, 0xAAAA),
                      usbNode("tty", "tty0", 0x0EFF, 0xBBBB)});
    // ttyACM0 has the right vendor but product 1111, so it is skipped.
    QCOMPARE(b->findSerialPort(parseUsbId(u"USB\\VID_0EFF&PID_9999")), std::string("/dev/ttyACM1"));
    QCOMPARE(b->findSerialPort(parseUsbId(u"USB\\VID_0EFF&PID_AAAA")), std::string("/dev/ttyUSB0"));
    QCOMPARE(b->findSerialPort(parseUsbId(u"USB\\VID_0EFF&PID_BBBB")),
             std::string()); // not a USB serial name
    // Vendor 0EFE matches nothing, even with a product that ttyACM1 and ttyS0 carry.
    QCOMPARE(b->findSerialPort(parseUsbId(u"USB\\VID_0EFE&PID_9999")), std::string());
}

void tst_LinuxBackend::hidNodes()
{
    // hidraw0 has another vendor and product, and hidraw2 a hidId that cannot be parsed; both are
    // skipped without error.
    auto b =
        backend({hidraw("hidraw0", "0003:0000046D:0000C52B"), hidraw("hidraw1", "0003:00000955:00006789"),
                 hidraw("hidraw2", "garbage"), hidraw("hidraw3", "0003:00000955:00006789")});
    QCOMPARE(b->findHid(parseUsbId(u"HID\\VID_0955&PID_6789")),
             (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw3"}));
    // No node carries 0EFF:FFFF, so the list is empty.
    QVERIFY(b->findHid(parseUsbId(u"USB\\VID_0EFF&PID_FFFF")).empty());
    // Opening a path that does not exist gives -1.
    QCOMPARE(b->openHid(m_dir.filePath("absent").toStdString()), -1);
}

void tst_LinuxBackend::usbIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("hasPid");
    QTest::addColumn<uint>("vid");
    QTest::addColumn<uint>("pid");
    QTest::newRow("USB form") << "USB\\VID_0EFF&PID_0666" << true << true << 0x0EFFu << 0x0666u;
    QTest::newRow("HID form, lower case")
        << "HID\\VID_0955&PID_6789&MI_00" << true << true << 0x0955u << 0x6789u;
    // A vendor alone is valid, with hasPid false and pid 0.
    QTest::newRow("vendor only") << "USB\\VID_2E5A" << true << false << 0x2E5Au << 0u;
    // A product that is not four hex digits leaves the id valid but without a product, so pid
    // stays 0.
    QTest::newRow("bad product") << "USB\\VID_2E5A&PID_XYZ1" << true << false << 0x2E5Au << 0u;
    // Without a vendor the id is invalid and both numbers stay 0.
    QTest::newRow("no vendor") << "USB\\PID_0666" << false << false << 0u << 0u;
    // Three hex digits are too few for a vendor.
    QTest::newRow("short vendor") << "USB\\VID_0EF" << false << false << 0u << 0u;
}

void tst_LinuxBackend::usbIds()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, hasPid);
    QFETCH(uint, vid);
    QFETCH(uint, pid);
    // Passes the QString's UTF-16 units unchanged, since parseUsbId takes char16_t text.
    const UsbId id =
        parseUsbId(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    QCOMPARE(id.valid, valid);
    QCOMPARE(id.hasPid, hasPid);
    QCOMPARE(uint(id.vid), vid);
    QCOMPARE(uint(id.pid), pid);
    // Only a valid vendor-only id matches an arbitrary product such as 0x1234; an id with a
    // product asks for that product, and an invalid id matches nothing.
    QCOMPARE(id.matches(uint16_t(vid), 0x1234), valid && !hasPid);
}

VISTRO_TEST_GUILESS_MAIN(tst_LinuxBackend)
#include "tst_linuxbackend.moc"
