/*
 * Checks incoming camera frames, stages them for the recording and converts raw pictures between
 * layouts. prepareFrameInfo must run on each frame first: it holds audio back until the first
 * usable video frame, moves the running timestamp on for non-PCM frames and copies the frame's
 * fields into m_frameHeader. PushAudioDataToBuffer then stamps that header with the running
 * timestamp and writes it as 20 ms chunks. Each converter needs sides that are positive and even,
 * and returns the bytes it wrote, or 0 when it refuses.
 */
#include "ConvertBase.h"

#include <cstring>

#include "keelson/Log.h"

namespace camwise {

namespace {

bool isVideo(uint32_t type)
{
    return type >= USB_STREAM_MJPEG && type <= USB_STREAM_NV12;
}

// Both sides must be even because every converter halves width and height for its chroma.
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
    // A raw frame must carry a whole picture. YUY2 takes 2 bytes a pixel and NV12 takes 1.5, so
    // 1920 x 1080 needs 4,147,200 bytes in YUY2 and 3,110,400 in NV12. The 0xFFFF cap keeps both
    // sides within int before validSize.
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
    // A failed allocation is only logged; the object is still built.
    if (!m_audioBuffer.allocBuffer(kAudioBufferBytes))
        KLOG_ERROR("ConvertBase: the audio buffer of %d bytes cannot be allocated", kAudioBufferBytes);
}

ConvertBase::~ConvertBase() = default;

// Example: 2 channels at 48000 Hz and 16 bits give 2 * 48000 * 16 / 400 = 3840 bytes per 20 ms
// chunk.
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
    // Audio is refused until a video frame has passed, so a recording starts on a picture.
    if (m_waitFirstVideo && !video)
        return false;
    // A frame that cannot be fed is dropped before it may open the gate or move the clock.
    if (video && !videoFrameFits(*frame))
        return false;
    m_waitFirstVideo = false;
    // PCM frames never move the clock; PushAudioDataToBuffer stamps them from it instead.
    if (frame->dwStreamType != USB_STREAM_PCM)
        m_runningTimeStamp = frame->nTimeStamp;

    FrameInfoHeader& h = m_frameHeader;
    h.dwStreamType = static_cast<int32_t>(frame->dwStreamType);
    h.dwWidth = frame->dwWidth;
    h.dwHeight = frame->dwHeight;
    h.nTimeStamp = frame->nTimeStamp;
    h.dwFrameRate = frame->dwFrameRate;
    h.dwFrameNum = frame->dwFrameNum;
    // Only the pointer is taken, so the frame's bytes are read later through the caller's buffer.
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
    // Audio gets the running time as its stamp. After a successful write the running time moves to
    // the buffer's next timestamp, so chunks written back to back get consecutive stamps.
    m_frameHeader.nTimeStamp = m_runningTimeStamp;
    m_audioBuffer.setChunkSize(static_cast<int>(chunk), kAudioChunkMs);
    if (m_audioBuffer.writeFrame(m_frameHeader))
        m_runningTimeStamp = m_audioBuffer.getNextTimeStamp();
}

int I420ToNV12(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t ySize = size_t(width) * height;
    const size_t q = ySize / 4;
    // Y is copied as it is. The U and V planes, q bytes each, are then interleaved into one UV
    // plane, U first.
    memcpy(dst, src, ySize);
    const uint8_t* __restrict u = src + ySize;
    const uint8_t* __restrict v = u + q;
    uint8_t* __restrict uv = dst + ySize;
    for (size_t i = 0; i < q; ++i) {
        uv[2 * i] = u[i];
        uv[2 * i + 1] = v[i];
    }
    // The output is width * height * 3 / 2 bytes, which is 3,110,400 for 1920 x 1080.
    return static_cast<int>(ySize + 2 * q);
}

int NV12ToI420(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t ySize = size_t(width) * height;
    const size_t q = ySize / 4;
    memcpy(dst, src, ySize);
    const uint8_t* __restrict uv = src + ySize;
    uint8_t* __restrict u = dst + ySize;
    uint8_t* __restrict v = u + q;
    // height / 2 rows of width / 2 pairs are exactly q pairs back to back.
    for (size_t i = 0; i < q; ++i) {
        u[i] = uv[2 * i];
        v[i] = uv[2 * i + 1];
    }
    return static_cast<int>(ySize + 2 * q);
}

int YUY2ToYV12(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || !validSize(width, height))
        return 0;
    const size_t w = size_t(width);
    const size_t ySize = w * height;
    const size_t q = ySize / 4;
    uint8_t* __restrict y = dst;
    uint8_t* __restrict vPlane = dst + ySize;
    // YV12 stores V before U.
    uint8_t* __restrict uPlane = vPlane + q;
    const size_t pairs = w / 2;
    // Rows are taken two at a time. Each YUY2 group Y0 U Y1 V gives two luma bytes, and the even
    // row's U and V become the chroma for the whole two-row block; the odd row's chroma is never
    // read.
    for (int row = 0; row < height; row += 2) {
        const uint8_t* __restrict s = src + size_t(row) * w * 2;
        uint8_t* __restrict yr = y + size_t(row) * w;
        uint8_t* __restrict vr = vPlane + size_t(row / 2) * pairs;
        uint8_t* __restrict ur = uPlane + size_t(row / 2) * pairs;
        for (size_t p = 0; p < pairs; ++p) {
            yr[2 * p] = s[4 * p];
            ur[p] = s[4 * p + 1];
            yr[2 * p + 1] = s[4 * p + 2];
            vr[p] = s[4 * p + 3];
        }
        // Odd rows give luma only.
        const uint8_t* __restrict s1 = s + w * 2;
        uint8_t* __restrict y1 = yr + w;
        for (size_t i = 0; i < w; ++i)
            y1[i] = s1[2 * i];
    }
    return static_cast<int>(ySize + 2 * q);
}

} // namespace camwise
