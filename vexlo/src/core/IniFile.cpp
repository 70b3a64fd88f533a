/*
 * Turns the bytes of a configuration file into sections of key and value pairs and answers lookups
 * on them. load opens the path with the callerFile rule, refuses anything over 1 MiB and hands the
 * bytes to parse. parse splits the bytes into lines by their encoding and fills m_sections, with
 * m_index giving each lowercased section name its position. Every lookup goes through findValue,
 * then find, which hides malformed values. getInt and getNumber read the same ParsedNumber: one
 * keeps the 32-bit wrap, the other the capped magnitude.
 */
#include "IniFile.h"

#include "CheckedOpen.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vexlo {
namespace {

// Files larger than this are not configuration files; they read as empty.
constexpr size_t kMaxFileBytes = 1 << 20;

// Lines of the file, each decoded on its own so that a malformed line spoils no other one.
struct Line
{
    std::u16string text;
    // False when the line's bytes did not decode cleanly; parse copies it into each Value, so
    // malformed() can still see the key while every getter treats it as missing.
    bool wellFormed = true;
};

bool hasUnpairedSurrogate(std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        // A high surrogate must be followed at once by a low one, and the pair is stepped over
        // together: D83D DE00 passes, while a lone DE00 or a D83D at the end fails.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                ++i;
            else
                return true;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool wellFormedUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        size_t len;
        uint32_t v;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            v = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            v = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            v = b & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const uint8_t cb = uint8_t(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (cb & 0x3F);
        }
        // The smallest code point that needs each length, so an overlong form fails: C0 80 decodes
        // to 0, below 0x80. F4 90 80 80 gives 0x110000, and ED A0 80 gives 0xD800; both fail the
        // other two tests.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::vector<Line> splitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    // FF FE means little-endian and FE FF big-endian. `i + 1 < n` drops an odd last byte, so FF FE
    // 41 00 42 reads as the single character 'A'.
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        std::u16string text;
        text.reserve(n / 2);
        for (size_t i = 2; i + 1 < n; i += 2)
            text += little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]);
        size_t pos = 0;
        // Each '\r' and each '\n' ends a line of its own, so "\r\n" leaves an empty line between
        // them, and a final newline leaves one at the end; parse skips both. The loop stops once
        // end + 1 passes the size.
        while (pos <= text.size()) {
            size_t end = text.find_first_of(u"\r\n", pos);
            if (end == std::u16string::npos)
                end = text.size();
            std::u16string line = text.substr(pos, end - pos);
            const bool ok = !hasUnpairedSurrogate(line);
            lines.push_back(Line{std::move(line), ok});
            pos = end + 1;
        }
        return lines;
    }
    std::string_view text(bytes);
    // Bytes without a UTF-16 BOM are read as UTF-8, with or without its BOM.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        text.remove_prefix(3);
    // '\r' and '\n' never occur inside a UTF-8 sequence, so the bytes split before they decode.
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        lines.push_back(Line{fromUtf8(line), wellFormedUtf8(line)});
        pos = end + 1;
    }
    return lines;
}

// Only A to Z are folded; every other character keeps its case in the section index.
std::u16string lowerAscii(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string trim(std::u16string_view s)
{
    size_t a = 0, e = s.size();
    while (a < e && isSpace(s[a]))
        ++a;
    while (e > a && isSpace(s[e - 1]))
        --e;
    return std::u16string(s.substr(a, e - a));
}

// Far beyond every range a key has, and far within int64_t.
constexpr uint64_t kNumberCeiling = uint64_t(1) << 40;

struct ParsedNumber
{
    bool negative = false;
    uint32_t wrapped = 0;   // as the 32-bit conversion it stands in for
    uint64_t magnitude = 0; // exact up to kNumberCeiling, then held there
};

ParsedNumber parseNumber(std::u16string_view s)
{
    ParsedNumber n;
    size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        n.negative = s[i++] == u'-';
    unsigned base = 10;
    // A prefix needs the 0 and one more character: "0x1F" is 31, "0x" is 0, and "08" stays decimal
    // at 8. A leading zero alone never means octal.
    if (i + 1 < s.size() && s[i] == u'0') {
        const char16_t p = s[i + 1];
        if (p == u'x' || p == u'X')
            base = 16;
        else if (p == u'o' || p == u'O')
            base = 8;
        else if (p == u'b' || p == u'B')
            base = 2;
        if (base != 10)
            i += 2;
    }
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = unsigned(c - u'0');
        else if (c >= u'a' && c <= u'f')
            digit = unsigned(c - u'a' + 10);
        else if (c >= u'A' && c <= u'F')
            digit = unsigned(c - u'A' + 10);
        else
            break;
        // The number ends at the first character outside the base: "12ab" gives 12, and "0b102"
        // gives 2.
        if (digit >= base)
            break;
        // Both fields are filled from the same digits: "4294967297" wraps to 1 but keeps its
        // magnitude of 4294967297.
        n.wrapped = n.wrapped * base + digit;
        n.magnitude = std::min(n.magnitude * base + digit, kNumberCeiling);
    }
    return n;
}

} // namespace

IniFile IniFile::load(const std::string& path, std::string* error)
{
    const auto refuse = [&](const char* why) {
        if (error)
            *error = why;
        return IniFile();
    };
    struct stat st;
    const int fd = openChecked(path, O_RDONLY, callerFile(), &st);
    // A missing file gives an empty file and leaves error untouched. A path of the wrong kind says
    // so; any other failure gives strerror's text.
    if (fd < 0)
        return errno == ENOENT ? IniFile()
                               : refuse(errno == EINVAL ? "not a regular file" : std::strerror(errno));
    // st is the opened descriptor's stat, so a file already too large is refused before any byte
    // is read.
    if (uint64_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return refuse("larger than 1 MiB");
    }
    // Read to the end, never past the bound: the file may grow while it is read.
    std::string bytes;
    char chunk[4096];
    // `<=` lets the read run up to one chunk past the bound. A file that grew after the stat then
    // fails the check below instead of being cut silently. A file of exactly 1 MiB reads on until
    // read gives 0 and is accepted.
    while (bytes.size() <= kMaxFileBytes) {
        const ssize_t r = ::read(fd, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        bytes.append(chunk, size_t(r));
    }
    ::close(fd);
    if (bytes.size() > kMaxFileBytes)
        return refuse("larger than 1 MiB");
    return parse(bytes);
}

IniFile IniFile::parse(const std::string& bytes)
{
    IniFile ini;
    Section* current = nullptr;
    for (const Line& raw : splitLines(bytes)) {
        const std::u16string line = trim(raw.text);
        // Only ';' starts a comment; a '#' line is read as a key line.
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            // The name runs from after '[' to the first ']', trimmed. Without a ']' it takes the
            // rest of the line: "[ Cam ]x" gives "Cam".
            std::u16string name = trim(std::u16string_view(line).substr(
                1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            // A repeated name keeps its first position and first spelling, so a later "[CAM]"
            // reopens the earlier "[Cam]" and its keys are added there.
            const auto [it, added] = ini.m_index.emplace(lowerAscii(name), ini.m_sections.size());
            if (added)
                ini.m_sections.push_back(Section{std::move(name), {}});
            // Taken again after the push_back, since push_back may move the sections and leave an
            // older pointer dangling.
            current = &ini.m_sections[it->second];
            continue;
        }
        const size_t eq = line.find(u'=');
        // Key lines before the first section, and lines without '=', are dropped.
        if (!current || eq == std::u16string::npos)
            continue;
        // The key ends at the first '=', so "a = b=c" gives the key "a" and the value "b=c".
        std::u16string key = trim(std::u16string_view(line).substr(0, eq));
        std::u16string value = trim(std::u16string_view(line).substr(eq + 1));
        // Quotes go only when both ends hold the same quote and there are at least two characters.
        // The inside is not trimmed again: "\" a \"" gives " a ".
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // Every key line is kept, duplicates included; findValue stops at the first, so the first
        // one wins.
        current->keys.emplace_back(std::move(key), Value{std::move(value), raw.wellFormed});
    }
    return ini;
}

const IniFile::Value* IniFile::findValue(std::u16string_view section, std::u16string_view key) const
{
    const auto s = m_index.find(lowerAscii(section));
    if (s == m_index.end())
        return nullptr;
    for (const auto& kv : m_sections[s->second].keys)
        if (equalsNoCase(kv.first, key))
            return &kv.second;
    return nullptr;
}

const std::u16string* IniFile::find(std::u16string_view section, std::u16string_view key) const
{
    const Value* v = findValue(section, key);
    return v && v->wellFormed ? &v->text : nullptr;
}

bool IniFile::malformed(std::u16string_view section, std::u16string_view key) const
{
    const Value* v = findValue(section, key);
    return v && !v->wellFormed;
}

std::u16string IniFile::getString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view def, size_t bufferChars) const
{
    const std::u16string* v = find(section, key);
    std::u16string value = v ? *v : std::u16string(def);
    // A size of 0 or 1 gives an empty string, even for the default. "abcdef" with 4 gives "abc".
    if (bufferChars == 0)
        return std::u16string();
    if (value.size() > bufferChars - 1)
        value.resize(bufferChars - 1);
    return value;
}

int IniFile::getInt(std::u16string_view section, std::u16string_view key, int def) const
{
    const std::u16string* v = find(section, key);
    // A value with no digits is not empty, so "abc" gives 0, not def.
    if (!v || v->empty())
        return def;
    const ParsedNumber n = parseNumber(*v);
    // The sign is applied in unsigned arithmetic: "-5" becomes 4294967291, which reads as -5 as an
    // int, and "4294967295" reads as -1.
    return n.negative ? int(0u - n.wrapped) : int(n.wrapped);
}

std::optional<int64_t> IniFile::getNumber(std::u16string_view section, std::u16string_view key) const
{
    const std::u16string* v = find(section, key);
    if (!v || v->empty())
        return std::nullopt;
    const ParsedNumber n = parseNumber(*v);
    // The capped magnitude makes negation safe: "-99999999999999999999" gives -2^40.
    return n.negative ? -int64_t(n.magnitude) : int64_t(n.magnitude);
}

} // namespace vexlo
