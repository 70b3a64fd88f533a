// The PCM stream channel of a microphone captured through ALSA.
#include "v4l2/AlsaStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "TrellisLog.h"
#include "alsaio/AlsaPcm.h"
#include "channels/Channels.h"

namespace trellis {
namespace v4l2 {

namespace {

class AlsaStreamChannel : public channels::Channel
{
public:
    AlsaStreamChannel(int loginId, alsaio::Access& access, UsbStreamDataCallBack callback, void* user)
        : Channel(loginId, 1000 / usbsim::kPcmFrameMs), m_capture(access), m_callback(callback), m_user(user)
    {
    }
    ~AlsaStreamChannel() override { m_thread.stop(); }

    int open(const std::string& device, const alsaio::PcmFormat& format)
    {
        m_device = device;
        return m_capture.open(device, format);
    }

protected:
    // The capture belongs to the stream thread from the first frame on.
    //
    // The card's clock, not ours, sets the pace: each tick reads everything the card has captured
    // since the last one and delivers every whole packet that makes, so a card whose clock runs
    // faster than ours never fills its buffer. When less than a packet is there, the read waits for
    // the card (a blocking read; it also starts the capture), so a slow card's packets never come
    // early either.
    bool produce(uint32_t index) override
    {
        const alsaio::PcmFormat& to = m_capture.callerFormat();
        const size_t wanted = size_t(to.rate) * usbsim::kPcmFrameMs / 1000 * to.channels;
        const long ready = m_capture.available();
        if (ready < 0) {
            return lost(ready);
        }
        size_t frames = std::max(size_t(ready), framesToNextPacket(wanted));
        while (frames > 0) {
            const size_t before = m_pending.size();
            const long r = m_capture.read(frames, m_pending);
            if (r < 0) {
                return lost(r);
            }
            if (m_pending.size() == before) {
                break; // nothing came yet: the next tick tries again
            }
            // The conversion gives a frame more or less per read; a packet short by it waits no tick.
            frames = framesToNextPacket(wanted);
        }
        while (m_pending.size() >= wanted) {
            deliver(index, wanted);
        }
        return true;
    }

private:
    // Device frames still missing from the next packet; 0 when it is whole.
    size_t framesToNextPacket(size_t wanted) const
    {
        if (m_pending.size() >= wanted) {
            return 0;
        }
        const alsaio::PcmFormat& to = m_capture.callerFormat();
        const alsaio::PcmFormat& from = m_capture.deviceFormat();
        const size_t callerFrames = (wanted - m_pending.size() + to.channels - 1) / to.channels;
        return std::max<size_t>(1, (callerFrames * from.rate + to.rate - 1) / to.rate);
    }

    // The card is gone (or failed for good): the channel ends here, and its stop still succeeds, as
    // a simulated microphone's stream stops after an unplug.
    bool lost(long error)
    {
        detail::SdkLog(1, "microphone " + m_device + " lost while capturing: " + std::strerror(int(-error)) +
                              "; its stream ends");
        KLOG_ERROR("Microphone %s lost while capturing (%s): the stream ends.", m_device.c_str(),
                   std::strerror(int(-error)));
        m_capture.close();
        return false;
    }

    void deliver(uint32_t index, size_t wanted)
    {
        tagUSB_FRAME_INFO info{};
        info.nTimeStamp = int32_t(int64_t(m_delivered) * usbsim::kPcmFrameMs);
        info.dwStreamType = USB_STREAM_PCM;
        info.dwPacketType = channels::kPacketAudio;
        info.dwFrameNum = m_delivered;
        info.pBuffer = reinterpret_cast<uint8_t*>(m_pending.data());
        info.dwBufSize = uint32_t(wanted * sizeof(int16_t));
        keepLast(info.dwStreamType, 0, 0, index, true, info.pBuffer, info.dwBufSize);
        m_callback(m_handle, &info, m_user);
        ++m_delivered;
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(wanted));
    }

    alsaio::Capture m_capture;
    std::string m_device;
    UsbStreamDataCallBack m_callback;
    void* m_user;
    std::vector<int16_t> m_pending; // captured samples in the caller's format, not yet delivered
    uint32_t m_delivered = 0;
};

} // namespace

std::shared_ptr<channels::Channel> StartAlsaStream(int loginId, alsaio::Access& access,
                                                   const std::string& device, const alsaio::PcmFormat& format,
                                                   UsbStreamDataCallBack callback, void* user, int* result)
{
    auto channel = std::make_shared<AlsaStreamChannel>(loginId, access, callback, user);
    *result = channel->open(device, format);
    if (*result < 0) {
        return nullptr;
    }
    return channel;
}

} // namespace v4l2
} // namespace trellis
