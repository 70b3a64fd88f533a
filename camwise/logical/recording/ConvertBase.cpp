#include "recording/ConvertBase.h"

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define CONVERT_AVX2 1
#endif

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include "keelson/Log.h"

namespace camwise {

namespace {

bool isVideo(uint32_t type)
{
    return type >= USB_STREAM_MJPEG && type <= USB_STREAM_NV12;
}

bool validSize(int width, int height)
{
    return width > 0 && height > 0 && !(width & 1) && !(height & 1);
}

// Checks a video frame against the recording's buffers; logs and returns false when it is dropped.
bool videoFrameFits(const tagUSB_FRAME_INFO& f)
{
    if (!f.pBuffer || f.dwBufSize == 0) {
        KLOG_WARN("frame %u of stream type %u has no data; dropped", f.dwFrameNum, f.dwStreamType);
        return false;
    }
    if (f.dwBufSize > ConvertBase::kMaxFrameBytes) {
        KLOG_WARN("frame %u of stream type %u has %u bytes, more than the %u the recording holds; dropped",
                  f.dwFrameNum, f.dwStreamType, f.dwBufSize, ConvertBase::kMaxFrameBytes);
        return false;
    }
    if (f.dwStreamType == USB_STREAM_YUY2 || f.dwStreamType == USB_STREAM_NV12) {
        const uint64_t pixels = uint64_t(f.dwWidth) * f.dwHeight;
        const uint64_t need = f.dwStreamType == USB_STREAM_YUY2 ? pixels * 2 : pixels * 3 / 2;
        if (f.dwWidth > 0xFFFF || f.dwHeight > 0xFFFF || !validSize(int(f.dwWidth), int(f.dwHeight)) ||
            f.dwBufSize < need) {
            KLOG_WARN("frame %u of stream type %u: %u bytes for %ux%u; dropped", f.dwFrameNum, f.dwStreamType,
                      f.dwBufSize, f.dwWidth, f.dwHeight);
            return false;
        }
    }
    return true;
}

} // namespace

ConvertBase::ConvertBase()
{
    if (!m_audioBuffer.allocBuffer(kAudioBufferBytes))
        KLOG_ERROR("ConvertBase: the audio buffer of %d bytes cannot be allocated", kAudioBufferBytes);
}

ConvertBase::~ConvertBase() = default;

uint32_t ConvertBase::audioChunkSize(const UsbAudioParam& format)
{
    // 50 chunks a second, bits to bytes: channels * rate * bits / 400.
    return uint32_t(format.nChannels) * format.nSamplesPerSec * format.wBitsPerSample / 400u;
}

bool ConvertBase::prepareFrameInfo(const tagUSB_FRAME_INFO* frame)
{
    if (!frame)
        return false;
    const bool video = isVideo(frame->dwStreamType);
    if (m_waitFirstVideo && !video)
        return false;
    // A frame that cannot be fed is dropped before it may open the gate or move the clock.
    if (video && !videoFrameFits(*frame))
        return false;
    m_waitFirstVideo = false;
    if (frame->dwStreamType != USB_STREAM_PCM)
        m_runningTimeStamp = frame->nTimeStamp;

    FrameInfoHeader& h = m_frameHeader;
    h.dwStreamType = static_cast<int32_t>(frame->dwStreamType);
    h.dwWidth = frame->dwWidth;
    h.dwHeight = frame->dwHeight;
    h.nTimeStamp = frame->nTimeStamp;
    h.dwFrameRate = frame->dwFrameRate;
    h.dwFrameNum = frame->dwFrameNum;
    h.pBuffer = frame->pBuffer;
    h.dwBufSize = frame->dwBufSize;
    return true;
}

void ConvertBase::PushAudioDataToBuffer()
{
    const uint32_t chunk = audioChunkSize(m_streamInfo.audioParam);
    if (chunk == 0 || chunk > uint32_t(kAudioBufferBytes)) {
        KLOG_ERROR("audio format %u ch, %u Hz, %u bit gives no usable 20 ms chunk; frame %u dropped",
                   unsigned(m_streamInfo.audioParam.nChannels), m_streamInfo.audioParam.nSamplesPerSec,
                   unsigned(m_streamInfo.audioParam.wBitsPerSample), m_frameHeader.dwFrameNum);
        return;
    }
    m_frameHeader.nTimeStamp = m_runningTimeStamp;
    (void)m_audioBuffer.setChunkSize(static_cast<int>(chunk), kAudioChunkMs); // chunk checked above
    if (m_audioBuffer.writeFrame(m_frameHeader))
        m_runningTimeStamp = m_audioBuffer.getNextTimeStamp();
}

namespace {

// The YUY2 repacking loops: SSE2 (always present on x86-64) for whole blocks, plain code for the rest.
#if defined(CONVERT_AVX2)
// AVX2 form of the split, chosen at run time where the processor has it.
// Splits 2 * n bytes into the even bytes (first) and the odd bytes (second, when given).
__attribute__((target("avx2"))) size_t splitAvx2(const uint8_t* __restrict s, uint8_t* __restrict even,
                                                 uint8_t* __restrict odd, size_t n)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i + 32));
        const __m256i e = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + i), _mm256_permute4x64_epi64(e, 0xD8));
        if (odd) {
            const __m256i o = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + i), _mm256_permute4x64_epi64(o, 0xD8));
        }
    }
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Every even byte of 2 * n bytes.
void deinterleaveEven(const uint8_t* __restrict s, uint8_t* __restrict out, size_t n)
{
    size_t i = 0;
#if defined(CONVERT_AVX2)
    if (hasAvx2())
        i = splitAvx2(s, out, nullptr, n);
#endif
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    }
#endif
    for (; i < n; ++i)
        out[i] = s[2 * i];
}

// Luma of one YUY2 row (every even byte).
void yuy2Luma(const uint8_t* __restrict s, uint8_t* __restrict y, size_t width)
{
    deinterleaveEven(s, y, width);
}

} // namespace

// I420 and NV12 differ only in how the chroma planes are laid out: libyuv's row functions do it.
int I420ToNV12(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t ySize = size_t(width) * height;
    const size_t q = ySize / 4;
    const int half = width / 2;
    if (libyuv::I420ToNV12(src, width, src + ySize, half, src + ySize + q, half, dst, width, dst + ySize,
                           width, width, height) != 0)
        return 0;
    return static_cast<int>(ySize + 2 * q);
}

int NV12ToI420(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t ySize = size_t(width) * height;
    const size_t q = ySize / 4;
    const int half = width / 2;
    if (libyuv::NV12ToI420(src, width, src + ySize, width, dst, width, dst + ySize, half, dst + ySize + q,
                           half, width, height) != 0)
        return 0;
    return static_cast<int>(ySize + 2 * q);
}

// Ours rather than libyuv's YUY2ToI420: the chroma comes from the even rows only, where libyuv
// averages each pair of rows.
int YUY2ToYV12(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t w = size_t(width);
    const size_t ySize = w * height;
    const size_t q = ySize / 4;
    uint8_t* __restrict y = dst;
    uint8_t* __restrict vPlane = dst + ySize;
    uint8_t* __restrict uPlane = vPlane + q;
    const size_t pairs = w / 2;
    for (int row = 0; row < height; row += 2) {
        const uint8_t* __restrict s = src + size_t(row) * w * 2;
        uint8_t* __restrict yr = y + size_t(row) * w;
        uint8_t* __restrict vr = vPlane + size_t(row / 2) * pairs;
        uint8_t* __restrict ur = uPlane + size_t(row / 2) * pairs;
        size_t p = 0;
#if defined(CONVERT_AVX2)
        if (hasAvx2()) {
            // Luma and the interleaved chroma of the row, then chroma split into U and V.
            thread_local std::vector<uint8_t> chroma;
            chroma.resize(w);
            const size_t done = splitAvx2(s, yr, chroma.data(), w);
            for (size_t i = done; i < w; ++i) {
                yr[i] = s[2 * i];
                chroma[i] = s[2 * i + 1];
            }
            p = splitAvx2(chroma.data(), ur, vr, pairs);
            for (; p < pairs; ++p) {
                ur[p] = chroma[2 * p];
                vr[p] = chroma[2 * p + 1];
            }
        }
#endif
#if defined(__SSE2__)
        // 32 pixels a step: Y0 U0 Y1 V0 ... split into 32 luma, 16 U and 16 V bytes.
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; p + 16 <= pairs; p += 16) {
            const __m128i* in = reinterpret_cast<const __m128i*>(s + 4 * p);
            const __m128i a0 = _mm_loadu_si128(in);
            const __m128i a1 = _mm_loadu_si128(in + 1);
            const __m128i a2 = _mm_loadu_si128(in + 2);
            const __m128i a3 = _mm_loadu_si128(in + 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yr + 2 * p),
                             _mm_packus_epi16(_mm_and_si128(a0, low), _mm_and_si128(a1, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yr + 2 * p + 16),
                             _mm_packus_epi16(_mm_and_si128(a2, low), _mm_and_si128(a3, low)));
            const __m128i c0 = _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8));
            const __m128i c1 = _mm_packus_epi16(_mm_srli_epi16(a2, 8), _mm_srli_epi16(a3, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ur + p),
                             _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(vr + p),
                             _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
        }
#endif
        for (; p < pairs; ++p) {
            yr[2 * p] = s[4 * p];
            ur[p] = s[4 * p + 1];
            yr[2 * p + 1] = s[4 * p + 2];
            vr[p] = s[4 * p + 3];
        }
        // Odd rows give luma only.
        yuy2Luma(s + w * 2, yr + w, w);
    }
    return static_cast<int>(ySize + 2 * q);
}

} // namespace camwise
