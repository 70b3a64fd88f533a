#pragma once
// The simulated microphones and speakers.
#include "usbsim/UsbSimExport.h"
#include <string>
#include <vector>

#include "usbsim/Device.h"

namespace usbsim {

// A device with a volume of 0..100: a microphone's (3053 / 3054) or a speaker's render endpoint.
class USBSIM_API VolumeDevice : public Device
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

class USBSIM_API Microphone : public VolumeDevice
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

class USBSIM_API Speaker : public VolumeDevice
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

} // namespace usbsim
