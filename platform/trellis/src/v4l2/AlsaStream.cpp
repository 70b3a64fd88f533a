// The PCM stream channel of a microphone captured through ALSA.
#include "v4l2/AlsaStream.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "TrellisLog.h"
#include "alsaio/AlsaPcm.h"
#include "channels/Channels.h"
#include "keelson/TimeUtil.h"

namespace trellis {
namespace v4l2 {

namespace {

// The longest a tick waits for the card: a stop waits for no more than that.
constexpr int kWaitMs = 100;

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
    // faster than ours never fills its buffer. When less than a packet is there, the tick waits for
    // the card, so a slow card's packets never come early either; but for kWaitMs at most, so that a
    // card that stops delivering holds neither the tick nor a stop: the next tick waits again, and
    // the stream goes on when the card does.
    bool produce(uint32_t index) override
    {
        const alsaio::PcmFormat& to = m_capture.callerFormat();
        const size_t wanted = size_t(to.rate) * usbsim::kPcmFrameMs / 1000 * to.channels;
        const int64_t until = TimeUtil::TickMs() + kWaitMs;
        bool waited = false;
        for (;;) {
            const long ready = m_capture.available();
            if (ready < 0) {
                return lost(ready);
            }
            long got = 0;
            if (ready > 0) {
                got = m_capture.read(size_t(ready), m_pending);
                if (got < 0) {
                    return lost(got);
                }
            }
            // A card that said it had frames and gave none is asked again next tick, not spun on.
            const int64_t left = until - TimeUtil::TickMs();
            if (m_pending.size() >= wanted || (waited && got == 0) || left <= 0) {
                break;
            }
            const int w = m_capture.wait(int(left));
            if (w < 0) {
                return lost(w);
            }
            if (w == 0) {
                break; // nothing came in time: the next tick tries again
            }
            waited = true;
        }
        while (m_pending.size() >= wanted) {
            deliver(index, wanted);
        }
        return true;
    }

private:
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
