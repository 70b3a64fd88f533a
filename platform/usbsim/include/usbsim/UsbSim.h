#pragma once
// The simulated USB world: a process-wide bus of cameras, microphones and speakers that the camera SDK
// (Trellis), the audio library (Murmel), the device-change services and the burner share.
//
// Devices are plugged and unplugged through the Bus. Each device object is shared (std::shared_ptr):
// a caller may keep one after an unplug; it then reports plugged() == false and every operation of it
// answers Status::Unplugged. All operations are thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbsim {

enum class DeviceKind
{
    Camera,
    Microphone,
    Speaker
};

// Outcome of a device operation.
enum class Status
{
    Ok,
    Unplugged,    // the device is gone
    NotSupported, // unknown command, value or combination; an unsupported property or register
    BadValue,     // value outside the property's range
    Order         // the private protocol was driven out of order
};

// Stream-type codes as the SDK names them.
enum StreamType : int32_t
{
    StreamPcm = 1,
    StreamMjpeg = 101,
    StreamH264 = 102,
    StreamYuy2 = 103,
    StreamNv12 = 104
};

struct VideoFormat
{
    int32_t streamType = StreamMjpeg;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> frameRates; // in the order the device lists them
};

// The current stream of a camera (set by 3004).
struct VideoMode
{
    int32_t streamType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
};

struct AudioFormat
{
    uint16_t channels = 1;
    uint32_t sampleRate = 16000;
    uint16_t bitsPerSample = 16;
};

bool operator==(const VideoFormat& a, const VideoFormat& b);
bool operator==(const VideoMode& a, const VideoMode& b);
bool operator==(const AudioFormat& a, const AudioFormat& b);

// One property of a camera; index k belongs to get command 3015 + 2k (set 3016 + 2k).
struct Property
{
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 1;
    int32_t def = 0;
    uint8_t mode = 0;      // 0 not adjustable, 3 automatic and manual, other nonzero manual only
    int32_t value = 0;     // current value
    uint8_t valueMode = 2; // 1 automatic, 2 manual
};

constexpr int kPropertyCount = 24;
// Indices of the properties the pages use.
enum PropertyIndex
{
    PropBrightness = 0,
    PropContrast = 1,
    PropHue = 2,
    PropSaturation = 3,
    PropSharpness = 4,
    PropGamma = 5,
    PropBacklight = 6,
    PropWhiteBalance = 7,
    PropGain = 8,
    PropRoll = 10,      // command 3035
    PropTilt = 11,
    PropPan = 12,
    PropZoom = 14,
    PropExposure = 15,
    PropIris = 16,
    PropFocus = 17,
    PropLowLight = 18,
    PropMicVolume = 19
};

struct OsdLine
{
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
};

// On-screen text as last written by 3100.
struct OsdState
{
    bool enable = false;
    int32_t planeWidth = 0;
    int32_t planeHeight = 0;
    std::vector<OsdLine> lines;
};

// Everything that describes a device when it is plugged. Fields of other kinds are ignored.
struct DeviceDesc
{
    DeviceKind kind = DeviceKind::Camera;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string serial;
    std::string name;
    std::string manufacturer;
    std::string path;     // device path, unique per port
    std::string parentId; // id of the USB parent device; a camera and its microphone share it
    uint8_t channel = 1;  // the SDK's channel byte
    uint16_t bcd = 0x0100;

    // Camera
    std::string model;                     // "" or a model name; chooses the default tables
    std::vector<VideoFormat> videoFormats; // empty: the model's table
    int32_t deviceKind = 0;                // value of private type 23
    int32_t whiteBalanceOutcome = 4;       // what a calibration ends with: 4 done, anything else failure
    int64_t whiteBalanceMs = 2000;         // how long a calibration runs (on Keelson's clock)

    // Microphone
    std::vector<AudioFormat> audioFormats; // empty: the default table
    int32_t volume = 80;                   // microphone and speaker volume, 0..100

    // Speaker
    std::string soundCard; // sound-card name
    std::string endpoint;  // render endpoint name
};

// Identity of a device: kind, VID, PID, serial and path. Two devices with the same identity are the
// same device on the same port.
bool SameIdentity(const DeviceDesc& a, const DeviceDesc& b);

using DeviceId = uint32_t;

class Device
{
public:
    virtual ~Device();
    DeviceId id() const { return m_id; }
    DeviceKind kind() const { return m_desc.kind; }
    // The description the device was plugged with (never changes).
    const DeviceDesc& desc() const { return m_desc; }
    bool plugged() const;

protected:
    Device(DeviceId id, DeviceDesc desc);
    friend class Bus;
    void markUnplugged();
    // Every device operation holds this while it reads or changes state.
    mutable std::mutex m_mutex;
    bool m_plugged = true;

private:
    DeviceId m_id;
    DeviceDesc m_desc;
};

class Camera : public Device
{
public:
    Camera(DeviceId id, DeviceDesc desc);

    std::vector<VideoFormat> videoFormats() const;
    // 3004: refused with NotSupported unless the table lists type, size and rate.
    Status setVideoMode(const VideoMode& mode);
    VideoMode videoMode() const;
    // 3007.
    Status setStreamType(int32_t streamType);
    int32_t streamType() const;
    // 3010: codes 0, 1, 2 and -1.
    Status setRotation(int32_t rotation);
    int32_t rotation() const;
    // 3100.
    Status setOsd(const OsdState& osd);
    OsdState osd() const;

    // Property block and values. Index 0..23.
    std::vector<Property> properties() const;
    Status getProperty(int index, int32_t& value, uint8_t& valueMode) const;
    // Unsupported (mode 0): NotSupported; outside [min, max]: BadValue.
    Status setProperty(int index, int32_t value, uint8_t valueMode);

    // Private parameters. Support comes from the serial's capability field (type 14 always).
    bool privateTypeSupported(int type) const;
    // 3034: 0 idle, 0xFF read session, else the register id to write next.
    Status privateSetMode(int32_t mode);
    // 3042: in a read session selects the register to read (0xFF ends the list); after a 3034 with a
    // register id writes the value to it.
    Status privateSetValue(int32_t value);
    // 3041: the selected register's value (0 after the 0xFF selection).
    Status privateGetValue(int32_t& value);
    // Current value of a private type (1..24), without the protocol.
    int32_t privateValue(int type) const;

    // Private type <-> register id; 0 / -1 when unknown.
    static int PrivateIdOfType(int type);
    static int PrivateTypeOfId(int id);
    // Private types the serial "hex8_product_sn" enables; empty when it has no capability field.
    static std::vector<int> PrivateTypesFromSerial(const std::string& serial);

private:
    int32_t readRegisterLocked(int type);
    void writeRegisterLocked(int type, int32_t value);
    void resetGroupLocked(int resetType);

    std::vector<VideoFormat> m_formats;
    VideoMode m_mode;
    int32_t m_streamType = 0;
    int32_t m_rotation = 0;
    OsdState m_osd;
    std::vector<Property> m_props;
    std::vector<Property> m_propDefaults;
    static constexpr int USB_PRIVATE_TYPES = 24;
    bool m_supported[USB_PRIVATE_TYPES + 1] = {};
    int32_t m_private[USB_PRIVATE_TYPES + 1] = {};
    int32_t m_privateDefaults[USB_PRIVATE_TYPES + 1] = {};
    int32_t m_privateMode = 0;    // last 3034 value
    int m_writeType = 0;          // register selected for writing (type), 0 none
    int m_readType = -1;          // register selected for reading (type), 0 = end marker, -1 none
    bool m_calibrating = false;
    int64_t m_calibrationStart = 0;
};

// A device with a volume of 0..100: a microphone's (3053 / 3054) or a speaker's render endpoint.
class VolumeDevice : public Device
{
public:
    Status getVolume(int32_t& volume) const;
    // Outside 0..100: BadValue.
    Status setVolume(int32_t volume);

protected:
    VolumeDevice(DeviceId id, DeviceDesc desc);

private:
    int32_t m_volume;
};

class Microphone : public VolumeDevice
{
public:
    Microphone(DeviceId id, DeviceDesc desc);
    std::vector<AudioFormat> audioFormats() const;
    // 3006: refused with NotSupported unless the table lists the format.
    Status setAudioFormat(const AudioFormat& format);
    AudioFormat audioFormat() const;
    static Property VolumeRange();

private:
    std::vector<AudioFormat> m_formats;
    AudioFormat m_format;
};

class Speaker : public VolumeDevice
{
public:
    Speaker(DeviceId id, DeviceDesc desc);
    const std::string& soundCard() const { return desc().soundCard; }
    const std::string& endpoint() const { return desc().endpoint; }
    Status getMute(bool& mute) const;
    Status setMute(bool mute);

private:
    bool m_mute = false;
};

struct BusEvent
{
    enum Type
    {
        Plugged,
        Unplugged
    };
    Type type = Plugged;
    DeviceId id = 0;
    DeviceDesc desc;
};

class Bus
{
public:
    static Bus* Instance();

    // Plugs a device and returns its id (ids are never reused). Observers hear of it after the call.
    DeviceId plug(const DeviceDesc& desc);
    bool unplug(DeviceId id);
    void unplugAll();

    // Plugged devices in plug order; kind filter optional.
    std::vector<std::shared_ptr<Device>> devices() const;
    std::vector<std::shared_ptr<Device>> devices(DeviceKind kind) const;
    std::shared_ptr<Device> find(DeviceId id) const;
    // The plugged device with that identity, null when none.
    std::shared_ptr<Device> findSame(const DeviceDesc& desc) const;
    std::shared_ptr<Camera> camera(DeviceId id) const;
    std::shared_ptr<Microphone> microphone(DeviceId id) const;
    std::shared_ptr<Speaker> speaker(DeviceId id) const;

    // Plug/unplug notifications, called on the thread that plugged or unplugged, without the bus lock.
    using Observer = std::function<void(const BusEvent&)>;
    int subscribe(Observer observer);
    void unsubscribe(int token);

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

private:
    Bus();
    ~Bus();
    friend struct BusHolder;
    void notifyObservers(const BusEvent& event);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Device>> m_devices;
    DeviceId m_nextId = 1;
    std::mutex m_observerMutex;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextToken = 1;
};

// The devices of a running program: the JSON file named by VISTRO_DEVICES, else the built-in world.
class World
{
public:
    // Once per process: plugs the file's devices (or the default world) and watches the file.
    // Does nothing after the first call or while tests have taken over the world.
    static void EnsureStarted();
    // Stops the watcher; the devices stay plugged.
    static void Stop();

    // The built-in world: two cameras of different models, a microphone sharing camera 1's parent,
    // a speaker.
    static std::vector<DeviceDesc> DefaultDevices();
    // Parses a device file. An empty text is a world without devices. False with a message for
    // malformed text; out is then untouched.
    static bool ParseDevices(const std::string& text, std::vector<DeviceDesc>& out, std::string& error);
    // Reads the file and makes the plugged file devices match it: devices no longer listed are
    // unplugged, new ones plugged. A malformed or unreadable file is logged and changes nothing.
    static bool ApplyFile(const std::string& path, std::string* error = nullptr);
    // Same with a list: the devices this class plugged are matched against it.
    static void Apply(const std::vector<DeviceDesc>& devices);
};

} // namespace usbsim
