#pragma once
// X connection setup replies for the test's fake servers to send: a well-formed Success, and the
// replies no X server sends.
#include <QByteArray>
#include <QRandomGenerator>

#include <cstdint>
#include <initializer_list>

namespace displayservers {

// What an X server's connection setup Success holds: a vendor, one pixmap format and one screen
// with one depth of one visual; and what a test may make of it: counts that claim more than what
// follows, no screen at all, a second depth, a root visual the screen does not have or has only in
// another depth than its root depth, or words past the parts.
struct XSuccess
{
    int vendorLength = -1;         // as declared; -1: the vendor's own
    int screens = 1;               // as declared
    bool screenSent = true;        // the screen's bytes follow
    int visuals = 1;               // as declared in the screen's depth
    uint32_t rootVisual = 0x21;    // the one visual of the root depth (24) is 0x21
    uint32_t otherDepthVisual = 0; // when not 0, a second depth (32) with this one visual
    int extraWords = 0;            // past the parts, counted in the length
};

// The reply, in little-endian order, as to a client that asked for that ('l').
inline QByteArray xSuccessReply(const XSuccess& layout = XSuccess())
{
    QByteArray data;
    // Each value little-endian, in fields of size bytes.
    const auto put = [&data](int size, std::initializer_list<uint32_t> values) {
        for (const uint32_t value : values) {
            for (int i = 0; i < size; ++i)
                data.append(char((value >> (8 * i)) & 0xff));
        }
    };
    const QByteArray vendor("Stub X server");        // 13 bytes, padded to 16
    put(4, {12101004, 0x00400000, 0x001fffff, 256}); // release, resource id base and mask, motion buffer
    const uint32_t vendorLength = layout.vendorLength >= 0 ? uint32_t(layout.vendorLength) : 13;
    put(2, {vendorLength, 0xffff});                              // ..., maximum request length
    put(1, {uint32_t(layout.screens), 1, 0, 0, 32, 32, 8, 255}); // screens, formats, layout, key codes
    put(4, {0});
    data += vendor + QByteArray(3, 0);
    put(1, {24, 32, 32, 0, 0, 0, 0, 0}); // the format: depth, bits per pixel, scanline pad
    // The screen: root, colormap, white and black pixels, input masks; sizes, installed maps; root
    // visual; backing stores, save unders, root depth, depths. Its depth of 24 with one TrueColor
    // visual, and the second depth's.
    if (layout.screenSent) {
        put(4, {0x1ad, 0x20, 0xffffff, 0, 0});
        put(2, {1024, 768, 271, 203, 1, 1});
        put(4, {layout.rootVisual});
        put(1, {0, 0, 24, layout.otherDepthVisual ? 2u : 1u});
        put(1, {24, 0}), put(2, {uint32_t(layout.visuals)}), put(4, {0});
        put(4, {0x21}), put(1, {4, 8}), put(2, {256}), put(4, {0xff0000, 0xff00, 0xff, 0});
        if (layout.otherDepthVisual) {
            put(1, {32, 0}), put(2, {1}), put(4, {0});
            put(4, {layout.otherDepthVisual}), put(1, {4, 8}), put(2, {256}),
                put(4, {0xff0000, 0xff00, 0xff, 0});
        }
    }
    data += QByteArray(4 * layout.extraWords, 0);
    const int words = data.size() / 4;
    const char header[8] = {1, 0, 11, 0, 0, 0, char(words & 0xff), char(words >> 8)};
    return QByteArray(header, 8) + data;
}

// Setup replies no X server sends. A Success header announcing 16 words, then noise:
inline QByteArray xHeaderThenGarbage()
{
    QByteArray bytes = QByteArray::fromHex("01000b0000001000");
    QRandomGenerator noise(85);
    for (int i = 0; i < 64; ++i)
        bytes.append(char(noise.bounded(256)));
    return bytes;
}

// A Success header announcing the largest length, then zeros: no vendor, format or screen.
inline QByteArray xLargestZeros()
{
    return QByteArray::fromHex("01000b000000ffff") + QByteArray(4 * 0xffff, 0);
}

// A Failed reason of 255 bytes in one word of data.
inline QByteArray xOverrunReason()
{
    return QByteArray::fromHex("00ff0b0000000100") + "AAAA";
}

} // namespace displayservers
