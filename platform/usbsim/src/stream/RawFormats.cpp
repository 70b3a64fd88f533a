/*
 * Turns QImages into the raw YUY2 and NV12 frame layouts with libswscale, and makes a 440 Hz PCM
 * test tone. Both conversions size the caller's vector with RawFrameLength and describe its
 * planes, then call convert. convert reuses one SwsContext per thread and target format, which
 * sws_getCachedContext replaces only when the size or format changes. Source and target sizes
 * match and point sampling is used, so only the colour layout changes.
 */
#include "usbsim/UsbStream.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace usbsim {

namespace {

// One scaler per thread and format, reused while the size stays.
struct ScalerCache
{
    SwsContext* ctx = nullptr;
    // Runs when the owning thread ends.
    ~ScalerCache() { sws_freeContext(ctx); }
};

bool convert(const QImage& picture, AVPixelFormat target, uint8_t* const planes[4], const int strides[4])
{
    thread_local ScalerCache yuy2;
    thread_local ScalerCache nv12;
    // Any target other than YUYV422 uses the NV12 cache.
    ScalerCache& cache = target == AV_PIX_FMT_YUYV422 ? yuy2 : nv12;
    const QImage src =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int w = src.width();
    const int h = src.height();
    cache.ctx = sws_getCachedContext(cache.ctx, w, h, AV_PIX_FMT_BGRA, w, h, target, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (!cache.ctx) {
        return false;
    }
    const uint8_t* srcPlanes[4] = {src.constBits(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {int(src.bytesPerLine()), 0, 0, 0};
    // Succeeds only when every one of the h rows was written.
    return sws_scale(cache.ctx, srcPlanes, srcStrides, 0, h, planes, strides) == h;
}

} // namespace

bool ConvertToYuy2(const QImage& picture, std::vector<uint8_t>* out)
{
    // RawFrameLength is 0 for null or odd sizes, which refuses them here. For 640x480 it gives
    // 614400 bytes.
    const size_t length = RawFrameLength(StreamYuy2, picture.width(), picture.height());
    if (!out || length == 0) {
        return false;
    }
    out->resize(length);
    uint8_t* planes[4] = {out->data(), nullptr, nullptr, nullptr};
    // Two bytes per pixel, rows packed with no padding.
    const int strides[4] = {picture.width() * 2, 0, 0, 0};
    return convert(picture, AV_PIX_FMT_YUYV422, planes, strides);
}

bool ConvertToNv12(const QImage& picture, std::vector<uint8_t>* out)
{
    const size_t length = RawFrameLength(StreamNv12, picture.width(), picture.height());
    if (!out || length == 0) {
        return false;
    }
    out->resize(length);
    // NV12 is the full Y plane, then one interleaved UV plane of half the height at the same
    // stride. For 640x480 the UV plane starts at 307200 and the frame ends at 460800.
    const size_t luma = size_t(picture.width()) * size_t(picture.height());
    uint8_t* planes[4] = {out->data(), out->data() + luma, nullptr, nullptr};
    const int strides[4] = {picture.width(), picture.width(), 0, 0};
    return convert(picture, AV_PIX_FMT_NV12, planes, strides);
}

std::vector<uint8_t> GeneratePcm(const AudioFormat& format, int64_t firstSample, int count)
{
    std::vector<uint8_t> out;
    const int bytes = format.bitsPerSample / 8;
    // Any count, channel number, rate or width out of range gives an empty vector.
    if (count <= 0 || format.channels < 1 || format.channels > 8 || format.sampleRate < 1000 ||
        format.sampleRate > 384000 || (bytes != 1 && bytes != 2 && bytes != 4) || format.bitsPerSample % 8) {
        return out;
    }
    out.resize(size_t(count) * size_t(format.channels) * size_t(bytes));
    uint8_t* p = out.data();
    // Phase advance per sample; over sampleRate samples it adds up to 440 whole cycles, so the
    // wrap below joins without a jump.
    const double step = 2.0 * M_PI * 440.0 / format.sampleRate;
    for (int i = 0; i < count; ++i) {
        // The phase wraps every sample rate's worth of samples, so long runs keep their precision.
        const int64_t n = (firstSample + i) % format.sampleRate;
        // Amplitude is 0.3 of full scale: at the peak a 16-bit sample is 9830.
        const double v = 0.3 * std::sin(step * double(n));
        for (int c = 0; c < format.channels; ++c) {
            if (bytes == 1) {
                *p++ = uint8_t(128 + std::lround(v * 127));
            } else if (bytes == 2) {
                const int16_t s = int16_t(std::lround(v * 32767));
                *p++ = uint8_t(s & 0xff);
                *p++ = uint8_t((s >> 8) & 0xff);
            } else {
                const int32_t s = int32_t(std::lround(v * 2147483647.0));
                for (int b = 0; b < 4; ++b) {
                    *p++ = uint8_t((uint32_t(s) >> (8 * b)) & 0xff);
                }
            }
        }
    }
    return out;
}

} // namespace usbsim
