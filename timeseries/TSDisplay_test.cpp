// The display command as a user runs it: the display layer and the series table chosen, the
// dialog listing the types and steps, the player walking the steps, the colours kept per user.
#include "platform/host/JoinedValues.h"
#include "platform/host/Renderer.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/ChronelTestData.h"
#include "timeseries/TSDisplay.h"
#include "timeseries/frmTimeSteps.h"

#include <fstream>
#include <random>

namespace timeseries
{
namespace
{

using namespace testing_support;
namespace host = platform::host;

class DisplayTest : public DisplayHostTest
{
  protected:
    std::shared_ptr<frmTimeSteps> Dialog() const
    {
        return Chronel9Context::Instance().forms.Default<frmTimeSteps>();
    }
    std::string Field() const { return layer->GetRenderer() ? layer->GetRenderer()->field : ""; }
};

TEST_F(DisplayTest, ThePlayerWalksEveryStepAndStartsAgain)
{
    app->ExecuteCommand("Chronel9.TSDisplay");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->IsLoaded());
    EXPECT_EQ(dialog->cboTSTypeID.ListCount(), 2);
    EXPECT_EQ(dialog->cboTSTypeID.Text(), "Rain");
    EXPECT_EQ(dialog->Caption(), "3 time steps found for parameter Rain.");
    EXPECT_EQ(dialog->cboClassCount.Text(), "13");
    EXPECT_EQ(dialog->cboIntervals.ListCount(), 60);
    // The first step is on the map, the layer joined to the type's pivot table.
    EXPECT_EQ(Field(), "TSCatchment3.TSFLD1");
    ASSERT_EQ(layer->Joins().size(), 1u);
    EXPECT_EQ(layer->Joins()[0].table.dataset, "TSCatchment3");
    EXPECT_EQ(std::static_pointer_cast<TSDisplay>(app->GetCommand("Chronel9.TSDisplay"))
                  ->Engine()
                  ->Message(),
              "Data: Rain TimeStep:2020-01-01");
    // The key of the map is headed by the step from its first drawing, not by the field.
    ASSERT_TRUE(layer->GetRenderer());
    EXPECT_EQ(layer->GetRenderer()->legendHeading, "Data: Rain TimeStep:2020-01-01");

    dialog->cmdAuto.RaiseMouse(0, 1, 0, 0, 0);
    EXPECT_EQ(dialog->cmdAuto.Caption(), "Pause");
    EXPECT_FALSE(dialog->cboTSTypeID.Enabled());
    std::vector<std::string> shown;
    for (int tick = 0; tick < 4; ++tick) {
        driver->Loop().AdvanceTime(1000);
        shown.push_back(Field());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"TSCatchment3.TSFLD2", "TSCatchment3.TSFLD3",
                                               "TSCatchment3.TSFLD1", "TSCatchment3.TSFLD2"}));
    dialog->cmdAuto.RaiseMouse(0, 1, 0, 0, 0);
    EXPECT_EQ(dialog->cmdAuto.Caption(), "Start");
    driver->Loop().AdvanceTime(3000);
    EXPECT_EQ(Field(), "TSCatchment3.TSFLD2");

    // The second type has one step, of the value 7: its classes are built for it, below every
    // value of Rain (10 to 99), not kept from Rain.
    dialog->cboTSTypeID.SetListIndex(1);
    EXPECT_EQ(dialog->cboTSTypeID.Text(), "Flow");
    EXPECT_EQ(Field(), "TSCatchment5.TSFLD1");
    ASSERT_TRUE(layer->GetRenderer());
    ASSERT_FALSE(layer->GetRenderer()->breaks.empty());
    EXPECT_LT(layer->GetRenderer()->breaks.back().upperBreak, 10);
    EXPECT_GE(layer->GetRenderer()->breaks.back().upperBreak, 7);
}

TEST_F(DisplayTest, TheRampColoursAreKeptPerUser)
{
    app->ExecuteCommand("Chronel9.TSDisplay");
    auto dialog = Dialog();
    EXPECT_EQ(dialog->lblStartColor.BackColor(), 255 << 16);
    EXPECT_EQ(dialog->lblEndColor.BackColor(), 255);
    driver->AnswerColorDialog(0x00FF00);
    dialog->lblStartColor.RaiseDblClick();
    // The settings strip: its OK rebuilds the classes with the colours chosen.
    dialog->cmdAuto.RaiseMouse(0, 2, 0, 0, 0);
    EXPECT_EQ(dialog->Height(), frmTimeSteps::kSettingsOpen);
    dialog->cboClassCount.SetListIndex(2);
    dialog->cmdOK.RaiseClick();
    EXPECT_EQ(dialog->Height(), frmTimeSteps::kCollapsed);
    const auto renderer = layer->GetRenderer();
    ASSERT_EQ(renderer->breaks.size(), 5u); // the missing class and four
    EXPECT_EQ(renderer->breaks[1].symbol->color.Rgb(), 0x00FF00);
    // The ramp has a colour more than the classes: the last class takes the fourth of five,
    // three quarters of the way from green to red.
    EXPECT_EQ(renderer->breaks[4].symbol->color.Rgb(), 191 + 256 * 64);
    dialog->cmdClose.RaiseClick();
    EXPECT_FALSE(dialog->IsLoaded());

    app->ExecuteCommand("Chronel9.TSDisplay");
    EXPECT_EQ(Dialog()->lblStartColor.BackColor(), 0x00FF00);
    EXPECT_EQ(Dialog()->lblEndColor.BackColor(), 255);
}

TEST_F(DisplayTest, UpdateWritesTheStepIntoTheDisplayField)
{
    app->ExecuteCommand("Chronel9.TSDisplay");
    auto dialog = Dialog();
    dialog->cboTSDateTime.SetListIndex(1); // 2020-02-01
    driver->AnswerMessageBox(platform::ui::kOk,
                             "Updating is a lengthy procedure, would you like to continue ?");
    dialog->cmdUpdate.RaiseClick();
    // The step's values of the keyed features; a feature without a row keeps its Null.
    std::map<std::int64_t, std::optional<double>> written;
    for (const auto& value : host::JoinedValues(*layer, "DISPFIELD"))
        written[value.oid] =
            value.value.IsNull() ? std::nullopt : std::optional<double>(value.value.ToDouble());
    const std::map<std::int64_t, std::optional<double>> expected = {
        {1, 20.0}, {2, std::nullopt}, {3, std::nullopt}, {4, 14.0}, {5, std::nullopt}};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::static_pointer_cast<TSDisplay>(app->GetCommand("Chronel9.TSDisplay"))
                  ->Engine()
                  ->Message(),
              "2020-02-01");
}

/// The display command on a configuration without a usable store.
class DisplayStoreMissingTest : public DisplayTest
{
  protected:
    std::string LibraryConfiguration() const override
    {
        return "<?xml version=\"1.0\"?>\n<QuellithTools><ProgParams>"
               "<HelpFileName>QuellithHelp.html</HelpFileName><QvFunctions>"
               "<QvFunction TagName=\"TimeSeriesDisplay\" Name=\"TimeSeriesDisplay\">"
               "<STRADOCON>" +
               store +
               "</STRADOCON>"
               "</QvFunction></QvFunctions></ProgParams></QuellithTools>\n";
    }
    std::string store;
};

TEST_F(DisplayStoreMissingTest, NoLocationIsSaidAndFailsTheRun)
{
    platform::sys::OutputRun run;
    app->ExecuteCommand("Chronel9.TSDisplay");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Target Time Series location is not set."});
    EXPECT_FALSE(Dialog()->IsLoaded());
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
    EXPECT_EQ(run.Reason(), "Target Time Series location is not set.");
}

class DisplayStoreGoneTest : public DisplayStoreMissingTest
{
  protected:
    void SetUp() override
    {
        store = (Folder() / "gone.gpkg").string();
        DisplayStoreMissingTest::SetUp();
    }
};

TEST_F(DisplayStoreGoneTest, AStoreThatCannotBeOpenedIsNamed)
{
    app->ExecuteCommand("Chronel9.TSDisplay");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot connect to the database.\r\n2, The "
                                                   "database " +
                                                   store + " does not exist."});
    EXPECT_FALSE(Dialog()->IsLoaded());
}

/// The display command as a user runs it, the framework's own layer dialog answered with its
/// defaults, on a store that also holds the display layer and the series.
class DisplayWholeStoreTest : public DisplayTest
{
  protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        data->workspace.reset();
        driver->SetAcceptDefaults(true);
    }
    bool AnswersTheLayerRequest() const override { return false; }
};

TEST_F(DisplayWholeStoreTest, ADamagedStoreIsNamedWithSQLitesReasonOnce)
{
    const std::filesystem::path store = Folder() / "display.gpkg";
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"random bytes",
         [&] {
             std::ofstream out(store, std::ios::binary | std::ios::trunc);
             std::mt19937 random(7);
             for (int i = 0; i < 100000; ++i)
                 out.put(static_cast<char>(random()));
         },
         "file is not a database"},
        {"cut short",
         [&] { std::filesystem::resize_file(store, std::filesystem::file_size(store) / 2); },
         "database disk image is malformed"},
    };
    const std::filesystem::path kept = Folder() / "kept.gpkg";
    std::filesystem::copy_file(store, kept);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(kept, store, std::filesystem::copy_options::overwrite_existing);
        c.damage();
        driver->ClearRecord();
        app->ExecuteCommand("Chronel9.TSDisplay");
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Cannot connect to the database.\r\n4, The database " +
                                        store.string() + " ",
                                    0),
                  0u)
            << messages[0];
        EXPECT_EQ(messages[0].substr(messages[0].size() - c.reason.size()), c.reason)
            << messages[0];
        EXPECT_FALSE(Dialog()->IsLoaded());
    }
}

TEST_F(DisplayWholeStoreTest, MoreStepsThanATableHasColumnsAreRefusedBeforeTheWork)
{
    {
        auto ws = platform::gdb::Workspace::Open(data->path);
        auto series = ws->OpenTable("TIMESERIES");
        platform::gdb::EditSession session(ws);
        auto insert = series->Insert();
        for (int step = 0; step < 2000; ++step) {
            auto row = insert->CreateRowBuffer();
            row->SetValue(series->FindField("FEATUREID"), Variant(1));
            row->SetValue(series->FindField("TSTYPEID"), Variant(3));
            row->SetValue(series->FindField("TSDATETIME"),
                          Variant("2030-" + std::to_string(10000 + step)));
            row->SetValue(series->FindField("TSVALUE"), Variant(1.0));
            insert->InsertRow(*row);
        }
        insert->Flush();
        session.Save();
    }
    app->ExecuteCommand("Chronel9.TSDisplay");
    // 2,000 new steps and the fixture's three: said once, and the player stays closed.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{
                  "The parameter Rain has 2003 time steps, more than the display can show: its "
                  "table takes a column for each step, and a GeoPackage table has at most 2000 "
                  "columns (1998 time steps)."});
    EXPECT_FALSE(Dialog()->IsLoaded());
    // Nothing of the work was begun: no step index, no pivot table.
    auto ws = platform::gdb::Workspace::Open(data->path);
    EXPECT_FALSE(ws->Exists("TS2FLD", platform::gdb::DatasetType::Table));
    EXPECT_FALSE(ws->Exists("TSCatchment3", platform::gdb::DatasetType::Table));
}

TEST(SplitRGBTest, SplitsAColourNumber)
{
    std::int16_t red = -1, green = -1, blue = -1;
    SplitRGB(0x123456, red, green, blue);
    EXPECT_EQ(red, 0x56);
    EXPECT_EQ(green, 0x34);
    EXPECT_EQ(blue, 0x12);
}

} // namespace
} // namespace timeseries
