/*
 * Hands out one encoded frame per call for a camera stream: the shared pre-encoded loop while
 * picture settings are default, otherwise frames rendered with those settings and encoded live, as
 * JPEG or through a lazily opened H264Encoder. Live frames are kept by position in a round the
 * size of the loop, and once a whole round is kept it is replayed instead of encoded again. For
 * H.264, switches happen only at position 0, where the loop and every kept round begin with a key
 * frame; any change of settings forgets the round.
 */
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

void EncodedStream::forgetRound()
{
    m_round.assign(m_loop->frames.size(), EncodedFrame());
    m_kept.assign(m_loop->frames.size(), false);
    m_nextToKeep = 0;
    m_roundComplete = false;
}

void EncodedStream::keep(uint32_t position, const EncodedFrame& frame)
{
    // An H.264 round is kept only while frames come in order from a key frame at position 0; a gap
    // sets m_nextToKeep to size + 1, which no position matches, until the next key at 0. With 30
    // frames the round completes once position 29 is kept.
    if (m_loop->format.streamType == StreamH264) {
        if (position == 0 && frame.key) {
            forgetRound();
        } else if (position != m_nextToKeep) {
            m_nextToKeep = uint32_t(m_round.size()) + 1; // broken: nothing more is kept this round
            return;
        }
        m_nextToKeep = position + 1;
        m_roundComplete = m_nextToKeep == m_round.size();
    }
    if (position < m_round.size()) {
        m_round[position] = frame;
        m_kept[position] = true;
    }
}

const EncodedFrame* EncodedStream::next(uint32_t index, const PictureSettings& settings)
{
    const size_t count = m_loop->frames.size();
    // The index wraps onto the loop: with 30 frames, index 65 is position 5.
    const uint32_t position = uint32_t(index % count);
    const bool h264 = m_loop->format.streamType == StreamH264;
    if (settings.isDefault() && (!h264 || !m_live || position == 0)) {
        // Every MJPEG frame stands alone; H.264 waits for the loop's IDR frame.
        m_live = false;
        m_playingRound = false;
        return &m_loop->frames[position];
    }
    if (m_round.size() != count || settings != m_settings) {
        m_settings = settings;
        forgetRound();
        if (m_playingRound) {
            m_playingRound = false;
            m_forceKey = true; // the encoder has not seen what the kept round showed
        }
    }
    const bool starting = !m_live;
    m_live = true;
    if (!h264) {
        if (m_kept[position]) {
            return &m_round[position];
        }
        const EncodedFrame* frame = encodeLive(position, settings, true);
        if (frame) {
            keep(position, *frame);
        }
        return frame;
    }
    // Replay of a complete round starts only at its key frame.
    if (m_roundComplete && position == 0) {
        m_playingRound = true;
    }
    if (m_playingRound) {
        return &m_round[position];
    }
    // The first live frame after loop frames must be key, since the decoder last saw the loop's
    // pictures.
    const bool key = starting || m_forceKey || position == 0;
    const EncodedFrame* frame = encodeLive(position, settings, key);
    if (frame) {
        m_forceKey = false;
        keep(position, *frame);
    }
    return frame;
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
    // Cleared on each call, so a returned pointer is valid only until the next encodeLive.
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
        // Still live: at defaults the loop takes over only at its IDR frame, as after any live frame.
        return nullptr;
    }
    // The timestamp rises by one per frame sent; of several packets the last is returned, and
    // none, with the picture still buffered, gives null.
    if (!m_encoder->encode(picture, m_pts++, key, &m_out) || m_out.empty()) {
        return nullptr;
    }
    return &m_out.back();
}

} // namespace usbsim
