#pragma once
// A simulated camera: its stream table and current stream, rotation, on-screen text, property block,
// and the private registers behind the 3034/3042/3041 protocol.
#include "usbsim/UsbSimExport.h"
#include <vector>

#include "usbsim/Device.h"
#include "usbsim/PictureSettings.h"

namespace usbsim {

class USBSIM_API Camera : public Device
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
    // 3010: codes 0, 1, 2 and -1 (RotationCode).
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

    // What the current settings do to the picture; every channel applies it to each frame it makes.
    PictureSettings pictureSettings() const;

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
    int32_t m_privateMode = 0; // last 3034 value
    int m_writeType = 0;       // register selected for writing (type), 0 none
    int m_readType = -1;       // register selected for reading (type), 0 = end marker, -1 none
    bool m_calibrating = false;
    int64_t m_calibrationStart = 0;
};

} // namespace usbsim
