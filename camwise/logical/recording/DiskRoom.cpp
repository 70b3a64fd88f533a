#include "recording/DiskRoom.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "trellis/TrellisSdk.h"

namespace camwise {

namespace {

// What a camera's compressed picture takes, in bits per pixel and frame: MJPEG at the quality webcams
// use about one bit, H.264 about a tenth of one. A raw stream is recorded compressed, as MJPEG at most.
constexpr int64_t kMjpegBitsPerPixel10 = 10; // in tenths of a bit
constexpr int64_t kH264BitsPerPixel10 = 1;
// The recording's sound: MP3 at 128 kbit/s.
constexpr int64_t kSoundBytesPerSecond = 128000 / 8;
// Larger sizes and rates than any camera has are taken as this, so that the products stay in range.
constexpr int64_t kLargestDimension = 1 << 16;

int64_t bounded(int value)
{
    return std::clamp<int64_t>(value, 0, kLargestDimension);
}

} // namespace

bool IsNoRoomError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

int64_t FreeBytes(const std::string& folder)
{
    struct statvfs st;
    if (folder.empty() || statvfs(folder.c_str(), &st) != 0) {
        return -1;
    }
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

bool SameFileSystem(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

int64_t NominalByteRate(int streamType, int width, int height, int frameRate, bool withSound)
{
    const int64_t pixels = bounded(width) * bounded(height) * bounded(frameRate);
    const bool h264 = streamType == USB_STREAM_H264 || streamType == USB_STREAM_PS_H264;
    const int64_t video = pixels * (h264 ? kH264BitsPerPixel10 : kMjpegBitsPerPixel10) / 80;
    return video + (withSound ? kSoundBytesPerSecond : 0);
}

int64_t RecordingStartRoom(int streamType, int width, int height, int frameRate, bool withSound)
{
    return StartRoom(NominalByteRate(streamType, width, height, frameRate, withSound));
}

int64_t StartRoom(int64_t byteRate)
{
    return std::max(kMinStartRoomBytes, kStartRoomSeconds * byteRate);
}

QString SavedLengthText(int64_t ms)
{
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

} // namespace camwise
