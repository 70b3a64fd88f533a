#pragma once
// Test access to the device records' private fields, for fixtures that stage a record as the manager or
// a page would have left it. Every write takes the record lock, as the owners' own writes do.
#include <cstring>
#include <mutex>
#include <string>

#include "devices/AudioDev.h"
#include "devices/UsbDev.h"

namespace camwise::test {

struct DevRecordAccess
{
    // Runs fn on the record's fields (Fields or AudioFields) under the record lock.
    template <typename Fn> static void edit(UsbDev& dev, Fn fn)
    {
        std::lock_guard<std::mutex> lock(dev.m_mutex);
        fn(Fields{dev});
    }
    template <typename Fn> static void edit(AudioDev& dev, Fn fn)
    {
        std::lock_guard<std::mutex> lock(dev.m_mutex);
        fn(AudioFields{dev});
    }

    struct Fields
    {
        UsbDev& d;
        UsbVideoParam& videoParam() const { return d.m_videoParam; }
        UsbVideoCap& videoCap(int index) const { return d.m_videoCaps[index]; }
        int32_t& videoCapCount() const { return d.m_iVideoCapCount; }
        tagUSB_PROPERTY& propertyCap(int index) const { return d.m_propertyCaps.struProperty[index]; }
        UsbPropertyCap& propertyCaps() const { return d.m_propertyCaps; }
        bool& propertyCapsRead() const { return d.m_bPropertyCapsRead; }
        tagUSB_VIDEO_PROPERTY& propertyValue(uint32_t command) const
        {
            return *d.propertyValueLocked(command);
        }
        DevPrivateCap& privateCap() const { return d.m_privateCap; }
        WindowIndex& windowIndex() const { return d.m_windowIndex; }
        int32_t& streamHandle() const { return d.m_iStreamHandle; }
        int32_t& previewHandle() const { return d.m_iPreviewHandle; }
        bool& previewing() const { return d.m_bPreviewing; }
        int32_t& playerPort() const { return d.m_iPlayerPort; }
        bool& hasAltSerial() const { return d.m_bHasAltSerial; }
        void setAltSerial(const std::string& serial) const
        {
            std::memset(d.m_szAltSerial, 0, sizeof(d.m_szAltSerial));
            std::strncpy(d.m_szAltSerial, serial.c_str(), sizeof(d.m_szAltSerial) - 1);
            d.m_bHasAltSerial = true;
        }
    };
    struct AudioFields
    {
        AudioDev& d;
        UsbAudioParam& audioCap(int index) const { return d.m_audioCaps[index]; }
        int32_t& audioCapCount() const { return d.m_iAudioCapCount; }
        UsbAudioParam& chosenAudioParam() const { return d.m_chosenAudioParam; }
        int32_t& streamHandle() const { return d.m_iStreamHandle; }
    };

    // The serial parse the manager runs at the end of every refresh pass.
    static void parsePrivateCap(UsbDev& dev, const std::string& serial)
    {
        std::lock_guard<std::mutex> lock(dev.m_mutex);
        dev.parsePrivateCapLocked(serial);
    }
};

} // namespace camwise::test
