/*
 * Encodes a QImage to JPEG bytes in memory and decodes JPEG bytes into an RGB32 QImage, both
 * through libjpeg. Each worker installs an ErrorManager whose error_exit longjmps back to the
 * worker's own setjmp, so a libjpeg failure destroys the codec struct and returns false instead of
 * ending the process. The public functions check their arguments and own the buffers, and the
 * workers keep everything that must survive the jump.
 */
#include "usbsim/UsbStream.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace usbsim {

namespace {

// base must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and
// onJpegError casts it to the whole struct to reach jump.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg must not go on after a fatal error, so control leaves it by jumping to the setjmp in
// encodeRgb or decodeInto, which then returns false.
void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped instead of being printed.
void onJpegMessage(j_common_ptr) {}

} // namespace

namespace {

// `rgb` is RGB888, or RGB32 read in place (libjpeg-turbo's BGRX input, the same samples).
bool encodeRgb(const QImage* rgb, int quality, unsigned char** buffer, unsigned long* size)
{
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onJpegError;
    err.base.output_message = onJpegMessage;
    // setjmp returns nonzero only when onJpegError jumps back here. Destroying frees libjpeg's own
    // memory, but a buffer already made by jpeg_mem_dest stays for the caller to free.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates and grows *buffer with malloc and sets *size when compression
    // finishes.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(rgb->width());
    cinfo.image_height = JDIMENSION(rgb->height());
    const bool rgb32 = rgb->format() == QImage::Format_RGB32;
    cinfo.input_components = rgb32 ? 4 : 3;
    cinfo.in_color_space = rgb32 ? JCS_EXT_BGRX : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The fast integer DCT trades a little accuracy for speed.
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, though compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb->constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool EncodeJpeg(const QImage& picture, int quality, std::vector<uint8_t>* out)
{
    // A null output or picture fails without touching out.
    if (!out || picture.isNull()) {
        return false;
    }
    // RGB32 goes in as it is: no converted copy (fresh pages) for every frame.
    const QImage rgb =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeRgb(&rgb, quality, &buffer, &size);
    if (ok) {
        out->assign(buffer, buffer + size);
    }
    // Freed on failure too, since an error can come after the buffer was allocated; free of null
    // does nothing.
    free(buffer);
    return ok;
}

namespace {

// Kept free of C++ locals that change after setjmp; the picture is written through the pointer.
bool decodeInto(const uint8_t* data, size_t size, QImage* out)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onJpegError;
    err.base.output_message = onJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Pictures over 16384 on a side are refused before any QImage is made for them.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width > 16384 ||
        cinfo.image_height > 16384) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRX; // the byte order of QImage::Format_RGB32 on little-endian
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    *out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QImage DecodeJpeg(const uint8_t* data, size_t size)
{
    // Fewer than 4 bytes cannot hold both the start and end markers.
    if (!data || size < 4) {
        return QImage();
    }
    QImage img;
    if (!decodeInto(data, size, &img)) {
        return QImage();
    }
    return img;
}

} // namespace usbsim
