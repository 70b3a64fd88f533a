/*
 * Simulates a camera's state behind the SDK's commands: the video formats and current mode, stream
 * type, rotation, on-screen text, the numbered properties, and the private registers reached
 * through a select-then-write or select-then-read protocol. Construction takes formats and
 * properties from the model table or the description, derives the supported private types from the
 * serial, and picks the first listed format and rate as the mode. Commands run their work through
 * whilePlugged, and the Locked helpers are called from those bodies and from privateValue under
 * m_mutex. Writing a reset register restores a group of registers and properties to their
 * construction-time defaults, and pictureSettings turns the current properties and registers into
 * a PictureSettings.
 */
#include "usbsim/Camera.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "AiFraming.h"
#include "PictureModes.h"
#include "keelson/TimeUtil.h"

namespace usbsim {

namespace {

struct PrivateEntry
{
    int type;
    int id;
};

// Pairs each private type 1..24 with the id the protocol selects it by; PrivateIdOfType and
// PrivateTypeOfId search it front to back.
constexpr PrivateEntry kPrivateIds[] = {
    {1, 0x84},  {2, 0x89},  {3, 0x80},  {4, 0x85},  {5, 0x81},  {6, 0x83},  {7, 0x8D},  {8, 0x8B},
    {9, 0x8C},  {10, 0x8E}, {11, 0x8F}, {12, 0x91}, {13, 0x93}, {14, 0x92}, {15, 0x94}, {16, 0x96},
    {17, 0x95}, {18, 0x97}, {19, 0x98}, {20, 0x99}, {21, 0x9A}, {22, 0x9B}, {23, 0x9C}, {24, 0x9D}};

// Bit position of the serial's capability field -> private type.
constexpr PrivateEntry kCapabilityBits[] = {{0, 3},   {1, 5},   {3, 6},   {4, 1},   {5, 4},   {9, 2},
                                            {11, 8},  {12, 9},  {13, 7},  {14, 10}, {15, 11}, {17, 12},
                                            {19, 13}, {20, 15}, {21, 17}, {22, 16}, {23, 18}, {24, 19},
                                            {25, 20}, {26, 21}, {27, 22}, {28, 23}, {29, 24}};

// The upgrade type is marked supported on every camera whatever its serial says; the device-kind
// register cannot be selected for writing and starts from the description.
constexpr int kPrivateTypeUpgrade = 14;
constexpr int kPrivateTypeDeviceKind = 23;

// Registers and properties each reset type puts back to their defaults.
struct ResetGroup
{
    int resetType;
    std::vector<int> types;
    std::vector<int> properties;
};

// Writing a reset type restores the listed registers and properties; the reset types are not in
// their own lists, and a write to one is never stored. Group 10 holds register 1, so it also ends
// a running calibration.
const std::vector<ResetGroup>& ResetGroups()
{
    static const std::vector<ResetGroup> groups = {
        {10,
         {1, 2, 3, 7},
         {PropBrightness, PropContrast, PropHue, PropSaturation, PropSharpness, PropGamma, PropWhiteBalance}},
        {11,
         {4, 5, 8, 9, 13},
         {PropZoom, PropFocus, PropExposure, PropTilt, PropPan, PropRoll, PropLowLight}},
        {15, {6, 16, 17}, {}},
        {20, {18, 19, 21, 22, 24}, {}},
    };
    return groups;
}

// Reads the whole group as hex, so with callers passing at most four characters the value fits 16
// bits; empty text or any non-hex character yields false with value 0, and callers rely on that 0
// rather than the result.
bool ParseHex16(const std::string& group, uint32_t& value)
{
    value = 0;
    if (group.empty()) {
        return false;
    }
    for (char c : group) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            value = 0;
            return false;
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Starts at the default value, in automatic mode when the property offers both automatic and
// manual (mode 3), otherwise manual.
Property Prop(int32_t min, int32_t max, int32_t step, int32_t def, uint8_t mode)
{
    Property p;
    p.min = min;
    p.max = max;
    p.step = step;
    p.def = def;
    p.mode = mode;
    p.value = def;
    p.valueMode = mode == 3 ? 1 : 2;
    return p;
}

VideoFormat Fmt(int32_t type, int32_t w, int32_t h, std::vector<int32_t> rates)
{
    VideoFormat f;
    f.streamType = type;
    f.width = w;
    f.height = h;
    f.frameRates = std::move(rates);
    return f;
}

bool IsLite(const DeviceDesc& desc)
{
    return desc.model == "lite";
}

// The first entry and its first rate become the camera's starting mode, so order matters: MJPEG
// 1920x1080 at 30 for the default model, MJPEG 1280x720 at 30 for lite.
std::vector<VideoFormat> ModelFormats(const DeviceDesc& desc)
{
    if (IsLite(desc)) {
        return {Fmt(StreamMjpeg, 1280, 720, {30, 15}), Fmt(StreamMjpeg, 640, 480, {30}),
                Fmt(StreamH264, 1280, 720, {30}), Fmt(StreamYuy2, 640, 480, {30, 15}),
                Fmt(StreamNv12, 640, 480, {15})};
    }
    return {Fmt(StreamMjpeg, 1920, 1080, {30, 25, 15, 5}),
            Fmt(StreamMjpeg, 1280, 720, {30, 25, 15}),
            Fmt(StreamMjpeg, 640, 480, {30, 15}),
            Fmt(StreamH264, 1920, 1080, {30, 25}),
            Fmt(StreamH264, 1280, 720, {30}),
            Fmt(StreamYuy2, 640, 480, {30, 15}),
            Fmt(StreamYuy2, 320, 240, {30}),
            Fmt(StreamNv12, 1280, 720, {15}),
            Fmt(StreamNv12, 640, 480, {30})};
}

// Indices not set here keep mode 0 and answer NotSupported; the lite model also lacks roll, tilt,
// pan, zoom and focus. Described entries replace whole entries after the table, so they can add a
// property or remove one by giving it mode 0.
std::vector<Property> ModelProperties(const DeviceDesc& desc)
{
    std::vector<Property> p(kPropertyCount); // mode 0: not adjustable
    const bool lite = IsLite(desc);
    p[PropBrightness] = Prop(0, 100, 1, 50, 2);
    p[PropContrast] = Prop(0, 100, 1, 50, 2);
    p[PropSaturation] = Prop(0, 100, 1, 64, 2);
    p[PropSharpness] = Prop(0, 15, 1, 6, 2);
    p[PropWhiteBalance] = Prop(2800, 6500, 100, 4600, 3);
    p[PropExposure] = Prop(-11, -2, 1, -6, 3);
    p[PropLowLight] = Prop(0, 1, 1, 0, 2);
    if (!lite) {
        p[PropRoll] = Prop(-180, 180, 1, 0, 2);
        p[PropTilt] = Prop(-30, 30, 1, 0, 2);
        p[PropPan] = Prop(-170, 170, 1, 0, 2);
        p[PropZoom] = Prop(100, 400, 1, 100, 2);
        p[PropFocus] = Prop(0, 1023, 1, 512, 3);
    }
    for (const auto& entry : desc.properties) {
        if (entry.first >= 0 && entry.first < kPropertyCount) {
            p[size_t(entry.first)] = entry.second;
        }
    }
    return p;
}

} // namespace

// m_propDefaults is copied after the description's overrides, so a reset returns to the described
// entries, values included. When the first format lists no rate the mode is left as constructed.
Camera::Camera(DeviceId id, DeviceDesc desc) : Device(id, std::move(desc))
{
    m_formats = this->desc().videoFormats.empty() ? ModelFormats(this->desc()) : this->desc().videoFormats;
    m_props = ModelProperties(this->desc());
    m_propDefaults = m_props;
    for (int type : PrivateTypesFromSerial(this->desc().serial)) {
        m_supported[type] = true;
    }
    m_supported[kPrivateTypeUpgrade] = true;
    m_privateDefaults[kPrivateTypeDeviceKind] = this->desc().deviceKind;
    // Copies the defaults, including the described device kind, into the live registers, supported
    // or not.
    for (int t = 0; t <= USB_PRIVATE_TYPES; ++t) {
        m_private[t] = m_privateDefaults[t];
    }
    if (!m_formats.empty() && !m_formats.front().frameRates.empty()) {
        m_mode.streamType = m_formats.front().streamType;
        m_mode.width = m_formats.front().width;
        m_mode.height = m_formats.front().height;
        m_mode.frameRate = m_formats.front().frameRates.front();
        // The separately set stream type starts as the mode's type; setVideoMode does not change
        // it afterwards.
        m_streamType = m_mode.streamType;
    }
}

int Camera::PrivateIdOfType(int type)
{
    for (const auto& e : kPrivateIds) {
        if (e.type == type) {
            return e.id;
        }
    }
    return 0;
}

int Camera::PrivateTypeOfId(int id)
{
    for (const auto& e : kPrivateIds) {
        if (e.id == id) {
            return e.type;
        }
    }
    return -1;
}

// Needs an underscore somewhere; the first four characters then form the high half and the next
// four the low half of a 32-bit field, and a group with any non-hex character counts as 0. Each
// capability entry holds the bit position in its first field and the private type in its second.
// For serial "80000000_x" the field is 0x80000000, only position 0 is set, and the entry pairing
// position 0 with type 3 makes type 3 supported.
std::vector<int> Camera::PrivateTypesFromSerial(const std::string& serial)
{
    std::vector<int> types;
    if (serial.find('_') == std::string::npos) {
        return types;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    ParseHex16(serial.substr(0, 4), high);
    ParseHex16(serial.size() > 4 ? serial.substr(4, 4) : std::string(), low);
    if (high > 0xFFFF || low > 0xFFFF) {
        return types;
    }
    const uint32_t bits = (high << 16) | low; // position 0 is the most significant bit
    for (const auto& e : kCapabilityBits) {
        if (bits & (0x80000000u >> e.type)) {
            types.push_back(e.id);
        }
    }
    return types;
}

std::vector<VideoFormat> Camera::videoFormats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formats;
}

// Accepts a type, width and height only when listed together with that rate: on the default model
// MJPEG 1280x720 at 25 is taken, while at 5 it is NotSupported because only 1920x1080 lists 5.
Status Camera::setVideoMode(const VideoMode& mode)
{
    return whilePlugged([&] {
        for (const auto& f : m_formats) {
            if (f.streamType == mode.streamType && f.width == mode.width && f.height == mode.height) {
                for (int32_t rate : f.frameRates) {
                    if (rate == mode.frameRate) {
                        m_mode = mode;
                        return Status::Ok;
                    }
                }
            }
        }
        return Status::NotSupported;
    });
}

VideoMode Camera::videoMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

// Only checks that some format has the type; the current mode is left as it is.
Status Camera::setStreamType(int32_t streamType)
{
    return whilePlugged([&] {
        for (const auto& f : m_formats) {
            if (f.streamType == streamType) {
                m_streamType = streamType;
                return Status::Ok;
            }
        }
        return Status::NotSupported;
    });
}

int32_t Camera::streamType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamType;
}

Status Camera::setRotation(int32_t rotation)
{
    return whilePlugged([&] {
        // Values outside RotateCounterClockwise..RotateHalfTurn give NotSupported rather than
        // BadValue.
        if (rotation < RotateCounterClockwise || rotation > RotateHalfTurn) {
            return Status::NotSupported;
        }
        m_rotation = rotation;
        return Status::Ok;
    });
}

int32_t Camera::rotation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rotation;
}

Status Camera::setOsd(const OsdState& osd)
{
    return whilePlugged([&] {
        m_osd = osd;
        return Status::Ok;
    });
}

OsdState Camera::osd() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_osd;
}

std::vector<Property> Camera::properties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_props;
}

Status Camera::getProperty(int index, int32_t& value, uint8_t& valueMode) const
{
    return whilePlugged([&] {
        // Mode 0 marks a property the camera lacks, so it reads as NotSupported rather than its
        // stored value.
        if (index < 0 || index >= kPropertyCount || m_props[index].mode == 0) {
            return Status::NotSupported;
        }
        value = m_props[index].value;
        valueMode = m_props[index].valueMode;
        return Status::Ok;
    });
}

Status Camera::setProperty(int index, int32_t value, uint8_t valueMode)
{
    return whilePlugged([&] {
        if (index < 0 || index >= kPropertyCount || m_props[index].mode == 0) {
            return Status::NotSupported;
        }
        Property& p = m_props[index];
        if (valueMode == 1) {
            // Automatic mode only where the property offers it. The pages switch to it with {0, 1}:
            // the camera then picks the value itself, so the one sent is not a manual value to check
            // and the last manual value stays.
            if (p.mode != 3) {
                return Status::BadValue;
            }
            p.valueMode = 1;
            return Status::Ok;
        }
        // A manual value is checked against the range: on the default model exposure -12 gives
        // BadValue, while -4 is stored and switches the property to manual.
        if (value < p.min || value > p.max) {
            return Status::BadValue;
        }
        p.value = value;
        p.valueMode = 2;
        return Status::Ok;
    });
}

bool Camera::privateTypeSupported(int type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return type >= 1 && type <= USB_PRIVATE_TYPES && m_supported[type];
}

// Starts a private exchange. 0 and 0xFF clear both selections, 0xFF also entering the read mode
// privateSetValue and privateGetValue check; any other value is an id choosing the register the
// next value writes. An unknown or unsupported id, or the device-kind register, gives
// NotSupported.
Status Camera::privateSetMode(int32_t mode)
{
    return whilePlugged([&] {
        if (mode == 0 || mode == 0xFF) {
            m_privateMode = mode;
            m_writeType = 0;
            m_readType = -1;
            return Status::Ok;
        }
        const int type = PrivateTypeOfId(mode);
        if (type < 0 || !m_supported[type] || type == kPrivateTypeDeviceKind) {
            return Status::NotSupported;
        }
        m_privateMode = mode;
        m_writeType = type;
        m_readType = -1;
        return Status::Ok;
    });
}

Status Camera::privateSetValue(int32_t value)
{
    return whilePlugged([&] {
        if (m_privateMode == 0xFF) {
            // In read mode the value chooses the register to read; 0xFF chooses none, so
            // privateGetValue then returns 0.
            if (value == 0xFF) {
                m_readType = 0;
                return Status::Ok;
            }
            const int type = PrivateTypeOfId(value);
            if (type < 0 || !m_supported[type]) {
                return Status::NotSupported;
            }
            m_readType = type;
            return Status::Ok;
        }
        // Outside read mode a write needs a register chosen by privateSetMode first, else Order.
        if (m_writeType == 0) {
            return Status::Order;
        }
        // Values must fit 16 bits, and register 1 takes only 0, 1 and 2.
        if (value < 0 || value > 0xFFFF || (m_writeType == 1 && value > 2)) {
            return Status::BadValue;
        }
        writeRegisterLocked(m_writeType, value);
        // One write per selection: the next value needs a new 3034.
        m_writeType = 0;
        m_privateMode = 0;
        return Status::Ok;
    });
}

Status Camera::privateGetValue(int32_t& value)
{
    return whilePlugged([&] {
        // Needs read mode and a choice made by privateSetValue; reading keeps the choice, so the
        // same register can be read again.
        if (m_privateMode != 0xFF || m_readType < 0) {
            return Status::Order;
        }
        value = m_readType == 0 ? 0 : readRegisterLocked(m_readType);
        return Status::Ok;
    });
}

int32_t Camera::privateValue(int type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Out-of-range types read 0; the const_cast is there because a read of register 1 may end a
    // calibration and store its outcome.
    if (type < 1 || type > USB_PRIVATE_TYPES) {
        return 0;
    }
    return const_cast<Camera*>(this)->readRegisterLocked(type);
}

int32_t Camera::readRegisterLocked(int type)
{
    // Register 1 reads 3 while a calibration runs, and the first read once whiteBalanceMs has
    // passed ends it and stores the outcome. With 2000 ms started at tick 10000, a read at 11500
    // gives 3 and one at 12000 gives the outcome, 4 by default.
    if (type == 1 && m_calibrating) {
        if (keelson::TimeUtil::TickMs() - m_calibrationStart < desc().whiteBalanceMs) {
            return 3;
        }
        m_calibrating = false;
        m_private[1] = desc().whiteBalanceOutcome;
    }
    return m_private[type];
}

void Camera::writeRegisterLocked(int type, int32_t value)
{
    // A reset type is never stored: its write restores its group, whatever the value.
    for (const auto& group : ResetGroups()) {
        if (group.resetType == type) {
            resetGroupLocked(type);
            return;
        }
    }
    if (type == 1) {
        // 2 starts a calibration: the register reads 3 while it runs, then its outcome.
        m_calibrating = value == 2;
        m_calibrationStart = keelson::TimeUtil::TickMs();
        m_private[1] = value == 2 ? 3 : value;
        return;
    }
    m_private[type] = value;
    if (type == 2) {
        // Register 2 also hands its value to ApplyPictureMode with the live properties and their
        // defaults.
        ApplyPictureMode(value, m_props, m_propDefaults);
    }
}

// Restores to construction-time defaults; restoring register 1 also ends a calibration, so a later
// read does not overwrite the default with an outcome.
void Camera::resetGroupLocked(int resetType)
{
    for (const auto& group : ResetGroups()) {
        if (group.resetType != resetType) {
            continue;
        }
        for (int t : group.types) {
            m_private[t] = m_privateDefaults[t];
            if (t == 1) {
                m_calibrating = false;
            }
        }
        for (int k : group.properties) {
            m_props[k] = m_propDefaults[k];
        }
    }
}

namespace {

// Where `value` sits between the property's default and the end of its range on that side: -1 at
// the minimum, 0 at the default, 1 at the maximum.
double FromDefault(const Property& p)
{
    // Pan -170..170 with default 0: value 85 gives 0.5 and -170 gives -1. A side with no room
    // beyond the default gives 0.
    if (p.value >= p.def) {
        return p.max > p.def ? double(p.value - p.def) / double(p.max - p.def) : 0.0;
    }
    return p.def > p.min ? double(p.value - p.def) / double(p.def - p.min) : 0.0;
}

bool Manual(const Property& p)
{
    // True only for an adjustable property set to manual mode.
    return p.mode != 0 && p.valueMode == 2;
}

} // namespace

PictureSettings Camera::pictureSettings() const
{
    // Everything is read under one lock, so the settings come from one consistent state; a
    // property with mode 0 or in automatic mode leaves its field as the fresh PictureSettings has
    // it.
    std::lock_guard<std::mutex> lock(m_mutex);
    PictureSettings s;
    s.rotation = m_rotation;
    // Register 4 chooses the mirror; the centre value mirrors both ways.
    const int32_t mirror = m_private[4];
    s.mirrorHorizontal = mirror == MirrorHorizontal || mirror == MirrorCentre;
    s.mirrorVertical = mirror == MirrorVertical || mirror == MirrorCentre;

    const Property& zoom = m_props[PropZoom];
    if (zoom.mode != 0 && zoom.min > 0) {
        // Zoom is the value over the range's minimum, held to 1..4: 200 with minimum 100 gives 2,
        // and 400 gives 4.
        s.zoom = std::max(1.0, std::min(4.0, double(zoom.value) / double(zoom.min)));
    }
    // Pan and tilt move the crop across the room the zoom leaves; from the default they reach the edge
    // at the end of their range.
    if (m_props[PropPan].mode != 0) {
        s.panX = FromDefault(m_props[PropPan]);
    }
    if (m_props[PropTilt].mode != 0) {
        s.tiltY = FromDefault(m_props[PropTilt]);
    }

    // Exposure in stops of a half (the shutter list's steps), gain by its share of the range, low
    // light as one extra half stop; automatic modes leave the level to the camera, which keeps it.
    if (Manual(m_props[PropExposure])) {
        // Exposure -4 against default -6 is two half stops, doubling the gain; -8 halves it.
        s.gain *= std::pow(2.0, double(m_props[PropExposure].value - m_props[PropExposure].def) / 2.0);
    }
    if (Manual(m_props[PropGain])) {
        // The factor runs from 0 at the minimum through 1 at the default to 2 at the maximum; no
        // model table sets gain, so it needs a described entry.
        s.gain *= 1.0 + FromDefault(m_props[PropGain]);
    }
    if (Manual(m_props[PropLowLight]) && m_props[PropLowLight].value != m_props[PropLowLight].def) {
        // Low light on (1, default 0) multiplies the gain by 1.5.
        s.gain *= m_props[PropLowLight].value > m_props[PropLowLight].def ? 1.5 : 1.0 / 1.5;
    }
    // A manual colour temperature above the default warms the picture, below it cools it.
    const Property& wb = m_props[PropWhiteBalance];
    if (Manual(wb) && wb.max > wb.min) {
        // Default model at 6500: d = 1900 / 3700, about 0.51, so red gain is about 1.31 and blue
        // about 0.69.
        const double d = double(wb.value - wb.def) / double(wb.max - wb.min);
        s.redGain = 1.0 + 0.6 * d;
        s.blueGain = 1.0 - 0.6 * d;
    }
    const Property& brightness = m_props[PropBrightness];
    if (Manual(brightness) && brightness.max > brightness.min) {
        // Brightness spreads over -100..100 across the range: 75 with default 50 on 0..100 gives
        // 50, and 0 gives -100.
        s.brightness = int(std::lround(double(brightness.value - brightness.def) * 200.0 /
                                       double(brightness.max - brightness.min)));
    }
    if (Manual(m_props[PropContrast])) {
        s.contrast = std::pow(2.0, FromDefault(m_props[PropContrast])); // 0.5 .. 2
    }
    if (Manual(m_props[PropSaturation])) {
        s.saturation = 1.0 + FromDefault(m_props[PropSaturation]); // grey .. twice the colour
    }
    if (Manual(m_props[PropSharpness])) {
        const double d = FromDefault(m_props[PropSharpness]);
        // Sharpening reaches 1.5 at the maximum and softening -1 at the minimum: sharpness 15 from
        // default 6 gives 1.5.
        s.sharpness = d > 0 ? 1.5 * d : d;
    }
    // Runs after zoom, so best view only closes in further when the set zoom is below its framing;
    // register 18 holds its on or off value.
    ApplyAiFraming(s, m_supported[18], m_private[18]);
    s.osd = m_osd;
    return s;
}

} // namespace usbsim
