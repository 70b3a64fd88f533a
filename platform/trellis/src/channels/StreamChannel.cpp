/*
 * Makes the stream channels that pass frames to a caller's data callback: a simulated camera's
 * video, a simulated microphone's PCM, and the frames of a real V4L2 camera. The two simulated
 * channels run on the Channel base's thread, which calls produce with a frame index; produce
 * derives the timestamp from that index, fills a tagUSB_FRAME_INFO, passes the frame to keepLast
 * and then to the callback with the channel's handle. The V4L2 channel makes nothing in produce:
 * its frames come through deliver on the shared capture's thread once the feed is armed. Each
 * Start function checks the request first and returns null with *error set when it cannot serve
 * it.
 */
#include "Channels.h"

#include "V4l2Feed.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "usbsim/CameraPicture.h"
#include "usbsim/EncodedStream.h"
#include "usbsim/MicrophoneGain.h"
#include "v4l2/V4l2Node.h"

namespace trellis {
namespace channels {

namespace {

// Simulated camera video. Encoded types take their frames from an EncodedStream over a prepared
// loop; raw types render a picture for each index and convert it.
class VideoStreamChannel : public Channel
{
public:
    VideoStreamChannel(int loginId, std::shared_ptr<usbsim::Camera> camera, const usbsim::VideoMode& mode,
                       std::shared_ptr<const usbsim::EncodedLoop> loop, UsbStreamDataCallBack callback,
                       void* user)
        : Channel(loginId, mode.frameRate), m_camera(std::move(camera)), m_mode(mode),
          m_name(CameraName(*m_camera)), m_callback(callback), m_user(user)
    {
        // StartVideoStream fetches a loop only for MJPEG and H.264, so for raw types m_encoded
        // stays null and produce renders instead.
        if (loop) {
            m_encoded.reset(new usbsim::EncodedStream(m_name, std::move(loop)));
        }
    }
    // Stopping the thread first keeps produce from running while the members below are being
    // destroyed.
    ~VideoStreamChannel() override { m_thread.stop(); }

protected:
    bool produce(uint32_t index) override
    {
        // An unplugged camera delivers nothing but still returns true, and plugged() is checked
        // again on the next call.
        if (!m_camera->plugged()) {
            return true;
        }
        const usbsim::PictureSettings settings = m_camera->pictureSettings();
        tagUSB_FRAME_INFO info{};
        // Milliseconds from the index: at 25 fps, index 50 gives 50 * 1000 / 25 = 2000. The 64-bit
        // product keeps index * 1000 from overflowing, and max(1, ...) guards a zero rate.
        info.nTimeStamp = int32_t(int64_t(index) * 1000 / std::max(1, m_mode.frameRate));
        info.dwStreamType = uint32_t(m_mode.streamType);
        info.dwWidth = uint32_t(m_mode.width);
        info.dwHeight = uint32_t(m_mode.height);
        info.dwFrameRate = uint32_t(m_mode.frameRate);
        info.dwFrameNum = index;
        if (m_encoded) {
            const usbsim::EncodedFrame* frame = m_encoded->next(index, settings);
            // No frame for this index: nothing goes to the callback this time.
            if (!frame) {
                return true;
            }
            info.dwPacketType = frame->key ? kPacketKeyFrame : kPacketFrame;
            // The info struct takes a non-const pointer; it points into the EncodedStream's frame,
            // and nothing here writes through it.
            info.pBuffer = const_cast<uint8_t*>(frame->data.data());
            info.dwBufSize = uint32_t(frame->data.size());
        } else {
            // The same running time as the timestamp, passed to the renderer together with the
            // index.
            const int64_t running = int64_t(index) * 1000 / std::max(1, m_mode.frameRate);
            const QImage picture = usbsim::RenderCameraPicture(m_name, m_mode, running, index, settings);
            // Any raw type other than YUY2 is converted as NV12.
            const bool ok = m_mode.streamType == usbsim::StreamYuy2 ? usbsim::ConvertToYuy2(picture, &m_raw)
                                                                    : usbsim::ConvertToNv12(picture, &m_raw);
            if (!ok) {
                return true;
            }
            // A raw frame stands alone, so each one is marked as a key frame.
            info.dwPacketType = kPacketKeyFrame;
            info.pBuffer = m_raw.data();
            info.dwBufSize = uint32_t(m_raw.size());
        }
        keepLast(info.dwStreamType, m_mode.width, m_mode.height, index, info.dwPacketType == kPacketKeyFrame,
                 info.pBuffer, info.dwBufSize);
        // The callback runs on the channel's thread; m_raw is overwritten by the next produce.
        m_callback(m_handle, &info, m_user);
        return true;
    }

private:
    std::shared_ptr<usbsim::Camera> m_camera;
    usbsim::VideoMode m_mode;
    QString m_name;
    std::unique_ptr<usbsim::EncodedStream> m_encoded; // MJPEG and H.264
    UsbStreamDataCallBack m_callback;
    void* m_user;
    // Raw frame buffer, reused across produce calls.
    std::vector<uint8_t> m_raw;
};

// Simulated microphone PCM in blocks of kPcmFrameMs, so the channel's rate is 1000 / kPcmFrameMs
// blocks a second.
class AudioStreamChannel : public Channel
{
public:
    AudioStreamChannel(int loginId, std::shared_ptr<usbsim::Microphone> mic,
                       const usbsim::AudioFormat& format, UsbStreamDataCallBack callback, void* user)
        : Channel(loginId, 1000 / usbsim::kPcmFrameMs), m_mic(std::move(mic)), m_format(format),
          m_callback(callback), m_user(user)
    {
    }
    ~AudioStreamChannel() override { m_thread.stop(); }

protected:
    bool produce(uint32_t index) override
    {
        if (!m_mic->plugged()) {
            return true;
        }
        // Samples per block: were kPcmFrameMs 10 at 48000 Hz, 480.
        const int samples = int(m_format.sampleRate) * usbsim::kPcmFrameMs / 1000;
        // Block i starts at sample i * samples: with 480 samples, block 3 starts at 1440, so
        // consecutive blocks continue the signal without a gap.
        std::vector<uint8_t> pcm = usbsim::GeneratePcm(m_format, int64_t(index) * samples, samples);
        // StartAudioStream already refuses formats the generator yields nothing for; this also
        // skips any empty block.
        if (pcm.empty()) {
            return true;
        }
        usbsim::ApplyMicrophoneGain(*m_mic, m_format, pcm);
        tagUSB_FRAME_INFO info{};
        info.nTimeStamp = int32_t(int64_t(index) * usbsim::kPcmFrameMs);
        info.dwStreamType = usbsim::StreamPcm;
        info.dwPacketType = kPacketAudio;
        info.dwFrameNum = index;
        // pcm is local, so the pointer is valid only until produce returns, that is, through the
        // callback.
        info.pBuffer = pcm.data();
        info.dwBufSize = uint32_t(pcm.size());
        // Audio has no picture size, and every block counts as a key frame.
        keepLast(info.dwStreamType, 0, 0, index, true, info.pBuffer, info.dwBufSize);
        m_callback(m_handle, &info, m_user);
        return true;
    }

private:
    std::shared_ptr<usbsim::Microphone> m_mic;
    usbsim::AudioFormat m_format;
    UsbStreamDataCallBack m_callback;
    void* m_user;
};

// A V4L2 camera's frames as the driver delivered them, stamped from the channel's start.
class V4l2VideoStream final : public V4l2Channel<Channel>
{
public:
    // The rate comes from the camera's current format, never below 1.
    V4l2VideoStream(int loginId, const UsbVideoParam& format, UsbStreamDataCallBack callback, void* user)
        : V4l2Channel<Channel>(loginId, std::max(1, format.dwFrameRate)), m_streamType(format.dwStreamType),
          m_callback(callback), m_user(user)
    {
    }
    // Detaching here stops deliver from being called while this class's members are being
    // destroyed.
    ~V4l2VideoStream() override { m_feed.detach(); }

protected:
    // Frames come only through deliver, so produce makes none.
    bool produce(uint32_t) override { return false; }
    void deliver(const v4l2::CapturedFrame& frame) override
    {
        // After a format change to another type the stream waits for its own type again.
        if (v4l2::StreamTypeOfPixelFormat(frame.pixelFormat) != m_streamType) {
            return;
        }
        // The first frame that passes the type check sets the start tick, so timestamps count from
        // 0.
        if (m_index == 0) {
            m_startTick = frame.tickMs;
        }
        tagUSB_FRAME_INFO info{};
        info.nTimeStamp = int32_t(frame.tickMs - m_startTick);
        info.dwStreamType = uint32_t(m_streamType);
        // The size is taken from each frame rather than the format read at start, since only the
        // type is checked.
        info.dwWidth = frame.width;
        info.dwHeight = frame.height;
        info.dwFrameRate = uint32_t(m_fps);
        info.dwFrameNum = m_index;
        // Only H.264 has non-key frames; every frame of the other types is whole.
        const bool key = m_streamType != usbsim::StreamH264 || frame.keyFrame;
        info.dwPacketType = key ? kPacketKeyFrame : kPacketFrame;
        info.pBuffer = const_cast<uint8_t*>(frame.bytes.data());
        info.dwBufSize = uint32_t(frame.bytes.size());
        keepLast(info.dwStreamType, int(frame.width), int(frame.height), m_index, key, info.pBuffer,
                 info.dwBufSize);
        // m_index counts only frames that reached this point, so dwFrameNum has no gaps when
        // frames of another type are skipped.
        ++m_index;
        m_callback(m_handle, &info, m_user);
    }

private:
    int32_t m_streamType;
    UsbStreamDataCallBack m_callback;
    void* m_user;
    uint32_t m_index = 0; // capture thread only
    int64_t m_startTick = 0;
};

} // namespace

std::shared_ptr<Channel> StartV4l2VideoStream(int loginId, int32_t streamType, UsbStreamDataCallBack callback,
                                              void* user, int* error)
{
    UsbVideoParam format{};
    if (!V4l2Feed::CurrentFormat(loginId, &format, error)) {
        return nullptr;
    }
    // One capture serves every channel of the camera, so a stream comes in the type the camera sends.
    if (streamType != format.dwStreamType) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    auto channel = std::make_shared<V4l2VideoStream>(loginId, format, callback, user);
    // Attaching here makes a busy or unplugged camera fail the start; frames reach deliver only
    // after run arms the feed.
    if (!channel->attachTo(loginId, error)) {
        return nullptr;
    }
    return channel;
}

std::shared_ptr<Channel> StartVideoStream(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                          int32_t streamType, UsbStreamDataCallBack callback, void* user,
                                          int* error)
{
    if (!usbsim::IsVideoStreamType(streamType)) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    // The requested type at the camera's current size and rate.
    usbsim::VideoMode mode = CurrentMode(*camera);
    mode.streamType = streamType;
    // Rejects an unset size or rate, and raw types whose frame length works out to 0 at this size.
    if (mode.width <= 0 || mode.height <= 0 || mode.frameRate <= 0 ||
        ((streamType == usbsim::StreamYuy2 || streamType == usbsim::StreamNv12) &&
         usbsim::RawFrameLength(streamType, mode.width, mode.height) == 0)) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    std::shared_ptr<const usbsim::EncodedLoop> loop;
    if (streamType == usbsim::StreamMjpeg || streamType == usbsim::StreamH264) {
        loop = usbsim::GetEncodedLoop(CameraName(*camera), mode);
        // An encoded type needs a prepared loop with at least one frame.
        if (!loop || loop->frames.empty()) {
            *error = USB_ERR_NOT_SUPPORT;
            return nullptr;
        }
    }
    auto channel = std::make_shared<VideoStreamChannel>(loginId, camera, mode, loop, callback, user);
    return channel;
}

std::shared_ptr<Channel> StartAudioStream(int loginId, const std::shared_ptr<usbsim::Microphone>& mic,
                                          UsbStreamDataCallBack callback, void* user, int* error)
{
    const usbsim::AudioFormat format = mic->audioFormat();
    // Generating a single sample is a probe: an empty result means the microphone's format is not
    // supported.
    if (usbsim::GeneratePcm(format, 0, 1).empty()) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    return std::make_shared<AudioStreamChannel>(loginId, mic, format, callback, user);
}

} // namespace channels
} // namespace trellis
