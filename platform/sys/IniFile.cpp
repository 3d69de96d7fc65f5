/*
 * Holds an INI file as a list of classified lines and offers the profile functions on top of it.
 * Text is split into lines by Parse and classified by ParseLine; lookups then walk the list by
 * index, from a section's header to the next header. Edits replace, insert or erase single lines,
 * so that comments and unknown lines keep their place, and Text joins the list again for Save. The
 * free functions at the end load the file anew on each call, and those that change it save it
 * afterwards.
 */
#include "platform/sys/IniFile.h"

#include "platform/com/Error.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "IniFile";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A '\r' is dropped at the end but not at the front, so a line cut from "\r\n" text loses it
// together with trailing blanks.
std::string Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Folds just the letters A to Z, whatever the locale. Other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Takes off one pair of equal quotes. The size test keeps a lone quote from serving as both ends,
// and a value such as "open with no closing quote stays as it is.
std::string Unquoted(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

[[noreturn]] void Invalid(const std::string& description)
{
    throw platform::Error(platform::errors::kInvalidArgument, kSource, description);
}

// Line breaks are looked for in the raw names, because Trim would drop a trailing '\r' and hide
// it. The first character of the key is tested after trimming, as ParseLine does: " ;k" would be
// read back as a comment and "[k" never as a key.
void CheckNames(std::string_view section, std::string_view key)
{
    const std::string trimmedSection = Trim(section);
    if (trimmedSection.empty() || section.find_first_of("]\r\n") != std::string_view::npos)
        Invalid("\"" + std::string(section) + "\" cannot be the name of a section.");
    const std::string trimmedKey = Trim(key);
    if (trimmedKey.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
        trimmedKey.front() == '[' || trimmedKey.front() == ';')
        Invalid("\"" + std::string(key) + "\" cannot be the name of a key.");
}

void WriteAll(int descriptor, const std::string& text, const fs::path& temporary)
{
    std::size_t written = 0;
    // write may take fewer bytes than offered, so the loop goes on from the first unwritten byte.
    // A call interrupted by a signal is repeated. On failure the descriptor stays open and is left
    // to the caller.
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw platform::Error(platform::errors::kIo, kSource,
                                  "The file \"" + temporary.string() +
                                      "\" cannot be written: " + std::strerror(errno) + ".");
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

// Classifies one line without its '\n'. The text is kept for writing back, less one trailing '\r',
// while the parsed fields serve lookups; a line that fits no form stays Kind::Other and is merely
// carried along.
IniFile::Line IniFile::ParseLine(std::string text)
{
    Line line;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    const std::string trimmed = Trim(text);
    line.text = std::move(text);
    if (trimmed.empty() || trimmed.front() == ';')
        return line;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        // "[ Other ]" has its bracket at index 8, so the 7 characters between are taken and
        // trimmed to "Other". Anything after the bracket is ignored for the name. A line with no
        // closing bracket is not tried as a key either, even if it holds '='.
        if (close != std::string::npos) {
            line.kind = Line::Kind::Header;
            line.section = Trim(std::string_view(trimmed).substr(1, close - 1));
        }
        return line;
    }
    // The first '=' divides the line, so "a=b=c" gives key "a" and value "b=c".
    const std::size_t equals = trimmed.find('=');
    if (equals != std::string::npos) {
        line.kind = Line::Kind::Value;
        line.key = Trim(std::string_view(trimmed).substr(0, equals));
        // Trimming comes before unquoting, so blanks inside the quotes survive.
        line.value = Unquoted(Trim(std::string_view(trimmed).substr(equals + 1)));
    }
    return line;
}

IniFile IniFile::Parse(std::string_view text)
{
    IniFile file;
    std::size_t start = 0;
    // A line break at the very end adds no empty line: for "a=1\n" the next start is 4, the size
    // of the text, and the loop stops. A last line without a break is taken up to the end.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        file.m_lines.push_back(ParseLine(std::string(text.substr(start, end - start))));
        start = end + 1;
    }
    return file;
}

IniFile IniFile::Load(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return IniFile{};
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // A stream that could not be opened is in a failed state without eof and throws here. An empty
    // file sets the failure on the string stream instead, so it parses to no lines.
    if (!stream && !stream.eof())
        throw platform::Error(platform::errors::kIo, kSource,
                              "The file \"" + file.string() + "\" cannot be read.");
    return Parse(text.str());
}

// Ends each line with "\n", the last one included. Since ParseLine took the '\r' away, text read
// with "\r\n" comes out with "\n".
std::string IniFile::Text() const
{
    std::string text;
    for (const Line& line : m_lines)
        text += line.text + "\n";
    return text;
}

// Creates the folder, writes a uniquely named temporary file beside the target, gives it the old
// file's mode and renames it over the target. Staying in one folder lets the rename be a single
// step within one file system.
void IniFile::Save(const fs::path& file) const
{
    std::error_code error;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), error);
    if (error)
        throw platform::Error(platform::errors::kIo, kSource,
                              "The folder of \"" + file.string() +
                                  "\" cannot be created: " + error.message() + ".");
    struct stat existing {
    };
    // When stat fails the file counts as new and keeps the mode that open and the umask gave it.
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    std::random_device random;
    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = file;
        temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        // O_EXCL makes open fail when the name is taken instead of reusing that file. That case
        // alone is tried again with another random number, up to 16 times; other errors end the
        // loop at once, with errno still set for the message.
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        throw platform::Error(platform::errors::kIo, kSource,
                              "The file \"" + file.string() +
                                  "\" cannot be written: " + std::strerror(errno) + ".");
    // From here on the temporary file exists, so failures must pass through the catch block, which
    // removes it.
    try {
        // Done before the text is written, so the text does not go into a file that still has its
        // default mode.
        if (exists && ::fchmod(descriptor, existing.st_mode & 07777) != 0)
            throw platform::Error(platform::errors::kIo, kSource,
                                  "The file \"" + file.string() +
                                      "\" cannot keep its permissions: " + std::strerror(errno) +
                                      ".");
        WriteAll(descriptor, Text(), temporary);
        // The data is flushed before the rename; otherwise a crash could leave the real name on
        // incomplete contents.
        if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
            descriptor = -1;
            throw platform::Error(platform::errors::kIo, kSource,
                                  "The file \"" + file.string() +
                                      "\" cannot be written: " + std::strerror(errno) + ".");
        }
        // Tells the catch block that the descriptor is already closed, so a failed rename does not
        // close it twice.
        descriptor = -1;
        if (::rename(temporary.c_str(), file.c_str()) != 0)
            throw platform::Error(platform::errors::kIo, kSource,
                                  "The file \"" + file.string() +
                                      "\" cannot be replaced: " + std::strerror(errno) + ".");
    } catch (...) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
}

// Gives the index of the first header with this name. Inserting or erasing lines shifts such
// indices, so they must be looked up again after a change.
std::optional<std::size_t> IniFile::FindSection(std::string_view section) const
{
    const std::string name = Trim(section);
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Kind::Header && EqualsNoCase(m_lines[i].section, name))
            return i;
    return std::nullopt;
}

// One past the section's last line. Comments and blank lines ahead of the next header belong to
// the section before them.
std::size_t IniFile::SectionEnd(std::size_t header) const
{
    std::size_t end = header + 1;
    while (end < m_lines.size() && m_lines[end].kind != Line::Kind::Header)
        ++end;
    return end;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const
{
    const auto header = FindSection(section);
    if (!header)
        return std::nullopt;
    const std::string name = Trim(key);
    for (std::size_t i = *header + 1; i < SectionEnd(*header); ++i)
        if (m_lines[i].kind == Line::Kind::Value && EqualsNoCase(m_lines[i].key, name))
            return m_lines[i].value;
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // The checks come before m_lines is touched, so a refused call changes nothing.
    CheckNames(section, key);
    if (value.find_first_of("\r\n") != std::string_view::npos)
        Invalid("The value of \"" + std::string(key) + "\" cannot hold a line break.");
    const std::string keyName = Trim(key);
    // Going through ParseLine makes the stored value equal to what reloading the file would give:
    // setting " 5 " makes Get return "5".
    const Line line = ParseLine(keyName + "=" + std::string(value));
    auto header = FindSection(section);
    if (!header) {
        m_lines.push_back(ParseLine("[" + Trim(section) + "]"));
        m_lines.push_back(line);
        return;
    }
    const std::size_t end = SectionEnd(*header);
    // Starting at the header lets a section without values receive its first key directly below
    // it. Otherwise the key goes after the last value: with the header at 1, a value at 2 and a
    // blank line at 3, it is inserted at 3 and the blank line moves down.
    std::size_t lastValue = *header;
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (m_lines[i].kind != Line::Kind::Value)
            continue;
        if (EqualsNoCase(m_lines[i].key, keyName)) {
            // Replaces the whole line, so the key takes the spelling of this call.
            m_lines[i] = line;
            return;
        }
        lastValue = i;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastValue + 1), line);
}

bool IniFile::RemoveKey(std::string_view section, std::string_view key)
{
    const auto header = FindSection(section);
    if (!header)
        return false;
    const std::string name = Trim(key);
    for (std::size_t i = *header + 1; i < SectionEnd(*header); ++i)
        if (m_lines[i].kind == Line::Kind::Value && EqualsNoCase(m_lines[i].key, name)) {
            // Returns right after erasing, since the later lines have moved up by one. A further
            // duplicate of the key stays and is the one Get finds next.
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool IniFile::RemoveSection(std::string_view section)
{
    bool removed = false;
    // The search restarts after each erase because the indices have shifted. Each round removes at
    // least a header, so the loop ends.
    while (const auto header = FindSection(section)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
        removed = true;
    }
    return removed;
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (line.kind != Line::Kind::Header)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || EqualsNoCase(name, line.section);
        if (!seen)
            names.push_back(line.section);
    }
    return names;
}

// Looks in the first section of that name, like Get, so keys listed here can also be read.
// Repeated keys keep their first spelling.
std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    const auto header = FindSection(section);
    if (!header)
        return names;
    for (std::size_t i = *header + 1; i < SectionEnd(*header); ++i) {
        if (m_lines[i].kind != Line::Kind::Value)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || EqualsNoCase(name, m_lines[i].key);
        if (!seen)
            names.push_back(m_lines[i].key);
    }
    return names;
}

std::string ReadProfileString(const fs::path& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t bufferSize)
{
    std::string result;
    if (auto value = IniFile::Load(file).Get(section, key)) {
        result = std::move(*value);
    } else {
        // Trailing blanks are taken off the default but not off a value found, where quotes may
        // have kept them on purpose.
        result = defaultValue;
        while (!result.empty() && IsBlank(result.back()))
            result.pop_back();
    }
    // Testing for 0 first keeps bufferSize - 1 from wrapping around; 0 means no limit.
    if (bufferSize > 0 && result.size() > bufferSize - 1) {
        // result[cut] is the first byte to be dropped. If it continues a character, that character
        // began earlier and must go as a whole, so the cut moves back to its lead byte.
        std::size_t cut = bufferSize - 1;
        // Step back over continuation bytes so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    return result;
}

int ReadProfileInt(const fs::path& file, std::string_view section, std::string_view key,
                   int defaultValue)
{
    const auto value = IniFile::Load(file).Get(section, key);
    if (!value)
        return defaultValue;
    std::string_view text = *value;
    int result = 0;
    // The sign is taken off first and the digits are read as a positive number, stopping at the
    // first other character. A number too large for int gives 0, as does an empty value.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
    if (parsed.ec != std::errc{})
        return 0;
    return negative ? -result : result;
}

void WriteProfileString(const fs::path& file, std::string_view section, std::string_view key,
                        std::string_view value)
{
    IniFile ini = IniFile::Load(file);
    // Set throws on a refused name or value before Save is reached, leaving the file untouched.
    ini.Set(section, key, value);
    ini.Save(file);
}

std::vector<std::string> ProfileSectionNames(const fs::path& file)
{
    return IniFile::Load(file).Sections();
}

std::vector<std::string> ProfileKeyNames(const fs::path& file, std::string_view section)
{
    return IniFile::Load(file).Keys(section);
}

void DeleteProfileKey(const fs::path& file, std::string_view section, std::string_view key)
{
    IniFile ini = IniFile::Load(file);
    // Saving only after a removal also means that a missing file is not created by deleting from
    // it.
    if (ini.RemoveKey(section, key))
        ini.Save(file);
}

void DeleteProfileSection(const fs::path& file, std::string_view section)
{
    IniFile ini = IniFile::Load(file);
    if (ini.RemoveSection(section))
        ini.Save(file);
}

} // namespace platform::sys
