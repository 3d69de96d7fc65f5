// Runs of the host as a user starts them: plotvane processes on a real document, grids and
// geodatabase. Runs that fail, are cancelled or are killed (a full disk, a flush or a rename
// that fails, Esc, Ctrl-C, or SIGKILL at a chosen step, through the fault injector of the test
// kit) leave every output and the document as they were, byte for byte and row for row, with
// the exit status and the message that say what happened and no temporary beside the outputs.
// Two runs on one document take turns; runs on two documents go at once.
#include "platform/analysis/Fill.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/OgrTable.h"
#include "platform/testkit/TempFolder.h"
#include "tools/shell/modConst.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#ifdef QV_PLOTVANE

namespace tools::terrain
{
namespace
{

namespace fs = std::filesystem;
using platform::testkit::ChildOptions;
using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;
using namespace std::chrono_literals;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One folder as a user has it: a filled DEM, a document, the grids of the chain in Layers/, the
// feature classes in terrain.gpkg; the host's private temporary folder lies apart.
class HostRuns : public testing::Test
{
  protected:
    fs::path Document() const { return m_folder / "terrain.qmd"; }
    fs::path Grids() const { return m_folder / "Layers"; }
    fs::path Geodatabase() const { return m_folder / "terrain.gpkg"; }

    void SetUp() override
    {
        fs::create_directories(m_folder / "dem");
        fs::create_directories(m_folder / "tmp");
        auto dem = platform::testkit::FractalDem(60, 48, 11);
        platform::analysis::Fill(dem);
        platform::raster::RasterDataset::Create(
            m_folder / "dem" / "NerinDEM.tif", dem,
            platform::raster::SpatialReference::FromEpsg(32613).wkt);
        ASSERT_EQ(Plotvane({"new", Document().string()}).exitCode, 0);
        ASSERT_EQ(
            Plotvane({"add", Document().string(), (m_folder / "dem" / "NerinDEM.tif").string()})
                .exitCode,
            0);
    }

    ChildOptions Options(std::string faults = {}) const
    {
        ChildOptions options;
        options.environment = {{"TMPDIR", (m_folder / "tmp").string()},
                               {"XDG_CONFIG_HOME", (m_folder / "config").string()},
                               {"XDG_STATE_HOME", (m_folder / "state").string()},
                               {"QV_HEADLESS", "1"}};
        options.faults = std::move(faults);
        return options;
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins", shell::modConst::LibraryFolder()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    ChildResult Plotvane(const std::vector<std::string>& arguments,
                         const ChildOptions& options) const
    {
        return ChildProcess::Run(Arguments(arguments), options);
    }
    ChildResult Plotvane(const std::vector<std::string>& arguments) const
    {
        return Plotvane(arguments, Options());
    }

    /// A command run as the demo runs it, on the document, saved afterwards.
    std::vector<std::string> Command(const std::string& className,
                                     std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments{"--document", Document().string(), "--accept-defaults",
                                           "--save"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"run", "Quellith9." + className});
        return arguments;
    }

    void RunChain(const std::vector<std::string>& classNames)
    {
        for (const auto& name : classNames) {
            const auto result = Plotvane(Command(name));
            ASSERT_EQ(result.exitCode, 0) << name << "\n" << result.out << result.err;
        }
    }

    /// What a user has: every file of the folder (hidden ones too, so a temporary left beside
    /// an output shows), byte for byte, and the rows of the geodatabase. The DEM and the
    /// private temporary folder are left out.
    std::map<std::string, std::string> State() const
    {
        std::map<std::string, std::string> state;
        if (fs::exists(Geodatabase()))
            state["rows of terrain.gpkg"] = platform::testkit::OgrRowsText(Geodatabase());
        for (const auto& entry : fs::recursive_directory_iterator(m_folder.Path())) {
            const auto relative = fs::relative(entry.path(), m_folder.Path()).string();
            if (relative.rfind("tmp", 0) == 0 || relative.rfind("dem", 0) == 0 ||
                relative.rfind("config", 0) == 0 || relative.rfind("state", 0) == 0)
                continue;
            state[relative] = entry.is_regular_file() ? Bytes(entry.path()) : "<folder>";
        }
        return state;
    }

    /// The names of the folder's files that differ between two states (in either).
    static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after)
    {
        std::vector<std::string> changed;
        for (const auto& [name, content] : before)
            if (!after.count(name) || after.at(name) != content)
                changed.push_back(name);
        for (const auto& [name, content] : after)
            if (!before.count(name))
                changed.push_back(name);
        return changed;
    }

    /// A fault of a run: how the run is disturbed, and how it must end.
    struct Fault {
        std::string name;
        std::vector<std::string> extra; ///< options of plotvane
        std::string faults;             ///< rules of the fault injector
        std::optional<std::uint64_t> fileSizeLimit;
        bool interrupt = false;                ///< Ctrl-C while the injector holds the run stopped
        int exitCode = 1;                      ///< -1: killed
        std::string err;                       ///< the last line on standard error; "*" anything
        std::function<void()> prepare = [] {}; ///< before the run (bad input, say)
        std::function<void()> restore = [] {}; ///< after it
    };

    static constexpr const char* kCancelled =
        "plotvane: cancelled: Operation cancelled by the user!";
    /// A call the fault injector makes fail; err as in Fault.
    static Fault Failing(std::string name, std::string rules, std::string err)
    {
        return {std::move(name), {}, std::move(rules), {}, false, 1, std::move(err)};
    }
    static Fault FullDisk() { return {"a full disk", {}, "", 1024, false, 1, "*"}; }
    /// Esc at the n-th check of the cancel tracker.
    static Fault Esc(std::string name, int n)
    {
        return {std::move(name), {"--escape-after", std::to_string(n)}, "", {}, false, 1,
                kCancelled};
    }
    /// Ctrl-C while the run is held stopped at a call ("fsync@<file>").
    static Fault CtrlC(const std::string& at)
    {
        return {"Ctrl-C", {}, at + ":1=stop", {}, true, 1, kCancelled};
    }
    /// SIGKILL at a call.
    static Fault Killed(std::string name, std::string rules)
    {
        return {std::move(name), {}, std::move(rules), {}, false, -1, ""};
    }

    /// Runs the command under each fault; each must leave the state as it was. A killed run may
    /// leave its temporaries: the next run of the command removes them.
    void ExpectEachFaultLeavesTheDataAsItWas(const std::string& className,
                                             const std::vector<Fault>& faults)
    {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.name);
            const auto before = State();
            fault.prepare();
            ChildOptions options = Options(fault.faults);
            options.fileSizeLimit = fault.fileSizeLimit;
            ChildProcess child(Arguments(Command(className, fault.extra)), options);
            if (fault.interrupt) {
                ASSERT_TRUE(child.WaitUntilStopped(60s));
                child.Signal(SIGINT);
                child.Signal(SIGCONT);
            }
            const ChildResult result = child.Wait();
            fault.restore();
            if (fault.exitCode < 0) {
                EXPECT_EQ(result.signal, SIGKILL) << result.out << result.err;
            } else {
                EXPECT_EQ(result.exitCode, fault.exitCode) << result.out << result.err;
                if (fault.err != "*")
                    EXPECT_EQ(result.err, fault.err + "\n") << result.out;
                else
                    EXPECT_EQ(result.err.rfind("plotvane: error: ", 0), 0u) << result.err;
                // The last line keeps the system's reason a message box named.
                for (const char* reason : {"disk I/O error", "database or disk is full",
                                           "File too large", "No space left on device"})
                    if (result.out.find(reason) != std::string::npos)
                        EXPECT_NE(result.err.find(reason), std::string::npos)
                            << reason << "\n"
                            << result.out << result.err;
                // Nor does it say it succeeded, even when it failed only as its outputs went
                // in place.
                EXPECT_EQ(result.out.find("successfully completed"), std::string::npos)
                    << result.out;
            }
            const auto after = State();
            if (fault.exitCode >= 0) {
                EXPECT_EQ(Changed(before, after), std::vector<std::string>{});
                continue;
            }
            // Killed: the outputs stand as they were; only temporaries of the killed process
            // may stand beside them (ours, its document lock, and SQLite's journal of an
            // unfinished commit), and the next run takes them away.
            const auto temporary = [](const std::string& name) {
                const std::string file = fs::path(name).filename().string();
                return file.find(".~") != std::string::npos ||
                       file.find("-journal") != std::string::npos || file == ".terrain.qmd.lock";
            };
            for (const auto& name : Changed(before, after))
                EXPECT_TRUE(temporary(name)) << name;
            for (const auto& [name, content] : before)
                EXPECT_EQ(after.count(name) ? after.at(name) : "<gone>", content) << name;
            const auto rerun = Plotvane(Command(className));
            EXPECT_EQ(rerun.exitCode, 0) << rerun.out << rerun.err;
            for (const auto& [name, content] : State())
                EXPECT_FALSE(temporary(name)) << name;
        }
    }

    platform::testkit::TempFolder m_folder{"qv-host-runs"};
};

TEST_F(HostRuns, AGridCommandThatFailsLeavesTheDataAsItWas)
{
    RunChain({"clsFlowDirection"});
    const std::string grid = (Grids() / "FlowDirGrid.tif").string();
    const fs::path dem = m_folder / "dem" / "NerinDEM.tif";
    const fs::path away = m_folder / "NerinDEM.away";
    Fault badInput =
        Failing("bad input after \"Overwrite? Yes\"", "",
                "plotvane: error: 2, Raster " + dem.string() + ": the file does not exist.");
    badInput.prepare = [&] { fs::rename(dem, away); };
    badInput.restore = [&] { fs::rename(away, dem); };
    const std::string made = "fsync@.FlowDirGrid.tif.~new";
    ExpectEachFaultLeavesTheDataAsItWas(
        "clsFlowDirection",
        {badInput, FullDisk(),
         Failing("a flush that fails", made + ":1=EIO",
                 "plotvane: error: MakePermanentGrid:Raster " + grid +
                     ": cannot be written to the disk (Input/output error)."),
         Failing("a disk that drops the end of the file", made + ":1=truncate", "*"),
         Failing("a rename that fails", "rename@FlowDirGrid.tif:1=EACCES",
                 "plotvane: error: Raster " + grid +
                     ": cannot be put in place (Permission denied)."),
         Esc("Esc before the grid is written", 1), CtrlC(made),
         Killed("killed once the grid is written", made + ":1=kill"),
         Killed("killed as the grid goes in place", "rename@FlowDirGrid.tif:1=kill")});
}

TEST_F(HostRuns, AFeatureCommandThatFailsLeavesItsClassAndIdentifierTableAsTheyWere)
{
    RunChain({"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro"});
    // A disk that fills up once the run has replaced some rows of the class: the driver's own
    // record of the class (its extent, its last change) must roll back with the rows.
    Fault filling = FullDisk();
    filling.name = "a disk that fills up while the rows are written";
    filling.fileSizeLimit = fs::file_size(Geodatabase()) + 8192;
    ExpectEachFaultLeavesTheDataAsItWas(
        "clsWatershedPolyPro",
        {FullDisk(), filling,
         Failing("a commit that cannot flush", "fsync@terrain.gpkg:1=EIO", "*"),
         Esc("Esc while the identifiers are given", 3), CtrlC("fsync@.terrain.qmd.~new"),
         Killed("killed in the middle of the commit", "fsync@terrain.gpkg:1=kill")});
}

TEST_F(HostRuns, ACommandThatMakesANewClassAndIsKilledInItsCommitLeavesTheDocumentAsItWas)
{
    RunChain({"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro"});
    // The drainage lines are a new class, and the document gains their layer: it must not name
    // them before their class is committed, nor keep a trace of a commit that failed.
    ExpectEachFaultLeavesTheDataAsItWas(
        "clsStreamSegmentlinePro",
        {Killed("killed at the first flush of the commit", "fsync@terrain.gpkg:1=kill"),
         Killed("killed as the commit writes the class", "fsync@terrain.gpkg:3=kill"),
         Failing("a commit that cannot flush", "fsync@terrain.gpkg:1=EIO", "*")});
    const auto shown = Plotvane({"show", Document().string()});
    EXPECT_EQ(shown.out.find("(not valid)"), std::string::npos) << shown.out;
    const auto lines = shown.out.find("layer DrainageLine");
    ASSERT_NE(lines, std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("layer DrainageLine", lines + 1), std::string::npos) << shown.out;
}

// Killed once the new class is committed and before the document names it: the next run on the
// document removes the class nothing names, and nothing else.
TEST_F(HostRuns, AClassAKilledRunLeftUnnamedIsRemovedByTheNextRunOnTheDocument)
{
    RunChain({"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro"});
    // The identifiers the killed run took stay taken: its counter is no leftover.
    const auto rowsOfClasses = [&] {
        std::string text = platform::testkit::OgrRowsText(Geodatabase());
        const auto counter = text.find("layer NERINIDTABLE\n");
        if (counter != std::string::npos)
            text.erase(counter, text.find("layer ", counter + 1) - counter);
        return text;
    };
    const std::string rows = rowsOfClasses();
    const auto document = Bytes(Document());
    ChildProcess killed(Arguments(Command("clsStreamSegmentlinePro")),
                        Options("rename@terrain.qmd:1=kill"));
    EXPECT_EQ(killed.Wait().signal, SIGKILL);
    ASSERT_NE(rowsOfClasses(), rows); // the class is committed
    EXPECT_EQ(Bytes(Document()), document);

    // A run on the document that writes nothing to the geodatabase.
    const auto added = Plotvane({"--name", "Again", "add", Document().string(),
                                 (m_folder / "dem" / "NerinDEM.tif").string()});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    EXPECT_EQ(rowsOfClasses(), rows);
    for (const auto& [name, content] : State())
        EXPECT_EQ(name.find(".~"), std::string::npos) << name;
    // The command makes its class again, and the document names it.
    RunChain({"clsStreamSegmentlinePro"});
    const auto shown = Plotvane({"show", Document().string()});
    EXPECT_NE(shown.out.find("layer DrainageLine"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("(not valid)"), std::string::npos) << shown.out;
}

TEST_F(HostRuns, ACommandThatEditsClassesInPlaceAndFailsLeavesThemAsTheyWere)
{
    RunChain({"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro",
              "clsStreamSegmentlinePro", "clsAggregatedWatershed"});
    Fault filling = FullDisk();
    filling.name = "a disk that fills up while the adjoint catchments are written";
    // Its first half can be rewritten, not what lies beyond.
    filling.fileSizeLimit = fs::file_size(Geodatabase()) / 2;
    ExpectEachFaultLeavesTheDataAsItWas(
        "clsAggregatedWatershed",
        {Esc("Esc in the first pass", 2), filling,
         Failing("a commit that cannot flush", "fsync@terrain.gpkg:1=EIO", "*"),
         Killed("killed in the middle of the commit", "fsync@terrain.gpkg:2=kill")});
}

TEST_F(HostRuns, ADocumentSaveThatFailsLeavesTheDocumentAndOutputsAsTheyWere)
{
    RunChain({"clsFlowDirection"});
    const std::string document = "plotvane: error: Map document \"" + Document().string() + "\": ";
    ExpectEachFaultLeavesTheDataAsItWas(
        "clsFlowDirection",
        {Failing("a flush that fails", "fsync@.terrain.qmd.~new:1=EIO",
                 document + "cannot be written to the disk (Input/output error)."),
         Failing("a rename that fails", "rename@terrain.qmd:1=EACCES",
                 document + "cannot be put in place (Permission denied)."),
         Killed("killed as the document goes in place", "rename@terrain.qmd:1=kill")});
}

TEST_F(HostRuns, TwoRunsOfOneDocumentTakeTurnsAndTheSecondWaitsOnlySoLong)
{
    const std::string document = Document().string();
    const auto grid = platform::testkit::FractalDem(20, 16, 3);
    platform::raster::RasterDataset::Create(
        m_folder / "dem" / "Other.tif", grid,
        platform::raster::SpatialReference::FromEpsg(32613).wkt);
    // The first run holds the document (stopped by the injector before its grid is on disk).
    ChildProcess first(Arguments(Command("clsFlowDirection")),
                       Options("fsync@.FlowDirGrid.tif.~new:1=stop"));
    ASSERT_TRUE(first.WaitUntilStopped(60s));
    const std::string inUse = document + " is in use by another run of plotvane (process " +
                              std::to_string(first.Pid()) + ")";
    // Reading the document needs no lock.
    EXPECT_EQ(Plotvane({"show", document}).exitCode, 0);
    // A second run gives up after waiting a few seconds, and changes nothing.
    const auto before = State();
    const auto refused = Plotvane({"add", document, (m_folder / "dem" / "Other.tif").string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "waiting: " + inUse + "\n");
    EXPECT_EQ(refused.err, "plotvane: error: " + inUse + "\n");
    EXPECT_EQ(Changed(before, State()), std::vector<std::string>{});
    // A second run that comes while the first still works waits its turn, and then keeps what
    // the first added.
    ChildProcess second(Arguments({"add", document, (m_folder / "dem" / "Other.tif").string()}),
                        Options());
    ASSERT_TRUE(second.WaitForOutput("waiting: " + inUse, 60s));
    first.Signal(SIGCONT);
    const auto firstResult = first.Wait();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
    const auto secondResult = second.Wait();
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.err;
    const auto shown = Plotvane({"show", document});
    for (const char* layer : {"layer FlowDirGrid", "layer NerinDEM", "layer Other"})
        EXPECT_NE(shown.out.find(layer), std::string::npos) << layer << "\n" << shown.out;
    EXPECT_FALSE(fs::exists(m_folder / ".terrain.qmd.lock"));
}

TEST_F(HostRuns, RunsOnTwoDocumentsGoAtOnce)
{
    platform::testkit::TempFolder other{"qv-host-runs-other"};
    fs::copy(m_folder.Path() / "dem", other.Path() / "dem");
    const std::string otherDocument = (other.Path() / "terrain.qmd").string();
    ASSERT_EQ(Plotvane({"new", otherDocument}).exitCode, 0);
    ASSERT_EQ(
        Plotvane({"add", otherDocument, (other.Path() / "dem" / "NerinDEM.tif").string()}).exitCode,
        0);
    ChildProcess first(Arguments(Command("clsFlowDirection")),
                       Options("fsync@.FlowDirGrid.tif.~new:1=stop"));
    ASSERT_TRUE(first.WaitUntilStopped(60s));
    const auto second = Plotvane({"--document", otherDocument, "--accept-defaults", "--save", "run",
                                  "Quellith9.clsFlowDirection"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("waiting: "), std::string::npos) << second.out;
    first.Signal(SIGCONT);
    const auto firstResult = first.Wait();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
    for (const auto& folder : {m_folder.Path(), other.Path()})
        EXPECT_TRUE(fs::exists(folder / "Layers" / "FlowDirGrid.tif")) << folder;
}

#ifdef QV_TERRAIN_FILL
// The demo's fill step as a process: exit 0 only after a success, 1 after an error (said on
// standard error), 2 for a wrong command line; a failed write leaves an old output as it was.
TEST_F(HostRuns, TheFillProgramSaysHowItEnded)
{
    const auto input = (m_folder / "dem" / "NerinDEM.tif").string();
    const auto output = (m_folder / "filled.tif").string();
    ASSERT_EQ(ChildProcess::Run({QV_TERRAIN_FILL, input, output}).exitCode, 0);
    const std::string before = Bytes(output);
    ChildOptions fullDisk;
    fullDisk.fileSizeLimit = 1024;
    const auto failed = ChildProcess::Run({QV_TERRAIN_FILL, input, output}, fullDisk);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.rfind("terrain_fill: Raster " + output + ": cannot be written (", 0), 0u)
        << failed.err;
    EXPECT_EQ(Bytes(output), before);
    const auto missing = ChildProcess::Run({QV_TERRAIN_FILL, output + ".none", output});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "terrain_fill: Raster " + output + ".none: the file does not exist.\n");
    const auto usage = ChildProcess::Run({QV_TERRAIN_FILL, input});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err, "usage: terrain_fill INPUT.tif OUTPUT.tif\n");
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}
#endif

} // namespace
} // namespace tools::terrain

#endif
