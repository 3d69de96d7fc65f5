#pragma once
// Test-only, private to platform/sys: a fresh folder per test and a context pointing into it.

#include "platform/sys/SysContext.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

namespace platform::sys::test
{

/// Gives each test its own folder (removed afterwards) and points the system's temporary root,
/// home, configuration and state folders into it, headless.
class SysTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::random_device random;
        m_root = std::filesystem::temp_directory_path() /
                 ("qv-sys-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_root / "tmp");
        std::filesystem::create_directories(m_root / "home");
        SysContext& context = SysContext::Instance();
        context.Reset();
        context.temporaryRoot = m_root / "tmp";
        context.homeFolder = m_root / "home";
        context.configHome = m_root / "home" / ".config";
        context.stateHome = m_root / "home" / ".local" / "state";
        context.headless = true;
    }

    void TearDown() override
    {
        SysContext::Instance().Reset();
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    const std::filesystem::path& Root() const { return m_root; }

    static void WriteFile(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string ReadFile(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

  private:
    std::filesystem::path m_root;
};

} // namespace platform::sys::test
