// The library's menu, toolbar and transfer commands as a user runs them in the host: layers
// chosen in the layer request, dialogs answered by the headless driver, data in a GeoPackage.
#include "platform/host/CommandBar.h"
#include "platform/host/ICommand.h"
#include "platform/host/StatusBar.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/ChronelTestData.h"

#include <cmath>
#include <map>

namespace timeseries
{
namespace
{

using namespace testing_support;
namespace host = platform::host;

/// The library's configuration as it ships, with the store and the display's function.
std::string Configuration(const std::string& store)
{
    // The store path goes in twice, as the library's TimeSeriesLocation and as the display
    // function's STRADOCON, so both settings point at the same GeoPackage.
    return "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
           "    <HelpFileName>QuellithHelp.html</HelpFileName>\n"
           "    <TimeSeriesLocation>" +
           store +
           "</TimeSeriesLocation>\n"
           "    <QvFunctions>\n"
           "      <QvFunction TagName=\"TimeSeriesDisplay\" Name=\"TimeSeriesDisplay\">\n"
           "        <STRADOCON>" +
           store +
           "</STRADOCON>\n"
           "        <HelpTopic>Display Time Series</HelpTopic>\n"
           "      </QvFunction>\n"
           "    </QvFunctions>\n  </ProgParams>\n</QuellithTools>\n";
}

// Sets up a host whose map shows the test store's areas, pieces and series table. Tests script the
// dialog answers first, then execute a command by its program id, and read the results back with
// SQL.
class CommandTest : public ChronelHostTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first: the folder, map and manager used below come from it.
        ChronelHostTest::SetUp();
        data.emplace(Folder());
        for (const auto& [name, dataset] : std::vector<std::pair<std::string, std::string>>{
                 {"TSFROM", "FromAreas"}, {"TSTO", "ToAreas"}, {"TSINT", "Pieces"}})
            map->AddLayer(
                std::make_shared<host::Layer>(host::LayerKind::Feature, name,
                                              host::DataSource{data->path, dataset, "GeoPackage"}));
        map->AddTable(std::make_shared<host::StandaloneTable>(
            "TSTABLE", host::DataSource{data->path, "TIMESERIES", "GeoPackage"}));
        // Kept as a member as well as handed to the manager, so a test can still change the output
        // names the dialog gives.
        layers = std::make_shared<NamedLayers>(*map, data->path);
        manager->SetLayerDialog(layers);
    }

    std::string LibraryConfiguration() const override
    {
        // Built from Folder() and not from data->path, because data is still empty while the base
        // SetUp runs.
        return Configuration((Folder() / "basin.gpkg").string());
    }
    std::unique_ptr<platform::db::Connection> Store() const
    {
        // Each call opens the file anew, so a check reads what was stored and not what an earlier
        // connection saw.
        return platform::db::Connection::Open(data->path);
    }
    std::vector<std::vector<Variant>> Rows(const std::string& sql)
    {
        return QueryRows(*Store(), sql);
    }
    /// The rows of a series table in a fixed order, as texts.
    std::vector<std::string> Series(const std::string& table)
    {
        std::vector<std::string> rows;
        // The ordering makes two tables comparable as plain lists even if their rows were inserted
        // in a different order. A Null value becomes the word Null, which keeps it apart from an
        // empty text.
        for (const auto& row : Rows("SELECT FEATUREID, TSTYPEID, TSDATETIME, TSVALUE FROM " +
                                    table + " ORDER BY FEATUREID, TSTYPEID, TSDATETIME"))
            rows.push_back(row[0].ToString() + " " + row[1].ToString() + " " + row[2].ToString() +
                           " " + (row[3].IsNull() ? std::string("Null") : row[3].ToString()));
        return rows;
    }
    // Has to be called before the command is executed, since the form is answered while the
    // command runs. Both areas classes use the same key field name.
    void AnswerKeyFields()
    {
        driver->WhenFormShows("frmKeyFields")
            .Choose("cboFromKeyField", "NERINID")
            .Choose("cboToKeyField", "NERINID")
            .Press("cmdOK");
    }
    void AnswerType(const std::string& type)
    {
        driver->WhenFormShows("frmTypeID").Choose("cboTSTypeID", type).Press("cmdTSTypeID");
    }

    std::optional<TransferStore> data;
    std::shared_ptr<NamedLayers> layers;
};

TEST_F(CommandTest, MenuToolbarAndCommandFrames)
{
    auto bar = app->BuildCommandBar("Chronel9.TSTools");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Caption(), "TimeSeriesTools");
    // The toolbar carries a single item, and the menu hangs below it as that item's submenu.
    ASSERT_EQ(bar->Items().size(), 1u);
    const auto& menu = bar->Items()[0].subMenu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->Caption(), "Time Series Processing");
    std::vector<std::pair<std::string, bool>> items;
    for (const auto& item : menu->Items())
        items.emplace_back(item.Caption(), item.beginGroup);
    // The flag tells whether a separator stands before the item. The last entry names a class that
    // RegisterComponents does not file; the menu keeps its place and shows the program id instead
    // of a caption.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Display Time Series", false},
        {"Transfer ID", true},
        {"Transfer Value", false},
        {"Missing: Ferrywell9.clsDSSExport", true}};
    EXPECT_EQ(items, expected);
    // Binding loaded the library's configuration: every command reports its help file.
    const std::string help = Chronel9Context::Instance().LibraryFolder + "QuellithHelp.html";
    for (const auto& [progId, context] : std::vector<std::pair<std::string, int>>{
             {"Chronel9.TSDisplay", 76}, {"Chronel9.TSIdTrans", 0}, {"Chronel9.TSValueTrans", 0}}) {
        auto command = app->GetCommand(progId);
        EXPECT_EQ(command->HelpFile(), help) << progId;
        EXPECT_EQ(command->HelpContextID(), context) << progId;
        EXPECT_EQ(command->Category(), "Chronel9");
    }
    EXPECT_EQ(app->GetCommand("Chronel9.TSValueTrans")->Name(), "TSValuesTransfer");
    EXPECT_TRUE(Chronel9Context::Instance().FrameworkBound);
}

// Runs the command on the prepared store and compares every piece with the keys and shares worked
// out in the test data.
TEST_F(CommandTest, TransferIdWritesTheKeysTheEngineWrites)
{
    AnswerKeyFields();
    app->ExecuteCommand("Chronel9.TSIdTrans");
    EXPECT_TRUE(Messages().empty());
    const auto rows = Rows("SELECT KEYFROM, KEYTO, PCTFROM, PCTTO FROM Pieces ORDER BY OBJECTID");
    // The store has one piece more than the expected list. Sorting by OBJECTID puts it last, and
    // since no area holds it, its key must be Null.
    ASSERT_EQ(rows.size(), data->expected.size() + 1);
    for (std::size_t i = 0; i < data->expected.size(); ++i) {
        EXPECT_EQ(rows[i][0].ToLong(), data->expected[i].keyFrom) << i;
        EXPECT_EQ(rows[i][1].ToLong(), data->expected[i].keyTo) << i;
        // Shares are quotients of floating-point areas, so they are compared within a tolerance,
        // while the keys must match exactly.
        EXPECT_NEAR(rows[i][2].ToDouble(), data->expected[i].pctFrom, 1e-9) << i;
        EXPECT_NEAR(rows[i][3].ToDouble(), data->expected[i].pctTo, 1e-9) << i;
    }
    EXPECT_TRUE(rows.back()[0].IsNull());
    const std::size_t n = rows.size();
    // The last progress text stays on the status bar, so it shows the total on both sides.
    EXPECT_EQ(app->GetStatusBar().Message(0),
              "processing " + std::to_string(n) + " of " + std::to_string(n) + " features.");
}

TEST_F(CommandTest, TransferIdCancelledOrRefusedLeavesThePiecesAsTheyWere)
{
    const auto before = Rows("SELECT KEYFROM, KEYTO, PCTFROM, PCTTO FROM Pieces ORDER BY OBJECTID");
    AnswerKeyFields();
    // Esc is seen at the third piece, when two have already been updated. The unchanged rows below
    // therefore show that the command undoes finished updates and does not merely stop.
    app->GetCancelTracker().ScheduleEscape(3);
    app->ExecuteCommand("Chronel9.TSIdTrans");
    EXPECT_EQ(app->GetStatusBar().Message(0),
              "Cancelled on processing 3 of " + std::to_string(before.size()) + " features.");
    EXPECT_EQ(Rows("SELECT KEYFROM, KEYTO, PCTFROM, PCTTO FROM Pieces ORDER BY OBJECTID"), before);

    // The dialog's Cancel, and a key field the class lacks, write nothing either.
    driver->WhenFormShows("frmKeyFields").Press("cmdCancel");
    app->ExecuteCommand("Chronel9.TSIdTrans");
    driver->WhenFormShows("frmKeyFields")
        .Choose("cboFromKeyField", "OBJECTID")
        .Choose("cboToKeyField", "OBJECTID")
        .Press("cmdOK");
    // The message record is not cleared between the three runs, so this one check covers them all.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows("SELECT KEYFROM, KEYTO, PCTFROM, PCTTO FROM Pieces ORDER BY OBJECTID"), before);
}

// Takes the engine's combined transfer as the reference and expects the two commands, run one
// after the other, to produce the same series rows.
TEST_F(CommandTest, TransferValueGivesTheRowsOfTheEngineAndTheCombinedTransfer)
{
    // The engine and the combined transfer on copies of the same data.
    TransferStore engineData(Folder() / "engine");
    // The engine works on a store in a subfolder of its own, so nothing it writes can be mistaken
    // for output of the commands.
    TSProcessor engine;
    std::string from = "FromAreas", to = "ToAreas", pieces = "Pieces", source = "TIMESERIES",
                target = "TSOUT", fromKey = "NERINID", toKey = "NERINID", type = "3";
    ASSERT_EQ(engine.DoTSIDValueTransfer(engineData.path, from, to, pieces, source, target, fromKey,
                                         toKey, type, "2"),
              0);
    // The command's values as its target's TSVALUE keeps them, with 5 decimals; the engine's
    // statements keep every digit.
    const auto engineRows = [&] {
        std::vector<std::string> rows;
        // Values are rounded to five decimals before they become text: 0.1234567 * 1e5 is
        // 12345.67, rounds to 12346 and gives 0.12346. Without this the texts would differ in
        // digits the command's target does not keep.
        for (const auto& row : QueryRows(*platform::db::Connection::Open(engineData.path),
                                         "SELECT FEATUREID, TSTYPEID, TSDATETIME, TSVALUE FROM "
                                         "TSOUT ORDER BY FEATUREID, TSTYPEID, TSDATETIME"))
            rows.push_back(
                row[0].ToString() + " " + row[1].ToString() + " " + row[2].ToString() + " " +
                (row[3].IsNull() ? std::string("Null")
                                 : platform::com::Variant(std::round(row[3].ToDouble() * 1e5) / 1e5)
                                       .ToString()));
        return rows;
    }();
    // Fixes the number of rows first; otherwise two empty results would count as equal.
    ASSERT_EQ(engineRows.size(), 9u);

    // The id transfer runs before the value transfer, and each command gets its dialog answer just
    // ahead of its own call.
    AnswerKeyFields();
    app->ExecuteCommand("Chronel9.TSIdTrans");
    AnswerType("3");
    app->ExecuteCommand("Chronel9.TSValueTrans");
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Series("TSTARGET"), engineRows);
    // No message box is scripted for this first run; each run below needs one.
    EXPECT_EQ(app->GetStatusBar().Message(0), "Processing 3 of 3 features. keyTo=30");

    // A second run asks about the rows there: Yes replaces them, No appends, Cancel keeps.
    const auto question = [](std::size_t rows) {
        return "Target Table: TSTARGET has " + std::to_string(rows) +
               " records.\r\nWould you like to delete these existing records ?";
    };
    // The runs build on each other, so their order matters. Starting from 9 rows, Yes deletes them
    // and writes 9 again, No adds 9 to make 18, and Cancel leaves the 18.
    const struct {
        int answer;
        std::size_t rows;
    } runs[] = {{platform::ui::kYes, 9}, {platform::ui::kNo, 18}, {platform::ui::kCancel, 18}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.answer);
        // Counted before the command runs, because the question quotes the rows present at that
        // moment: 9, 9 and then 18.
        const std::size_t before = Series("TSTARGET").size();
        AnswerType("3");
        driver->AnswerMessageBox(run.answer, question(before));
        app->ExecuteCommand("Chronel9.TSValueTrans");
        EXPECT_EQ(Series("TSTARGET").size(), run.rows);
        // Only after Yes does the target hold one set of rows again; after No it holds two, so
        // there the count alone is compared.
        if (run.answer == platform::ui::kYes) {
            EXPECT_EQ(Series("TSTARGET"), engineRows);
        }
    }
}

// Covers two ways of ending early: Esc during the run, and a target that is the source itself.
TEST_F(CommandTest, TransferValueCancelledOrRefusedWritesNothing)
{
    AnswerKeyFields();
    app->ExecuteCommand("Chronel9.TSIdTrans");
    const auto source = Series("TIMESERIES");
    AnswerType("3");
    app->GetCancelTracker().ScheduleEscape(2);
    app->ExecuteCommand("Chronel9.TSValueTrans");
    EXPECT_EQ(app->GetStatusBar().Message(0), "Cancelled on processing 2 of 3 features.");
    // The target table must not exist at all after the cancel; an empty table left behind would
    // fail here.
    EXPECT_FALSE(data->workspace->Exists("TSTARGET"));

    // The source as target is refused before anything is asked or written.
    layers->outputNames["TSTARGET"] = "TIMESERIES";
    // No type answer is scripted this time, since the refusal must come before the type form is
    // shown.
    app->ExecuteCommand("Chronel9.TSValueTrans");
    EXPECT_EQ(Messages().back(), "TSTARGET: the target table TIMESERIES is the source table; the "
                                 "series would be overwritten.");
    EXPECT_EQ(Series("TIMESERIES"), source);
}

// Builds a second host that knows only this library's classes, and expects each command to fail
// with a message and a failed run instead of crashing.
TEST_F(CommandTest, WithoutTheFrameworkTheCommandsSaySo)
{
    platform::com::ComponentRegistry bare;
    RegisterComponents(bare);
    platform::host::ComponentCategories categories;
    auto host = platform::host::Application::Create(bare, categories);
    host->Start();
    // The context is one shared instance, so the binding made for the fixture's host has to be
    // dropped, or the commands would still find the framework through it.
    Chronel9Context::Instance().Reset();
    for (const char* progId :
         {"Chronel9.TSIdTrans", "Chronel9.TSValueTrans", "Chronel9.TSDisplay"}) {
        // Clears the messages of the previous command, because the comparison below expects
        // exactly one.
        driver->ClearRecord();
        // Created before the command so that it can record the outcome; a new one per command
        // keeps the states apart.
        platform::sys::OutputRun run;
        host->ExecuteCommand(progId);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane is not loaded."}) << progId;
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed) << progId;
        EXPECT_EQ(run.Reason(), "Corelane is not loaded.") << progId;
        // Without the framework no configuration is read, so there is no help file to report.
        EXPECT_EQ(host->GetCommand(progId)->HelpFile(), "");
    }
    EXPECT_FALSE(Chronel9Context::Instance().FrameworkBound);
    host->Shutdown();
}

} // namespace
} // namespace timeseries
