/*
 * Provides bounded UTF-16 copies for fixed fields, UTF-8 and UTF-16 conversion that turns bad
 * sequences into U+FFFD, a minimal %s and %d formatter, and an ASCII case-folding comparison.
 */
#include "Text.h"

#include <algorithm>

namespace vexlo {

size_t boundedLength(const char16_t* text, size_t maxChars)
{
    if (!text)
        return 0;
    size_t n = 0;
    // Stops at maxChars even when there is no terminator, so an unterminated field of that size
    // gives maxChars.
    while (n < maxChars && text[n] != 0)
        ++n;
    return n;
}

void copyBounded(char16_t* dst, size_t dstChars, std::u16string_view src)
{
    if (!dst || dstChars == 0)
        return;
    // One place is kept for the terminator: a field of 32 takes at most 31 characters, and a
    // dstChars of 1 writes only the terminator.
    const size_t n = std::min(src.size(), dstChars - 1);
    std::copy_n(src.data(), n, dst);
    dst[n] = 0;
}

std::u16string fromCaller(const char16_t* text, size_t maxChars)
{
    return text ? std::u16string(text, boundedLength(text, maxChars)) : std::u16string();
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, which is then written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate, high or low, is written as U+FFFD.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        // Stray continuation bytes and lead bytes of 0xF8 or more keep len 1 and c U+FFFD.
        if (len > 1) {
            bool ok = i + len <= text.size();
            // The lead byte's payload bits are 0x3F >> 1 = 0x1F for two bytes, 0x0F for three and
            // 0x07 for four.
            uint32_t v = b & (0x3F >> (len - 1));
            for (size_t k = 1; ok && k < len; ++k) {
                const uint8_t cb = uint8_t(text[i + k]);
                ok = (cb & 0xC0) == 0x80;
                v = (v << 6) | (cb & 0x3F);
            }
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // Overlong forms (C0 80 is below kMin[2]), values past U+10FFFF and encoded surrogates
            // are refused. len falls back to 1, so only the lead byte becomes U+FFFD and decoding
            // resumes at the next byte.
            if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                c = v;
            else
                len = 1;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += len;
    }
    return out;
}

std::u16string fromBytes(const uint8_t* bytes, size_t n)
{
    std::u16string out(n, u'\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char16_t(bytes[i]);
    return out;
}

std::u16string toText(long long value)
{
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

std::u16string format(std::u16string_view fmt, std::initializer_list<std::u16string_view> args)
{
    std::u16string out;
    auto next = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        // A '%' at the very end, or one followed by any other character, is copied as written.
        if (fmt[i] == u'%' && i + 1 < fmt.size()) {
            const char16_t conversion = fmt[i + 1];
            if (conversion == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (conversion == u's' || conversion == u'd') {
                // Conversions beyond the last argument produce nothing, and arguments left over
                // are ignored.
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
        }
        out += fmt[i];
    }
    return out;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Only A to Z are folded, so non-ASCII letters compare exactly.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace vexlo
