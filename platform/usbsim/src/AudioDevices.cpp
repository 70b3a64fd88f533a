/*
 * Holds the state of simulated microphones and speakers: a 0..100 volume shared by both, the
 * microphone's list of formats and its chosen one, and the speaker's mute. Setters, and the volume
 * and mute getters, run their work through whilePlugged, while audioFormats and audioFormat only
 * take the mutex.
 */
#include "usbsim/AudioDevices.h"

namespace usbsim {

namespace {

AudioFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    AudioFormat f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    return f;
}

int32_t ClampVolume(int32_t v)
{
    return v < 0 ? 0 : (v > 100 ? 100 : v);
}

} // namespace

// The described volume is clamped, so 120 starts at 100 and -5 at 0, whereas setVolume refuses
// such values with BadValue.
VolumeDevice::VolumeDevice(DeviceId id, DeviceDesc desc)
    : Device(id, std::move(desc)), m_volume(ClampVolume(this->desc().volume))
{
}

Status VolumeDevice::getVolume(int32_t& volume) const
{
    return whilePlugged([&] {
        volume = m_volume;
        return Status::Ok;
    });
}

Status VolumeDevice::setVolume(int32_t volume)
{
    return whilePlugged([&] {
        if (volume < 0 || volume > 100) {
            return Status::BadValue;
        }
        m_volume = volume;
        return Status::Ok;
    });
}

Microphone::Microphone(DeviceId id, DeviceDesc desc) : VolumeDevice(id, std::move(desc))
{
    // An empty list in the description falls back to five 16-bit formats; the first entry of
    // whichever list is used becomes the current format.
    m_formats = this->desc().audioFormats;
    if (m_formats.empty()) {
        m_formats = {Pcm(1, 8000, 16), Pcm(1, 16000, 16), Pcm(1, 32000, 16), Pcm(1, 48000, 16),
                     Pcm(2, 48000, 16)};
    }
    m_format = m_formats.front();
}

std::vector<AudioFormat> Microphone::audioFormats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formats;
}

// Only a format equal in channels, rate and bits to a listed one is taken; with the default list,
// mono 44100 Hz 16-bit gives NotSupported.
Status Microphone::setAudioFormat(const AudioFormat& format)
{
    return whilePlugged([&] {
        for (const auto& f : m_formats) {
            if (f == format) {
                m_format = format;
                return Status::Ok;
            }
        }
        return Status::NotSupported;
    });
}

AudioFormat Microphone::audioFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_format;
}

// A fixed range for the microphone volume, matching the 0..100 bounds setVolume checks and the
// described default of 80; mode 2 is manual only.
Property Microphone::VolumeRange()
{
    Property p;
    p.min = 0;
    p.max = 100;
    p.step = 1;
    p.def = 80;
    p.mode = 2;
    p.value = 80;
    return p;
}

Speaker::Speaker(DeviceId id, DeviceDesc desc) : VolumeDevice(id, std::move(desc)) {}

Status Speaker::getMute(bool& mute) const
{
    return whilePlugged([&] {
        mute = m_mute;
        return Status::Ok;
    });
}

Status Speaker::setMute(bool mute)
{
    return whilePlugged([&] {
        m_mute = mute;
        return Status::Ok;
    });
}

} // namespace usbsim
