#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/PluginLoader.h"
#include "platform/com/testplugin/TestPluginApi.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace platform::com
{
namespace
{

namespace fs = std::filesystem;

class PluginFolder : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::random_device random;
        m_root = fs::temp_directory_path() /
                 ("qv-plugin-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_root / "plugins");
        fs::permissions(m_root / "plugins",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Plugins() const { return m_root / "plugins"; }
    fs::path Root() const { return m_root; }

  private:
    fs::path m_root;
};

TEST_F(PluginFolder, RefusesAMissingOrWorldWritableFolder)
{
    ComponentRegistry registry;
    try {
        LoadPluginFolder(Root() / "absent", registry);
        ADD_FAILURE() << "loaded";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), errors::kNotFound);
        EXPECT_EQ(e.Description(),
                  "The plugin folder \"" + (Root() / "absent").string() + "\" does not exist.");
    }
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "TestPlugin.so");
    fs::permissions(Plugins(), fs::perms::others_write, fs::perm_options::add);
    try {
        LoadPluginFolder(Plugins(), registry);
        ADD_FAILURE() << "loaded";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The plugin folder \"" + Plugins().string() +
                                       "\" is writable by other users; no library is loaded "
                                       "from it.");
    }
    EXPECT_TRUE(registry.ProgIds().empty());
}

TEST_F(PluginFolder, LoadsTheDeliverablesAndReportsWhatFailed)
{
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "TestPlugin.so");
    fs::copy_file(QV_TEST_PLUGIN_NOENTRY, Plugins() / "NoEntry.so");
    std::ofstream(Plugins() / "Garbage.so") << "not a shared library";
    std::ofstream(Plugins() / "readme.txt") << "ignored";
    // A library reached through a link that leaves the folder is never loaded.
    fs::create_directories(Root() / "elsewhere");
    fs::copy_file(QV_TEST_PLUGIN, Root() / "elsewhere" / "Outside.so");
    fs::create_symlink(Root() / "elsewhere" / "Outside.so", Plugins() / "Outside.so");
    fs::create_directories(Plugins() / "nested.so");
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "Writable.so");
    fs::permissions(Plugins() / "Writable.so", fs::perms::others_write, fs::perm_options::add);

    ComponentRegistry registry;
    const PluginLoadReport report = LoadPluginFolder(Plugins(), registry);

    EXPECT_EQ(report.loaded, (std::vector<fs::path>{Plugins() / "TestPlugin.so"}));
    ASSERT_EQ(report.failed.size(), 5u);
    EXPECT_EQ(report.failed[0].library, Plugins() / "Garbage.so");
    EXPECT_NE(report.failed[0].reason.find("Garbage.so"), std::string::npos)
        << report.failed[0].reason;
    EXPECT_EQ(report.failed[1].library, Plugins() / "NoEntry.so");
    EXPECT_EQ(report.failed[1].reason,
              "the library has no entry point qv_register_components of its own");
    EXPECT_EQ(report.failed[2].library, Plugins() / "Outside.so");
    EXPECT_EQ(report.failed[2].reason, "the library lies outside the plugin folder (" +
                                           (Root() / "elsewhere" / "Outside.so").string() + ")");
    EXPECT_EQ(report.failed[3].library, Plugins() / "Writable.so");
    EXPECT_EQ(report.failed[3].reason, "the library is writable by other users");
    EXPECT_EQ(report.failed[4].library, Plugins() / "nested.so");
    EXPECT_EQ(report.failed[4].reason, "not a regular file");

    const auto greeter =
        std::dynamic_pointer_cast<testplugin::IGreeter>(registry.Create("testplugin.clsgreeter"));
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Greet(), "Hello from the plugin");
    EXPECT_TRUE(registry.Create(ClassId::Parse("{2D207A13-CF0A-5421-B282-E873BD78BD68}")));
    EXPECT_TRUE(registry.Create("TestPluginOld.clsGreeter"));
    EXPECT_FALSE(registry.Find("TestEntryLib.clsThing")); // the dependency's entry point
}

} // namespace
} // namespace platform::com
