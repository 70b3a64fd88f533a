/*
 * Answers questions about a camera's video format table and a microphone's audio table: which
 * sizes, frame rates and stream types a device lists, and which preview format to choose by
 * default. Each query clamps the entry count and each entry's rate count to the array bounds
 * before reading. A device that reports a negative or oversized count therefore yields fewer
 * entries and is never read past its tables. Type bytes are compared as signed values against the
 * caller's int. Single-answer queries take the first matching entry in table order;
 * paramByStreamType alone takes the last.
 */
#include "devices/DevCapQuery.h"

#include <algorithm>

namespace camwise {
namespace devcaps {

namespace {

// Valid frame rates of an entry, whatever the device said.
int rateCount(const UsbVideoCap& cap)
{
    // For example, a count of -3 reads as 0, and any count above USB_FRAME_RATE_COUNT reads as
    // USB_FRAME_RATE_COUNT.
    return std::min(std::max(cap.dwFrameRateNum, 0), USB_FRAME_RATE_COUNT);
}

bool listsRate(const UsbVideoCap& cap, int frameRate)
{
    const int n = rateCount(cap);
    for (int i = 0; i < n; ++i) {
        // The requested rate is widened to 64 bits so that the full stored value is compared.
        if (cap.llFrameRate[i] == static_cast<int64_t>(frameRate)) {
            return true;
        }
    }
    return false;
}

int firstRate(const UsbVideoCap& cap)
{
    // Only the low 32 bits are kept. An entry with no valid rates gives 0, the same value
    // frameRate returns when nothing matches.
    return rateCount(cap) > 0 ? static_cast<int32_t>(cap.llFrameRate[0] & 0xFFFFFFFF) : 0;
}

// The entry's type byte, read as a signed char, against the caller's int as it is: narrowing the int
// instead would let 357 or -155 pass for MJPEG (101).
bool sameType(const UsbVideoCap& cap, int streamType)
{
    return static_cast<int>(cap.byStreamType) == streamType;
}

bool sameTypeAndSize(const UsbVideoCap& cap, int width, int height, int streamType)
{
    return sameType(cap, streamType) && cap.dwWidth == width && cap.dwHeight == height;
}

} // namespace

int videoCapCount(const UsbDev& dev)
{
    // Keeps the loops inside the array even when the record's count is negative or too large.
    return std::min(std::max(dev.videoCapCount(), 0), USB_VIDEO_CAP_COUNT);
}

bool isSupported(const UsbDev& dev, int width, int height, int frameRate, int streamType)
{
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (sameTypeAndSize(cap, width, height, streamType) && listsRate(cap, frameRate)) {
            return true;
        }
    }
    return false;
}

int frameRate(const UsbDev& dev, int width, int height, int streamType)
{
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (sameTypeAndSize(cap, width, height, streamType)) {
            // The first entry with this type and size wins, and its first listed rate is the
            // answer.
            return firstRate(cap);
        }
    }
    return 0;
}

std::pair<int, int> resolution(const UsbDev& dev, int frameRate, int streamType)
{
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (sameType(cap, streamType) && listsRate(cap, frameRate)) {
            // The first entry of the type that lists this rate gives the size; later matches are
            // ignored.
            return {cap.dwWidth, cap.dwHeight};
        }
    }
    return {0, 0};
}

void paramByStreamType(const UsbDev& dev, int streamType, int& width, int& height, int& frameRate)
{
    // The scan runs backwards, so the last entry of the type in the table is the one chosen.
    for (int i = videoCapCount(dev) - 1; i >= 0; --i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        // With no match, the three outputs keep whatever the caller put in them.
        if (sameType(cap, streamType)) {
            width = cap.dwWidth;
            height = cap.dwHeight;
            frameRate = firstRate(cap);
            return;
        }
    }
}

void defaultPreviewParam(const UsbDev& dev, int& width, int& height, int& frameRate, int& streamType)
{
    const int n = videoCapCount(dev);
    // An empty table zeroes all four outputs.
    if (n == 0) {
        width = height = frameRate = streamType = 0;
        return;
    }
    const UsbVideoCap& first = dev.videoCap(0);
    width = first.dwWidth;
    height = first.dwHeight;
    frameRate = firstRate(first);
    // Signed, as every query reads the type byte, so the choice is one the queries find again.
    streamType = static_cast<int>(first.byStreamType); // NOLINT(bugprone-signed-char-misuse)

    // The constant is narrowed to signed char so it compares with the type byte the same way
    // sameType does.
    const signed char mjpeg = static_cast<signed char>(USB_STREAM_MJPEG);
    int best = -1;
    int64_t bestArea = 0;
    for (int i = 0; i < n; ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (cap.byStreamType != mjpeg) {
            continue;
        }
        const int64_t area = static_cast<int64_t>(cap.dwWidth) * cap.dwHeight;
        // Strict greater-than keeps the earlier entry on a tie: with 1280x720 and 720x1280 (both
        // 921600), the first one found stays.
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    // With no MJPEG entry, the values from entry 0 stand.
    if (best < 0) {
        return;
    }
    streamType = USB_STREAM_MJPEG;
    width = dev.videoCap(best).dwWidth;
    height = dev.videoCap(best).dwHeight;
    bool anyRate = false;
    int lowest = 0;
    // Several MJPEG entries can share the chosen size, so the lowest rate is taken across all of
    // them.
    for (int i = 0; i < n; ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (cap.byStreamType != mjpeg || cap.dwWidth != width || cap.dwHeight != height) {
            continue;
        }
        for (int r = 0; r < rateCount(cap); ++r) {
            const int rate = static_cast<int32_t>(cap.llFrameRate[r] & 0xFFFFFFFF);
            if (!anyRate || rate < lowest) {
                lowest = rate;
                anyRate = true;
            }
        }
    }
    // If none of those entries lists a rate, frameRate keeps entry 0's first rate from above.
    if (anyRate) {
        frameRate = lowest;
    }
}

int previewType(int streamType)
{
    // Any type other than the three listed, MJPEG and unknown values included, maps to the MJPEG
    // preview type.
    switch (streamType) {
    case USB_STREAM_H264:
        return USB_STREAM_PS_H264;
    case USB_STREAM_YUY2:
        return USB_STREAM_PS_YUY2;
    case USB_STREAM_NV12:
        return USB_STREAM_PS_NV12;
    default:
        return USB_STREAM_PS_MJPEG;
    }
}

bool frameRates(const UsbDev& dev, int width, int height, int streamType, std::vector<int64_t>& rates)
{
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (sameTypeAndSize(cap, width, height, streamType)) {
            // assign replaces the caller's list. resolutions and streamTypes append to theirs
            // instead.
            rates.assign(cap.llFrameRate, cap.llFrameRate + rateCount(cap));
            return true;
        }
    }
    return false;
}

bool resolutions(const UsbDev& dev, int frameRate, int streamType, std::vector<std::pair<int, int>>& sizes)
{
    bool any = false;
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        if (sameType(cap, streamType) && listsRate(cap, frameRate)) {
            // Sizes are appended in table order; two entries with the same size give a duplicate.
            sizes.emplace_back(cap.dwWidth, cap.dwHeight);
            any = true;
        }
    }
    return any;
}

bool streamTypes(const UsbDev& dev, int width, int height, int frameRate, std::vector<char>& types)
{
    bool any = false;
    for (int i = 0; i < videoCapCount(dev); ++i) {
        const UsbVideoCap& cap = dev.videoCap(i);
        // Any stream type matches here; only size and rate are checked.
        if (cap.dwWidth == width && cap.dwHeight == height && listsRate(cap, frameRate)) {
            types.push_back(static_cast<char>(cap.byStreamType));
            any = true;
        }
    }
    return any;
}

bool firstAudioParam(const AudioDev& dev, UsbAudioParam& param)
{
    // Only the count is checked; the answer is always entry 0 of the table.
    if (dev.audioCapCount() <= 0) {
        return false;
    }
    param = dev.audioCaps()[0];
    return true;
}

} // namespace devcaps
} // namespace camwise
