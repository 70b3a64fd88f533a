#pragma once
// UTF-16 text helpers. The exported records carry two-byte characters; everything that fills a
// fixed field goes through copyBounded so that no copy runs past its field.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlo {

// Characters before the terminator, looking at no more than maxChars.
size_t boundedLength(const char16_t* text, size_t maxChars);

// Copies at most dstChars - 1 characters of src and terminates; dstChars 0 writes nothing.
void copyBounded(char16_t* dst, size_t dstChars, std::u16string_view src);

// A caller's text read up to its terminator, at most maxChars characters (null gives "").
std::u16string fromCaller(const char16_t* text, size_t maxChars);
// Longest path the library accepts from a caller.
constexpr size_t kMaxPathChars = 4096;

std::string toUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string fromUtf8(std::string_view text);
// One character per byte, as the devices send their texts.
std::u16string fromBytes(const uint8_t* bytes, size_t n);

std::u16string toText(long long value);

// Replaces each "%s" or "%d" of fmt with the next argument, in order; "%%" gives "%".
std::u16string format(std::u16string_view fmt, std::initializer_list<std::u16string_view> args);

// ASCII-only case-insensitive comparison, as the configuration compares its names.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

} // namespace vexlo
