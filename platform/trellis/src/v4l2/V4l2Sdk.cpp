// Enumeration, login and configuration of V4L2 cameras behind the SDK's exported functions.
#include "v4l2/V4l2Sdk.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "TrellisLog.h"
#include "keelson/BoundedText.h"
#include "usbsim/DeviceWorld.h"
#include "v4l2/AlsaMicrophones.h"
#include "v4l2/V4l2Node.h"
#include "v4l2/V4l2Stream.h"

namespace trellis {
namespace v4l2 {

namespace {

using detail::Call;
using detail::SdkLog;

// Record lengths of the commands a camera knows (as the simulated cameras check them), and whether a
// V4L2 node can answer them. The private protocol, rotation and on-screen text belong to the maker's
// firmware; a V4L2 camera answers them "not supported".
struct CommandRow
{
    uint32_t command;
    // The exact byte count a caller's buffer must have; CommandLogin refuses any other size with
    // USB_ERR_BUF_SIZE before it looks at onV4l2.
    uint32_t length;
    // A row with false here is still a known command: its buffer size is checked first, then the
    // call fails with USB_ERR_NOT_SUPPORT.
    bool onV4l2;
};
// One record size serves every property command, get and set alike.
constexpr uint32_t kPropertyLength = sizeof(tagUSB_VIDEO_PROPERTY);
constexpr CommandRow kGetCommands[] = {
    {USB_GET_VIDEO_CAP, sizeof(UsbVideoCap) * USB_VIDEO_CAP_COUNT, true},
    {USB_GET_VIDEO_PARAM, sizeof(UsbVideoParam), true},
    {USB_GET_ROTATE, sizeof(UsbRotateParam), false},
    {USB_GET_PROPERTY_CAP, sizeof(UsbPropertyCap), true},
    {USB_GET_PRIVATE_VALUE, sizeof(UsbPrivateParam), false},
};
constexpr CommandRow kSetCommands[] = {
    {USB_SET_VIDEO_PARAM, sizeof(UsbVideoParam), true},
    {USB_SET_STREAM_PARAM, sizeof(UsbStreamParam), true},
    {USB_SET_ROTATE, sizeof(UsbRotateParam), false},
    {USB_SET_PRIVATE_MODE, sizeof(UsbPrivateParam), false},
    {USB_SET_PRIVATE_VALUE, sizeof(UsbPrivateParam), false},
    {USB_SET_OSD, sizeof(UsbOsdConfig), false},
};

// Length of a command's record, 0 when a camera does not know it. Property commands (3015 + 2k,
// 3016 + 2k outside the private ones) are all known; GetProperty/SetProperty say which a node has.
uint32_t RecordLength(uint32_t command, bool set, bool* onV4l2)
{
    // The direction picks the table, so a command number counts only in the table of its own
    // direction.
    const CommandRow* rows = set ? kSetCommands : kGetCommands;
    const size_t count = set ? std::size(kSetCommands) : std::size(kGetCommands);
    for (size_t i = 0; i < count; ++i) {
        // The table is searched before the property range, so a listed command that also falls
        // inside that range takes its row's length and onV4l2.
        if (rows[i].command == command) {
            *onV4l2 = rows[i].onV4l2;
            return rows[i].length;
        }
    }
    // Property commands run every second number from the first. With first as USB_GET_BRIGHTNESS,
    // first + 4 is the third property's get; first + 1 has an odd offset and returns 0 here; first
    // + 2 * USB_PROPERTY_COUNT is past the range.
    const uint32_t first = set ? USB_SET_BRIGHTNESS : USB_GET_BRIGHTNESS;
    if (command >= first && command < first + 2 * USB_PROPERTY_COUNT && (command - first) % 2 == 0) {
        *onV4l2 = true;
        return kPropertyLength;
    }
    return 0;
}

// Node operations return a negative errno, so it is negated before the switch. For example -ENODEV
// gives USB_ERR_DEVICE_OFFLINE; 0, positive values and any unlisted errno give
// USB_ERR_NOT_SUPPORT.
int SdkError(int result)
{
    switch (-result) {
    case ENODEV:
    case ENOENT:
    case ENXIO:
        return USB_ERR_DEVICE_OFFLINE;
    case EINVAL:
    case ERANGE:
        return USB_ERR_PARAMETER;
    case EBUSY:
    case ENOMEM:
        return USB_ERR_ALLOC;
    default:
        return USB_ERR_NOT_SUPPORT;
    }
}

// Held by shared_ptr in the back end's map and by each call that uses it, so ResetBackend can drop
// it from the map while a call still runs on it.
struct Login
{
    CameraNode node;
    // Also guards fd, node and streamType, which ReopenLocked replaces.
    std::mutex mutex; // the node's ioctls
    // Set to -1 once ResetBackend has closed it.
    int fd = -1;
    int32_t streamType = 0; // command 3007
    // The capture the login's channels share; made at login, it follows the node's handle.
    std::shared_ptr<CaptureSource> source;
};

// Process-wide state behind TheBackend; every field is read and written under its mutex.
struct Backend
{
    std::mutex mutex;
    // IoLocked turns null into SystemIo().
    DeviceIo* io = nullptr; // null: the kernel
    // Empty means PresentNodes falls back to ListCameraNodes().
    std::function<std::vector<CameraNode>()> nodes;
    // Caches the device world's answer in active; while io is set, Active ignores both fields.
    bool decided = false;
    bool active = false;
    // Entries are erased only by ResetBackend, so an unplugged camera keeps its index and gets it
    // back when the same identity returns. Identity includes the devnode, so the same camera on
    // another node gets a new index.
    std::map<std::string, uint32_t> indexOfNode; // devnode + identity -> dwIndex
    // Starts at 1 because PresentNodes takes 0 to mean an identity it has not numbered yet.
    uint32_t nextIndex = 1;
    std::map<int, std::shared_ptr<Login>> logins;
    int nextLogin = 0;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Backend& TheBackend()
{
    static Backend backend;
    return backend;
}

// The caller must hold b.mutex, because b.io is read here.
DeviceIo& IoLocked(Backend& b)
{
    return b.io ? *b.io : SystemIo();
}

// For example devnode "/dev/video2", vid 1, pid 2, serial "S" and usbDevice "U" give
// "/dev/video2|1:2:S:U".
std::string Identity(const CameraNode& n)
{
    return n.devnode + '|' + std::to_string(n.vid) + ':' + std::to_string(n.pid) + ':' + n.serial + ':' +
           n.usbDevice;
}

// The nodes present now with their indices; an index stays with its node while it stays plugged.
std::vector<std::pair<uint32_t, CameraNode>> PresentNodes()
{
    Backend& b = TheBackend();
    std::function<std::vector<CameraNode>()> list;
    {
        // The lister is copied under the lock and called outside it, so a slow listing does not
        // hold up logins and configuration calls.
        std::lock_guard<std::mutex> lock(b.mutex);
        list = b.nodes;
    }
    const std::vector<CameraNode> nodes = list ? list() : ListCameraNodes();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::vector<std::pair<uint32_t, CameraNode>> out;
    for (const CameraNode& n : nodes) {
        // operator[] inserts 0 for an identity not seen before, which the next line numbers.
        uint32_t& index = b.indexOfNode[Identity(n)];
        if (index == 0) {
            index = b.nextIndex++;
        }
        out.emplace_back(index, n);
    }
    return out;
}

// Returns a shared copy, so the login outlives its removal from the map until the caller is done.
std::shared_ptr<Login> LoginOf(int loginId)
{
    Backend& b = TheBackend();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.logins.find(loginId);
    return it == b.logins.end() ? nullptr : it->second;
}

void FillInfo(tagUSB_DEVICE_INFO& info, uint32_t index, const CameraNode& n)
{
    // Zeroed first so fields the node does not fill are 0 and the copied strings start from an
    // empty buffer.
    std::memset(&info, 0, sizeof(info));
    info.dwSize = sizeof(info);
    info.dwIndex = index;
    info.dwVID = n.vid;
    info.dwPID = n.pid;
    keelson::copyBounded(info.szManufacturer, n.manufacturer);
    keelson::copyBounded(info.szDeviceName, n.name);
    keelson::copyBounded(info.szSerialNumber, n.serial);
    info.byChannel = 1;
    keelson::copyBounded(info.szDevicePath, n.path());
    info.byDeviceType = USB_DEVICE_TYPE_CAMERA;
    info.dwBCD = n.bcd;
    keelson::copyBounded(info.szParentId, n.parentId());
}

// A login whose node went away (ENODEV) serves again once the same camera is back, perhaps on another
// node: its handle is replaced. Called with the login's mutex held. False while the camera is away.
bool ReopenLocked(Login& login, DeviceIo& io)
{
    // PresentNodes takes the back end's mutex briefly inside the login's. A camera is matched on
    // vid, pid, serial, USB device and interface, not on devnode, so it is found again on a new
    // node. Only the first match is tried.
    for (const auto& entry : PresentNodes()) {
        const CameraNode& n = entry.second;
        if (n.vid != login.node.vid || n.pid != login.node.pid || n.serial != login.node.serial ||
            n.usbDevice != login.node.usbDevice || n.interfaceName != login.node.interfaceName) {
            continue;
        }
        // The new handle is opened and checked before the old one is closed, so a failure leaves
        // the login as it was.
        const int fd = io.open(n.devnode, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        // A null NodeInfo only checks that the node answers as a capture node.
        if (QueryNode(io, fd, nullptr) < 0) {
            io.close(fd);
            return false;
        }
        io.close(login.fd);
        login.fd = fd;
        login.node = n;
        // The shared capture reads the new handle on its next poll; setFd takes the capture's own
        // mutex.
        login.source->setFd(fd);
        SdkLog(3, "login on " + n.devnode + " serves again");
        return true;
    }
    return false;
}

} // namespace

bool Active()
{
    Backend& b = TheBackend();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // A test back end (io set) makes the SDK active whatever the device world says.
        if (b.io || b.decided) {
            return b.io || b.active;
        }
    }
    // Decided outside the lock: the world's first decision may ask udev.
    const bool real = usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real;
    std::lock_guard<std::mutex> lock(b.mutex);
    b.decided = true;
    b.active = real;
    return b.io || b.active;
}

void UseBackend(DeviceIo* io, std::function<std::vector<CameraNode>()> nodes)
{
    // Reset first, so logins made on the previous back end are closed through that back end's io.
    ResetBackend();
    Backend& b = TheBackend();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.io = io;
    // With a null io the lister is dropped too, so the kernel's listing is used again; decided and
    // active are kept.
    b.nodes = io ? std::move(nodes) : nullptr;
}

void ResetBackend()
{
    Backend& b = TheBackend();
    std::map<int, std::shared_ptr<Login>> logins;
    DeviceIo* io;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // Logins are moved out under the lock and closed outside it, so stopping their capture
        // threads does not hold the back end's mutex.
        logins.swap(b.logins);
        b.indexOfNode.clear();
        b.nextIndex = 1;
        b.nextLogin = 0;
        io = &IoLocked(b);
    }
    for (auto& entry : logins) {
        // The capture is closed before its handle, so its thread has stopped polling the fd by the
        // time it is closed.
        entry.second->source->close();
        std::lock_guard<std::mutex> lock(entry.second->mutex);
        if (entry.second->fd >= 0) {
            io->close(entry.second->fd);
            entry.second->fd = -1;
        }
    }
}

int SdkDeviceCount(Call& call)
{
    // The count is cameras plus microphones, in the same order SdkEnumDevices fills them.
    const int cameras = static_cast<int>(PresentNodes().size());
    const int microphones = MicrophoneCount();
    SdkLog(3, "V4L2 cameras " + std::to_string(cameras) + ", microphones " + std::to_string(microphones));
    return call.ok(cameras + microphones);
}

int SdkEnumDevices(Call& call, int count, tagUSB_DEVICE_INFO* devices)
{
    const auto nodes = PresentNodes();
    // devices must hold count entries. With count 5 and 2 cameras, entries 0 and 1 are cameras, 2
    // to 4 are zeroed, then FillMicrophones gets devices + 2 with room for 3.
    for (int i = 0; i < count; ++i) {
        if (i < static_cast<int>(nodes.size())) {
            FillInfo(devices[i], nodes[size_t(i)].first, nodes[size_t(i)].second);
        } else {
            std::memset(&devices[i], 0, sizeof(tagUSB_DEVICE_INFO));
        }
    }
    // The cameras' microphones after the cameras.
    const int cameras = count < static_cast<int>(nodes.size()) ? count : static_cast<int>(nodes.size());
    [[maybe_unused]] const int microphones = FillMicrophones(devices + cameras, count - cameras);
    // The result is 1 however many entries were filled.
    return call.ok(1, KEELSON_JOURNAL_TEXT("count=" + std::to_string(count) +
                                           " present=" + std::to_string(nodes.size()) +
                                           " microphones=" + std::to_string(microphones)));
}

int SdkLogin(Call& call, const UsbLoginRequest& request, UsbLoginResult* result)
{
    const std::string serial = keelson::readBounded(request.szSerialNumber);
    const std::string what = "index=" + std::to_string(request.dwDevIndex) +
                             " vid=" + std::to_string(request.dwVID) +
                             " pid=" + std::to_string(request.dwPID) + " serial=" + serial;
    const CameraNode* node = nullptr;
    const auto nodes = PresentNodes();
    // Indices are unique in PresentNodes' result, so at most one entry matches.
    for (const auto& entry : nodes) {
        if (entry.first == request.dwDevIndex) {
            node = &entry.second;
        }
    }
    // The request's serial field is bounded, so the node's serial is cut to the same length before
    // comparing: with a 32-byte field, only its first 31 characters count.
    if (!node || node->vid != request.dwVID || node->pid != request.dwPID ||
        node->serial.substr(0, sizeof(request.szSerialNumber) - 1) != serial) {
        return call.fail(USB_ERR_DEVICE_NOT_FOUND, -1, KEELSON_JOURNAL_TEXT(what));
    }
    Backend& b = TheBackend();
    DeviceIo* io;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        io = &IoLocked(b);
    }
    // Non-blocking: a capture thread must never sleep inside DQBUF while a stop waits for it.
    const int fd = io->open(node->devnode, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        // A node that vanished between listing and open reports USB_ERR_DEVICE_NOT_FOUND, like a
        // wrong index.
        return call.fail(SdkError(fd) == USB_ERR_DEVICE_OFFLINE ? USB_ERR_DEVICE_NOT_FOUND : SdkError(fd), -1,
                         KEELSON_JOURNAL_TEXT(what + " open " + node->devnode + ": " + std::strerror(-fd)));
    }
    NodeInfo info;
    const int r = QueryNode(*io, fd, &info);
    if (r < 0) {
        io->close(fd);
        return call.fail(USB_ERR_DEVICE_NOT_FOUND, -1,
                         KEELSON_JOURNAL_TEXT(what + " " + node->devnode + " is no capture node"));
    }
    auto login = std::make_shared<Login>();
    login->node = *node;
    login->fd = fd;
    // The capture shares the login's io and handle; ReopenLocked moves it to a new handle with
    // setFd.
    login->source = std::make_shared<CaptureSource>(*io, fd);
    int id;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // Ids count up from 0 and are not reused until ResetBackend.
        id = b.nextLogin++;
        b.logins[id] = login;
    }
    // The caller's dwSize survives the memset.
    const uint32_t size = result->dwSize;
    std::memset(result, 0, sizeof(*result));
    result->dwSize = size;
    result->byDeviceType = USB_DEVICE_TYPE_CAMERA;
    result->byChannel = 1;
    keelson::copyBounded(result->szDeviceName, node->name);
    result->dwBCD = node->bcd;
    SdkLog(3, "login " + std::to_string(id) + ": " + what + " on " + node->devnode);
    return call.ok(id, KEELSON_JOURNAL_TEXT(what));
}

namespace {

// What both configuration calls check before they reach the node: the login, the command's record
// and the caller's buffer of `bufferSize` bytes. Null when the call has failed.
std::shared_ptr<Login> CommandLogin(Call& call, int loginId, uint32_t command, bool set, bool hasBuffer,
                                    uint32_t bufferSize, uint32_t* length, DeviceIo** io)
{
    // Checks run in a fixed order: login, known command, buffer present, exact size, then V4L2
    // support. USB_GET_ROTATE with the right size fails "not on a V4L2 camera"; with a wrong size
    // it fails USB_ERR_BUF_SIZE first.
    std::shared_ptr<Login> login = LoginOf(loginId);
    if (!login) {
        call.fail(USB_ERR_USER_NOT_EXIST, 0);
        return nullptr;
    }
    bool onV4l2 = false;
    *length = RecordLength(command, set, &onV4l2);
    if (*length == 0) {
        call.fail(USB_ERR_NOT_SUPPORT, 0);
        return nullptr;
    }
    if (!hasBuffer) {
        call.fail(USB_ERR_PARAMETER, 0);
        return nullptr;
    }
    if (bufferSize != *length) {
        call.fail(USB_ERR_BUF_SIZE, 0,
                  KEELSON_JOURNAL_TEXT("length=" + std::to_string(bufferSize) +
                                       " expected=" + std::to_string(*length)));
        return nullptr;
    }
    if (!onV4l2) {
        call.fail(USB_ERR_NOT_SUPPORT, 0, KEELSON_JOURNAL_TEXT("not on a V4L2 camera"));
        return nullptr;
    }
    Backend& b = TheBackend();
    std::lock_guard<std::mutex> lock(b.mutex);
    *io = &IoLocked(b);
    return login;
}

// Runs one command on the login's node; a node that went away is opened again once when the same
// camera is back. Called with the login's mutex held.
int OnNodeLocked(Login& login, DeviceIo& io, const std::function<int()>& command)
{
    // Retried once at most: a second -ENODEV, or any other error, is returned as it is.
    int r = command();
    if (r == -ENODEV && ReopenLocked(login, io)) {
        r = command();
    }
    return r;
}

} // namespace

int SdkGetConfig(Call& call, int loginId, uint32_t command, UsbConfigOutputInfo* output)
{
    uint32_t length = 0;
    DeviceIo* io = nullptr;
    const std::shared_ptr<Login> login =
        CommandLogin(call, loginId, command, false, output && output->lpOutBuffer,
                     output ? output->dwOutBufferSize : 0, &length, &io);
    if (!login) {
        return 0;
    }
    // A scratch record, so that a refused read leaves the caller's buffer as it was.
    std::vector<uint8_t> record(length, 0);
    std::string detail;
    std::lock_guard<std::mutex> lock(login->mutex);
    const int r = OnNodeLocked(*login, *io, [&] {
        switch (command) {
        case USB_GET_VIDEO_CAP: {
            const int n = ReadVideoCaps(*io, login->fd, reinterpret_cast<UsbVideoCap*>(record.data()),
                                        USB_VIDEO_CAP_COUNT);
            detail = "entries=" + std::to_string(n);
            return n;
        }
        case USB_GET_VIDEO_PARAM:
            return ReadVideoParam(*io, login->fd, reinterpret_cast<UsbVideoParam*>(record.data()));
        case USB_GET_PROPERTY_CAP:
            return ReadPropertyCaps(*io, login->fd, reinterpret_cast<UsbPropertyCap*>(record.data()));
        // Only property commands reach here: the other get commands pass RecordLength only with
        // onV4l2 false and are refused earlier.
        default: {
            auto* p = reinterpret_cast<tagUSB_VIDEO_PROPERTY*>(record.data());
            const int n = GetProperty(*io, login->fd, command, p);
            // Built even when GetProperty fails, then from the zeroed scratch record.
            detail = "value=" + std::to_string(p->lValue) + " mode=" + std::to_string(p->byMode);
            return n;
        }
        }
    });
    if (r < 0) {
        return call.fail(SdkError(r), 0, KEELSON_JOURNAL_TEXT(detail + " " + std::strerror(-r)));
    }
    // Copied only on success, exactly length bytes.
    std::memcpy(output->lpOutBuffer, record.data(), length);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

int SdkSetConfig(Call& call, int loginId, uint32_t command, const UsbConfigInputInfo* input)
{
    uint32_t length = 0;
    DeviceIo* io = nullptr;
    const std::shared_ptr<Login> login =
        CommandLogin(call, loginId, command, true, input && (input->dwInBufferSize == 0 || input->lpInBuffer),
                     input ? input->dwInBufferSize : 0, &length, &io);
    if (!login) {
        return 0;
    }
    // input is non-null here, because a null input failed the buffer check.
    const auto* in = static_cast<const uint8_t*>(input->lpInBuffer);
    std::string detail;
    std::lock_guard<std::mutex> lock(login->mutex);
    const int r = OnNodeLocked(*login, *io, [&] {
        switch (command) {
        case USB_SET_VIDEO_PARAM: {
            UsbVideoParam p;
            // Copied into a local instead of cast, so the caller's buffer needs no alignment.
            std::memcpy(&p, in, sizeof(p));
            detail = "type=" + std::to_string(p.dwStreamType) + " " + std::to_string(p.dwWidth) + "x" +
                     std::to_string(p.dwHeight) + "@" + std::to_string(p.dwFrameRate);
            // While channels stream the camera, its capture changes format with them.
            return login->source->setFormat(p);
        }
        case USB_SET_STREAM_PARAM: {
            UsbStreamParam p;
            std::memcpy(&p, in, sizeof(p));
            detail = "type=" + std::to_string(p.dwStreamType);
            // A stream type without a pixel format fails -EINVAL, reported as USB_ERR_PARAMETER.
            if (PixelFormatOfStreamType(p.dwStreamType) == 0) {
                return -EINVAL;
            }
            // Only stored on the login; the node is not touched.
            login->streamType = p.dwStreamType;
            return 0;
        }
        default: {
            tagUSB_VIDEO_PROPERTY p;
            std::memcpy(&p, in, sizeof(p));
            detail = "value=" + std::to_string(p.lValue) + " mode=" + std::to_string(p.byMode);
            return SetProperty(*io, login->fd, command, p);
        }
        }
    });
    if (r < 0) {
        return call.fail(SdkError(r), 0, KEELSON_JOURNAL_TEXT(detail + " " + std::strerror(-r)));
    }
    SdkLog(4, "set " + std::to_string(command) + " " + detail);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

std::shared_ptr<CaptureSource> SourceOfLogin(int loginId)
{
    const std::shared_ptr<Login> login = LoginOf(loginId);
    // Null for an unknown login; otherwise the same capture every channel of that login shares.
    return login ? login->source : nullptr;
}

int SdkErrorOf(int result)
{
    return SdkError(result);
}

} // namespace v4l2
} // namespace trellis
