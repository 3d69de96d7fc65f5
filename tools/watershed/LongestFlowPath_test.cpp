// The longest flow paths of drainage areas, watersheds and subwatersheds through the host: each
// traced path starts on a boundary cell of greatest downstream length inside its area (a plain
// walk over the codes) and runs down to where the flow leaves the area; the stops of the runs.
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/WhereClause.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

class LongestFlowPath : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        BuildTerrain();
    }

    /// The cells whose centre lies in the polygon (plain point tests on its envelope).
    std::set<std::int64_t> CellsOf(const geo::Geometry& polygon) const
    {
        std::set<std::int64_t> cells;
        const auto box = polygon.GetEnvelope();
        for (std::int64_t r = 0; r < lattice.rows; ++r)
            for (std::int64_t c = 0; c < lattice.cols; ++c) {
                const auto p = Centre(r, c);
                if (p.x > box.xMin && p.x < box.xMax && p.y > box.yMin && p.y < box.yMax &&
                    polygon.Intersects(geo::Geometry::MakePoint(p)))
                    cells.insert(r * lattice.cols + c);
            }
        return cells;
    }

    /// The downstream length of each boundary cell of the area (a cell with an 8-neighbour
    /// outside it or beyond the grid): the steps between cell centres along the codes while
    /// the flow stays in the area.
    std::map<std::int64_t, double> BoundaryLengths(const std::set<std::int64_t>& cells) const
    {
        std::map<std::int64_t, double> lengths;
        for (const std::int64_t cell : cells) {
            const std::int64_t r = cell / lattice.cols, c = cell % lattice.cols;
            bool boundary = false;
            for (int k = 0; k < 8; ++k)
                boundary |= !cells.count((r + d8::kRow[k]) * lattice.cols + c + d8::kCol[k]) ||
                            !directions.Contains(r + d8::kRow[k], c + d8::kCol[k]);
            if (!boundary)
                continue;
            double length = 0;
            std::int64_t wr = r, wc = c;
            for (std::size_t steps = 0; steps <= cells.size(); ++steps) {
                const int k = d8::IndexOf(directions(wr, wc));
                if (k < 0 || !cells.count((wr + d8::kRow[k]) * lattice.cols + wc + d8::kCol[k]))
                    break;
                wr += d8::kRow[k];
                wc += d8::kCol[k];
                length += d8::kLength[k] * lattice.cellWidth;
            }
            lengths[cell] = length;
        }
        return lengths;
    }

    /// Checks that the path starts at the centre of a boundary cell of greatest length, has
    /// that length along the area, and stays inside the area.
    void ExpectTracedPath(const geo::Geometry& path, const geo::Geometry& area)
    {
        const auto lengths = BoundaryLengths(CellsOf(area));
        ASSERT_FALSE(lengths.empty());
        double greatest = 0;
        for (const auto& [cell, length] : lengths)
            greatest = std::max(greatest, length);
        const auto start = path.FirstPoint();
        const auto cell = std::int64_t(lattice.RowAt(start.y)) * lattice.cols +
                          std::int64_t(lattice.ColumnAt(start.x));
        ASSERT_TRUE(lengths.count(cell));
        EXPECT_DOUBLE_EQ(lengths.at(cell), greatest);
        const auto centre = Centre(cell / lattice.cols, cell % lattice.cols);
        EXPECT_NEAR(start.x, centre.x, 1e-6);
        EXPECT_NEAR(start.y, centre.y, 1e-6);
        Geos geos;
        EXPECT_LT(geos.Length(geos.Difference(geos.Read(path), geos.Read(area))), 1e-6);
        EXPECT_GE(path.Length(), greatest - 1e-6);
    }

    /// A drainage-area class of copies of the catchments with their NerinIDs, and a one-cell
    /// square.
    void MakeDrainageAreas()
    {
        auto areas = NewClass("DrainageArea", geo::GeometryType::Polygon,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
        areas->GetWorkspace()->StartEditing();
        auto cursor = ClassOfLayer("Catchment")->Search();
        while (const auto row = cursor->NextRow()) {
            auto feature = areas->CreateFeature();
            feature->SetShape(row->Shape());
            feature->SetValue("NerinID", row->Value("NerinID"));
            feature->Store();
        }
        auto cell = areas->CreateFeature();
        const double x = lattice.EdgeX(3), y = lattice.EdgeY(3);
        auto square = geo::Geometry::MakePolygon(
            std::vector<geo::Path>{{{x, y}, {x + 30, y}, {x + 30, y - 30}, {x, y - 30}}});
        square.SetSpatialReference(reference);
        cell->SetShape(square);
        cell->SetValue("NerinID", Variant(777777));
        cell->Store();
        areas->GetWorkspace()->StopEditing(true);
    }

    /// Each area's path: the traced path A of its local area (the part in the catchment of its
    /// outlet point), unless the other candidate is longer, which then starts upstream of the
    /// local area and stays in the area.
    void CheckEach(const std::string& areaLayer, const std::string& pointLayer)
    {
        const auto catchments = ClassOfLayer("Catchment");
        const auto paths = PathsByDrainId();
        const auto outlets = ByField(*ClassOfLayer(pointLayer), "DrainID");
        auto cursor = ClassOfLayer(areaLayer)->Search();
        int traced = 0, joined = 0;
        while (const auto area = cursor->NextRow()) {
            const std::int64_t id = area->Value("NerinID").ToLong();
            SCOPED_TRACE(areaLayer + " " + std::to_string(id));
            ASSERT_TRUE(paths.count(id));
            const auto path = paths.at(id)->Shape();
            if (path.IsEmpty())
                continue; // one cell
            // The local area: the part of the area in the catchment of its outlet point.
            auto within = gdb::QueryFilter::Spatial(outlets.at(std::to_string(id))->Shape(),
                                                    gdb::SpatialRelation::Within);
            const auto catchment = catchments->Search(&within, false)->NextRow();
            ASSERT_TRUE(catchment);
            const auto local =
                area->Shape().Intersection(catchment->Shape(), geo::Dimension::Areas);
            const auto lengths = BoundaryLengths(CellsOf(local));
            double greatest = 0;
            for (const auto& [cell, length] : lengths)
                greatest = std::max(greatest, length);
            // The traced path A has the local greatest length: it is written unless the other
            // candidate is longer, which then starts upstream of the local area.
            if (std::abs(path.Length() - greatest) < 1e-6) {
                ExpectTracedPath(path, local);
                ++traced;
            } else {
                EXPECT_GT(path.Length(), greatest);
                Geos geos;
                EXPECT_LT(geos.Length(geos.Difference(geos.Read(path), geos.Read(area->Shape()))),
                          1e-3 * lattice.cellWidth);
                ++joined;
            }
        }
        EXPECT_GT(traced, 3);
        EXPECT_GT(joined, 3);
    }

    std::map<std::int64_t, std::shared_ptr<gdb::Row>> PathsByDrainId()
    {
        std::map<std::int64_t, std::shared_ptr<gdb::Row>> paths;
        auto cursor = ClassOfLayer("LongestFlowPath")->Search();
        while (const auto row = cursor->NextRow())
            EXPECT_TRUE(paths.emplace(row->Value("DrainID").ToLong(), row).second);
        return paths;
    }
    /// The stored paths, by DrainID, as text.
    std::map<std::int64_t, std::string> PathTexts()
    {
        std::map<std::int64_t, std::string> texts;
        for (const auto& [id, row] : PathsByDrainId())
            texts.emplace(id, row->Shape().ToWkt());
        return texts;
    }
};

TEST_F(LongestFlowPath, OfEachDrainageAreaFromItsFarthestBoundaryCellDownToItsOutlet)
{
    MakeDrainageAreas();
    ui().AnswerMessageBox(platform::ui::kYes);
    Run("clsWshLongestFP");
    ASSERT_EQ(Messages().back(), "Longest flow path computation successfully completed!");
    const auto paths = PathsByDrainId();
    auto cursor = ClassOfLayer("DrainageArea")->Search();
    std::size_t areas = 0;
    while (const auto area = cursor->NextRow()) {
        ++areas;
        const std::int64_t id = area->Value("NerinID").ToLong();
        SCOPED_TRACE("NerinID " + std::to_string(id));
        ASSERT_TRUE(paths.count(id));
        if (paths.at(id)->Shape().IsEmpty()) {
            // One cell: no path.
            EXPECT_NEAR(area->Shape().Area(), lattice.CellArea(), 1e-6);
            continue;
        }
        EXPECT_NE(id, 777777);
        ExpectTracedPath(paths.at(id)->Shape(), area->Shape());
    }
    EXPECT_EQ(paths.size(), areas);
    EXPECT_EQ(TagValue("LongestFlowPath", "DrainageArea"), "DrainageArea");
    // A second run replaces each path.
    Run("clsWshLongestFP");
    EXPECT_EQ(PathsByDrainId().size(), areas);
}

TEST_F(LongestFlowPath, OfWatershedsTheLongerCandidate)
{
    const auto points = MakeBatchPoints(60, 3);
    Run("clsBatchWshDelineation");
    ASSERT_NE(Messages().at(0).find("successfully completed"), std::string::npos);
    DropAreasOutsideCatchments("Watershed", "WatershedPoint");
    Run("clsWshLongestFPAdj");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Longest flow path computation successfully completed!"});
    CheckEach("Watershed", "WatershedPoint");
    // The run's inlet points went through one temporary shapefile, removed at its end.
    for (const auto& entry : std::filesystem::directory_iterator(platform::sys::TempPath()))
        EXPECT_EQ(entry.path().filename().string().find("InPntTemp"), std::string::npos)
            << entry.path();
}

TEST_F(LongestFlowPath, OfSubwatershedsTheLongerCandidate)
{
    MakeBatchPoints(60, 3);
    Run("BatchSubWshDelineation");
    ASSERT_NE(Messages().at(0).find("successfully completed"), std::string::npos);
    for (const auto& [tag, layer] : {std::pair{"SubWatershed", "Subwatershed"},
                                     std::pair{"SubWatershedPoint", "SubwatershedPoint"}}) {
        const auto source = MapLayer(layer)->Source();
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, tag, source));
    }
    DropAreasOutsideCatchments("Subwatershed", "SubwatershedPoint");
    Run("clsSubWshLongestFP");
    ASSERT_EQ(Messages().back(), "Longest flow path computation successfully completed!");
    CheckEach("Subwatershed", "SubwatershedPoint");
}

// Esc and the stops of the runs: no message for Esc, the stop's text and the command's failure
// text otherwise, and nothing written: no output made, the earlier paths as they were.
TEST_F(LongestFlowPath, EscAndStopsLeaveThePathsAsTheyWere)
{
    MakeDrainageAreas();
    ui().AnswerMessageBox(platform::ui::kYes);
    app().GetCancelTracker().ScheduleEscape(4);
    Run("clsWshLongestFP");
    EXPECT_EQ(Messages().size(), 1u); // only the question
    EXPECT_EQ(MapLayer("LongestFlowPath"), nullptr);

    ui().AnswerMessageBox(platform::ui::kYes);
    Run("clsWshLongestFP");
    ASSERT_EQ(Messages().back(), "Longest flow path computation successfully completed!");
    const auto before = PathTexts();
    ASSERT_EQ(std::int64_t(before.size()), ClassOfLayer("DrainageArea")->RowCount());

    // An area without NerinID after the others; the output is tagged with the drainage areas
    // now, so no question.
    {
        auto areas = ClassOfLayer("DrainageArea");
        auto feature = areas->CreateFeature();
        feature->SetShape(ClassOfLayer("Catchment")->GetRow(1)->Shape());
        feature->Store();
    }
    Run("clsWshLongestFP");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "LongestFlowpathWk:20003:NerinID is not assigned to the drainage "
                              "feature!",
                              "Error occurred while Longest flow path computation!"}));
    EXPECT_EQ(PathTexts(), before);
}

TEST_F(LongestFlowPath, WatershedWithoutItsPointStopsTheRun)
{
    MakeBatchPoints(60, 3);
    Run("clsBatchWshDelineation");
    DropAreasOutsideCatchments("Watershed", "WatershedPoint");
    Run("clsWshLongestFPAdj");
    ASSERT_EQ(Messages().back(), "Longest flow path computation successfully completed!");
    const auto before = PathTexts();
    // The point of the last watershed goes: the rerun, which replaces each path in turn, stops
    // there and leaves every path as it was.
    std::int64_t lastId = 0;
    {
        auto cursor = ClassOfLayer("Watershed")->Search();
        while (const auto row = cursor->NextRow())
            lastId = row->Value("NerinID").ToLong();
        const auto byId = gdb::QueryFilter::Where(gdb::Where::Equals("DrainID", Variant(lastId)));
        ClassOfLayer("WatershedPoint")->DeleteRows(&byId);
    }
    Run("clsWshLongestFPAdj");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "LongestFlowpathAdjointMethodWk:20003:No corresponding watershed "
                              "point found for watershed!",
                              "Error occurred while Longest flow path computation!"}));
    EXPECT_EQ(PathTexts(), before);
}

TEST_F(LongestFlowPath, SubwatershedWhoseCatchmentPathsHaveNoLengthDownStopsTheRun)
{
    MakeBatchPoints(60, 3);
    Run("BatchSubWshDelineation");
    for (const auto& [tag, layer] : {std::pair{"SubWatershed", "Subwatershed"},
                                     std::pair{"SubWatershedPoint", "SubwatershedPoint"}})
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, tag, MapLayer(layer)->Source()));
    DropAreasOutsideCatchments("Subwatershed", "SubwatershedPoint");
    {
        auto paths = ClassOfLayer("LongestFlowPathCat");
        auto cursor = paths->Update();
        while (const auto row = cursor->NextRow()) {
            row->SetValue("LengthDown", Variant::Null());
            cursor->UpdateRow(*row);
        }
    }
    Run("clsSubWshLongestFP");
    const auto messages = Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2],
              "LongestFlowpathSubWatershedWk:20003:No valid LengthDown value found for catchment "
              "longest flow paths!");
    EXPECT_EQ(messages.back(), "Error occurred while Longest flow path computation!");
}

} // namespace
} // namespace tools::watershed
