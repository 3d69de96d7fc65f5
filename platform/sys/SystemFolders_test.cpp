/*
 * Tests the folder functions against a scratch tree below Root(), with "tmp" as the temporary root
 * and "home" as the home folder. They check the exact paths, the 0700 modes and the texts of the
 * refusals. Two tests reset a SysContext setting, so that the lookup has to go on to the
 * environment or the default below the home folder.
 */
#include "platform/com/Error.h"
#include "platform/sys/RunFolder.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/EnvironmentVariable.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class SystemFolders : public test::SysTest
{
  protected:
    // Builds the name from the effective user id, as the code under test does, so the tests hold
    // for whichever user runs them.
    fs::path Expected() const
    {
        return Root() / "tmp" / ("qvtools-" + std::to_string(::geteuid()));
    }
    static unsigned Mode(const fs::path& path)
    {
        // Starts zeroed, so a path that does not exist gives mode 0 and fails a comparison with
        // 0700. lstat reports a link itself and not what it points to.
        struct stat info {
        };
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
};

TEST_F(SystemFolders, TempPathIsTheRunsFolderInAPrivateFolderWithATrailingSeparator)
{
    const fs::path run = Expected() / RunFolderName(ProcessIdentity::Current());
    EXPECT_EQ(TempPath(), run.string() + "/");
    EXPECT_EQ(Mode(Expected()), 0700u);
    EXPECT_EQ(Mode(run), 0700u);
    EXPECT_EQ(TempPath(), run.string() + "/"); // the second call finds it

    // Folders of ours left with loose permissions are tightened.
    fs::permissions(Expected(), fs::perms::all);
    fs::permissions(run, fs::perms::all);
    TempPath();
    EXPECT_EQ(Mode(Expected()), 0700u);
    EXPECT_EQ(Mode(run), 0700u);
}

TEST_F(SystemFolders, RefusesASymbolicLinkOrAFileInItsPlace)
{
    fs::create_directories(Root() / "attacker");
    // The link leads to a real folder, so a check that followed links would accept it.
    fs::create_directory_symlink(Root() / "attacker", Expected());
    try {
        TempPath();
        // Reached only if TempPath returns; without it the test would pass when nothing is thrown.
        ADD_FAILURE() << "accepted a link";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "the private temporary folder " + Expected().string() +
                                       " is not safe: it is a symbolic link");
    }
    // Removes the link and not the folder behind it, which frees the name for the plain file of
    // the next case.
    fs::remove(Expected());
    WriteFile(Expected(), "x");
    try {
        TempPath();
        ADD_FAILURE() << "accepted a file";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "the private temporary folder " + Expected().string() +
                                       " is not safe: it is not a folder");
    }
    // The log folder is refused in the same way, under its own name.
    fs::create_directories(Root() / "home" / ".local" / "state");
    // The file stands where the outer private folder belongs, so the error names qvtools and not
    // the logs folder below it.
    WriteFile(Root() / "home" / ".local" / "state" / "qvtools", "x");
    try {
        LogPath();
        ADD_FAILURE() << "accepted a file";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The private folder \"" +
                                       (Root() / "home" / ".local" / "state" / "qvtools").string() +
                                       "\" cannot be used: it is not a folder.");
    }
}

TEST_F(SystemFolders, TemporaryRootComesFromTmpdirWhenNotConfigured)
{
    // A configured root would win over TMPDIR, so it has to go before the variable can have an
    // effect.
    SysContext::Instance().temporaryRoot.reset();
    const std::string path = [&] {
        const testkit::EnvironmentVariable tmpdir("TMPDIR", (Root() / "tmp").c_str());
        return TempPath();
    }();
    // The path ends in a separator: the first parent_path drops only that, giving ".../run-<tag>",
    // and the second drops the run folder.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), Expected());
}

TEST_F(SystemFolders, LogAndConfigurationFoldersArePrivateFoldersOfTheUser)
{
    const fs::path state = Root() / "home" / ".local" / "state" / "qvtools";
    EXPECT_EQ(LogPath(), (state / "logs").string() + "/");
    EXPECT_EQ(Mode(state), 0700u);
    EXPECT_EQ(Mode(state / "logs"), 0700u);
    // Unlike LogPath, ConfigFolder returns a path without a trailing separator.
    EXPECT_EQ(ConfigFolder(), Root() / "home" / ".config" / "qvtools");
    EXPECT_EQ(Mode(ConfigFolder()), 0700u);

    // Without configured folders the XDG defaults below the home folder apply.
    SysContext::Instance().stateHome.reset();
    const std::string path = [] {
        const testkit::EnvironmentVariable stateHome("XDG_STATE_HOME", nullptr);
        return LogPath();
    }();
    // The default is .local/state below the test's home, so the result must equal the folder that
    // the configured setting gave above.
    EXPECT_EQ(path, (state / "logs").string() + "/");
}

} // namespace
} // namespace platform::sys
