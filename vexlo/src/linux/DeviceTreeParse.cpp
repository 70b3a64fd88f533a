/*
 * Parsers that the Linux back end runs over data it has already read: a walk of USB descriptors
 * looking for the camera's extension unit, /proc/self/mountinfo lines turned into mount entries,
 * and HID_ID strings. findMountPoint and mountsWholeDevice share parseMountLine. Both accept only
 * entries whose root is "/", so a bind mount of a subfolder never counts as the device.
 */
#include "DeviceTree.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/sysmacros.h>

namespace vexlo {
namespace linuxdev {
namespace {

// {A29E7641-DE04-47E3-8B2B-F4341AFF8888} as USB descriptors store a GUID.
const uint8_t kUnitGuid[16] = {0x41, 0x76, 0x9E, 0xA2, 0x04, 0xDE, 0xE3, 0x47,
                               0x8B, 0x2B, 0xF4, 0x34, 0x1A, 0xFF, 0x88, 0x88};

constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kClassSpecificInterface = 0x24;
constexpr uint8_t kExtensionUnit = 0x06;
constexpr uint8_t kVideoClass = 0x0E;
constexpr uint8_t kVideoControl = 0x01;

// mountinfo escapes space, tab, newline and backslash as three octal digits.
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape is a backslash followed by three digits. "/media/my\040disk" becomes
        // "/media/my disk", since 0*64 + 4*8 + 0 = 32. A backslash with no three characters after
        // it is kept as it is.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One line of mountinfo: "id parent major:minor root mount-point ...".
struct MountEntry
{
    uint64_t id = 0;
    dev_t device = 0;
    std::string root;
    std::string mountPoint;
};

bool parseMountLine(const std::string& line, MountEntry& e)
{
    std::istringstream fields(line);
    std::string parent, majmin;
    // A line with fewer than five fields is rejected. The fields after the mount point are
    // ignored.
    if (!(fields >> e.id >> parent >> majmin >> e.root >> e.mountPoint))
        return false;
    unsigned maj = 0, min = 0;
    if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) != 2)
        return false;
    // Turns "8:17" into the same dev_t form that udev gives as devnum, so the two compare
    // directly.
    e.device = makedev(maj, min);
    e.root = unescape(e.root);
    e.mountPoint = unescape(e.mountPoint);
    return true;
}

} // namespace

// Walks the length-prefixed descriptors and stops at a length below 2 or one that runs past the
// buffer. Each standard interface descriptor re-decides whether the class-specific descriptors
// that follow belong to a video-control interface. An extension-unit descriptor holds its unit id
// at byte 3 and its GUID at bytes 4 to 19, which is why at least 20 bytes are needed.
int findExtensionUnit(const uint8_t* d, size_t length)
{
    bool videoControl = false;
    size_t i = 0;
    while (i + 2 <= length) {
        const uint8_t len = d[i];
        if (len < 2 || i + len > length)
            break;
        const uint8_t type = d[i + 1];
        if (type == kInterfaceDescriptor && len >= 9)
            videoControl = d[i + 5] == kVideoClass && d[i + 6] == kVideoControl;
        else if (videoControl && type == kClassSpecificInterface && len >= 20 && d[i + 2] == kExtensionUnit &&
                 std::memcmp(d + i + 4, kUnitGuid, sizeof kUnitGuid) == 0)
            return d[i + 3];
        i += len;
    }
    return -1;
}

std::string findMountPoint(const std::string& mountinfo, const std::vector<dev_t>& devices, dev_t* device)
{
    std::istringstream in(mountinfo);
    std::string line;
    MountEntry e;
    // Lines that fail to parse are skipped. The first matching line in table order wins, whichever
    // of `devices` it names.
    while (std::getline(in, line)) {
        if (!parseMountLine(line, e) || e.root != "/")
            continue;
        for (dev_t dev : devices) {
            if (dev == e.device) {
                if (device)
                    *device = dev;
                return e.mountPoint;
            }
        }
    }
    return {};
}

bool mountsWholeDevice(const std::string& mountinfo, uint64_t mountId, dev_t device)
{
    std::istringstream in(mountinfo);
    std::string line;
    MountEntry e;
    while (std::getline(in, line))
        if (parseMountLine(line, e) && e.id == mountId)
            return e.device == device && e.root == "/";
    return false;
}

bool parseHidId(const std::string& hidId, uint16_t& vid, uint16_t& pid)
{
    unsigned bus = 0, v = 0, p = 0;
    // Values above 0xFFFF are rejected rather than cut down. "0003:00000955:00006789" gives vid
    // 0x0955 and pid 0x6789.
    if (std::sscanf(hidId.c_str(), "%x:%x:%x", &bus, &v, &p) != 3 || v > 0xFFFF || p > 0xFFFF)
        return false;
    vid = uint16_t(v);
    pid = uint16_t(p);
    return true;
}

} // namespace linuxdev
} // namespace vexlo
