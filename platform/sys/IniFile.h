#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys
{

/// An INI file held in memory, with the profile functions' rules: "[section]" lines open
/// sections, "key=value" lines inside them hold values, lines starting with ";" and every other
/// line are kept as they are. Sections and keys match without regard to case; the first of
/// duplicates counts; names and values are trimmed of blanks, and a value wholly enclosed in
/// matching quotes loses them. Lines before the first section hold no values.
class IniFile
{
  public:
    IniFile() = default;

    /// Reads a file; a missing file gives an empty IniFile. Throws platform::Error naming the
    /// file when it exists but cannot be read.
    static IniFile Load(const std::filesystem::path& file);

    /// Parses INI text ("\n" or "\r\n" line ends).
    static IniFile Parse(std::string_view text);

    /// Writes the file through a temporary file in the same folder renamed into place, so that
    /// a failure leaves the old file whole; creates missing parent folders. Throws on failure.
    void Save(const std::filesystem::path& file) const;

    std::string Text() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    /// Sets a value, adding the section (at the end) and the key (after the section's last
    /// value) when missing. Throws platform::Error for a section name that is empty or holds
    /// "]" or a line break, a key that is empty or holds "=", or starts with "[" or ";", or
    /// holds a line break, and a value holding a line break: any of these would change the
    /// file's structure.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    /// Removes a key; false when there was none.
    bool RemoveKey(std::string_view section, std::string_view key);
    /// Removes a section with its keys (every occurrence); false when there was none.
    bool RemoveSection(std::string_view section);

    /// Section names in file order, as written, without duplicates.
    std::vector<std::string> Sections() const;
    /// Key names of a section in file order, as written, without duplicates.
    std::vector<std::string> Keys(std::string_view section) const;

  private:
    struct Line {
        std::string text;
        std::string section; ///< for a header: its name
        std::string key;     ///< for a value line: its key
        std::string value;
        enum class Kind { Other, Header, Value } kind = Kind::Other;
    };

    static Line ParseLine(std::string text);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<Line> m_lines;
};

/// GetPrivateProfileString: the value of a key, or the default (trimmed at its end) when the
/// file, section or key is missing. A bufferSize above 0 cuts the result to bufferSize - 1
/// bytes, as the caller's buffer did, never inside a UTF-8 character.
std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue = {},
                              std::size_t bufferSize = 0);

/// GetPrivateProfileInt: the leading integer of the value (sign and digits), 0 when it starts
/// with no digit, the default when the key is missing.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, int defaultValue);

/// WritePrivateProfileString with a value: sets it and saves the file.
void WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

/// The section names of a file (empty when it does not exist).
std::vector<std::string> ProfileSectionNames(const std::filesystem::path& file);

/// The key names of a section (empty when it does not exist).
std::vector<std::string> ProfileKeyNames(const std::filesystem::path& file,
                                         std::string_view section);

/// WritePrivateProfileString with no value / no key: removes a key or a whole section. A file
/// that does not change is not written.
void DeleteProfileKey(const std::filesystem::path& file, std::string_view section,
                      std::string_view key);
void DeleteProfileSection(const std::filesystem::path& file, std::string_view section);

} // namespace platform::sys
