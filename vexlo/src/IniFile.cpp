/*
 * Turns a configuration file into sections of key and value pairs: load reads the bytes, decode
 * picks the encoding from the byte order mark, and parse splits the text into lines. Lookups
 * compare with equalsNoCase in file order, so the first key of a name wins. A repeated section
 * name adds its keys to the first section of that name.
 */
#include "IniFile.h"

#include "Text.h"

#include <fstream>
#include <iterator>

namespace vexlo {
namespace {

// Files larger than this are not configuration files; they read as empty.
constexpr size_t kMaxFileBytes = 1 << 20;

// A UTF-16 BOM selects the byte order, and an odd last byte is dropped. For example, FF FE 41 00
// decodes as u"A". Without a UTF-16 BOM the bytes are read as UTF-8, after any UTF-8 BOM is
// removed.
std::u16string decode(const std::string& bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        std::u16string out;
        out.reserve(n / 2);
        for (size_t i = 2; i + 1 < n; i += 2)
            out += little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]);
        return out;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return fromUtf8(std::string_view(bytes).substr(3));
    return fromUtf8(bytes);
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

} // namespace

IniFile IniFile::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return IniFile();
    std::string bytes;
    char chunk[4096];
    // Reading stops once the limit is passed, so at most one chunk beyond it is held. A file of
    // exactly kMaxFileBytes still parses.
    while (in && bytes.size() <= kMaxFileBytes) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, size_t(in.gcount()));
    }
    if (bytes.size() > kMaxFileBytes)
        return IniFile();
    return parse(bytes);
}

IniFile IniFile::parse(const std::string& bytes)
{
    IniFile ini;
    const std::u16string text = decode(bytes);
    Section* current = nullptr;
    size_t pos = 0;
    // The <= lets a last line without a newline be parsed. A "\r\n" pair leaves an empty line
    // between its two characters, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = trim(std::u16string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            // A header without ']' takes the rest of the line, and text after ']' is ignored. For
            // example, "[ Dev ]" gives close 6, then substr(1, 5), which trims to "Dev".
            const std::u16string name = trim(std::u16string_view(line).substr(
                1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            current = nullptr;
            for (Section& s : ini.m_sections)
                if (equalsNoCase(s.name, name))
                    current = &s;
            if (!current) {
                ini.m_sections.push_back(Section{name, {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        const size_t eq = line.find(u'=');
        // Keys before the first header, and lines without '=', are dropped.
        if (!current || eq == std::u16string::npos)
            continue;
        std::u16string key = trim(std::u16string_view(line).substr(0, eq));
        std::u16string value = trim(std::u16string_view(line).substr(eq + 1));
        // Quotes come off only when the first and last characters are the same quote mark. A value
        // opened with one kind and closed with the other stays whole.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        current->keys.emplace_back(std::move(key), std::move(value));
    }
    return ini;
}

const std::u16string* IniFile::find(std::u16string_view section, std::u16string_view key) const
{
    for (const Section& s : m_sections) {
        if (!equalsNoCase(s.name, section))
            continue;
        for (const auto& kv : s.keys)
            if (equalsNoCase(kv.first, key))
                return &kv.second;
        // Parse merged duplicate section names, so stopping at the first matching section misses
        // no keys.
        return nullptr;
    }
    return nullptr;
}

std::u16string IniFile::getString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view def, size_t bufferChars) const
{
    const std::u16string* v = find(section, key);
    std::u16string value = v ? *v : std::u16string(def);
    // A zero-sized buffer gives an empty string even for a found key. A bufferChars of 60 keeps at
    // most 59 characters.
    if (bufferChars == 0)
        return std::u16string();
    if (value.size() > bufferChars - 1)
        value.resize(bufferChars - 1);
    return value;
}

int IniFile::getInt(std::u16string_view section, std::u16string_view key, int def) const
{
    const std::u16string* v = find(section, key);
    if (!v || v->empty())
        return def;
    const std::u16string& s = *v;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    unsigned base = 10;
    // The prefix needs a character after the 0, so "0" alone is decimal. A leading 0 without a
    // letter also stays decimal: "010" reads as 10.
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
    uint32_t value = 0;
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
        // A digit too large for the base also ends the number. "12abc" gives 12, and "abc" gives 0
        // rather than def.
        if (digit >= base)
            break;
        // Wraps like the 32-bit conversion it stands in for.
        value = value * base + digit;
    }
    // The sign applies after the digits: "-0x10" gives 0u - 16, which is -16.
    return negative ? int(0u - value) : int(value);
}

} // namespace vexlo
