// The identifier steps through the batch export: the cross-reference pairs the run's new and
// old identifiers, and the update rewrites every reference to its new identifier.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/Shuttleway.h"
#include "platform/ui/FormScript.h"

namespace exchange
{
namespace
{

using namespace testing_support;

// Configure names these same datasets both for the copy and for the cross-reference, so every
// copied row is also one that gets a pair.
const char* const kClasses[] = {"Catchment", "DrainageLine", "DrainagePoint"};

// The parameter is the kind of the target alone; the source is a personal geodatabase in every
// case.
class Identifiers : public ExchangeTest, public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Bind();
        m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
        MakeSource(m_source, ThreeCatchments());
        m_target = PathOf(GetParam(), "target");
        // GTEST_SKIP returns from SetUp, so no workspace is created on an empty path and the test
        // body does not run.
        if (m_target.empty())
            GTEST_SKIP() << "no test database server";
        gdb::Workspace::Create(m_target);
    }

    // Writes both functions the batch reads, so it must come before RunBatchExport and after any
    // change of m_source, whose path is copied into the text. copyUniqueId decides whether rows
    // keep their identifiers; xrefMode goes into RemoveRecs of the cross-reference, not of the
    // copy.
    void Configure(const std::string& copyUniqueId, const std::string& xrefMode = "0")
    {
        std::string layers;
        for (const char* name : kClasses)
            layers +=
                std::string("<TrnLayer FromLayer=\"") + name + "\" ToLayer=\"" + name + "\"/>";
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                "<FromWorkspace>" +
                                    m_source +
                                    "</FromWorkspace>"
                                    "<ToWorkspace>" +
                                    m_target +
                                    "</ToWorkspace>"
                                    "<RemoveRecs>0</RemoveRecs><CopyUniqueID>" +
                                    copyUniqueId +
                                    "</CopyUniqueID><Add2Map>0</Add2Map>"
                                    "<TrnLayers>" +
                                    layers + "</TrnLayers></QvFunction>");
        std::string definitions;
        for (const char* name : kClasses)
            definitions += std::string("<QvLayer TagName=\"") + name + "\" Name=\"" + name + "\"/>";
        SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                    "<Workspace/><RemoveRecs>" +
                                        xrefMode +
                                        "</RemoveRecs>"
                                        "<QvLayers>" +
                                        definitions + "</QvLayers></QvFunction>");
    }

    void RunBatchExport()
    {
        // Clearing first leaves only this run's messages for Messages(). The answer to the form is
        // scripted before the command, which shows the form while it executes.
        ui().ClearRecord();
        ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
        app().ExecuteCommand("Shuttleway9.QvSWYDoExport");
    }

    /// The cross-reference table's pairs, old identifier to new.
    std::multimap<std::string, std::string> Pairs()
    {
        // A multimap keeps an old identifier that is paired twice, which a plain map would hide.
        // Keys and values are the fields' texts, so identifier 11 is looked up as "11".
        std::multimap<std::string, std::string> pairs;
        auto cursor = gdb::Workspace::Open(m_target)->OpenTable("NERINIDXREF")->Search();
        while (auto row = cursor->NextRow())
            pairs.emplace(row->ValueText(row->GetFields().FindField("NERINIDORG")),
                          row->ValueText(row->GetFields().FindField("NERINID")));
        return pairs;
    }

    std::string m_source, m_target;
};

TEST_P(Identifiers, ABatchExportPairsNewAndOldIdsAndRewritesEveryReference)
{
    Configure("0");
    RunBatchExport();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Export GeoDataset operation successfully completed."});

    // One pair per copied row, each new identifier given once, each old one the row's source.
    const auto pairs = Pairs();
    std::map<std::string, std::string> newOf;
    std::set<std::string> newIds;
    for (const auto& [oldId, newId] : pairs) {
        // emplace answers false in second when the key is already there, so a repeated old
        // identifier fails here and a repeated new one on the next line.
        EXPECT_TRUE(newOf.emplace(oldId, newId).second) << oldId;
        EXPECT_TRUE(newIds.insert(newId).second) << newId;
    }
    EXPECT_EQ(pairs.size(), 9u);
    // A reference without a pair is expected to stay as it is, so the value itself is given back.
    const auto mapped = [&](const std::string& value) {
        return newOf.count(value) ? newOf.at(value) : value;
    };
    for (const char* dataset : kClasses) {
        SCOPED_TRACE(dataset);
        const auto sources = RowsBy(m_source, dataset, "OBJECTID");
        // Source rows are keyed by their object id and copies by the OIDORG they carry, so the
        // same key finds a row and its copy even where the target numbered its rows differently.
        const auto targets = RowsBy(m_target, dataset, "OIDORG");
        ASSERT_EQ(targets.size(), sources.size());
        for (const auto& [oid, source] : sources) {
            const auto& target = targets.at(oid);
            EXPECT_EQ(target.at("NERINIDORG"), source.at("NERINID"));
            EXPECT_EQ(target.at("NERINID"), newOf.at(source.at("NERINID")));
            // The expected state follows from the references: one of the three differing from the
            // source is enough for 8, and a row with none rewritten stays at 4. The row's own new
            // identifier does not count.
            bool changed = false;
            for (const char* reference : {"DRAINID", "NEXTDOWNID", "JUNCTIONID"}) {
                EXPECT_EQ(target.at(reference), mapped(source.at(reference))) << reference;
                changed = changed || target.at(reference) != source.at(reference);
            }
            EXPECT_EQ(target.at("ISDONE"), changed ? "8" : "4");
        }
    }

    // A second cross-reference and update find nothing to do.
    const std::string before = Dump(m_target);
    for (const char* command : {"Shuttleway9.UniqueIDXRef", "Shuttleway9.UniqueIDUpdate"}) {
        // The script is given anew for each command, as both ask for the workspace in their own
        // form before they start.
        ui().WhenFormShows("frmBrowseForWorkspace").Press("cmdOK");
        app().ExecuteCommand(command);
    }
    EXPECT_EQ(Dump(m_target), before);
}

TEST_P(Identifiers, CarriedIdentifiersArePairedWithThemselves)
{
    Configure("1");
    RunBatchExport();
    const auto pairs = Pairs();
    // The count comes before the loop, which would pass without a single check on an empty table.
    EXPECT_EQ(pairs.size(), 9u);
    for (const auto& [oldId, newId] : pairs)
        EXPECT_EQ(newId, oldId);
}

TEST_P(Identifiers, AFailingIdentifierStepStopsTheBatchWithoutSuccess)
{
    Configure("0");
    // Replaces only the cross-reference function, now without its QvLayers node. The copy keeps
    // its valid definition, so the batch fails at its second step and not earlier.
    SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                "<Workspace/></QvFunction>");
    RunBatchExport();
    // The whole list is compared, so a success message after the failure would fail the test as
    // well.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{
                  "QvLayersNode for Feature Layers does not exist under Function "
                  "Node: \r\n" +
                  Shuttleway9Context::Instance().m_sConfigName + ", FunctionName=UniqueIDXRef"});
    // The copy that ended well stays.
    EXPECT_EQ(RowsBy(m_target, "Catchment", "OIDORG").size(), 3u);
}

TEST_P(Identifiers, TheUpdateRefusesAnOldIdentifierPairedTwice)
{
    Configure("0");
    RunBatchExport();
    {
        auto xref = gdb::Workspace::Open(m_target)->OpenTable("NERINIDXREF");
        auto row = xref->CreateRow();
        // The export has already paired 11 with a new identifier, so this row gives it a second
        // one, 99, and the update cannot tell which to use.
        row->SetValue("NERINID", Variant(99));
        row->SetValue("NERINIDORG", Variant(11));
        row->Store();
    }
    // Taken after the extra pair is stored, so that the comparison at the end covers the update
    // alone.
    const std::string before = Dump(m_target);
    const std::string first = Pairs().find("11")->second;
    ui().ClearRecord();
    ui().WhenFormShows("frmBrowseForWorkspace").Press("cmdOK");
    app().ExecuteCommand("Shuttleway9.UniqueIDUpdate");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "The old identifier 11 is paired with two new identifiers (" + first +
                              " and 99) in NERINIDXREF.\r\nNo identifier was updated."});
    EXPECT_EQ(Dump(m_target), before);
}

// A caller of the engine outside a run: Esc in the middle of a rebuild keeps the table and the
// rows as they were, pairs held back included.
TEST_P(Identifiers, EscDuringARebuildOutsideARunKeepsEverything)
{
    // The "1" reaches RemoveRecs of the cross-reference and makes it rebuild the table. The batch
    // fills the table first, so there are pairs that an interrupted rebuild could lose.
    Configure("0", "1");
    RunBatchExport();
    const std::string before = Dump(m_target);
    ui().ClearRecord();
    // Scheduled after the batch, whose own progress checks would otherwise meet the Esc.
    app().GetCancelTracker().ScheduleEscape(2);
    Shuttleway engine;
    ASSERT_TRUE(engine.init(Manager(), nullptr));
    // The cross-reference answers -1 here where the interrupted update below answers 1;
    // Cancelled() is what shows in both cases that Esc was the reason.
    EXPECT_EQ(engine.DoUniqueIDXRef(Manager()), -1);
    EXPECT_TRUE(engine.Cancelled());
    app().GetCancelTracker().Reset();
    EXPECT_EQ(Dump(m_target), before);
}

// The same for the update: rows rewritten and held back when Esc comes (at the thousandth
// row) are not written.
TEST_P(Identifiers, EscDuringAnUpdateOutsideARunKeepsEverything)
{
    std::vector<SourceFeature> many;
    // The update asks for Esc on rows 1 and 1001 through IdentifierRun::Progress, so a dataset
    // must have more than 1000 rows for the Esc to come while changes are held back.
    for (int i = 0; i < 1200; ++i) {
        // Squares of 10 by 10 stand side by side: for i = 3 x runs from 30 to 40, and the first
        // corner is repeated to close the ring.
        const std::string x0 = std::to_string(10 * i), x1 = std::to_string(10 * i + 10);
        many.push_back(
            {1000 * (i + 1), 5000000 + i, "c" + std::to_string(i),
             "POLYGON ((" + x0 + " 0, " + x1 + " 0, " + x1 + " 10, " + x0 + " 10, " + x0 + " 0))"});
    }
    // Takes the place of the source made in SetUp, and has to do so before Configure writes the
    // path into the copy function.
    m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "many");
    MakeSource(m_source, many);
    Configure("0");
    RunBatchExport();
    {
        // Every row waits for its update again, its DRAINID an old identifier of the pairs.
        auto workspace = gdb::Workspace::Open(m_target);
        gdb::EditSession session(workspace);
        for (const char* name : kClasses) {
            auto table = workspace->OpenTable(name);
            auto cursor = table->Update();
            while (auto row = cursor->NextRow()) {
                row->SetValue("ISDONE", Variant(std::int16_t(4)));
                // NERINIDORG has a pair in the cross-reference, so each row now holds a reference
                // to rewrite. With references already updated the run would have nothing to hold
                // back, and the test would prove nothing.
                row->SetValue("DRAINID", row->Value("NERINIDORG"));
                cursor->UpdateRow(*row);
            }
        }
        session.Save();
    }
    // The prepared state is the one to be kept, so it is recorded after the session is saved, not
    // after the export.
    const std::string before = Dump(m_target);
    ui().ClearRecord();
    app().GetCancelTracker().ScheduleEscape(2);
    Shuttleway engine;
    ASSERT_TRUE(engine.init(Manager(), nullptr));
    EXPECT_EQ(engine.DoUniqueIDUpdate(Manager()), 1);
    EXPECT_TRUE(engine.Cancelled());
    // Takes the Esc back before anything else runs, so that it cannot interrupt later work.
    app().GetCancelTracker().Reset();
    EXPECT_EQ(Dump(m_target), before);
}

// The cross-reference and the update read and write a multi-user database through statements
// of its own dialect: both kinds.
INSTANTIATE_TEST_SUITE_P(Kinds, Identifiers,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase));

} // namespace
} // namespace exchange
