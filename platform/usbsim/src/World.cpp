/*
 * Builds the set of simulated devices on the bus, either from a JSON device list or from built-in
 * defaults, and keeps the bus in line with that list. ParseDevices checks the whole list before
 * anything changes, Apply unplugs managed devices that are no longer described and plugs new ones,
 * and ApplyFile chains the two for a file. EnsureStarted does this once unless a test has taken
 * over. When the list comes from a file, it also starts a FileWatcher that reapplies the file
 * whenever its bytes change. All shared state lives in one static WorldState behind a mutex.
 */
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <cstdio>
#include <cstdlib>

#include "keelson/Log.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbSimTestControl.h"

namespace usbsim {

namespace {

// Texts longer than this are refused: no field of a device record is larger.
constexpr int kMaxText = 259;

// Two descriptions match when SameIdentity holds and all of these fields are equal. Apply keeps a
// plugged device only on a match, so changing any of these fields replugs the device.
bool SameDescription(const DeviceDesc& a, const DeviceDesc& b)
{
    return SameIdentity(a, b) && a.name == b.name && a.manufacturer == b.manufacturer
           && a.parentId == b.parentId && a.channel == b.channel && a.bcd == b.bcd && a.model == b.model
           && a.videoFormats == b.videoFormats && a.deviceKind == b.deviceKind
           && a.whiteBalanceOutcome == b.whiteBalanceOutcome && a.audioFormats == b.audioFormats
           && a.volume == b.volume && a.soundCard == b.soundCard && a.endpoint == b.endpoint;
}

// Watches the device file by polling its contents. The poll runs on the wall clock on purpose: the
// file is edited by a person, and a virtual test clock must neither speed the poll up into a busy loop
// nor stop it.
class FileWatcher
{
public:
    explicit FileWatcher(std::string path)
        : m_path(std::move(path))
    {
        // The first read is taken before the thread starts, so only later changes make the watcher
        // reapply the file.
        m_last = ReadAll();
        // The thread uses this, so the destructor must join it before any member goes away.
        m_thread = std::thread([this] { run(); });
    }

    ~FileWatcher()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    QByteArray ReadAll(bool* ok = nullptr) const
    {
        QFile file(QString::fromStdString(m_path));
        const bool opened = file.open(QIODevice::ReadOnly);
        if (ok) {
            *ok = opened;
        }
        // Reads at most 4 MiB and one byte, so changes past that point are not seen.
        return opened ? file.read(4 * 1024 * 1024 + 1) : QByteArray();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for returns false on a timeout, so the file is polled every 250 ms until m_stop is
        // set; the destructor's notify ends a wait at once.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; })) {
            // The mutex is released during the read and the apply, so the destructor can set
            // m_stop meanwhile and then wait in join for the current apply to end.
            lock.unlock();
            bool ok = false;
            const QByteArray text = ReadAll(&ok);
            // A file that is missing for the moment (an editor replacing it) changes nothing.
            if (ok && text != m_last) {
                m_last = text;
                World::ApplyFile(m_path);
            }
            lock.lock();
        }
    }

    static constexpr int kPollMs = 250;
    std::string m_path;
    QByteArray m_last;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

struct WorldState
{
    std::mutex mutex;
    bool started = false;
    bool takenOver = false;
    // Each device that Apply plugged, paired with the id the bus gave it. The next list is
    // compared against these pairs.
    std::vector<std::pair<DeviceDesc, DeviceId>> managed;
    // Owned here: created by EnsureStarted and deleted only through StopWatcher.
    FileWatcher* watcher = nullptr;

    ~WorldState() { StopWatcher(watcher); }

    // Stops a watcher taken out of the state; called without the mutex, which its reload takes.
    static void StopWatcher(FileWatcher*& w)
    {
        delete w;
        w = nullptr;
    }
};

WorldState& State()
{
    // The bus is made first so that it outlives the state: the watcher, stopped by the state's
    // destructor at exit, may be plugging into the bus until then.
    Bus::Instance();
    static WorldState state;
    return state;
}

bool ReadInt(const QJsonObject& o, const char* key, int64_t min, int64_t max, int64_t& out, std::string& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    int64_t n = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A fractional value fails the round trip through int64_t: 3.5 becomes 3, which is not
        // equal to 3.5.
        if (d != static_cast<double>(static_cast<int64_t>(d))) {
            error = std::string("\"") + key + "\" is not an integer";
            return false;
        }
        n = static_cast<int64_t>(d);
    } else if (v.isString()) {
        bool ok = false;
        // Base 0 lets the prefix choose the base, as in C.
        n = v.toString().toLongLong(&ok, 0); // "0x2E1A" or "11802"
        if (!ok) {
            error = std::string("\"") + key + "\" is not a number";
            return false;
        }
    } else {
        error = std::string("\"") + key + "\" is not a number";
        return false;
    }
    // An absent key returns earlier and leaves out untouched; only a value that is present is
    // range-checked and stored.
    if (n < min || n > max) {
        error = std::string("\"") + key + "\" is out of range";
        return false;
    }
    out = n;
    return true;
}

// An optional integer key into a field; an absent key keeps the field's default.
template <typename T>
bool ReadField(const QJsonObject& o, const char* key, int64_t min, int64_t max, T& field, std::string& error)
{
    int64_t n = field;
    if (!ReadInt(o, key, min, max, n, error)) {
        return false;
    }
    field = static_cast<T>(n);
    return true;
}

bool ReadText(const QJsonObject& o, const char* key, std::string& out, std::string& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    if (!v.isString()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    const QByteArray bytes = v.toString().toUtf8();
    // The limit counts UTF-8 bytes, not characters: 130 two-byte characters make 260 bytes and are
    // refused.
    if (bytes.size() > kMaxText) {
        error = std::string("\"") + key + "\" is too long";
        return false;
    }
    out = bytes.toStdString();
    return true;
}

// Takes a number or one of four names in any case. A missing value reads as an empty string and
// fails, and numbers are held to the same range as the names. This function sets no error text, so
// the caller supplies one.
bool ReadStreamType(const QJsonValue& v, int32_t& out)
{
    if (v.isDouble()) {
        out = v.toInt();
    } else {
        const QString s = v.toString().toUpper();
        if (s == QLatin1String("MJPEG")) {
            out = StreamMjpeg;
        } else if (s == QLatin1String("H264")) {
            out = StreamH264;
        } else if (s == QLatin1String("YUY2")) {
            out = StreamYuy2;
        } else if (s == QLatin1String("NV12")) {
            out = StreamNv12;
        } else {
            return false;
        }
    }
    return out >= StreamMjpeg && out <= StreamNv12;
}

bool ParseDevice(const QJsonObject& o, int index, DeviceDesc& d, std::string& error)
{
    const QString kind = o.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("camera")) {
        d.kind = DeviceKind::Camera;
    } else if (kind == QLatin1String("microphone")) {
        d.kind = DeviceKind::Microphone;
    } else if (kind == QLatin1String("speaker")) {
        d.kind = DeviceKind::Speaker;
    } else {
        error = "unknown \"kind\"";
        return false;
    }
    if (!ReadField(o, "vid", 0, 0xFFFF, d.vid, error) || !ReadField(o, "pid", 0, 0xFFFF, d.pid, error)) {
        return false;
    }
    // A zero vid or pid is refused, except for speakers.
    if (d.kind != DeviceKind::Speaker && (d.vid == 0 || d.pid == 0)) {
        error = "\"vid\" and \"pid\" must be given and nonzero";
        return false;
    }
    if (!ReadField(o, "channel", 0, 255, d.channel, error) || !ReadField(o, "bcd", 0, 0xFFFF, d.bcd, error)
        || !ReadField(o, "deviceKind", 0, 0xFFFF, d.deviceKind, error)
        || !ReadField(o, "whiteBalanceOutcome", 0, 0xFFFF, d.whiteBalanceOutcome, error)
        || !ReadField(o, "volume", 0, 100, d.volume, error)) {
        return false;
    }
    if (!ReadText(o, "serial", d.serial, error) || !ReadText(o, "name", d.name, error)
        || !ReadText(o, "manufacturer", d.manufacturer, error) || !ReadText(o, "path", d.path, error)
        || !ReadText(o, "parent", d.parentId, error) || !ReadText(o, "model", d.model, error)
        || !ReadText(o, "soundCard", d.soundCard, error) || !ReadText(o, "endpoint", d.endpoint, error)) {
        return false;
    }
    if (d.path.empty()) {
        // Without a path the device gets one from its kind and its 0-based place in the list, for
        // example usbsim/camera/2 for the third entry.
        d.path = "usbsim/" + kind.toStdString() + "/" + std::to_string(index);
    }
    const QJsonValue formats = o.value(QLatin1String("formats"));
    if (!formats.isUndefined()) {
        if (!formats.isArray()) {
            error = "\"formats\" is not a list";
            return false;
        }
        for (const QJsonValue& fv : formats.toArray()) {
            const QJsonObject fo = fv.toObject();
            VideoFormat f;
            int64_t w = 0;
            int64_t h = 0;
            // An absent width or height passes ReadInt and stays 0, so the zero checks catch
            // missing keys. In that case error is still empty and the general message is used.
            if (!ReadStreamType(fo.value(QLatin1String("type")), f.streamType)
                || !ReadInt(fo, "width", 1, 16384, w, error) || !ReadInt(fo, "height", 1, 16384, h, error)
                || w == 0 || h == 0 || !fo.value(QLatin1String("fps")).isArray()) {
                if (error.empty()) {
                    error = "a video format needs \"type\", \"width\", \"height\" and \"fps\"";
                }
                return false;
            }
            f.width = static_cast<int32_t>(w);
            f.height = static_cast<int32_t>(h);
            for (const QJsonValue& r : fo.value(QLatin1String("fps")).toArray()) {
                if (!r.isDouble() || r.toInt() <= 0 || r.toInt() > 240) {
                    error = "a frame rate is not a number from 1 to 240";
                    return false;
                }
                f.frameRates.push_back(r.toInt());
            }
            if (f.frameRates.empty() || f.frameRates.size() > 50) {
                error = "a video format needs 1 to 50 frame rates";
                return false;
            }
            d.videoFormats.push_back(f);
        }
        if (d.videoFormats.size() > 100) {
            error = "more than 100 video formats";
            return false;
        }
    }
    const QJsonValue audio = o.value(QLatin1String("audioFormats"));
    if (!audio.isUndefined()) {
        if (!audio.isArray()) {
            error = "\"audioFormats\" is not a list";
            return false;
        }
        for (const QJsonValue& av : audio.toArray()) {
            const QJsonObject ao = av.toObject();
            int64_t ch = 0;
            int64_t rate = 0;
            int64_t bits = 0;
            // As with video formats, missing keys leave a zero that the checks after ReadInt
            // refuse.
            if (!ReadInt(ao, "channels", 1, 8, ch, error) || !ReadInt(ao, "rate", 1000, 384000, rate, error)
                || !ReadInt(ao, "bits", 8, 32, bits, error) || ch == 0 || rate == 0 || bits == 0) {
                if (error.empty()) {
                    error = "an audio format needs \"channels\", \"rate\" and \"bits\"";
                }
                return false;
            }
            AudioFormat f;
            f.channels = static_cast<uint16_t>(ch);
            f.sampleRate = static_cast<uint32_t>(rate);
            f.bitsPerSample = static_cast<uint16_t>(bits);
            d.audioFormats.push_back(f);
        }
        if (d.audioFormats.size() > 100) {
            error = "more than 100 audio formats";
            return false;
        }
    }
    // A speaker without a soundCard or endpoint takes its name for both.
    if (d.kind == DeviceKind::Speaker) {
        if (d.soundCard.empty()) {
            d.soundCard = d.name;
        }
        if (d.endpoint.empty()) {
            d.endpoint = d.name;
        }
    }
    return true;
}

} // namespace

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
        // The parent id is built from the pid in four upper-case hex digits and the serial.
        std::snprintf(parent, sizeof(parent), "USB\\VID_2E1A&PID_%04X\\%s", pid, serial);
        d.parentId = parent;
        return d;
    };
    std::vector<DeviceDesc> out;
    DeviceDesc cam1 = device(
        DeviceKind::Camera, 0x4C01, "DC5F5FFC_N200_0001", "Vistro N200",
        "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#7&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    cam1.channel = 1;
    cam1.bcd = 0x0102;
    cam1.model = "pro";
    cam1.deviceKind = 1;
    out.push_back(cam1);

    DeviceDesc cam2 = device(
        DeviceKind::Camera, 0x4C05, "C8200000_L100_0002", "Vistro L100",
        "\\\\?\\usb#vid_2e1a&pid_4c05&mi_00#7&5e6f7a8b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    cam2.channel = 2;
    cam2.bcd = 0x0100;
    cam2.model = "lite";
    out.push_back(cam2);

    DeviceDesc mic = device(
        DeviceKind::Microphone, 0x4C01, "DC5F5FFC_N200_0001", "Vistro N200 Audio",
        "\\\\?\\usb#vid_2e1a&pid_4c01&mi_02#7&1a2b3c4d&0&0002#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave");
    // The microphone takes the first camera's parent id, so the two share a parent.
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

bool World::ParseDevices(const std::string& text, std::vector<DeviceDesc>& out, std::string& error)
{
    const QByteArray bytes = QByteArray::fromStdString(text).trimmed();
    // Text that is empty or only whitespace is a valid empty list; applying it unplugs every
    // managed device.
    if (bytes.isEmpty()) {
        out.clear();
        return true;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (doc.isNull()) {
        error = "not JSON: " + parseError.errorString().toStdString() + " at offset "
                + std::to_string(parseError.offset);
        return false;
    }
    QJsonArray list;
    // Accepts either a bare array or an object holding a devices array.
    if (doc.isArray()) {
        list = doc.array();
    } else if (doc.object().value(QLatin1String("devices")).isArray()) {
        list = doc.object().value(QLatin1String("devices")).toArray();
    } else {
        error = "no \"devices\" list";
        return false;
    }
    std::vector<DeviceDesc> parsed;
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            error = "device " + std::to_string(i) + " is not an object";
            return false;
        }
        DeviceDesc d;
        std::string why;
        if (!ParseDevice(list.at(i).toObject(), i, d, why)) {
            error = "device " + std::to_string(i) + ": " + why;
            return false;
        }
        for (const auto& other : parsed) {
            // Two entries with the same identity make the whole list fail.
            if (SameIdentity(other, d)) {
                error = "device " + std::to_string(i) + " repeats an earlier device";
                return false;
            }
        }
        parsed.push_back(d);
    }
    // out is replaced only when every entry parsed, so a failure leaves the caller's list as it
    // was.
    out = std::move(parsed);
    return true;
}

// Any failure is logged and leaves the plugged devices as they are: an unreadable file, a file
// over 4 MiB, bad JSON or a bad entry. error is optional.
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

// Runs under the world mutex in two passes. First, each managed device is kept only if some new
// description matches it exactly and the bus still knows its id; otherwise it is unplugged. Then
// each description with no kept match is plugged and recorded. For example, renaming a camera
// unplugs the old one and plugs one with a new id.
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
        // A managed device whose id the bus no longer finds is not kept, so the second pass plugs
        // it anew.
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

void World::EnsureStarted()
{
    WorldState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.started || s.takenOver) {
            return;
        }
        // started is set before any device is applied, so a concurrent caller returns at once and
        // only the first caller loads devices.
        s.started = true;
    }
    const char* env = std::getenv("VISTRO_DEVICES");
    // When the environment variable is unset or empty, the defaults are plugged and no watcher is
    // started.
    if (!env || !*env) {
        KLOG_INFO("No VISTRO_DEVICES: plugging the built-in devices");
        Apply(DefaultDevices());
        return;
    }
    const std::string path(env);
    KLOG_INFO("Devices from %s", path.c_str());
    // A failed first load is only logged. The watcher still starts, so a later fix to the file
    // gets applied.
    ApplyFile(path);
    std::lock_guard<std::mutex> lock(s.mutex);
    // The watcher is stored under the lock, so Stop and the destructor find it.
    s.watcher = new FileWatcher(path);
}

void World::Stop()
{
    WorldState& s = State();
    FileWatcher* watcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The watcher is swapped out under the lock and deleted after the lock is released. Its
        // thread may be inside ApplyFile waiting for this mutex, so joining it while holding the
        // lock would never finish.
        std::swap(watcher, s.watcher);
    }
    WorldState::StopWatcher(watcher);
}

namespace test {

// takenOver is set first so EnsureStarted does nothing. The managed list is then forgotten and the
// watcher stopped, so the file cannot plug devices back, and finally every device on the bus is
// unplugged.
void TakeOverWorld()
{
    WorldState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.takenOver = true;
        s.managed.clear();
    }
    World::Stop();
    Bus::Instance()->unplugAll();
}

// Clears both flags, so the next EnsureStarted loads the devices again.
void ReleaseWorld()
{
    WorldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.takenOver = false;
    s.started = false;
}

} // namespace test

} // namespace usbsim
