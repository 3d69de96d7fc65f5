/*
 * Runs LoadPluginFolder on real folders, links and shared libraries made in a temporary directory.
 * One test changes a single plugin folder step by step and checks whether the folder as a whole is
 * loaded or refused with the expected text. The other fills a folder with good and bad libraries
 * and checks the report entry by entry, then creates objects through the registry to show that the
 * accepted library really registered its classes.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/PluginLoader.h"
#include "platform/com/testplugin/TestPluginApi.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::com
{
namespace
{

namespace fs = std::filesystem;

// Gives each test its own temporary root with a "plugins" folder inside, and removes the whole
// tree afterwards. The level in between lets a test change the permissions of the folder above the
// plugins.
class PluginFolder : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::random_device random;
        // The process id and a random number keep test runs that share the temporary directory
        // apart.
        m_root = fs::temp_directory_path() /
                 ("qv-plugin-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_root / "plugins");
        // Replaces whatever mode the umask left; a group-writable plugin folder would be refused
        // before any library is looked at.
        fs::permissions(m_root / "plugins",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Plugins() const { return m_root / "plugins"; }
    fs::path Root() const { return m_root; }

  private:
    fs::path m_root;
};

TEST_F(PluginFolder, RefusesAFolderOthersCouldHaveChanged)
{
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "TestPlugin.so");
    // The copy takes over the mode of the built library, which may be group-writable. With owner
    // bits only, the library itself passes and the outcome depends on the folder.
    fs::permissions(Plugins() / "TestPlugin.so", fs::perms::owner_all);
    fs::create_directory_symlink(Plugins(), Root() / "link");
    // Only root can give the folder to another user, so the last case expects a refusal as root
    // and a normal load otherwise.
    const bool root = ::geteuid() == 0;
    struct Case {
        std::string name;
        fs::path folder;
        std::function<void()> prepare;
        std::string reason; // "" when the folder is loaded
    };
    // The returned function runs later, in the loop, so it holds its own copy of perms.
    const auto mode = [&](fs::perms perms) {
        return [this, perms] { fs::permissions(Plugins(), perms); };
    };
    const fs::perms plain = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    // The order of the cases matters: they change the same folders and files, and nothing is
    // restored in between. A case starts from the state its predecessor left, and the change of
    // owner comes last because no later case could load the folder after it.
    const Case cases[] = {
        {"missing", Root() / "absent", [] {}, "does not exist."},
        {"plain", Plugins(), mode(plain), ""},
        {"world-writable", Plugins(), mode(plain | fs::perms::others_write),
         "is writable by other users; no library is loaded from it."},
        {"group-writable", Plugins(), mode(plain | fs::perms::group_write),
         "is writable by its group; no library is loaded from it."},
        {"reached through a link", Root() / "link", mode(plain),
         "is reached through a symbolic link (" + Plugins().string() +
             "); no library is loaded from it."},
        {"in a group-writable folder", Plugins(),
         [this, plain] {
             // Keeps the plugin folder itself acceptable, so that the refusal can come only from
             // the folder above.
             fs::permissions(Plugins(), plain);
             fs::permissions(Root(), plain | fs::perms::group_write);
         },
         "lies in \"" + Root().string() +
             "\", which is writable by its group; no library is loaded from it."},
        {"in a world-writable folder", Plugins(),
         [this, plain] { fs::permissions(Root(), plain | fs::perms::others_write); },
         "lies in \"" + Root().string() +
             "\", which is writable by other users; no library is loaded from it."},
        {"in a world-writable folder with the sticky bit, as /tmp", Plugins(),
         [this, plain] {
             // Same write bits as in the case before; the sticky bit alone turns the refusal into
             // a load.
             fs::permissions(Root(), plain | fs::perms::others_write | fs::perms::sticky_bit);
         },
         ""},
        {"a group-writable configuration", Plugins(),
         [this, plain] {
             // Takes back the write bits on the parent, which would otherwise still be there from
             // the cases before.
             fs::permissions(Root(), plain);
             std::ofstream(Plugins() / "QuellithTools.xml") << "<QuellithTools/>\n";
             fs::permissions(Plugins() / "QuellithTools.xml", fs::perms::owner_read |
                                                                  fs::perms::owner_write |
                                                                  fs::perms::group_write);
         },
         "holds the configuration \"QuellithTools.xml\", which is writable by its group; no "
         "library is loaded from it."},
        {"a configuration that is a link", Plugins(),
         [this] {
             // The file of the previous case has to go first, since a link cannot be created under
             // a name in use.
             fs::remove(Plugins() / "QuellithTools.xml");
             std::ofstream(Root() / "other.xml") << "<QuellithTools/>\n";
             fs::create_symlink(Root() / "other.xml", Plugins() / "QuellithTools.xml");
         },
         "holds the configuration \"QuellithTools.xml\", which is a symbolic link; no library "
         "is loaded from it."},
        {"a configuration of the user's", Plugins(),
         [this] {
             // Removes the link first; opening the name for writing would follow it and write to
             // other.xml instead.
             fs::remove(Plugins() / "QuellithTools.xml");
             std::ofstream(Plugins() / "QuellithTools.xml") << "<QuellithTools/>\n";
             fs::permissions(Plugins() / "QuellithTools.xml",
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
         },
         ""},
        {"another user's", Plugins(),
         [this, root] {
             if (root) {
                 EXPECT_EQ(::chown(Plugins().c_str(), 65534, 65534), 0);
             }
         },
         root ? "belongs to another user; no library is loaded from it." : ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // A new registry for each case, so that classes registered by an earlier load cannot hide
        // a failure. The library stays loaded between cases, but its entry point is called again
        // with the new registry.
        ComponentRegistry registry;
        try {
            const auto report = LoadPluginFolder(c.folder, registry);
            // Reached only when nothing was thrown, so a case that names a reason fails here.
            EXPECT_EQ(c.reason, "");
            EXPECT_EQ(report.loaded.size(), 1u);
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(),
                      "The plugin folder \"" + c.folder.string() + "\" " + c.reason);
            // The folder checks come before the first library is opened, so a refusal leaves the
            // registry empty.
            EXPECT_TRUE(registry.ProgIds().empty());
        }
    }
}

TEST_F(PluginFolder, LoadsTheDeliverablesAndReportsWhatFailed)
{
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "TestPlugin.so");
    fs::copy_file(QV_TEST_PLUGIN_NOENTRY, Plugins() / "NoEntry.so");
    // Has the right extension and an accepted mode, so it gets as far as dlopen and fails there.
    std::ofstream(Plugins() / "Garbage.so") << "not a shared library";
    // Files with another extension are skipped and do not appear among the failures.
    std::ofstream(Plugins() / "readme.txt") << "ignored";
    // A library reached through a link that leaves the folder is never loaded.
    fs::create_directories(Root() / "elsewhere");
    fs::copy_file(QV_TEST_PLUGIN, Root() / "elsewhere" / "Outside.so");
    fs::create_symlink(Root() / "elsewhere" / "Outside.so", Plugins() / "Outside.so");
    // So is one reached through a link inside it.
    fs::create_symlink(Plugins() / "TestPlugin.so", Plugins() / "Linked.so");
    // A directory with the extension of a library is still a candidate, and is reported as not a
    // regular file.
    fs::create_directories(Plugins() / "nested.so");
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "Writable.so");
    // Adds the bit to the copied mode. Write access for others is tested before that of the group,
    // so the reason is the same even if the group may write too.
    fs::permissions(Plugins() / "Writable.so", fs::perms::others_write, fs::perm_options::add);
    fs::copy_file(QV_TEST_PLUGIN, Plugins() / "GroupWritable.so");
    fs::permissions(Plugins() / "GroupWritable.so", fs::perms::owner_all | fs::perms::group_all);
    if (::geteuid() == 0) {
        fs::copy_file(QV_TEST_PLUGIN, Plugins() / "Foreign.so");
        EXPECT_EQ(::chown((Plugins() / "Foreign.so").c_str(), 65534, 65534), 0);
    }
    // These three must pass the permission check to reach the loading steps they are meant to
    // test.
    for (const char* name : {"TestPlugin.so", "NoEntry.so", "Garbage.so"})
        fs::permissions(Plugins() / name, fs::perms::owner_all);

    ComponentRegistry registry;
    const PluginLoadReport report = LoadPluginFolder(Plugins(), registry);

    EXPECT_EQ(report.loaded, (std::vector<fs::path>{Plugins() / "TestPlugin.so"}));
    // Listed in the order of the report, which sorts paths by character code: capitals come before
    // small letters, so nested.so is last. An empty reason stands for a text of the dynamic
    // loader, whose wording is not fixed here.
    std::vector<PluginLoadFailure> expected = {
        {Plugins() / "Garbage.so", ""},
        {Plugins() / "GroupWritable.so", "the library is writable by its group"},
        {Plugins() / "Linked.so",
         "the library is a symbolic link to " + (Plugins() / "TestPlugin.so").string()},
        {Plugins() / "NoEntry.so",
         "the library has no entry point qv_register_components of its own"},
        {Plugins() / "Outside.so",
         "the library is a symbolic link to " + (Root() / "elsewhere" / "Outside.so").string()},
        {Plugins() / "Writable.so", "the library is writable by other users"},
        {Plugins() / "nested.so", "not a regular file"},
    };
    // "Foreign.so" sorts before "Garbage.so", so its entry goes to the front.
    if (::geteuid() == 0)
        expected.insert(expected.begin(),
                        {Plugins() / "Foreign.so", "the library belongs to another user"});
    // Ends the test if the sizes differ, since the loop indexes both lists.
    ASSERT_EQ(report.failed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].library);
        EXPECT_EQ(report.failed[i].library, expected[i].library);
        if (expected[i].reason.empty()) // the loader's own text, which names the file
            EXPECT_NE(report.failed[i].reason.find("Garbage.so"), std::string::npos)
                << report.failed[i].reason;
        else
            EXPECT_EQ(report.failed[i].reason, expected[i].reason);
    }

    // The library is opened with RTLD_LOCAL, so this also shows that the cast to IGreeter works
    // across the library boundary.
    const auto greeter =
        std::dynamic_pointer_cast<testplugin::IGreeter>(registry.Create("testplugin.clsgreeter"));
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Greet(), "Hello from the plugin");
    EXPECT_TRUE(registry.Create(ClassId::Parse("{2D207A13-CF0A-5421-B282-E873BD78BD68}")));
    EXPECT_TRUE(registry.Create("TestPluginOld.clsGreeter"));
    // NoEntry.so must be refused before the symbol that dlsym found is called, or this class would
    // be registered.
    EXPECT_FALSE(registry.Find("TestEntryLib.clsThing")); // the dependency's entry point
}

} // namespace
} // namespace platform::com
