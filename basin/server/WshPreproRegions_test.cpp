// "Regions Prepro" through the host on a literal region grid: the rows of each cataloging unit
// against hand counts of its cells times the cell area, the fallback of a unit too small to
// hold a cell, the selection, and a second run that replaces the first.
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/server/ServerTestData.h"
#include "basin/server/WshPreproRegions.h"
#include "framework/LayerRequestDialog.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>
#include <tuple>

namespace basin::server
{
namespace
{

using namespace testing_support;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

class PreproRegions : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        Configure();
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        // 6 x 8 cells of 10 m: region 3 in the four west columns, region 7 in the others.
        platform::raster::GridGeometry lattice{500000.0, 4200060.0, 10.0, 8, 6};
        platform::raster::Grid<std::int32_t> regions(lattice, 0, -1);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c)
                regions(r, c) = c < 4 ? 3 : 7;
        platform::testkit::WriteGeoTiff(Folder() / "RegionGrid.tif", regions, sr->Wkt());

        auto units = gdb::Workspace::Create((Folder() / "units.gpkg").string());
        auto unitClass = units->CreateFeatureClass(
            "CUPolygon",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("NAME", gdb::FieldType::String, 25)}));
        // Offsets in metres from the grid's south-west corner.
        for (const auto& [name, x0, y0, x1, y1] :
             std::vector<std::tuple<std::string, double, double, double, double>>{
                 {"Inside", 0, 40, 20, 60},   // 2 x 2 cells of region 3
                 {"Straddle", 10, 0, 60, 20}, // 3 x 2 cells of region 3, 2 x 2 of region 7
                 {"Small", 61, 31, 64, 34},   // 3 m x 3 m holding no cell centre, in region 7
                 {"Outside", 200, 0, 203, 3}}) {
            auto row = unitClass->CreateFeature();
            row->SetShape(geometry::Geometry::MakePolygon(
                geometry::Envelope{500000.0 + x0, 4200000.0 + y0, 500000.0 + x1, 4200000.0 + y1}));
            row->SetValue("NAME", platform::com::Variant(name));
            row->Store();
        }
        auto output = gdb::Workspace::Create((Folder() / "regions.gpkg").string());
        output->CreateTable(
            "HUCRegionTable",
            gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("HUCOID", gdb::FieldType::Integer),
                         gdb::Field::Make("HUCNAME", gdb::FieldType::String, 25),
                         gdb::Field::Make("REGIONID", gdb::FieldType::String, 25),
                         gdb::Field::Make("AREAINREGION", gdb::FieldType::Double, 12, 2)}));

        ASSERT_NO_FATAL_FAILURE(StartHost());
        // The framework's own "Select Layers", answered with its defaults.
        framework::PlugInFrameworkDialogs(*manager);
        auto map = app->Document()->FocusMap();
        unitLayer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "CUPolygon",
            platform::host::DataSource{(Folder() / "units.gpkg").string(), "CUPolygon",
                                       "GeoPackage"});
        map->AddLayer(unitLayer);
        map->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, "RegionGrid",
            platform::host::DataSource{Folder().string(), "RegionGrid", "GeoTIFF"}));
        app->SaveDocument(Folder() / "regions.qmd");
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }

    /// Runs the command; the message boxes expected are answered.
    void Run(const std::vector<std::string>& messages = {
                 "Preprocess Regions successfully completed!"})
    {
        ui().ClearRecord();
        for (const auto& message : messages)
            ui().AnswerMessageBox(platform::ui::kOk, message);
        auto command = std::make_shared<WshPreproRegions>();
        command->OnCreate(app);
        ASSERT_NO_FATAL_FAILURE(TargetOutputsTo(Folder() / "regions.gpkg"));
        ui().WhenFormShows("frmInputs").Press("cmdOK");
        command->OnClick();
    }
    /// The table's rows as "HUCOID HUCNAME REGIONID AREAINREGION".
    std::vector<std::string> TableRows()
    {
        std::vector<std::string> rows;
        auto cursor = gdb::Workspace::Open((Folder() / "regions.gpkg").string())
                          ->OpenTable("HUCRegionTable")
                          ->Search();
        while (const auto row = cursor->NextRow())
            rows.push_back(row->ValueText(row->GetFields().FindField("HUCOID")) + " " +
                           row->ValueText(row->GetFields().FindField("HUCNAME")) + " " +
                           row->ValueText(row->GetFields().FindField("REGIONID")) + " " +
                           params::NumberText(row->Value("AREAINREGION").ToDouble()));
        return rows;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.title + ": " + box.text);
        return texts;
    }

    std::shared_ptr<platform::host::Layer> unitLayer;
};

TEST_F(PreproRegions, EachUnitGetsItsCellsInEachRegionTimesTheCellArea)
{
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Preprocess Regions: Preprocess Regions successfully completed!"});
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"1 Inside 3 400", "2 Straddle 3 600",
                                                     "2 Straddle 7 400", "3 Small 7 9"}));

    // With a selection only the selected units; the table holds this run's rows alone.
    unitLayer->SetSelection({2});
    Run();
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"2 Straddle 3 600", "2 Straddle 7 400"}));
}

TEST_F(PreproRegions, NoUnitsIsToldAndTheRunFails)
{
    gdb::Workspace::Open((Folder() / "units.gpkg").string())
        ->OpenFeatureClass("CUPolygon")
        ->DeleteRows();
    Run({"Could not get the selection set for CUPolygon,Operation cancelled!",
         "Error occurred while preprocessing regions!"});
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_TRUE(TableRows().empty());
}

} // namespace
} // namespace basin::server
