#pragma once

#include <filesystem>
#include <string>

namespace platform::testkit
{

/// A fresh private folder under the system temporary folder, removed with everything in it when
/// the object goes. Each object gets its own folder, so tests may run in parallel.
class TempFolder
{
  public:
    explicit TempFolder(const std::string& prefix = "qvtest");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

} // namespace platform::testkit
