// Frames of V4L2 cameras as pictures for the preview and as JPEG files for snapshots.
#include "v4l2/V4l2FrameDecoder.h"

#include <linux/videodev2.h>

#include <QHash>

#include <climits>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "usbsim/UsbStream.h"
#include "v4l2/V4l2Picture.h"

namespace trellis {
namespace v4l2 {

namespace {

// Larger frames than this are no camera's; refusing them keeps every size computation in range.
constexpr uint32_t kMaxSide = 16384;

// A 4:2:0 picture in planes: Y, then U and V (I420) or interleaved UV in plane 1 (NV12).
struct Planes
{
    const uint8_t* data[3] = {};
    int stride[3] = {};
    int width = 0;
    int height = 0;
    bool semiPlanar = false;
};

QImage ToRgb(const Planes& p, const libyuv::YuvConstants* matrix)
{
    QImage out(p.width, p.height, QImage::Format_RGB32);
    if (out.isNull()) {
        return QImage();
    }
    // libyuv's ARGB is B, G, R, A in memory: QImage::Format_RGB32 on a little-endian machine.
    const int r =
        p.semiPlanar
            ? libyuv::NV12ToARGBMatrix(p.data[0], p.stride[0], p.data[1], p.stride[1], out.bits(),
                                       int(out.bytesPerLine()), matrix, p.width, p.height)
            : libyuv::I420ToARGBMatrix(p.data[0], p.stride[0], p.data[1], p.stride[1], p.data[2], p.stride[2],
                                       out.bits(), int(out.bytesPerLine()), matrix, p.width, p.height);
    return r == 0 ? out : QImage();
}

// The planes scaled to `size` into `scratch` (kept by the caller between frames).
bool ScalePlanes(const Planes& src, QSize size, std::vector<uint8_t>* scratch, Planes* out)
{
    const int w = size.width();
    const int h = size.height();
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    scratch->resize(size_t(w) * size_t(h) + size_t(cw) * size_t(ch) * 2);
    uint8_t* y = scratch->data();
    uint8_t* u = y + size_t(w) * size_t(h);
    uint8_t* v = u + size_t(cw) * size_t(ch);
    *out = Planes();
    out->width = w;
    out->height = h;
    out->semiPlanar = src.semiPlanar;
    out->data[0] = y;
    out->stride[0] = w;
    out->data[1] = u;
    // Box filtering averages every source pixel on a large step down, where bilinear would alias.
    if (src.semiPlanar) {
        out->stride[1] = cw * 2;
        return libyuv::NV12Scale(src.data[0], src.stride[0], src.data[1], src.stride[1], src.width,
                                 src.height, y, w, u, cw * 2, w, h, libyuv::kFilterBox) == 0;
    }
    out->stride[1] = cw;
    out->data[2] = v;
    out->stride[2] = cw;
    return libyuv::I420Scale(src.data[0], src.stride[0], src.data[1], src.stride[1], src.data[2],
                             src.stride[2], src.width, src.height, y, w, u, cw, v, cw, w, h,
                             libyuv::kFilterBox) == 0;
}

QImage ScaleRgb(const QImage& picture, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    if (picture.isNull() || out.isNull() ||
        libyuv::ARGBScale(picture.constBits(), int(picture.bytesPerLine()), picture.width(), picture.height(),
                          out.bits(), int(out.bytesPerLine()), size.width(), size.height(),
                          libyuv::kFilterBilinear) != 0) {
        return QImage();
    }
    return out;
}

// A planar picture at the tile's size. Going down, the planes are scaled first: they hold 1.5 bytes a
// pixel against RGB32's 4, and only the tile's pixels are then converted. Going up, the frame's own
// pixels are converted and the RGB picture is scaled.
QImage PlanarPicture(const Planes& src, QSize tile, const libyuv::YuvConstants* matrix,
                     std::vector<uint8_t>* scratch)
{
    const QSize size(src.width, src.height);
    if (tile.isEmpty() || tile == size) {
        return ToRgb(src, matrix);
    }
    if (qint64(tile.width()) * tile.height() < qint64(size.width()) * size.height()) {
        Planes scaled;
        return ScalePlanes(src, tile, scratch, &scaled) ? ToRgb(scaled, matrix) : QImage();
    }
    return ScaleRgb(ToRgb(src, matrix), tile);
}

// True when the access unit's first slice is an IDR slice (Annex B start codes). Looks no further than
// that slice's header byte.
bool StartsWithIdr(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const int type = data[i + 3] & 0x1f;
        if (type == 5) {
            return true;
        }
        if (type >= 1 && type <= 4) {
            return false;
        }
        i += 2;
    }
    return false;
}

} // namespace

// The H.264 decoder of one stream. It keeps its context across frames, and the picture of the last
// frame it decoded so that a picture and a snapshot of the same frame decode it once.
struct FrameDecoder::H264
{
    ~H264()
    {
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }

    bool open()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        packet = av_packet_alloc();
        picture = av_frame_alloc();
        if (!ctx || !packet || !picture) {
            return false;
        }
        // A frame out for every frame in: no reordering delay, no frame threads (each holds a frame).
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        ctx->thread_count = 1;
        // A damaged frame is an error, not a concealed picture that later frames build on.
        ctx->err_recognition |= AV_EF_EXPLODE;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        return true;
    }

    // Decodes the frame into `picture`, once per frame; false when it gives no picture.
    bool decode(const Frame& frame)
    {
        const uint id = qHashBits(frame.data, frame.size, frame.sequence);
        if (decodedOnce && frame.sequence == lastSequence && frame.size == lastSize && id == lastHash) {
            return havePicture;
        }
        decodedOnce = true;
        lastSequence = frame.sequence;
        lastSize = frame.size;
        lastHash = id;
        havePicture = false;
        if (!ctx && !open()) {
            return false;
        }
        // An empty packet would end the stream.
        if (frame.size == 0 || frame.size > uint32_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
            return false;
        }
        const bool key = frame.keyFrame || StartsWithIdr(frame.data, frame.size);
        if (waitForKey) {
            if (!key) {
                return false;
            }
            // Nothing from before the break may serve as a reference.
            avcodec_flush_buffers(ctx);
            waitForKey = false;
        }
        // The decoder reads past the end of its input in wide steps: it gets a zero-padded copy.
        bytes.assign(frame.data, frame.data + frame.size);
        bytes.resize(size_t(frame.size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = bytes.data();
        packet->size = int(frame.size);
        if (avcodec_send_packet(ctx, packet) < 0) {
            waitForKey = true;
            return false;
        }
        const int r = avcodec_receive_frame(ctx, picture);
        if (r == AVERROR(EAGAIN)) {
            return false; // the decoder took the frame and has no picture yet
        }
        if (r < 0 || picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT)) {
            av_frame_unref(picture);
            waitForKey = true;
            return false;
        }
        havePicture = true;
        return true;
    }

    QImage toPicture(QSize tile, std::vector<uint8_t>* scratch) const
    {
        if (!havePicture) {
            return QImage();
        }
        Planes p;
        p.width = picture->width;
        p.height = picture->height;
        if (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) {
            for (int i = 0; i < 3; ++i) {
                p.data[i] = picture->data[i];
                p.stride[i] = picture->linesize[i];
            }
        } else {
            return QImage(); // cameras send 8-bit 4:2:0; other profiles are not shown
        }
        const bool full = picture->color_range == AVCOL_RANGE_JPEG || picture->format == AV_PIX_FMT_YUVJ420P;
        const bool bt709 = picture->colorspace == AVCOL_SPC_BT709;
        const libyuv::YuvConstants* matrix =
            bt709 ? (full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants)
                  : (full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants);
        return PlanarPicture(p, tile, matrix, scratch);
    }

    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    std::vector<uint8_t> bytes;
    bool waitForKey = true;
    bool havePicture = false;
    // The frame `picture` was decoded from.
    bool decodedOnce = false;
    uint32_t lastSequence = 0;
    uint32_t lastSize = 0;
    uint lastHash = 0;
};

FrameDecoder::FrameDecoder() = default;
FrameDecoder::~FrameDecoder() = default;

QImage FrameDecoder::rawPicture(const Frame& frame, QSize tile)
{
    const int w = int(frame.width);
    const int h = int(frame.height);
    const bool yuy2 = frame.pixelFormat == V4L2_PIX_FMT_YUYV;
    const size_t expected = usbsim::RawFrameLength(yuy2 ? USB_STREAM_YUY2 : USB_STREAM_NV12, w, h);
    if (expected == 0 || frame.size != expected) {
        return QImage(); // a short frame would be read past its end, a long one is laid out otherwise
    }
    Planes p;
    p.width = w;
    p.height = h;
    p.semiPlanar = true;
    if (yuy2) {
        if (tile.isEmpty() || tile == QSize(w, h)) {
            QImage out(w, h, QImage::Format_RGB32);
            if (out.isNull() ||
                libyuv::YUY2ToARGB(frame.data, w * 2, out.bits(), int(out.bytesPerLine()), w, h) != 0) {
                return QImage();
            }
            return out;
        }
        // 4:2:2 to 4:2:0 first: it halves what the scaler reads.
        m_planes.resize(size_t(w) * size_t(h) * 3 / 2);
        uint8_t* uv = m_planes.data() + size_t(w) * size_t(h);
        if (libyuv::YUY2ToNV12(frame.data, w * 2, m_planes.data(), w, uv, w, w, h) != 0) {
            return QImage();
        }
        p.data[0] = m_planes.data();
        p.data[1] = uv;
    } else {
        p.data[0] = frame.data;
        p.data[1] = frame.data + size_t(w) * size_t(h);
    }
    p.stride[0] = w;
    p.stride[1] = w;
    return PlanarPicture(p, tile, &libyuv::kYuvI601Constants, &m_scaled);
}

QImage FrameDecoder::picture(const Frame& frame, QSize tile)
{
    if (!frame.data || frame.width > kMaxSide || frame.height > kMaxSide) {
        return QImage();
    }
    switch (frame.pixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
        return tile.isEmpty() ? usbsim::DecodeJpeg(frame.data, frame.size)
                              : DecodeMjpegForTile(frame.data, frame.size, tile);
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_NV12:
        return rawPicture(frame, tile);
    case V4L2_PIX_FMT_H264:
        if (!m_h264) {
            m_h264 = std::make_unique<H264>();
        }
        return m_h264->decode(frame) ? m_h264->toPicture(tile, &m_scaled) : QImage();
    default:
        return QImage();
    }
}

bool FrameDecoder::jpeg(const Frame& frame, std::vector<uint8_t>* out)
{
    if (!out || !frame.data) {
        return false;
    }
    if (frame.pixelFormat == V4L2_PIX_FMT_MJPEG) {
        return MjpegFrameToJpeg(frame.data, frame.size, out);
    }
    const QImage full = picture(frame, QSize());
    return !full.isNull() && usbsim::EncodeJpeg(full, 90, out);
}

} // namespace v4l2
} // namespace trellis
