#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sys
{

/// The per-user settings of the original's registry ("application, section, key"), kept in
/// "<config>/qvtools/<application in lower case>.ini" (ConfigFolder()): one INI section per
/// section; application, section and key match without regard to case. The
/// application name must be a plain name (no separator, not "." or "..", not starting with
/// "."); platform::Error otherwise.
std::filesystem::path SettingsFile(std::string_view application);

/// GetSetting: the stored value, or the default when there is none.
std::string GetSetting(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view defaultValue = {});

/// SaveSetting: stores a value (the file is replaced whole, never left half-written).
void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value);

/// DeleteSetting: removes one key, or a whole section when key is empty. Deleting what is not
/// there does nothing.
void DeleteSetting(std::string_view application, std::string_view section,
                   std::string_view key = {});

/// GetAllSettings: the keys and values of a section, in file order.
std::vector<std::pair<std::string, std::string>> GetAllSettings(std::string_view application,
                                                                std::string_view section);

} // namespace platform::sys
