#pragma once
// Queries over a device's capability tables: the video table of command 3001 and the microphone's
// format table. They only read the record, so they need no manager and take no lock; the caller keeps
// the record alive.
#include <cstdint>
#include <utility>
#include <vector>

#include "devices/AudioDev.h"
#include "devices/UsbDev.h"

namespace camwise {
namespace devcaps {

// Valid entries of the video table, whatever count the device reported.
int videoCapCount(const UsbDev& dev);

// Whether an entry of that type and size lists the frame rate.
[[nodiscard]] bool isSupported(const UsbDev& dev, int width, int height, int frameRate, int streamType);
// First frame rate of the first entry of that type and size; 0 when none.
int frameRate(const UsbDev& dev, int width, int height, int streamType);
// Size of the first entry of that type listing the frame rate; {0, 0} when none.
std::pair<int, int> resolution(const UsbDev& dev, int frameRate, int streamType);
// Size and first frame rate of the last entry of that type; the outputs are left alone when none.
void paramByStreamType(const UsbDev& dev, int streamType, int& width, int& height, int& frameRate);
// The first entry, unless the camera offers MJPEG: then its largest MJPEG size at the lowest rate
// listed for that size. All zero for an empty table.
void defaultPreviewParam(const UsbDev& dev, int& width, int& height, int& frameRate, int& streamType);
// Preview stream type of a stream type (MJPEG for any type without its own).
int previewType(int streamType);
// Frame rates of the first entry of that type and size; true when the entry exists.
[[nodiscard]] bool frameRates(const UsbDev& dev, int width, int height, int streamType,
                              std::vector<int64_t>& rates);
// Sizes of every entry of that type listing the frame rate; true when any.
[[nodiscard]] bool resolutions(const UsbDev& dev, int frameRate, int streamType,
                               std::vector<std::pair<int, int>>& sizes);
// Stream types of every entry of that size listing the frame rate; true when any.
[[nodiscard]] bool streamTypes(const UsbDev& dev, int width, int height, int frameRate,
                               std::vector<char>& types);
// The microphone's first format, when its formats were read.
[[nodiscard]] bool firstAudioParam(const AudioDev& dev, UsbAudioParam& param);

} // namespace devcaps
} // namespace camwise
