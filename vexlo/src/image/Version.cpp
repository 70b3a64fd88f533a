/*
 * Reads and formats the firmware version word. fileVersion picks the word's offset from the file
 * size and accepts the word only when the next word is its bitwise complement. versionToString
 * unpacks the word's bit fields into a date-and-time text.
 */
#include "Version.h"

#include "CheckedOpen.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vexlo {

std::u16string versionToString(uint32_t v)
{
    if (v <= kNoVersionLimit)
        return {};
    char text[32];
    // The low 8 bits hold the year minus 2000. The 6-bit fields at bits 8, 14, 20 and 26 fill the
    // month, day, hour and minute in that order. For example, "2021-03-15-1030" is 21 | 3<<8 |
    // 15<<14 | 10<<20 | 30<<26.
    std::snprintf(text, sizeof text, "%d-%02d-%02d-%02d%02d", int(v & 0xFF) + 2000, int((v >> 8) & 0x3F),
                  int((v >> 14) & 0x3F), int((v >> 20) & 0x3F), int((v >> 26) & 0x3F));
    const std::string s(text);
    return std::u16string(s.begin(), s.end());
}

uint32_t fileVersion(const std::string& path)
{
    struct stat st;
    const int fd = openChecked(path, O_RDONLY, callerFile(), &st);
    if (fd < 0)
        return 0;
    uint32_t result = 0;
    // The size comes from the stat filled by the open. A file above 0x700000 bytes is read at
    // 0x74FFF0, any other at 0xAFFF0.
    const uint64_t offset = uint64_t(st.st_size) > kLargeImageSize ? kLargeVersionOffset : kVersionOffset;
    uint8_t b[8];
    if (::pread(fd, b, sizeof b, off_t(offset)) == ssize_t(sizeof b)) {
        const uint32_t word =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        const uint32_t check =
            uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
        // A short read, or bytes that fail the complement check, leave the result at 0.
        if (check == ~word)
            result = word;
    }
    ::close(fd);
    return result;
}

} // namespace vexlo
