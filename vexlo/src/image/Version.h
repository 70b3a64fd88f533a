#pragma once
// The firmware version word and where an image file keeps it.
#include <cstdint>
#include <string>

namespace vexlo {

constexpr uint32_t kNoVersionLimit = 4096; // words up to this mean "no version"
constexpr uint32_t kVersionOffset = 0xAFFF0;
constexpr uint32_t kLargeVersionOffset = 0x74FFF0;
constexpr uint64_t kLargeImageSize = 0x700000; // files above this keep the version further on

// "2021-03-15-1030"; empty for a word of 4096 or less.
std::u16string versionToString(uint32_t v);

// The version word of an image file: the word at its place when the next word is its complement;
// 0 when the file cannot be read there.
uint32_t fileVersion(const std::string& path);

} // namespace vexlo
