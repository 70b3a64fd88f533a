#pragma once
// A small reader of INI files with the rules of the Windows profile functions the configuration was
// written for: section and key names compare without case, the first section and key of a name
// win, values are trimmed and lose one pair of surrounding quotes, lines starting with ';' are
// comments. UTF-8 files (with or without a BOM) and UTF-16 files with a BOM are read.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexlo {

class IniFile
{
public:
    // A missing, unreadable or oversized file, or anything but a regular file, gives an empty file,
    // so every lookup gives its default; `error` then says why (empty for a missing file).
    static IniFile load(const std::string& path, std::string* error = nullptr);
    static IniFile parse(const std::string& bytes);

    // The value cut to bufferChars - 1 characters, as a read into a buffer of that many characters.
    std::u16string getString(std::u16string_view section, std::u16string_view key, std::u16string_view def,
                             size_t bufferChars) const;
    // Decimal, or hexadecimal with 0x, octal with 0o, binary with 0b, an optional sign first; the
    // number ends at the first character that is not a digit. A missing or empty value gives def.
    int getInt(std::u16string_view section, std::u16string_view key, int def) const;
    // The same number without the 32-bit wrap (a value beyond 64 bits stays beyond every range), so
    // that a range check sees what the file says; nullopt for a missing or empty value.
    std::optional<int64_t> getNumber(std::u16string_view section, std::u16string_view key) const;

    // Whether the key is there with a value that is no well-formed text (invalid UTF-8, an unpaired
    // UTF-16 surrogate). Such a value reads as missing.
    bool malformed(std::u16string_view section, std::u16string_view key) const;

private:
    struct Value
    {
        std::u16string text;
        bool wellFormed = true;
    };
    struct Section
    {
        std::u16string name;
        std::vector<std::pair<std::u16string, Value>> keys;
    };

    const Value* findValue(std::u16string_view section, std::u16string_view key) const;
    // The well-formed value of a key, null for a missing or malformed one.
    const std::u16string* find(std::u16string_view section, std::u16string_view key) const;

    std::vector<Section> m_sections;
    // Sections by their name in lower case: a file of many sections is read in one pass.
    std::unordered_map<std::u16string, size_t> m_index;
};

} // namespace vexlo
