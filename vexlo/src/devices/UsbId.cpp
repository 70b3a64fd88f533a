/*
 * Parses the vendor id, and the product id when present, from a device id string into a UsbId.
 */
#include "Backend.h"

namespace vexlo {
namespace {

// Reads four hex digits, most significant first; "0EFF" gives 0x0EFF. On a short text or any other
// character, out is left untouched.
bool hex4(std::u16string_view text, size_t at, uint16_t& out)
{
    if (at + 4 > text.size())
        return false;
    uint16_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char16_t c = text[i];
        uint16_t d;
        if (c >= u'0' && c <= u'9')
            d = uint16_t(c - u'0');
        else if (c >= u'a' && c <= u'f')
            d = uint16_t(c - u'a' + 10);
        else if (c >= u'A' && c <= u'F')
            d = uint16_t(c - u'A' + 10);
        else
            return false;
        v = uint16_t((v << 4) | d);
    }
    out = v;
    return true;
}

} // namespace

UsbId parseUsbId(std::u16string_view text)
{
    UsbId id;
    const size_t v = text.find(u"VID_");
    if (v == std::u16string_view::npos || !hex4(text, v + 4, id.vid))
        return id;
    id.valid = true;
    // Example: in "USB\VID_0EFF&PID_0666" the vid digits are at 8-11 and the pid digits start at
    // 17; a missing or bad pid still leaves valid set.
    const size_t p = v + 8;
    if (text.substr(p, 5) == u"&PID_" && hex4(text, p + 5, id.pid))
        id.hasPid = true;
    return id;
}

} // namespace vexlo
