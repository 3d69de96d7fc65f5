// Eight processes reserving blocks of one key at once, while a ninth holds an edit session with
// writes pending: every identifier is handed out exactly once.
#include "uniqueid/GeneratorTestData.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <numeric>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace uniqueid
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;
using testing_support::MakeIdTables;
using testing_support::Seeds;

// A worker process whose output the test reads line by line.
class Worker
{
  public:
    explicit Worker(const std::vector<std::string>& arguments)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<std::string> all = {SERIALITH_WORKER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, SERIALITH_WORKER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0)
            throw std::runtime_error("the worker cannot be started");
        m_out = fdopen(pipeEnds[0], "r");
    }
    ~Worker()
    {
        if (m_out)
            fclose(m_out);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

    /// The next line ("" at the end).
    std::string Line()
    {
        std::string line;
        for (int c = fgetc(m_out); c != EOF && c != '\n'; c = fgetc(m_out))
            line += static_cast<char>(c);
        return line;
    }
    /// Every line left, then the exit status.
    int Finish(std::vector<std::string>& lines)
    {
        for (std::string line = Line(); !line.empty(); line = Line())
            lines.push_back(line);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

class ConcurrencyTest : public testing_support::StoreKindTest
{
  protected:
    // In memory when the system offers it: this is about who gets which identifier, and on a
    // busy disk 1,600 synchronous commits take half a minute.
    ConcurrencyTest() : StoreKindTest("/dev/shm") {}
};

TEST_P(ConcurrencyTest, EightProcessesShareOutOneCounterWithoutGapsOrOverlaps)
{
    constexpr double kSeed = 20000000;
    {
        auto workspace = gdb::Workspace::Create(path);
        MakeIdTables(*workspace, {{"OTHERS", 0}, {"LIN", kSeed}}, {{"DrainageLine", "LIN"}});
        workspace->CreateTable("Pending",
                               gdb::Fields({gdb::Field::Make("Note", gdb::FieldType::String)}));
    }
    folder.Settings({"Connection=" + path});

    // The ninth process edits the store with writes pending while the others reserve.
    Worker holder({"hold", path, "1500"});
    ASSERT_EQ(holder.Line(), "holding");
    const auto store = gdb::Workspace::Open(path);
    const std::string busy =
        "The counters of \"" + store->PathName() + "\"" +
        (store->Connection() ? " (" + store->Connection()->Describe() + ")" : "") +
        " stayed busy for 10 s (another program is writing to them); no identifiers were "
        "reserved.";
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(std::make_unique<Worker>(
            std::vector<std::string>{"reserve", folder.Folder().string() + "/", "DrainageLine",
                                     "200", std::to_string(i + 1)}));

    struct Block {
        long long first, last;
    };
    std::vector<Block> all;
    long long reserved = 0;
    for (auto& worker : workers) {
        std::vector<std::string> lines;
        ASSERT_EQ(worker->Finish(lines), 0);
        ASSERT_EQ(lines.size(), 200u);
        long long previous = 0;
        for (const std::string& line : lines) {
            if (line == "error " + busy)
                continue; // a wait may end in the busy error, never in anything else
            std::istringstream words(line);
            std::string word;
            Block block{};
            ASSERT_TRUE(words >> word >> block.first >> block.last && word == "block") << line;
            ASSERT_GE(block.last, block.first);
            EXPECT_LE(block.last - block.first + 1, 50);
            EXPECT_GT(block.first, previous) << "a process's blocks ascend";
            previous = block.last;
            reserved += block.last - block.first + 1;
            all.push_back(block);
        }
    }
    std::vector<std::string> held;
    EXPECT_EQ(holder.Finish(held), 0);
    EXPECT_EQ(held, std::vector<std::string>{"saved"});

    // Together the blocks are exactly seed + 1 to the final counter, each identifier once.
    std::sort(all.begin(), all.end(),
              [](const Block& a, const Block& b) { return a.first < b.first; });
    long long next = static_cast<long long>(kSeed) + 1;
    for (const Block& block : all) {
        ASSERT_EQ(block.first, next) << "a gap or an overlap";
        next = block.last + 1;
    }
    EXPECT_EQ(Seeds(path).at("LIN"), kSeed + static_cast<double>(reserved));
    EXPECT_EQ(next - 1, static_cast<long long>(kSeed) + reserved);
    EXPECT_EQ(gdb::Workspace::Open(path)->OpenTable("Pending")->RowCount(), 10);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConcurrencyTest, testing_support::StoreKinds(),
                         testing_support::StoreKindName);

} // namespace
} // namespace uniqueid
