// MJPEG frames of V4L2 cameras: decoding with DCT scaling for previews, Huffman tables for snapshots.
#include "v4l2/V4l2Picture.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <libyuv/scale_argb.h>

namespace trellis {
namespace v4l2 {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// What a decode fills, kept in memory the error handler's jump leaves in a known state.
struct DecodeContext
{
    ErrorManager err{};
    QImage picture;
};

void OnJpegError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}

// The standard tables (JPEG Annex K.3) as one DHT segment: for each table its class and id, the
// number of codes of each length 1..16, then the values.
// clang-format off
const uint8_t kStandardHuffman[] = {
    0xFF, 0xC4, 0x01, 0xA2,
    // DC luminance
    0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    // AC luminance
    0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1,
    0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1,
    0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
    0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4,
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA,
    // DC chrominance
    0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0,
    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    // AC chrominance
    0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2,
    0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52,
    0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A,
    0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47,
    0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86,
    0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4,
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2,
    0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
    0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA,
};
// clang-format on
static_assert(sizeof(kStandardHuffman) == 2 + 0x01A2,
              "the segment's length field counts itself and the tables");

} // namespace

int DctScaleFor(QSize source, QSize tile)
{
    for (int m = 1; m < 8; ++m) {
        // libjpeg rounds a scaled dimension up.
        const int w = (source.width() * m + 7) / 8;
        const int h = (source.height() * m + 7) / 8;
        if (w >= tile.width() && h >= tile.height()) {
            return m;
        }
    }
    return 8;
}

QImage DecodeMjpegForTile(const uint8_t* data, size_t size, QSize tile)
{
    if (!data || size == 0 || tile.isEmpty()) {
        return QImage();
    }
    jpeg_decompress_struct cinfo{};
    DecodeContext ctx;
    cinfo.err = jpeg_std_error(&ctx.err.base);
    ctx.err.base.error_exit = OnJpegError;
    ctx.err.base.output_message = OnJpegMessage;
    QImage& picture = ctx.picture;
    if (setjmp(ctx.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    // libjpeg-turbo has vector code for the 1/8, 2/8, 4/8 and whole inverse DCTs only (the others are
    // plain C), so the smallest of those that covers the tile decodes faster than a closer odd scale,
    // even with the larger picture left to scale down. At a reduced scale the chroma is joined to the
    // luma without fancy upsampling (the merged, vectorised path); the scale down to the tile then
    // smooths more than that left out.
    int scale = DctScaleFor(QSize(int(cinfo.image_width), int(cinfo.image_height)), tile);
    while (scale & (scale - 1)) {
        ++scale;
    }
    cinfo.scale_num = static_cast<unsigned>(scale);
    cinfo.scale_denom = 8;
    cinfo.do_fancy_upsampling = scale < 8 ? FALSE : TRUE;
    cinfo.out_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32's bytes on a little-endian machine
    jpeg_start_decompress(&cinfo);
    picture = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (picture.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (picture.size() == tile) {
        return picture;
    }
    // The rest of the way is less than a factor of two: libyuv's bilinear filter does it at a fraction
    // of the cost of QImage's smooth scale, which costs as much for a small step as for a large one.
    QImage scaled(tile, QImage::Format_RGB32);
    if (scaled.isNull() ||
        libyuv::ARGBScale(picture.constBits(), int(picture.bytesPerLine()), picture.width(), picture.height(),
                          scaled.bits(), int(scaled.bytesPerLine()), tile.width(), tile.height(),
                          libyuv::kFilterBilinear) != 0) {
        return QImage();
    }
    return scaled;
}

bool MjpegFrameToJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    // Walk the header segments up to the scan; every length is checked against the frame.
    size_t i = 2;
    bool hasTables = false;
    while (i + 4 <= size && data[i] == 0xFF) {
        const uint8_t marker = data[i + 1];
        if (marker == 0xDA) {
            break;
        }
        const size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
        if (length < 2 || i + 2 + length > size) {
            return false;
        }
        hasTables = hasTables || marker == 0xC4;
        i += 2 + length;
    }
    if (i + 4 > size || data[i] != 0xFF || data[i + 1] != 0xDA) {
        return false; // no scan
    }
    out->clear();
    out->reserve(size + (hasTables ? 0 : sizeof(kStandardHuffman)));
    out->insert(out->end(), data, data + i);
    if (!hasTables) {
        out->insert(out->end(), kStandardHuffman, kStandardHuffman + sizeof(kStandardHuffman));
    }
    out->insert(out->end(), data + i, data + size);
    return true;
}

} // namespace v4l2
} // namespace trellis
