// "Lines 3D Prepro" and "Points 3D Prepro" through the host on two units with literal DEMs:
// the vertices written against the DEM's cell values at cell/2 + k x cell along each segment,
// NoData ends and points, and the report of the features that could not be draped.
#include "basin/params/SupportingData.h"
#include "basin/server/ServerTestData.h"
#include "basin/server/WshPreproZLine.h"
#include "basin/server/WshPreproZPoint.h"
#include "framework/Corelane9Context.h"
#include "framework/LayerRequestDialog.h"
#include "framework/frmMessage.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/GraphicElement.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace basin::server
{
namespace
{

using namespace testing_support;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using geometry::Point;

/// Two units of 4 x 10 cells of 10 m side by side, West and East, each with its DEM "DEM":
/// 100 + 10 x row + column; East's cell (1, 10) is NoData. West's polygon reaches 20 m south of
/// its DEM.
class ZPrepro : public ServerTest
{
  protected:
    static constexpr double kX0 = 500000.0, kYTop = 4200040.0;

    void SetUp() override
    {
        ServerTest::SetUp();
        // The framework's one message window, as a new host has it: not yet made.
        framework::Corelane9Context::Instance().messageWindow.reset();
        Configure();
        sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        for (int u = 0; u < 2; ++u) {
            platform::raster::GridGeometry lattice{kX0 + 100.0 * u, kYTop, 10.0, 10, 4};
            platform::raster::Grid<float> dem(lattice, 0.0f, -9999.0f);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 10; ++c)
                    dem(r, c) = Value(r, c + 10 * u);
            if (u == 1)
                dem(1, 0) = -9999.0f;
            platform::raster::RasterWorkspace::Create(Folder() / "units" / (u ? "East" : "West"))
                .Write("DEM", dem, sr->Wkt());
        }
        auto data = gdb::Workspace::Create((Folder() / "data.gpkg").string());
        // The outputs, Z-aware, in the feature dataset of the map's outputs.
        data->CreateFeatureDataset("Layers", *sr);
        const auto make = [&](const std::string& name, geometry::GeometryType type, bool z,
                              std::vector<gdb::Field> extra) {
            std::vector<gdb::Field> fields{gdb::Field::MakeOid(),
                                           gdb::Field::MakeShape(type, z, false, sr)};
            fields.insert(fields.end(), extra.begin(), extra.end());
            return data->CreateFeatureClass(name, gdb::Fields(fields), gdb::FeatureType::Simple,
                                            z ? "Layers" : "");
        };
        auto units = make("CUPolygon", geometry::GeometryType::Polygon, false,
                          {gdb::Field::Make("NAME", gdb::FieldType::String, 25)});
        for (const auto& [name, x0, y0, x1] :
             std::vector<std::tuple<std::string, double, double, double>>{
                 {"West", kX0, kYTop - 60, kX0 + 100},
                 {"East", kX0 + 100, kYTop - 40, kX0 + 200}}) {
            auto row = units->CreateFeature();
            row->SetShape(geometry::Geometry::MakePolygon(geometry::Envelope{x0, y0, x1, kYTop}));
            row->SetValue("NAME", platform::com::Variant(name));
            row->Store();
        }
        lines = make("Line2D", geometry::GeometryType::Polyline, false,
                     {gdb::Field::Make("NERINID", gdb::FieldType::Integer)});
        make("Line3D", geometry::GeometryType::Polyline, true,
             {gdb::Field::Make("LINE2DID", gdb::FieldType::Integer)});
        points = make("Point2D", geometry::GeometryType::Point, false,
                      {gdb::Field::Make("NERINID", gdb::FieldType::Integer)});
        make("Point3D", geometry::GeometryType::Point, true,
             {gdb::Field::Make("POINT2DID", gdb::FieldType::Integer)});

        ASSERT_NO_FATAL_FAILURE(StartHost());
        framework::PlugInFrameworkDialogs(*manager);
        auto map = app->Document()->FocusMap();
        // The outputs are found in the vector location.
        for (const char* name : {"CUPolygon", "Line2D", "Point2D"})
            map->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{(Folder() / "data.gpkg").string(), name, "GeoPackage"}));
        app->SaveDocument(Folder() / "z.qmd");
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }

    static float Value(int row, int col) { return float(100 + 10 * row + col); }
    static Point Centre(int row, int col) { return {kX0 + 10 * col + 5, kYTop - 10 * row - 5}; }

    void AddLine(std::int32_t id, std::vector<Point> vertices)
    {
        auto row = lines->CreateFeature();
        row->SetShape(geometry::Geometry::MakePolyline({vertices}));
        row->SetValue("NERINID", platform::com::Variant(id));
        row->Store();
    }
    void AddPoint(std::int32_t id, Point at)
    {
        auto row = points->CreateFeature();
        row->SetShape(geometry::Geometry::MakePoint(at));
        row->SetValue("NERINID", platform::com::Variant(id));
        row->Store();
    }

    /// Runs a command with the layer dialog's defaults; the report window and the final box
    /// are answered.
    void Run(ZPreproCommand& command, const std::string& final)
    {
        ui().ClearRecord();
        command.OnCreate(app);
        ASSERT_NO_FATAL_FAILURE(TargetOutputsTo(Folder() / "data.gpkg"));
        ui().WhenFormShows("frmInputs").Press("cmdOK");
        ui().WhenFormShows("frmMessage")
            .Run("read the report",
                 [this](platform::ui::Form& form) {
                     report = form.Caption() + "|" + form.GetControl("txtMessage").Text();
                 })
            .CloseBox();
        ui().AnswerMessageBox(platform::ui::kOk, final);
        command.OnClick();
    }

    std::vector<std::shared_ptr<gdb::Row>> Rows(const std::string& name)
    {
        std::vector<std::shared_ptr<gdb::Row>> rows;
        auto cursor = gdb::Workspace::Open((Folder() / "data.gpkg").string())
                          ->OpenFeatureClass(name)
                          ->Search();
        while (auto row = cursor->NextRow())
            rows.push_back(std::move(row));
        return rows;
    }
    std::size_t Markers()
    {
        std::size_t count = 0;
        for (const auto& element : app->Document()->FocusMap()->Graphics().Elements())
            count += element->name == "pnt";
        return count;
    }

    std::shared_ptr<const geometry::SpatialReference> sr;
    std::shared_ptr<gdb::FeatureClass> lines, points;
    std::string report;
};

TEST_F(ZPrepro, LinesTakeTheCellValuesAtTheirVerticesAndEveryCellAlong)
{
    const double y1 = Centre(2, 0).y, y2 = Centre(1, 0).y;
    AddLine(7, {{kX0 + 2, kYTop + 500}, {kX0 + 98, kYTop + 500}}); // in no unit
    AddLine(8, {{kX0 + 2, y1}, {kX0 + 98, y1}});                   // row 2 of West
    AddLine(9, {{kX0 + 108, y2}, {kX0 + 158, y2}});                // row 1 of East, NoData start
    WshPreproZLine command;
    Run(command, "Preprocess 3D Lines successfully completed!");
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    const std::string zUnit = "Z-unit is not set: XY coordinate is used as Z-unit ";
    EXPECT_EQ(report, "Report - Prepro 3D Lines|Cataloging Unit Polygon polygon not found for "
                      "OID: 1.\r\nOID 2 " +
                          zUnit +
                          "\r\nOID 3 Null elevation value found for the From Point (blue). "
                          "Elevation from the next downstream point was used (green).");

    const auto written = Rows("Line3D");
    ASSERT_EQ(written.size(), 2u);
    // West: the ends, and the samples at 5 + 10 k m in columns 1 to 8 (those in the end cells
    // dropped).
    std::vector<Point> west{{kX0 + 2, y1, Value(2, 0)}};
    for (int k = 1; k <= 8; ++k)
        west.push_back({kX0 + 2 + 5 + 10 * k, y1, Value(2, k)});
    west.push_back({kX0 + 98, y1, Value(2, 9)});
    // East: the start on NoData takes the value half a cell on; samples in columns 11 to 14.
    std::vector<Point> east{{kX0 + 108, y2, Value(1, 11)}};
    for (int k = 0; k <= 3; ++k)
        east.push_back({kX0 + 108 + 5 + 10 * k, y2, Value(1, 11 + k)});
    east.push_back({kX0 + 158, y2, Value(1, 15)});
    for (const auto& [row, expected, source] :
         std::vector<std::tuple<std::size_t, std::vector<Point>, int>>{{0, west, 8},
                                                                       {1, east, 9}}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(written[row]->Value("LINE2DID").ToLong(), source);
        const auto& shape = written[row]->Shape();
        ASSERT_EQ(shape.PartCount(), 1u);
        const auto& got = shape.Part(0);
        ASSERT_EQ(got.size(), expected.size()) << shape.ToWkt();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << i;
            EXPECT_EQ(got[i].z, expected[i].z) << i;
        }
    }
    EXPECT_EQ(Markers(), 2u); // the green source and the blue start of line 9
}

TEST_F(ZPrepro, PointsTakeTheirCellsValueOrZeroOnNoDataAndOutsideTheDemAreReported)
{
    AddPoint(4, Centre(3, 4));           // West, a value
    AddPoint(5, Centre(1, 10));          // East, NoData
    AddPoint(6, {kX0 + 50, kYTop - 50}); // in West's polygon, below its DEM
    AddPoint(7, {kX0 + 500, kYTop - 5}); // in no unit
    WshPreproZPoint command;
    Run(command, "Preprocess 3D Points successfully completed!");
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    const std::string zUnit = "Z-unit is not set: XY coordinate is used as Z-unit ";
    EXPECT_EQ(report, "Errors found|OID 1 " + zUnit +
                          "\r\nOID 2 Null elevation value found for Point. Elevation was set to 0 "
                          "and point was flagged in red.\r\nOID 3 " +
                          zUnit +
                          " \r\nCreateZPoint error The point lies outside DEM.\r\n"
                          "Cataloging Unit Polygon not found for OID: 4.");
    const auto written = Rows("Point3D");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]->Value("POINT2DID").ToLong(), 4);
    EXPECT_EQ(written[0]->Shape().AsPoint().z, Value(3, 4));
    EXPECT_EQ(written[1]->Value("POINT2DID").ToLong(), 5);
    EXPECT_EQ(written[1]->Shape().AsPoint().z, 0.0);
    EXPECT_EQ(Markers(), 1u);
}

} // namespace
} // namespace basin::server
