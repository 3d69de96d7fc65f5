/*
 * Stores per-user settings in one INI file per application. Each function turns the application
 * name into a path through SettingsFile, which rejects unsuitable names before a file is read or
 * written. Nothing is cached here: reads load the file anew, and changes go through the profile
 * functions. Values are wrapped in quotes on saving where plain INI reading would alter them.
 */
#include "platform/sys/UserSettings.h"

#include "platform/com/Error.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/SystemFolders.h"

namespace platform::sys
{

namespace
{

// The registry kept values verbatim; INI reading trims blanks and strips enclosing quotes, so
// such values are stored inside one more pair of quotes that reading removes again.
std::string Protected(std::string_view value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The length check keeps a single quote character from counting as both its own opening and
    // closing quote.
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    // The test for empty comes first because front() and back() need at least one character. A
    // value "as typed" with its own quotes is stored as ""as typed"", and reading strips just the
    // outer pair.
    if (!value.empty() && (blank(value.front()) || blank(value.back()) || quoted))
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

} // namespace

std::filesystem::path SettingsFile(std::string_view application)
{
    // Emptiness is tested before front() is used. Refusing a leading dot also rules out "." and
    // "..", and refusing both kinds of slash keeps the file directly in the configuration folder.
    const bool plain = !application.empty() && application.front() != '.' &&
                       application.find_first_of("/\\") == std::string_view::npos &&
                       application.find('\0') == std::string_view::npos;
    if (!plain)
        throw platform::Error(platform::errors::kInvalidArgument, "UserSettings",
                              "\"" + std::string(application) +
                                  "\" cannot be the name of an application's settings.");
    // Application names match without regard to case, as the registry's keys did.
    std::string name(application);
    // Lowers ASCII letters only: "Quellith9" and "QUELLITH9" both lead to "quellith9.ini".
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ConfigFolder() / (name + ".ini");
}

std::string GetSetting(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view defaultValue)
{
    const auto value = IniFile::Load(SettingsFile(application)).Get(section, key);
    // The default stands in only when Get yields no value; a value that was found is returned as
    // it is.
    return value ? *value : std::string(defaultValue);
}

void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value)
{
    WriteProfileString(SettingsFile(application), section, key, Protected(value));
}

void DeleteSetting(std::string_view application, std::string_view section, std::string_view key)
{
    // An empty key selects the whole section, so a caller that passes a computed key must make
    // sure it is not empty.
    if (key.empty())
        DeleteProfileSection(SettingsFile(application), section);
    else
        DeleteProfileKey(SettingsFile(application), section, key);
}

std::vector<std::pair<std::string, std::string>> GetAllSettings(std::string_view application,
                                                                std::string_view section)
{
    const IniFile ini = IniFile::Load(SettingsFile(application));
    std::vector<std::pair<std::string, std::string>> settings;
    for (const std::string& key : ini.Keys(section))
        settings.emplace_back(key, ini.Get(section, key).value_or(""));
    return settings;
}

} // namespace platform::sys
