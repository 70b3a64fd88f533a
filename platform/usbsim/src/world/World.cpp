// The world of a running program: which devices it plugged from the device file (or the built-in
// list), and the watcher that follows the file.
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "keelson/Log.h"
#include "keelson/ProcessThreads.h"
#include "usbsim/Bus.h"
#include "usbsim/DeviceWorld.h"
#include "usbsim/World.h"
#include "world/FileWatcher.h"
#include "world/WorldState.h"

namespace usbsim {

namespace {

// Apply keeps a plugged device only when some new description matches it here, so a change in any
// one of these fields unplugs the device and plugs it again.
bool SameDescription(const DeviceDesc& a, const DeviceDesc& b)
{
    return SameIdentity(a, b) && a.name == b.name && a.manufacturer == b.manufacturer &&
           a.parentId == b.parentId && a.channel == b.channel && a.bcd == b.bcd && a.model == b.model &&
           a.videoFormats == b.videoFormats && a.deviceKind == b.deviceKind &&
           a.whiteBalanceOutcome == b.whiteBalanceOutcome && a.audioFormats == b.audioFormats &&
           a.volume == b.volume && a.soundCard == b.soundCard && a.endpoint == b.endpoint;
}

} // namespace

WorldState& State()
{
    // The bus is made first so that it outlives the state: the watcher, stopped by the state's
    // destructor at exit, may be plugging into the bus until then.
    Bus::Instance();
    static WorldState state;
    return state;
}

// Four devices: two cameras, a microphone on the first camera's parent and a speaker.
std::vector<DeviceDesc> World::DefaultDevices()
{
    // Every built-in device is the maker's, on a parent of its own unless it shares one.
    auto device = [](DeviceKind kind, uint16_t pid, const char* serial, const char* name, const char* path) {
        DeviceDesc d;
        d.kind = kind;
        d.vid = 0x2E1A;
        d.pid = pid;
        d.serial = serial;
        d.name = name;
        d.manufacturer = "Vistro";
        d.path = path;
        char parent[64];
        // For example, pid 0x4C05 and serial "C8200000_L100_0002" give
        // "USB\VID_2E1A&PID_4C05\C8200000_L100_0002"; %04X pads the pid to four capital hex
        // digits.
        std::snprintf(parent, sizeof(parent), "USB\\VID_2E1A&PID_%04X\\%s", pid, serial);
        d.parentId = parent;
        return d;
    };
    std::vector<DeviceDesc> out;
    DeviceDesc cam1 = device(DeviceKind::Camera, 0x4C01, "DC5F5FFC_N200_0001", "Vistro N200",
                             "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-"
                             "00a0c9223196}\\global");
    cam1.channel = 1;
    cam1.bcd = 0x0102;
    cam1.model = "pro";
    cam1.deviceKind = 1;
    out.push_back(cam1);

    DeviceDesc cam2 = device(DeviceKind::Camera, 0x4C05, "C8200000_L100_0002", "Vistro L100",
                             "\\\\?\\usb#vid_2e1a&pid_4c05&mi_00#7&5e6f7a8b&0&0000#{65e8773d-8f56-11d0-a3b9-"
                             "00a0c9223196}\\global");
    cam2.channel = 2;
    cam2.bcd = 0x0100;
    cam2.model = "lite";
    out.push_back(cam2);

    DeviceDesc mic = device(
        DeviceKind::Microphone, 0x4C01, "DC5F5FFC_N200_0001", "Vistro N200 Audio",
        "\\\\?\\usb#vid_2e1a&pid_4c01&mi_02#7&1a2b3c4d&0&0002#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave");
    mic.parentId = cam1.parentId;
    mic.channel = 1;
    mic.bcd = 0x0102;
    out.push_back(mic);

    DeviceDesc speaker = device(DeviceKind::Speaker, 0x5A01, "SPK0001", "Vistro Speaker", "usbsim/speaker/0");
    speaker.soundCard = "Vistro USB Audio";
    speaker.endpoint = "Speakers (Vistro USB Audio)";
    speaker.volume = 60;
    out.push_back(speaker);
    return out;
}

// Only a file that opens, is at most 4 MiB and parses changes the world; on any failure the reason
// is logged, copied to error when given, and the plugged devices stay as they are.
bool World::ApplyFile(const std::string& path, std::string* error)
{
    QFile file(QString::fromStdString(path));
    std::string why;
    std::vector<DeviceDesc> devices;
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot read the file";
    } else if (file.size() > 4 * 1024 * 1024) {
        why = "the file is larger than 4 MiB";
    } else if (ParseDevices(file.readAll().toStdString(), devices, why)) {
        Apply(devices);
        return true;
    }
    KLOG_ERROR("Device file %s left unused: %s; the devices stay as they are", path.c_str(), why.c_str());
    if (error) {
        *error = why;
    }
    return false;
}

// Reconciles the plugged devices with the list under the state's mutex. For example, with A and B
// plugged and a list of A' (A with a new name) and B, A is unplugged, B is kept and A' is plugged.
// Two equal descriptions in the list plug only one device, because the second finds the first
// already kept.
void World::Apply(const std::vector<DeviceDesc>& devices)
{
    WorldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Bus* bus = Bus::Instance();
    std::vector<std::pair<DeviceDesc, DeviceId>> kept;
    for (const auto& m : s.managed) {
        bool listed = false;
        for (const auto& d : devices) {
            listed = listed || SameDescription(d, m.first);
        }
        // A device that is no longer on the bus is dropped here and plugged again below.
        if (listed && bus->find(m.second)) {
            kept.push_back(m);
        } else {
            bus->unplug(m.second);
        }
    }
    for (const auto& d : devices) {
        bool present = false;
        for (const auto& k : kept) {
            present = present || SameDescription(d, k.first);
        }
        if (!present) {
            kept.emplace_back(d, bus->plug(d));
        }
    }
    s.managed = std::move(kept);
}

// started is set before any work, so a concurrent or later call returns at once, even in the real
// world where nothing is plugged. A taken-over world never starts until the test releases it.
void World::EnsureStarted()
{
    WorldState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.started || s.takenOver) {
            return;
        }
        s.started = true;
    }
    // On the machine's own devices the real back ends list them; nothing simulated joins them.
    if (ChosenDeviceWorld() == DeviceWorld::Real) {
        return;
    }
    const char* env = std::getenv("VISTRO_DEVICES");
    if (!env || !*env) {
        KLOG_INFO("No VISTRO_DEVICES: plugging the built-in devices");
        Apply(DefaultDevices());
        return;
    }
    const std::string path(env);
    KLOG_INFO("Devices from %s", path.c_str());
    // The watcher starts even when this first apply fails, so a later correction of the file is
    // picked up.
    ApplyFile(path);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The watcher's reload takes this mutex in Apply, so it simply waits until the lock is
        // released here.
        s.watcher = new FileWatcher(path);
    }
    // The world lives until the statics go: the program ends its watcher before main returns.
    keelson::RegisterThreadStopper([] { World::Stop(); });
}

// The watcher is taken out under the mutex but deleted outside it: its thread may be waiting for
// that mutex in Apply, and joining it while holding the lock would never end.
void World::Stop()
{
    WorldState& s = State();
    FileWatcher* watcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::swap(watcher, s.watcher);
    }
    WorldState::StopWatcher(watcher);
}

} // namespace usbsim
