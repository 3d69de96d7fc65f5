#include "platform/com/Error.h"
#include "platform/sys/RunFolder.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TestFolder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class RunFolder : public test::SysTest
{
  protected:
    fs::path Private() const { return Root() / "tmp" / ("qvtools-" + std::to_string(::geteuid())); }

    // A run in a child process that leaves a file in its run folder, then either ends normally
    // or is killed right there; returns the child's run folder.
    fs::path RunChild(bool killed)
    {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const std::string folder = TempPath();
            WriteFile(fs::path(folder) / "factemp1.tif", "cells");
            (void)!::write(pipeEnds[1], folder.data(), folder.size());
            ::close(pipeEnds[1]);
            if (killed)
                ::raise(SIGKILL);
            std::exit(0);
        }
        ::close(pipeEnds[1]);
        std::string folder;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            folder.append(buffer, std::size_t(n));
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(killed, WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        m_deadPid = child;
        return fs::path(folder).parent_path();
    }

    // What the next run finds: a context of its own, as a new process has.
    void StartNextRun()
    {
        SysContext& context = SysContext::Instance();
        context.Reset();
        context.temporaryRoot = Root() / "tmp";
        context.headless = true;
    }

    pid_t m_deadPid = 0;
};

TEST_F(RunFolder, EachRunHasItsOwnFolderThatEndsWithIt)
{
    const fs::path own = fs::path(TempPath()).parent_path();
    EXPECT_EQ(own, Private() / RunFolderName(ProcessIdentity::Current()));
    EXPECT_EQ(TempPath(), own.string() + "/");
    EXPECT_TRUE(fs::is_directory(own));

    // A run that ends normally takes its folder and what is in it along; the parent's stays.
    const fs::path ended = RunChild(/*killed=*/false);
    EXPECT_NE(ended, own);
    EXPECT_EQ(ended.parent_path(), Private());
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::is_directory(own));

    // The end of this run (a reset here) removes its folder too.
    WriteFile(own / "QzTemp.gpkg", "scratch");
    SysContext::Instance().Reset();
    EXPECT_FALSE(fs::exists(own));
}

TEST_F(RunFolder, TheNextRunRemovesWhatRunsThatAreGoneLeft)
{
    const fs::path killed = RunChild(/*killed=*/true);
    ASSERT_TRUE(fs::exists(killed / "factemp1.tif"));
    const ProcessIdentity self = ProcessIdentity::Current();
    fs::create_directories(Root() / "outside");
    WriteFile(Root() / "outside" / "keep.txt", "x");

    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {killed.filename().string(), true},
        // The process id is in use again, by a process that started later.
        {RunFolderName({self.pid, self.startTicks + 1}), true},
        {RunFolderName({m_deadPid, 42}), true},
        // A run that is still going: this one, which the next run in it finds made already.
        {RunFolderName(self), false},
        {"run-" + std::to_string(m_deadPid), false},
        {"run-x-1", false},
        {"QzTemp.gpkg", false},
    };
    for (const Case& c : cases)
        if (!fs::exists(Private() / c.name))
            fs::create_directories(Private() / c.name);
    // A link under a run folder's name is not followed, nor removed.
    const fs::path link = Private() / RunFolderName({m_deadPid, 7});
    fs::create_directory_symlink(Root() / "outside", link);

    StartNextRun();
    const fs::path own = fs::path(TempPath()).parent_path();
    EXPECT_EQ(own.filename(), RunFolderName(self));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(Private() / c.name), !c.removed);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(Root() / "outside" / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(own));

    // A program may clear the leftovers at its start without making a folder of its own.
    fs::create_directories(Private() / RunFolderName({m_deadPid, 43}));
    EXPECT_EQ(RemoveLeftoverRunFolders(), 1u);
    EXPECT_TRUE(fs::is_directory(own));
}

TEST_F(RunFolder, RefusesARunFolderThatIsNotItsOwn)
{
    const fs::path own = Private() / RunFolderName(ProcessIdentity::Current());
    fs::create_directories(Private());
    fs::create_directories(Root() / "attacker");
    fs::create_directory_symlink(Root() / "attacker", own);
    try {
        TempPath();
        ADD_FAILURE() << "accepted a link";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "the private temporary folder " + own.string() +
                                       " is not safe: it is a symbolic link");
    }
    // Nothing of the attacker's went at the end of the run either.
    WriteFile(Root() / "attacker" / "plant", "x");
    SysContext::Instance().Reset();
    EXPECT_TRUE(fs::exists(Root() / "attacker" / "plant"));
}

} // namespace
} // namespace platform::sys
