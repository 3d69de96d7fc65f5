// Private to platform/xml's tests: a temporary folder of one's own, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>

namespace platform::xml
{

// Gives each test a folder under the system's temporary directory and deletes it with its contents
// afterwards; Write and Read pass whole files byte for byte.
class XmlTestFolder : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::random_device random;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::temp_directory_path() /
                   ("xml-" + std::string(info->name()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        std::error_code ec;
        // With ec, a failed removal is ignored instead of throwing out of the teardown.
        std::filesystem::remove_all(m_folder, ec);
    }

    const std::filesystem::path& Folder() const { return m_folder; }

    std::filesystem::path Write(const std::string& name, std::string_view content) const
    {
        const std::filesystem::path path = m_folder / name;
        // The unnamed stream closes at the end of this statement, so the content is flushed before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path m_folder;
};

} // namespace platform::xml
