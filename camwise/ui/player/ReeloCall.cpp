/*
 * Wraps the player library for one window. overlayPicture looks up two functions on each call,
 * passes its own copy of the picture, and maps the result to 0, an error byte or kOverlayFailed.
 * The stream calls answer fixed values. convertFrame fills one process-wide buffer under a mutex
 * through rgb24ToYv12, which averages chroma over 2 x 2 blocks.
 */
#include "ReeloCall.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace camwise {

namespace {

using OverlayFn = unsigned char (*)(int, const REELO_PICTURE*, const REELO_PLACEMENT*);
using LastErrorFn = int (*)(int);

// The conversion buffer is shared by every window's wrapper.
std::mutex g_convertMutex;
std::vector<unsigned char> g_convertBuffer;

// Truncates toward zero before clamping: -3.7 gives 0 and 255.9 gives 255.
int clampByte(double value)
{
    const int v = static_cast<int>(value); // truncation, as the coefficients are meant
    return std::max(0, std::min(255, v));
}

} // namespace

ReeloCall::ReeloCall() : QObject(nullptr) {}

ReeloCall::~ReeloCall() = default;

int ReeloCall::overlayPicture(const unsigned char* data, int byteCount, int pictureInt1, int pictureInt2,
                              int pictureInt3, int placementInt1, int transparency, float placement1,
                              float placement2, float placement3, float placement4, int port)
{
    // Looked up on each call, so a library lacking either function makes every overlay answer
    // kOverlayFailed.
    const auto lastError = m_library.find<LastErrorFn>("Reelo_GetLastError");
    const auto overlay = m_library.find<OverlayFn>("Reelo_OverlayPicture");
    if (!lastError || !overlay) {
        return kOverlayFailed;
    }
    // The library reads its own copy, so a caller's buffer that changes meanwhile does no harm.
    std::vector<unsigned char> copy;
    if (data && byteCount > 0) {
        copy.assign(data, data + byteCount);
    }
    // An empty or null picture reaches the library as a null pointer with size 0.
    REELO_PICTURE picture{copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()),
                          pictureInt1, pictureInt2, pictureInt3};
    REELO_PLACEMENT placement{placementInt1, transparency, placement1, placement2, placement3, placement4};
    // The library answers nonzero on success.
    if (overlay(port, &picture, &placement) != 0) {
        return 0;
    }
    // An error code whose low byte is 0 must not read as success.
    const int code = lastError(port) & 0xFF;
    return code != 0 ? code : kOverlayFailed;
}

bool ReeloCall::openStream(const REELO_STREAM_OPEN&)
{
    return false;
}

void ReeloCall::inputData(const unsigned char*, int) {}

bool ReeloCall::getPort(int*)
{
    return true;
}

bool ReeloCall::closeStream()
{
    return true;
}

bool ReeloCall::isSameHeader(const unsigned char* data, size_t length) const
{
    return data && length >= sizeof m_streamHeader &&
           std::memcmp(data, m_streamHeader, sizeof m_streamHeader) == 0;
}

bool ReeloCall::convertFrame(const unsigned char* rgb24, int width, int height)
{
    if (m_iConvert == 0 || !rgb24 || width <= 0 || height <= 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_convertMutex);
    // Four bytes per pixel, more than the width x height x 3 / 2 that YV12 needs.
    const size_t needed = size_t(4) * size_t(width) * size_t(height);
    // The buffer only grows; a larger old buffer is zeroed whole and kept.
    if (g_convertBuffer.size() < needed) {
        g_convertBuffer.assign(needed, 0);
    } else {
        std::fill(g_convertBuffer.begin(), g_convertBuffer.end(), 0);
    }
    rgb24ToYv12(g_convertBuffer.data(), rgb24, width, height);
    return false;
}

void ReeloCall::rgb24ToYv12(unsigned char* out, const unsigned char* in, int width, int height)
{
    if (!out || !in || width <= 0 || height <= 0) {
        return;
    }
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    // Rounded up, so an odd edge keeps its own chroma sample: for 3 x 3, cw = ch = 2, V starts at
    // byte 9, U at 13, and 17 bytes are written.
    const size_t cw = (w + 1) / 2;
    const size_t ch = (h + 1) / 2;
    unsigned char* yPlane = out;
    unsigned char* vPlane = out + w * h;
    unsigned char* uPlane = vPlane + cw * ch;
    std::vector<int> uSum(cw * ch, 0);
    std::vector<int> vSum(cw * ch, 0);
    std::vector<int> count(cw * ch, 0);
    for (size_t row = 0; row < h; ++row) {
        for (size_t col = 0; col < w; ++col) {
            const unsigned char* px = in + (row * w + col) * 3;
            const double b = px[0];
            const double g = px[1];
            const double r = px[2];
            // White (255, 255, 255) gives 218.9999 + 16, truncated to 234.
            yPlane[row * w + col] =
                static_cast<unsigned char>(clampByte(0.256788 * r + 0.504129 * g + 0.097906 * b + 16));
            // Pixels (0,0), (0,1), (1,0) and (1,1) share sample 0; in a 3 x 3 frame, pixel (2,2)
            // alone feeds sample 3.
            const size_t c = (row / 2) * cw + col / 2;
            uSum[c] += clampByte(128 - 0.148223 * r - 0.290993 * g + 0.439216 * b);
            vSum[c] += clampByte(0.439216 * r - 0.367788 * g - 0.071427 * b + 128);
            ++count[c];
        }
    }
    // Each block holds at least one pixel, so count is never 0. Each sum is already clamped per
    // pixel, so the mean stays within 0..255.
    for (size_t c = 0; c < cw * ch; ++c) {
        vPlane[c] = static_cast<unsigned char>(vSum[c] / count[c]);
        uPlane[c] = static_cast<unsigned char>(uSum[c] / count[c]);
    }
}

void ReeloCall::swapRgb(const unsigned char* in, unsigned char* out, int width, int height)
{
    if (!in || !out || width <= 0 || height <= 0) {
        return;
    }
    const size_t pixels = size_t(width) * size_t(height);
    // All three bytes are read before any is written, which is what lets in and out be the same
    // buffer.
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char b0 = in[i * 3];
        const unsigned char b1 = in[i * 3 + 1];
        const unsigned char b2 = in[i * 3 + 2];
        out[i * 3] = b2;
        out[i * 3 + 1] = b1;
        out[i * 3 + 2] = b0;
    }
}

} // namespace camwise
