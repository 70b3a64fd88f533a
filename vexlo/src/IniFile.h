#pragma once
// A small reader of INI files with the rules of the Windows profile functions the configuration was
// written for: section and key names compare without case, the first section and key of a name
// win, values are trimmed and lose one pair of surrounding quotes, lines starting with ';' are
// comments. UTF-8 files (with or without a BOM) and UTF-16 files with a BOM are read.
#include <string>
#include <utility>
#include <vector>

namespace vexlo {

class IniFile
{
public:
    // A missing or unreadable file gives an empty file, so every lookup gives its default.
    static IniFile load(const std::string& path);
    static IniFile parse(const std::string& bytes);

    // The value cut to bufferChars - 1 characters, as a read into a buffer of that many characters.
    std::u16string getString(std::u16string_view section, std::u16string_view key, std::u16string_view def,
                             size_t bufferChars) const;
    // Decimal, or hexadecimal with 0x, octal with 0o, binary with 0b, an optional sign first; the
    // number ends at the first character that is not a digit. A missing or empty value gives def.
    int getInt(std::u16string_view section, std::u16string_view key, int def) const;

private:
    const std::u16string* find(std::u16string_view section, std::u16string_view key) const;

    struct Section
    {
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> keys;
    };
    std::vector<Section> m_sections;
};

} // namespace vexlo
