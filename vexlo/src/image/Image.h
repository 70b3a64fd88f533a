#pragma once
// Update image preparation: the image is loaded, large images get the upgrade's token and the
// caller's information text at their fixed places and a refreshed checksum, and the 40-byte update
// header that every transport sends is built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

class CUVCUpdaterBase;

constexpr size_t kHeaderSize = 40;
using UvcUpdateHeader = std::array<uint8_t, kHeaderSize>;

// Images above this size carry the fixed places below.
constexpr size_t kLayoutThreshold = 0xD0000;
constexpr size_t kImageCrcOffset = 252;
constexpr size_t kImageCrcStart = 256;
constexpr size_t kMarkerOffset = 0x70000;
constexpr size_t kTokenOffset = 0xAFFF8;
constexpr size_t kInfoBlockOffset = 0xC4000;
constexpr size_t kInfoBlockSize = 1064;
constexpr uint32_t kInfoDataSize = 1056;
constexpr size_t kInfoFlagOffset = 13;
constexpr size_t kInfoTextOffset = 116;
constexpr size_t kInfoTextChars = 31;
// The serial frame gives the board the image size plus 64 in 24 bits: no larger image can be
// described to it, so none is sent over any transport.
constexpr size_t kMaxImageSize = 0xFFFFFF - 64;

extern const uint8_t kLayoutMarker[4]; // F8 C9 B4 A7

struct HeaderFields
{
    bool wholeFlash = false; // magic "FW" and image address 0, else "IMG" and imgAddr
    uint32_t imgAddr = 0;
    uint32_t updateFlagAddr = 0;
    uint32_t time = 0; // seconds since 1970, low 32 bits
};

// The header of an image as it will be sent.
UvcUpdateHeader buildHeader(const HeaderFields& fields, const uint8_t* image, size_t size);

// Writes text (its low bytes, at most kInfoTextChars) into an information block, rebuilding a block
// whose length word or checksum is wrong first.
void writeInfoBlock(std::u16string_view text, uint8_t* block);

// What preparation did to a large image (and must do again to give the same bytes).
struct PrepareInputs
{
    uint32_t token = 0; // written when the image carries the layout marker
    std::u16string infoText;
};

// Rewrites the fixed places of an image in memory; returns whether the token was written. Images of
// kLayoutThreshold bytes or less are left as they are.
bool stampImage(std::vector<uint8_t>& image, const PrepareInputs& inputs);

enum class ImageError
{
    None,
    Unreadable,
    Empty,
    TooLarge,
};

// Loads the image file into the updater (replacing its previous image), stamps it with a fresh
// token from `tick` (never 0) and the updater's information text, and fills the header. On failure
// the updater holds no image and `header` is cleared.
ImageError prepareImage(const std::string& path, CUVCUpdaterBase& updater, UvcUpdateHeader& header,
                        uint32_t time, uint32_t tick);

// Size of an image file without reading it, with the same refusals as prepareImage; lets an upgrade
// refuse an image before it touches any device.
ImageError checkImageFile(const std::string& path, size_t* size = nullptr);

} // namespace vexlo
