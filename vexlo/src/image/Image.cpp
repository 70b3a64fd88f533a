/*
 * Loads a firmware image file into an updater's buffer, stamps it with a token and optional
 * information text, fixes its CRC and builds the update header. prepareImage runs these steps in
 * that order, so the header's image CRC covers the stamped bytes. Integers in images and headers
 * are little-endian.
 */
#include "Image.h"

#include "CheckedOpen.h"
#include "Crc32.h"
#include "Module.h"
#include "UpdaterBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vexlo {

const uint8_t kLayoutMarker[4] = {0xF8, 0xC9, 0xB4, 0xA7};

namespace {

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// On None, fd is open and the caller must close it; otherwise it is closed or was never opened.
// size keeps st_size even when the file is refused for its size.
ImageError openImage(const std::string& path, int& fd, size_t& size)
{
    struct stat st;
    fd = openChecked(path, O_RDONLY, callerFile(), &st);
    if (fd < 0)
        return ImageError::Unreadable;
    size = size_t(st.st_size);
    if (size == 0 || size > kMaxImageSize) {
        ::close(fd);
        return size == 0 ? ImageError::Empty : ImageError::TooLarge;
    }
    return ImageError::None;
}

} // namespace

UvcUpdateHeader buildHeader(const HeaderFields& f, const uint8_t* image, size_t size)
{
    UvcUpdateHeader h{};
    // The magic text selects a whole-flash or an image update; a whole-flash header carries image
    // address 0.
    if (f.wholeFlash) {
        h[0] = 'F';
        h[1] = 'W';
    } else {
        h[0] = 'I';
        h[1] = 'M';
        h[2] = 'G';
    }
    put32(&h[16], f.wholeFlash ? 0 : f.imgAddr);
    put32(&h[20], f.updateFlagAddr);
    put32(&h[24], uint32_t(size));
    put32(&h[28], f.time);
    // The header CRC covers bytes 0-31 only, before the two CRC fields are written.
    put32(&h[32], jamcrc(h.data(), 32));
    put32(&h[36], jamcrc(image, size));
    return h;
}

void writeInfoBlock(std::u16string_view text, uint8_t* block)
{
    uint8_t* data = block + 8;
    // A block whose length or CRC does not check is zeroed before the text goes in, so no stale
    // bytes end up under a new CRC.
    if (get32(block) != kInfoDataSize || get32(block + 4) != jamcrc(data, kInfoDataSize))
        std::memset(block, 0, kInfoBlockSize);
    // The whole text field is rewritten, so a shorter text leaves nothing of an earlier one behind.
    uint8_t* field = block + kInfoTextOffset;
    std::memset(field, 0, kInfoTextChars);
    const size_t n = std::min(text.size(), kInfoTextChars);
    for (size_t i = 0; i < n; ++i)
        field[i] = uint8_t(text[i]);
    block[kInfoFlagOffset] = 1;
    put32(block, kInfoDataSize);
    put32(block + 4, jamcrc(data, kInfoDataSize));
}

bool stampImage(std::vector<uint8_t>& image, const PrepareInputs& in)
{
    if (image.size() <= kLayoutThreshold)
        return false;
    uint8_t* p = image.data();
    bool tokenWritten = false;
    // The token and its complement are written only when the layout marker is present, and the
    // return value tells the caller whether they were.
    if (std::memcmp(p + kMarkerOffset, kLayoutMarker, sizeof kLayoutMarker) == 0) {
        put32(p + kTokenOffset, in.token);
        put32(p + kTokenOffset + 4, ~in.token);
        tokenWritten = true;
    }
    if (!in.infoText.empty())
        writeInfoBlock(in.infoText, p + kInfoBlockOffset);
    // The CRC runs from kImageCrcStart to the end after the token and text are written, and it is
    // stored only when it differs.
    const uint32_t crc = jamcrc(p + kImageCrcStart, image.size() - kImageCrcStart);
    if (crc == get32(p + kImageCrcOffset)) {
        debugLine("crc is 0x%04x, check ok!\n", crc);
    } else {
        put32(p + kImageCrcOffset, crc);
        debugLine("gen crc 0x%04x!\n", crc);
    }
    return tokenWritten;
}

ImageError checkImageFile(const std::string& path, size_t* size)
{
    int fd;
    size_t n = 0;
    const ImageError e = openImage(path, fd, n);
    if (e == ImageError::None)
        ::close(fd);
    // size is set even on failure: the refused size for an empty or too-large file, or 0 when the
    // file could not be opened.
    if (size)
        *size = n;
    return e;
}

ImageError prepareImage(const std::string& path, CUVCUpdaterBase& updater, UvcUpdateHeader& header,
                        uint32_t time, uint32_t tick)
{
    // The header and the updater's image are cleared first, so a failure leaves neither over from
    // an earlier call.
    header = UvcUpdateHeader{};
    updater.freeImage();
    int fd;
    size_t size = 0;
    ImageError e = openImage(path, fd, size);
    if (e != ImageError::None)
        return e;
    std::vector<uint8_t>& image = updater.image();
    image.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd, image.data() + got, size - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
    }
    ::close(fd);
    // A file that shrank under us is not sent half.
    if (got != size) {
        updater.freeImage();
        return ImageError::Unreadable;
    }
    // A tick of 0 is replaced by 1, so the token is never 0.
    const PrepareInputs inputs{tick != 0 ? tick : 1, updater.infoText()};
    if (stampImage(image, inputs))
        updater.setToken(inputs.token);
    HeaderFields fields;
    fields.wholeFlash = updater.updateAll() != 0;
    fields.imgAddr = updater.imgAddr();
    fields.updateFlagAddr = updater.updateFlagAddr();
    fields.time = time;
    header = buildHeader(fields, image.data(), image.size());
    return ImageError::None;
}

} // namespace vexlo
