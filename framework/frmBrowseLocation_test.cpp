#include "framework/ProgWorkMgrTestHost.h"
#include "framework/common/dCollection.h"
#include "framework/frmBrowseLocation.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

#include <fstream>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::com::Variant;

// The "Set Workspace" dialog over the tool configuration of a saved document; its one map's
// frame is the map key of map-level locations.
class SetWorkspace : public testing_support::ManagerHostTest
{
  protected:
    void SetUp() override
    {
        ManagerHostTest::SetUp();
        config = manager->LoadXml(WriteConfiguration("lib", testing_support::ToolConfiguration()));
        map = app->Document()->FocusMap();
        frame = manager->GetElementName(map.get());
        ASSERT_FALSE(frame.empty());
    }

    std::shared_ptr<common::dCollection> Params(const std::string& mapName,
                                                const std::string& raster = "",
                                                const std::string& vector = "",
                                                const std::string& series = "")
    {
        auto params = std::make_shared<common::dCollection>();
        params->Add(Variant(vector), "VectorLocation");
        params->Add(Variant(raster), "RasterLocation");
        params->Add(Variant(series), "TimeSeriesLocation");
        params->Add(Variant(config), "ConfigNodeName");
        params->Add(Variant("Set target locations -HELP"), "HelpTopic");
        params->Add(Variant(""), "Title");
        params->Add(Variant(config), "LocationPath");
        params->Add(Variant(mapName), "MapName");
        return params;
    }

    struct Seen {
        std::string caption, raster, vector, series, mapChoice;
        bool listEnabled = false;
        bool mapLevel = false;
    };
    static std::function<void(ui::Form&)> Read(Seen& seen)
    {
        return [&seen](ui::Form& form) {
            auto& dialog = dynamic_cast<frmBrowseLocation&>(form);
            seen.caption = dialog.Caption();
            seen.raster = dialog.txtRasterLocation.Text();
            seen.vector = dialog.txtVectorLocation.Text();
            seen.series = dialog.txtTimeSeriesLocation.Text();
            seen.mapChoice = dialog.cboMaps.Text();
            seen.listEnabled = dialog.cboMaps.Enabled();
            seen.mapLevel = dialog.optType(1).Value() != 0;
        };
    }

    std::string config;
    std::shared_ptr<platform::host::Map> map;
    std::string frame;
    SetWorkspaceDialog dialog;
};

TEST(SetWorkspaceDesign, CaptionsFontsAndOrderOfTheControls)
{
    frmBrowseLocation form;
    EXPECT_EQ(form.Caption(), "Set Workspace");
    struct Case {
        const ui::Control* control;
        std::string caption;
        bool bold;
    };
    for (const Case& c :
         {Case{&form.optType(0), "Application ", true}, Case{&form.optType(1), "Map Level", true},
          Case{&form.Label5, "Map Name:", true}, Case{&form.Label1, "Raster Data:", true},
          Case{&form.Label3, "Vector Data:", true}, Case{&form.Label4, "Time Series:", true},
          Case{&form.cmdOK, "OK", true}, Case{&form.cmdHelp, "Help", true},
          Case{&form.cmdCancel, "Cancel", true}}) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.control->Caption(), c.caption);
        EXPECT_EQ(c.control->FontBold(), c.bold);
        EXPECT_EQ(c.control->FontName(), platform::ui::kDialogFontName);
        EXPECT_DOUBLE_EQ(c.control->FontSize(), 8.25);
    }
    EXPECT_EQ(form.cboMaps.Style(), ui::ComboBox::kDropDownList);
    std::vector<std::string> order;
    for (const auto* control : form.TabOrder())
        order.push_back(control->DisplayName());
    EXPECT_EQ(order,
              (std::vector<std::string>{"optType(0)", "optType(1)", "cboMaps", "txtRasterLocation",
                                        "cmdBrowseRaster", "txtVectorLocation", "cmdBrowseVector",
                                        "txtTimeSeriesLocation", "cmdBrowseTimeSeries", "cmdOK",
                                        "cmdHelp", "cmdCancel"}));
    form.Load();
    EXPECT_TRUE(form.TopMost());
}

TEST_F(SetWorkspace, AMapNameOpensAtMapLevelWithThatMapsLocations)
{
    ASSERT_TRUE(manager->SetRasterLocation(config, WorkFolder() + "maprasters/", frame));
    ASSERT_TRUE(manager->SetTimeSeriesLocation(config, "DefaultLocation", frame));
    Seen atMap, atApplication, backAtMap;
    ui().WhenFormShows("frmBrowseLocation")
        .Run("read", Read(atMap))
        .Select("optType(0)")
        .Run("read", Read(atApplication))
        .Select("optType(1)")
        .Run("read", Read(backAtMap))
        .Press("cmdCancel");
    auto params = Params(map->Name(), "passed-raster", "passed-vector", "passed-series");
    EXPECT_FALSE(dialog.Show(*manager, *params));

    EXPECT_TRUE(atMap.mapLevel);
    EXPECT_TRUE(atMap.listEnabled);
    EXPECT_EQ(atMap.mapChoice, map->Name());
    EXPECT_EQ(atMap.caption, "Set target locations for " + config + ", " + frame);
    EXPECT_EQ(atMap.raster, WorkFolder() + "maprasters/");
    EXPECT_EQ(atMap.series, "passed-series"); // "DefaultLocation" counts as not set
    EXPECT_FALSE(atApplication.listEnabled);
    EXPECT_EQ(atApplication.caption, "Set target locations for " + config);
    EXPECT_EQ(backAtMap.raster, WorkFolder() + "maprasters/");
}

TEST_F(SetWorkspace, OkCreatesWhatIsMissingAndStoresTheLocations)
{
    const std::string vector = WorkFolder() + "new/sub/basin2.gpkg";
    const std::string raster = WorkFolder() + "r1/r2";
    ui().WhenFormShows("frmBrowseLocation")
        .Type("txtVectorLocation", vector)
        .Type("txtRasterLocation", raster)
        .Type("txtTimeSeriesLocation", WorkFolder())
        .Press("cmdOK");
    EXPECT_TRUE(dialog.Show(*manager, *Params(map->Name())));
    EXPECT_TRUE(ui().MessageBoxes().empty());
    ASSERT_TRUE(fs::exists(vector));
    auto workspace = platform::gdb::Workspace::Open(vector);
    EXPECT_TRUE(workspace->Exists("NERINIDTABLE"));
    EXPECT_TRUE(fs::is_directory(raster));

    EXPECT_EQ(manager->GetVectorLocation(config, frame), vector);
    EXPECT_EQ(manager->GetRasterLocation(config, frame), raster + "/");
    EXPECT_EQ(manager->GetTimeSeriesLocation(config, frame), WorkFolder());
    // The application-wide locations that were not set take the map's.
    EXPECT_EQ(manager->GetVectorLocation(config, ""), vector);
    EXPECT_EQ(manager->GetRasterLocation(config, ""), raster + "/");
    EXPECT_EQ(manager->GetTimeSeriesLocation(config, ""), WorkFolder());
}

TEST_F(SetWorkspace, UnusableLocationsAreRefused)
{
    struct Case {
        const char* what;
        std::string vector, raster, series;
        std::string message; // "" for none
    };
    const std::string existing = WorkFolder();
    std::ofstream(WorkFolder() + "dem.tif") << "II*";
    const Case cases[] = {
        {"a vector folder that does not exist", WorkFolder() + "nowhere", existing, existing,
         WorkFolder() + "nowhere is not a workspace."},
        {"a grid as vector location", WorkFolder() + "dem.tif", existing, existing,
         WorkFolder() + "dem.tif is not a workspace."},
        {"an empty raster location", existing, "", existing, "Rasterlocation cannot be blank."},
        {"a cleared vector location", "", existing, WorkFolder() + "missing",
         "The vector location cannot be blank."},
        {"a time-series location that is no workspace", existing, existing,
         WorkFolder() + "missing", WorkFolder() + "missing/ is not a workspace."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui().ClearRecord();
        if (!c.message.empty())
            ui().AnswerMessageBox(ui::kOk, c.message);
        ui().WhenFormShows("frmBrowseLocation")
            .Type("txtVectorLocation", c.vector)
            .Type("txtRasterLocation", c.raster)
            .Type("txtTimeSeriesLocation", c.series)
            .Press("cmdOK");
        EXPECT_FALSE(dialog.Show(*manager, *Params("")));
        EXPECT_EQ(ui().MessageBoxes().size(), c.message.empty() ? 0u : 1u);
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }
    EXPECT_FALSE(fs::exists(WorkFolder() + "nowhere"));
}

TEST_F(SetWorkspace, TheTargetLocationCheckShowsTheDialog)
{
    manager->SetWorkspaceDialog(std::make_shared<SetWorkspaceDialog>());
    ui().WhenFormShows("frmBrowseLocation")
        .Type("txtVectorLocation", WorkFolder())
        .Type("txtRasterLocation", WorkFolder() + "grids")
        .Type("txtTimeSeriesLocation", WorkFolder())
        .Press("cmdOK");
    EXPECT_TRUE(manager->VerifyTargetLocation(1, config, ""));
    ASSERT_EQ(ui().FormsShown().size(), 1u);
    EXPECT_EQ(ui().FormsShown()[0].caption, "Set target locations for " + config);
    EXPECT_EQ(manager->GetRasterLocation(config, ""), WorkFolder() + "grids/");
}

// The verification that always asks proposes the document's geodatabase, and the time-series
// location that was not set follows the vector location the user keeps: another vector location
// leaves no geodatabase behind, the proposed one is made when kept.
TEST_F(SetWorkspace, TheDocumentsGeodatabaseIsMadeOnlyWhenTheUserKeepsIt)
{
    manager->SetWorkspaceDialog(std::make_shared<SetWorkspaceDialog>());
    const std::string geodatabase = WorkFolder() + "basin.gpkg";
    Seen seen;
    ui().WhenFormShows("frmBrowseLocation")
        .Run("read", Read(seen))
        .Type("txtVectorLocation", WorkFolder())
        .Press("cmdOK");
    EXPECT_TRUE(manager->VerifyTargetLocation(1, config, ""));
    EXPECT_EQ(seen.vector, geodatabase);
    EXPECT_EQ(seen.series, geodatabase);
    EXPECT_FALSE(fs::exists(geodatabase));
    EXPECT_EQ(manager->GetVectorLocation(config, ""), WorkFolder());
    EXPECT_EQ(manager->GetTimeSeriesLocation(config, ""), WorkFolder());

    manager->SetVectorLocation(config, "DefaultLocation");
    manager->SetTimeSeriesLocation(config, "DefaultLocation");
    ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
    EXPECT_TRUE(manager->VerifyTargetLocation(1, config, ""));
    EXPECT_EQ(manager->GetVectorLocation(config, ""), geodatabase);
    EXPECT_EQ(manager->GetTimeSeriesLocation(config, ""), geodatabase);
    EXPECT_TRUE(platform::gdb::Workspace::Open(geodatabase)->Exists("NERINIDTABLE"));
}

TEST_F(SetWorkspace, ABrowsedLocationIsStoredAtOnceEvenWhenCancelled)
{
    fs::create_directories(Folder() / "picked");
    const std::string picked = (Folder() / "picked").string();
    ui().AnswerBrowse({picked});
    ui().AnswerBrowseCancel();
    std::string shown;
    ui().WhenFormShows("frmBrowseLocation")
        .Press("cmdBrowseRaster")
        .Press("cmdBrowseVector") // cancelled: nothing changes
        .Run("read",
             [&](ui::Form& form) {
                 shown = dynamic_cast<frmBrowseLocation&>(form).txtRasterLocation.Text();
             })
        .Press("cmdCancel");
    EXPECT_FALSE(dialog.Show(*manager, *Params(map->Name())));
    EXPECT_EQ(shown, picked + "/");
    EXPECT_EQ(manager->GetRasterLocation(config, frame), picked + "/");
    EXPECT_EQ(manager->GetVectorLocation(config, frame), manager->GetVectorLocation(config, ""));
}

TEST_F(SetWorkspace, HelpWithoutAHelpFileSaysWhatTheDialogIsFor)
{
    ui().AnswerMessageBox(ui::kOk, "Assign Target Locations.");
    ui().WhenFormShows("frmBrowseLocation").Press("cmdHelp").Press("cmdCancel");
    EXPECT_FALSE(dialog.Show(*manager, *Params("")));
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

} // namespace
} // namespace framework
