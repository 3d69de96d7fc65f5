#include "platform/com/Error.h"
#include "platform/sys/MadeRecord.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/SiblingFile.h"
#include "platform/sys/TestFolder.h"

#include <fstream>
#include <functional>
#include <vector>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class OutputRunTest : public test::SysTest
{
  protected:
    // Writes text as the output target through a file made beside it.
    static void Write(const fs::path& target, const std::string& text)
    {
        SiblingFile file(target, "The file " + target.string() + ":");
        WriteFile(file.Path(), text);
        file.Commit();
    }

    // Every name in the folder: temporaries left behind show up here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Folder() const { return Root() / "out"; }

    void SetUp() override
    {
        SysTest::SetUp();
        fs::create_directories(Folder());
        WriteFile(Folder() / "a.tif", "old a");
    }

    static std::string ErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const platform::Error& e) {
            return e.Description();
        }
        return "no error";
    }
};

TEST_F(OutputRunTest, ACheckpointKeepsTheStepsDoneWhateverALaterStepDoes)
{
    const fs::path a = Folder() / "a.tif", b = Folder() / "b.tif", c = Folder() / "c.tif";
    {
        OutputRun run;
        OutputRun joined; // a step's own run joins the command's
        Write(a, "new a");
        joined.Checkpoint();
        EXPECT_EQ(ReadFile(a), "new a");
        EXPECT_EQ(run.GetState(), OutputRun::State::Open);
        Write(b, "new b");
        run.Checkpoint();
        Write(c, "new c");
        run.Fail("the third step failed");
        run.Checkpoint(); // a failed run puts nothing more in place
        run.End();
    }
    EXPECT_EQ(ReadFile(a), "new a");
    EXPECT_EQ(ReadFile(b), "new b");
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.tif", "b.tif"}));
}

TEST_F(OutputRunTest, OutputsGoInPlaceOnlyWhenTheRunEndsWell)
{
    const fs::path a = Folder() / "a.tif", b = Folder() / "b.tif";
    {
        OutputRun run;
        Write(a, "new a");
        Write(b, "new b");
        Write(b, "newer b");
        // The old data stay on disk; this process reads what the run made.
        EXPECT_EQ(ReadFile(a), "old a");
        EXPECT_FALSE(fs::exists(b));
        EXPECT_EQ(ReadFile(OutputLocation(a)), "new a");
        EXPECT_EQ(ReadFile(OutputLocation(b)), "newer b");
        EXPECT_TRUE(OutputExists(b));
        run.End();
        EXPECT_EQ(run.GetState(), OutputRun::State::Committed);
    }
    EXPECT_EQ(ReadFile(a), "new a");
    EXPECT_EQ(ReadFile(b), "newer b");
    EXPECT_EQ(OutputLocation(a), a);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.tif", "b.tif"}));
}

TEST_F(OutputRunTest, AFailedCancelledOrAbandonedRunLeavesTheOldData)
{
    struct Case {
        const char* name;
        std::function<void(OutputRun&)> end;
        OutputRun::State state;
        std::string reason;
    };
    const Case cases[] = {
        {"failed",
         [](OutputRun& run) {
             run.Fail("No space left on device");
             run.End();
         },
         OutputRun::State::Failed, "No space left on device"},
        {"cancelled",
         [](OutputRun& run) {
             run.Cancel("Operation cancelled by the user!");
             run.Fail("later errors do not replace the cancel");
             run.End();
         },
         OutputRun::State::Cancelled, "Operation cancelled by the user!"},
        {"never ended", [](OutputRun&) {}, OutputRun::State::Open, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OutputRun run;
            Write(Folder() / "a.tif", "new a");
            Write(Folder() / "b.tif", "new b");
            RemoveOutput(Folder() / "a.tif", "The file a.tif:");
            c.end(run);
            EXPECT_EQ(run.GetState(), c.state);
            EXPECT_EQ(run.Reason(), c.reason);
        }
        EXPECT_EQ(ReadFile(Folder() / "a.tif"), "old a");
        EXPECT_EQ(Names(), std::vector<std::string>{"a.tif"});
    }
}

TEST_F(OutputRunTest, ARunThatCannotPutAnOutputInPlaceRestoresTheOnesBefore)
{
    const fs::path a = Folder() / "a.tif", blocked = Folder() / "blocked.tif";
    // A folder of that name cannot be replaced by a file: the second rename fails.
    fs::create_directories(blocked / "inside");
    OutputRun run;
    Write(a, "new a");
    Write(blocked, "new");
    // The reason is the rename's own, not that of a clean-up after it.
    EXPECT_EQ(ErrorOf([&] { run.End(); }),
              "The file " + blocked.string() + ": cannot be put in place (Is a directory).");
    EXPECT_EQ(run.GetState(), OutputRun::State::Failed);
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.tif", "blocked.tif"}));
}

// A database of the run: its commit cannot be taken back. It records what stood on disk when
// it committed, and fails when told to.
class RecordingDatabase final : public RunParticipant
{
  public:
    explicit RecordingDatabase(std::function<std::string()> look, bool fails)
        : m_look(std::move(look)), m_fails(fails)
    {
    }
    void Commit() override
    {
        seen = m_look();
        if (m_fails)
            throw platform::Error(5, "test", "The database cannot commit.");
    }
    void Rollback() noexcept override {}
    std::string seen;

  private:
    std::function<std::string()> m_look;
    bool m_fails;
};

// What tells of the outputs (a success message) comes when they are in place, and not at all
// when they never get there.
TEST_F(OutputRunTest, WorkForOutputsInPlaceWaitsForTheirCommitAndGoesWithARollback)
{
    std::vector<std::string> told;
    const auto tell = [&](std::string what) { return [&told, what] { told.push_back(what); }; };
    OutputRun::WhenInPlace(tell("no run: at once"));
    {
        OutputRun run;
        Write(Folder() / "a.tif", "new a");
        OutputRun::WhenInPlace(
            [&] { told.push_back("in place: " + ReadFile(Folder() / "a.tif")); });
        EXPECT_EQ(told.size(), 1u);
        run.End();
    }
    {
        OutputRun run;
        OutputRun::WhenInPlace(tell("failed"));
        run.Fail("no");
        run.End();
    }
    {
        OutputRun run;
        run.Join(std::make_shared<RecordingDatabase>([] { return ""; }, true));
        OutputRun::WhenInPlace(tell("commit failed"));
        EXPECT_EQ(ErrorOf([&] { run.End(); }), "The database cannot commit.");
    }
    EXPECT_EQ(told, (std::vector<std::string>{"no run: at once", "in place: new a"}));
}

// What that work needs that may still fail (a closing box's scripted answer) is settled right
// before the outputs go in place, at the end and at a checkpoint: when that fails, none of them
// is. What fails once they are in place takes none of them back.
TEST_F(OutputRunTest, WorkForOutputsInPlaceIsSettledBeforeTheCommitAndUndoesNothingAfterIt)
{
    const fs::path grid = Folder() / "a.tif";
    const auto fails = [](std::string text) {
        return [text] { throw Error(errors::kInvalidArgument, "test", text); };
    };
    std::vector<std::string> told;
    for (const bool checkpoint : {false, true}) {
        SCOPED_TRACE(checkpoint ? "at a checkpoint" : "at the end");
        told.clear();
        {
            OutputRun run;
            Write(grid, "new a");
            OutputRun::WhenInPlace([&] { told.push_back("told"); },
                                   [&] { told.push_back("settled on " + ReadFile(grid)); });
            OutputRun::WhenInPlace([&] { told.push_back("told again"); }, fails("No answer fits."));
            EXPECT_EQ(ErrorOf([&] { checkpoint ? run.Checkpoint() : run.End(); }),
                      "No answer fits.");
            EXPECT_EQ(run.GetState(), OutputRun::State::Failed);
            EXPECT_EQ(run.Reason(), "No answer fits.");
            EXPECT_FALSE(run.KeptSoFar());
            run.End();
        }
        EXPECT_EQ(ReadFile(grid), "old a");
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.tif"}));
        EXPECT_EQ(told, (std::vector<std::string>{"settled on old a"}));
    }
    {
        OutputRun run;
        Write(grid, "new a");
        run.Checkpoint();
        EXPECT_TRUE(run.KeptSoFar());
        OutputRun::WhenInPlace(fails("The box cannot show."));
        EXPECT_EQ(ErrorOf([&] { run.End(); }), "The box cannot show.");
        EXPECT_EQ(run.GetState(), OutputRun::State::Committed);
    }
    EXPECT_EQ(ReadFile(grid), "new a");
}

TEST_F(OutputRunTest, WhatNamesTheOtherOutputsGoesInPlaceAfterAllOfThem)
{
    const fs::path grid = Folder() / "a.tif", document = Folder() / "map.qmd";
    WriteFile(document, "old map");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the database fails" : "the database commits");
        auto database = std::make_shared<RecordingDatabase>(
            [&] { return ReadFile(grid) + " | " + ReadFile(document); }, fails);
        OutputRun run;
        // The document is saved first, as a command that saves before it stores its rows.
        SiblingFile map(document, "The document:", OutputRole::Naming);
        WriteFile(map.Path(), "new map");
        map.Commit();
        run.Join(database);
        Write(grid, "new a");
        if (fails)
            EXPECT_EQ(ErrorOf([&] { run.End(); }), "The database cannot commit.");
        else
            run.End();
        // The grid was in place before the database committed, the document not yet.
        EXPECT_EQ(database->seen, "new a | old map");
        EXPECT_EQ(ReadFile(grid), fails ? "old a" : "new a");
        EXPECT_EQ(ReadFile(document), fails ? "old map" : "new map");
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.tif", "map.qmd"}));
        WriteFile(grid, "old a");
        WriteFile(document, "old map");
    }
}

// A database that makes a class: while it commits, a record of the class stands beside the
// document; it goes once the document is in place, and stays when the document is not.
class MakingDatabase final : public RunParticipant
{
  public:
    MakingDatabase(std::function<std::string()> look, bool fails)
        : m_look(std::move(look)), m_fails(fails)
    {
    }
    std::vector<std::string> MadeForGood() const override { return {"dataset\t/x.gpkg\tLines"}; }
    void Commit() override
    {
        seen = m_look();
        if (m_fails)
            throw platform::Error(5, "test", "The database cannot commit.");
    }
    void Rollback() noexcept override {}
    std::string seen;

  private:
    std::function<std::string()> m_look;
    bool m_fails;
};

TEST_F(OutputRunTest, WhatADatabaseMakesForGoodIsRecordedBesideTheDocumentUntilItNamesIt)
{
    const fs::path document = Folder() / "map.qmd";
    const auto records = [&] {
        std::string found;
        for (const std::string& name : Names())
            if (name.rfind(".map.qmd.~made-", 0) == 0)
                found += ReadFile(Folder() / name) + "|";
        return found;
    };
    struct Case {
        const char* name;
        bool databaseFails, documentFails;
        std::string recordAfter;
    };
    for (const Case& c :
         {Case{"all in place", false, false, ""}, Case{"the database fails", true, false, ""},
          Case{"the document fails", false, true, "dataset\t/x.gpkg\tLines\n|"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(document);
        if (c.documentFails)
            fs::create_directories(document); // its rename fails
        else
            WriteFile(document, "old map");
        auto database = std::make_shared<MakingDatabase>(records, c.databaseFails);
        {
            OutputRun run;
            SiblingFile map(document, "The document:", OutputRole::Naming);
            WriteFile(map.Path(), "new map");
            map.Commit();
            run.Join(database);
            if (c.databaseFails || c.documentFails)
                EXPECT_NE(ErrorOf([&] { run.End(); }), "no error");
            else
                run.End();
        }
        EXPECT_EQ(database->seen, "dataset\t/x.gpkg\tLines\n|");
        EXPECT_EQ(records(), c.recordAfter);
        // This process runs: its record is not one a later run takes up.
        EXPECT_TRUE(RecordsOfEndedRuns(document).empty());
        for (const std::string& name : Names())
            if (name.rfind(".map.qmd.~made-", 0) == 0)
                fs::remove(Folder() / name);
    }
}

TEST_F(OutputRunTest, RemovalsInARunWaitForItsEnd)
{
    const fs::path a = Folder() / "a.tif";
    OutputRun run;
    RemoveOutput(a, "The file a.tif:");
    EXPECT_FALSE(OutputExists(a));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(ErrorOf([&] { RemoveOutput(a, "The file a.tif:"); }),
              "The file a.tif: does not exist.");
    // Written again after its removal, it is replaced rather than removed.
    Write(a, "again");
    run.End();
    EXPECT_EQ(ReadFile(a), "again");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.tif"});
}

TEST_F(OutputRunTest, JoinedRunsEndWithTheOutermost)
{
    OutputRun outer;
    {
        OutputRun inner;
        EXPECT_TRUE(inner.Joined());
        EXPECT_EQ(OutputRun::Current(), &outer);
        Write(Folder() / "a.tif", "new a");
        inner.End();
        inner.Fail("the step failed");
    }
    EXPECT_EQ(ReadFile(Folder() / "a.tif"), "old a");
    EXPECT_EQ(outer.Reason(), "the step failed");
    outer.End();
    EXPECT_EQ(ReadFile(Folder() / "a.tif"), "old a");
    EXPECT_EQ(OutputRun::Current(), &outer);
}

TEST_F(OutputRunTest, WithoutARunAnOutputReplacesItsTargetOnceComplete)
{
    const fs::path a = Folder() / "a.tif";
    {
        SiblingFile file(a, "The file a.tif:");
        WriteFile(file.Path(), "half");
        // Not committed: an error or a cancel while writing.
    }
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(ErrorOf([&] {
                  SiblingFile file(a, "The file a.tif:");
                  WriteFile(file.Path(), "truncated");
                  file.Commit([](const fs::path&) {
                      throw platform::Error(4, "test", "The file a.tif: is truncated.");
                  });
              }),
              "The file a.tif: is truncated.");
    EXPECT_EQ(ReadFile(a), "old a");
    Write(a, "new a");
    EXPECT_EQ(ReadFile(a), "new a");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.tif"});
    EXPECT_EQ(ErrorOf([&] { SiblingFile(Root() / "none" / "x.tif", "The file x.tif:"); }),
              "The file x.tif: cannot be written: the folder does not exist.");
}

TEST_F(OutputRunTest, TemporariesOfProcessesThatEndedAreRemoved)
{
    const fs::path a = Folder() / "a.tif";
    ProcessIdentity ended = ProcessIdentity::Current();
    ended.startTicks += 1; // the same id, started at another time: another process
    const std::string dead = ".a.tif.~new-" + ended.Tag() + "-1";
    const fs::path live = SiblingPath(a, "new");
    WriteFile(Folder() / dead, "left by a killed run");
    WriteFile(live, "being written");
    WriteFile(Folder() / ".a.tif.~new-garbage", "not ours to judge");
    EXPECT_EQ(RemoveStaleSiblings(a), 1);
    std::vector<std::string> expected{".a.tif.~new-garbage", live.filename().string(), "a.tif"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

} // namespace
} // namespace platform::sys
