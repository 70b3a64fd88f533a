#pragma once
// The plain records of the simulated USB world: device kinds, outcomes, stream formats, camera
// properties, on-screen text and the description a device is plugged with.
#include "usbsim/UsbSimExport.h"
#include <cstdint>
#include <string>
#include <utility>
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

struct USBSIM_API VideoFormat
{
    int32_t streamType = StreamMjpeg;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> frameRates; // in the order the device lists them
};

// The current stream of a camera (set by 3004).
struct USBSIM_API VideoMode
{
    int32_t streamType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
};

struct USBSIM_API AudioFormat
{
    uint16_t channels = 1;
    uint32_t sampleRate = 16000;
    uint16_t bitsPerSample = 16;
};

USBSIM_API bool operator==(const VideoFormat& a, const VideoFormat& b);
USBSIM_API bool operator==(const VideoMode& a, const VideoMode& b);
USBSIM_API bool operator==(const AudioFormat& a, const AudioFormat& b);

// One property of a camera; index k belongs to get command 3015 + 2k (set 3016 + 2k).
struct USBSIM_API Property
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
    PropRoll = 10, // command 3035
    PropTilt = 11,
    PropPan = 12,
    PropZoom = 14,
    PropExposure = 15,
    PropIris = 16,
    PropFocus = 17,
    PropLowLight = 18,
    PropMicVolume = 19
};

struct USBSIM_API OsdLine
{
    int32_t x = 0;
    int32_t y = 0;
    std::string text; // 8-bit text as the camera received it
};

// On-screen text as last written by 3100.
struct USBSIM_API OsdState
{
    bool enable = false;
    int32_t planeWidth = 0;
    int32_t planeHeight = 0;
    std::vector<OsdLine> lines;
};

// Everything that describes a device when it is plugged. Fields of other kinds are ignored.
struct USBSIM_API DeviceDesc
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
    // Property entries (index, entry) that replace the model's; the entry's value and mode are the
    // camera's current ones. Out-of-range indices are ignored.
    std::vector<std::pair<int, Property>> properties;

    // Microphone
    std::vector<AudioFormat> audioFormats; // empty: the default table
    int32_t volume = 80;                   // microphone and speaker volume, 0..100

    // Speaker
    std::string soundCard; // sound-card name
    std::string endpoint;  // render endpoint name
};

// Identity of a device: kind, VID, PID, serial and path. Two devices with the same identity are the
// same device on the same port.
USBSIM_API bool SameIdentity(const DeviceDesc& a, const DeviceDesc& b);

using DeviceId = uint32_t;

} // namespace usbsim
