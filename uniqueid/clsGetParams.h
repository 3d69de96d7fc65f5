#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace uniqueid
{

/// The generator's small settings-file reader, over the system's profile functions.
class clsGetParams
{
  public:
    /// The full path of the INI file.
    const std::filesystem::path& AppIniName() const noexcept { return m_file; }
    void SetAppIniName(std::filesystem::path file) { m_file = std::move(file); }

    /// The text under section and key, or the default when absent; read into a buffer of
    /// 16,384 characters, as the profile call does. Throws platform::Error naming the file when
    /// it exists but cannot be read.
    std::string GetValue(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
    /// Writes the value; true when it was written.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value) const;
    /// GetValue's text when it is numeric, else "0" (also after any error).
    std::string GetNumericValue(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const;

  private:
    std::filesystem::path m_file;
};

} // namespace uniqueid
