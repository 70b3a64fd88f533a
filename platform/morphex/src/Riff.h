#pragma once
// The few RIFF/AVI byte helpers that the writer's crash-safe sync and the completion of cut files share.
#include <cstdint>
#include <cstring>

namespace morphex::riff {

// What libavformat writes for a size it does not know yet.
constexpr uint32_t kOpenSize = 0xFFFFFFFFu;

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void put32(uint8_t* p, uint32_t v)
{
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

inline void put64(uint8_t* p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

inline bool is(const uint8_t* p, const char* tag)
{
    return memcmp(p, tag, 4) == 0;
}

// A data chunk of stream n ("00dc", "01wb", ...): n, else -1.
inline int chunkStream(const uint8_t* tag)
{
    if (tag[0] < '0' || tag[0] > '9' || tag[1] < '0' || tag[1] > '9')
        return -1;
    if (!(tag[2] == 'd' && (tag[3] == 'c' || tag[3] == 'b')) && !(tag[2] == 'w' && tag[3] == 'b'))
        return -1;
    return (tag[0] - '0') * 10 + (tag[1] - '0');
}

// Shaped like a chunk id of a stream: two digits and two lower-case letters ("00dc", "01wb", also one
// whose kind was damaged), or an OpenDML index's ("ix00").
inline bool chunkShaped(const uint8_t* tag)
{
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    const auto lower = [](uint8_t c) { return c >= 'a' && c <= 'z'; };
    return (digit(tag[0]) && digit(tag[1]) && lower(tag[2]) && lower(tag[3])) ||
           (tag[0] == 'i' && tag[1] == 'x' && digit(tag[2]) && digit(tag[3]));
}

// An OpenDML index chunk of stream n ("ix00", "ix01", ...): n, else -1.
inline int indexStream(const uint8_t* tag)
{
    if (tag[0] != 'i' || tag[1] != 'x' || tag[2] < '0' || tag[2] > '9' || tag[3] < '0' || tag[3] > '9')
        return -1;
    return (tag[2] - '0') * 10 + (tag[3] - '0');
}

// Whether an H.264 access unit in Annex B form carries an IDR slice: yes, no, or not known from the
// bytes given (no slice in them yet).
enum class H264Key
{
    Yes,
    No,
    Unknown,
};

inline H264Key h264Key(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            const int type = p[i + 3] & 0x1f;
            if (type == 5)
                return H264Key::Yes;
            if (type == 1)
                return H264Key::No;
            i += 2;
        }
    }
    return H264Key::Unknown;
}

// The length of the MPEG audio frame (layer I, II or III) whose header starts at `h` (4 bytes), -1 when
// they are not one.
inline int mpegAudioFrameBytes(const uint8_t* h)
{
    static const uint16_t kBitrates[2][3][15] = {
        // MPEG-1: layers I, II, III (kbit/s)
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const uint16_t kRates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return -1;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return -1;
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

} // namespace morphex::riff
