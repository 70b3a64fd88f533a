#include "XSetupReply.h"

namespace pemberly {
namespace {

constexpr int kMajorVersion = 11;

// Reads little-endian fields from a buffer, never past its end: a read that does not fit fails,
// and every later one too.
class Reader
{
public:
    Reader(const unsigned char* bytes, size_t size) : m_bytes(bytes), m_left(size) {}

    bool ok() const { return m_ok; }
    size_t left() const { return m_left; }

    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }

    // Skips size bytes; size may come from the reply, so it is checked, not trusted.
    void skip(size_t size)
    {
        if (!fits(size))
            return;
        m_bytes += size;
        m_left -= size;
    }

    // True when size more bytes are there; otherwise the reader fails.
    bool fits(size_t size)
    {
        m_ok = m_ok && size <= m_left;
        return m_ok;
    }

private:
    uint64_t take(size_t size)
    {
        if (!fits(size))
            return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint64_t(m_bytes[i]) << (8 * i);
        m_bytes += size;
        m_left -= size;
        return value;
    }

    const unsigned char* m_bytes;
    size_t m_left;
    bool m_ok = true;
};

size_t padded(size_t size)
{
    return (size + 3) & ~size_t(3);
}

// After the header: the server's fixed fields, its vendor, pixmap formats and screens, filling the
// data exactly. Each screen's root visual is one of the visuals of its root depth: Qt sets the
// screen up from it.
bool successFits(Reader& data)
{
    data.skip(16); // release, resource id base and mask, motion buffer size
    const uint16_t vendorLength = data.u16();
    data.skip(2); // maximum request length
    const uint8_t screens = data.u8();
    const uint8_t formats = data.u8();
    data.skip(6 + 4); // image and bitmap layout, key codes; unused
    data.skip(padded(vendorLength));
    data.skip(8 * size_t(formats));
    if (!data.ok() || screens == 0)
        return false;
    for (int screen = 0; screen < screens; ++screen) {
        data.skip(32); // root, colormap, pixels, input masks, sizes, installed maps
        const uint32_t rootVisual = data.u32();
        data.skip(2); // backing stores, save unders
        const uint8_t rootDepth = data.u8();
        const uint8_t depths = data.u8();
        bool rootFound = false;
        for (int d = 0; d < depths && data.ok(); ++d) {
            const uint8_t depth = data.u8();
            data.skip(1);
            const uint16_t visuals = data.u16();
            data.skip(4);
            if (!data.fits(24 * size_t(visuals)))
                return false;
            for (int v = 0; v < visuals; ++v) {
                const uint32_t id = data.u32();
                rootFound = rootFound || (depth == rootDepth && id == rootVisual);
                data.skip(20); // class, bits per value, colormap entries, masks
            }
        }
        if (!data.ok() || !rootFound)
            return false;
    }
    return data.left() == 0;
}

} // namespace

size_t xSetupReplySize(const unsigned char* header)
{
    return kXSetupHeaderBytes + 4 * size_t(header[6] | header[7] << 8);
}

XSetup judgeXSetupReply(const unsigned char* bytes, size_t size)
{
    if (size < kXSetupHeaderBytes || size != xSetupReplySize(bytes))
        return XSetup::Malformed;
    Reader reply(bytes, size);
    const uint8_t status = reply.u8();
    const uint8_t reasonLength = reply.u8(); // after Failed; unused otherwise
    const uint16_t major = reply.u16();
    reply.skip(4); // minor version, length
    switch (status) {
    case 0:
        // The reason is the first reasonLength bytes of the data, padded.
        return major == kMajorVersion && reply.fits(reasonLength) ? XSetup::Failed : XSetup::Malformed;
    case 1:
        return major == kMajorVersion && successFits(reply) ? XSetup::Accepted : XSetup::Malformed;
    case 2:
        return XSetup::Authenticate; // the whole data is the reason; bytes 1-5 are unused
    default:
        return XSetup::Malformed;
    }
}

} // namespace pemberly
