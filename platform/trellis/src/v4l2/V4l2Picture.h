#pragma once
// Pictures from a V4L2 camera's frames: MJPEG decoded straight to about a preview tile's size, and the
// JPEG a snapshot stores.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trellis/TrellisSdk.h"

namespace trellis {
namespace v4l2 {

// The libjpeg-turbo DCT scale M (of M/8) for a picture of `source` size shown at `tile` size: the
// smallest that gives at least the tile's size, 8 when none does.
TRELLIS_API int DctScaleFor(QSize source, QSize tile);

// An MJPEG frame decoded at the DCT scale for the tile, then smoothly scaled the small rest of the way
// to the tile's size (RGB32). Null for a frame libjpeg cannot read.
TRELLIS_API QImage DecodeMjpegForTile(const uint8_t* data, size_t size, QSize tile);

// A UVC camera's MJPEG frame as a JPEG file: frames that leave out the Huffman tables (they use the
// standard ones of the JPEG standard, Annex K.3) get those tables inserted before the scan; frames that
// carry tables are copied as they are. False for bytes that are no JPEG frame.
TRELLIS_API bool MjpegFrameToJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

} // namespace v4l2
} // namespace trellis
