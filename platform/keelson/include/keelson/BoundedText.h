#pragma once
// Texts in fixed-size record fields. A device, a file or a peer fills such a field and may leave it
// without a NUL, and a text written into one may be longer than the field: every copy into or out of
// a field goes through these so that none runs past it. Header-only, so every library that links
// Keelson gets them without an export of its own (Vexlo, which links no Qt, keeps its char16_t copy).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace keelson {

// Copies src into a field of size bytes: at most size - 1 bytes, NUL-terminated, the rest zeroed so
// that no earlier content leaks through. A field of size 0 is left alone.
inline void copyBounded(char* dst, size_t size, std::string_view src)
{
    if (size == 0) {
        return;
    }
    const size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
}

template <size_t N> inline void copyBounded(char (&field)[N], std::string_view src)
{
    copyBounded(field, N, src);
}

// The text of a field of size bytes: up to the first NUL, never past the field.
inline std::string readBounded(const char* src, size_t size)
{
    const void* end = std::memchr(src, '\0', size);
    return std::string(src, end ? static_cast<size_t>(static_cast<const char*>(end) - src) : size);
}

template <size_t N> inline std::string readBounded(const char (&field)[N])
{
    return readBounded(field, N);
}

} // namespace keelson
