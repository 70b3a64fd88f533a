#include "usbsim/EncodedStream.h"

#include "keelson/Log.h"
#include "stream/H264Encoder.h"
#include "usbsim/CameraPicture.h"

namespace usbsim {

namespace {
constexpr int kLiveJpegQuality = 80; // the loops' quality
} // namespace

EncodedStream::EncodedStream(QString cameraName, std::shared_ptr<const EncodedLoop> loop)
    : m_name(std::move(cameraName)), m_loop(std::move(loop))
{
}

EncodedStream::~EncodedStream() = default;

const EncodedFrame* EncodedStream::next(uint32_t index, const PictureSettings& settings)
{
    const size_t count = m_loop->frames.size();
    const uint32_t position = uint32_t(index % count);
    const bool h264 = m_loop->format.streamType == StreamH264;
    if (settings.isDefault()) {
        // Every MJPEG frame stands alone; H.264 waits for the loop's IDR frame.
        if (!h264 || !m_live || position == 0) {
            m_live = false;
            return &m_loop->frames[position];
        }
        return encodeLive(position, settings, false);
    }
    const bool starting = !m_live;
    m_live = true;
    return encodeLive(position, settings, starting || position == 0);
}

const EncodedFrame* EncodedStream::encodeLive(uint32_t position, const PictureSettings& settings, bool key)
{
    const VideoMode& f = m_loop->format;
    // The loop's own picture at this position, so the scene moves on smoothly across a switch.
    const QImage picture = RenderCameraPicture(m_name, f, int64_t(position) * 1000 / std::max(1, f.frameRate),
                                               position, settings);
    if (picture.isNull()) {
        return nullptr;
    }
    m_out.clear();
    if (f.streamType == StreamMjpeg) {
        EncodedFrame frame;
        frame.key = true;
        if (!EncodeJpeg(picture, kLiveJpegQuality, &frame.data)) {
            return nullptr;
        }
        m_out.push_back(std::move(frame));
        return &m_out.front();
    }
    if (!m_encoder) {
        m_encoder.reset(new H264Encoder);
    }
    if (!m_encoder->isOpen() &&
        !m_encoder->open(f.width, f.height, f.frameRate, int(m_loop->frames.size()))) {
        KLOG_ERROR("live H.264 for %dx%d@%d could not be started", f.width, f.height, f.frameRate);
        m_encoder.reset();
        m_live = false; // back to the loop at its next IDR frame
        return nullptr;
    }
    if (!m_encoder->encode(picture, m_pts++, key, &m_out) || m_out.empty()) {
        return nullptr;
    }
    return &m_out.back();
}

} // namespace usbsim
