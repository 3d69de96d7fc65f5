// The longest flow paths of catchments and adjoint catchments on a chain the test runs through
// the host from a fractal DEM, against a plain walk down the flow-direction grid.
#include "framework/QvLayer.h"
#include "platform/analysis/Fill.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/StoredDecimals.h"
#include "platform/testkit/StoredReference.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/LongestFlowPathTestFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::terrain
{
namespace
{

namespace geometry = platform::geometry;
using platform::raster::Grid;
using testing_support::XY;

// Both path commands, for catchments and for adjoint catchments, end with this same message, so
// the tests also look at the class each one writes.
constexpr const char* kDone = "Longest flow path computation successfully completed!";

// A path is one line where its stretches join: its parts are parted by gaps only.
void ExpectPartsApart(const geometry::Geometry& path)
{
    // Starting at 1 lets a path of a single part pass with no check. In a path of three parts, the
    // start of part 1 is held against the end of part 0, and the start of part 2 against the end
    // of part 1.
    for (std::size_t k = 1; k < path.PartCount(); ++k)
        EXPECT_FALSE(path.Part(k).front().SameXY(path.Part(k - 1).back())) << "part " << k;
}

// Each test starts with the chain run as far as the catchment polygons. The tests themselves run
// the path commands, and RunAdjointCatchments where they need adjoint catchments.
class LongestFlowPathChain : public testing_support::LongestFlowPathTest
{
  protected:
    void SetUp() override
    {
        LongestFlowPathTest::SetUp();
        auto dem = platform::testkit::FractalDem(48, 40, 7);
        // Fill changes the grid in place, so it must come before AddGrid for the commands to work
        // on the filled surface.
        platform::analysis::Fill(dem);
        // CellHeight is virtual and is asked here, not in a constructor, so a derived fixture's
        // override is the one that answers.
        AddGrid("NerinDEM", dem, 30.0, CellHeight());
        // The order matters: accumulation builds on flow directions, streams on accumulation, and
        // catchments on the stream segments.
        for (const auto& [command, message] : std::vector<std::pair<const char*, const char*>>{
                 {"clsFlowDirection", "Flow direction operation successfully completed!"},
                 {"clsFlowAccumulation", "Flow accumulation operation successfully completed!"},
                 {"clsStreamDefinition", "Stream definition operation successfully completed!"},
                 {"clsStreamSegmentation", "Stream segmentation operation successfully completed!"},
                 {"clsWatershedDelineation",
                  "Catchment grid delineation operation successfully completed!"},
                 {"clsWatershedPolyPro", "Catchment polygon processing successfully completed!"}})
            RunExpecting(command, message);
    }

    /// The chain on to the adjoint catchments, which then get their identifiers as the
    /// identifier tools give them.
    void RunAdjointCatchments(bool withIdentifiers)
    {
        RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
        RunExpecting("clsAggregatedWatershed",
                     "Computing Adjoint Catchment successfully completed!");
        // Stopping here leaves the adjoint catchments without a NerinID, the state in which the
        // path command must refuse them.
        if (!withIdentifiers)
            return;
        framework::QvLayer definition;
        definition.SetName("AdjointCatchment");
        definition.SetTagName("AdjointCatchment");
        std::shared_ptr<platform::gdb::Table> table = OutputClass("AdjointCatchment");
        definition.SetpTable(table);
        // The function returns 0 on success. ASSERT_EQ leaves the method with a plain return when
        // it fails, which is why this helper has to return void.
        ASSERT_EQ(shell::modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, ""),
                  0);
    }

    /// The DEM's cells are 30 m wide and this high.
    virtual double CellHeight() const { return 30.0; }

    // One row of the Catchment class. nerinId is the value a path repeats as its drainId, and so
    // joins the two classes.
    struct Catchment {
        std::int64_t objectId;
        double nerinId;
        geometry::Geometry shape;
    };
    /// The catchments by their grid value.
    std::map<std::int32_t, Catchment> Catchments()
    {
        // GridID is the key because it is the value the catchment's cells carry in CatchmentGrid.
        // Rows that shared a GridID would collapse into one entry, the last one read.
        std::map<std::int32_t, Catchment> catchments;
        auto cursor = OutputClass("Catchment")->Search();
        while (const auto row = cursor->NextRow())
            catchments[row->Value("GridID").ToLong()] = {
                row->OID(), row->Value("NerinID").ToDouble(), row->Shape()};
        return catchments;
    }
};

// The paths on 30 m square cells, and on cells 30 m wide and 10 m high, where the parts of a
// catchment one cell high are a third of a cell wide.
class LongestFlowPathChainOfCells : public LongestFlowPathChain,
                                    public testing::WithParamInterface<double>
{
  protected:
    double CellHeight() const override { return GetParam(); }
};

// The expected start of each path is worked out from the direction and catchment grids alone, then
// compared with the stored features. The command's own geometry is never used to derive what is
// expected of it.
TEST_P(LongestFlowPathChainOfCells, EachCatchmentsPathStartsAtItsOutlineCellOfGreatestFlowLength)
{
    RunExpecting("clsCatchmentLongestFp", kDone);
    const auto directions = OutputGrid("FlowDirGrid").ReadAs<std::uint8_t>();
    const auto zones = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
    const auto& g = directions.Geometry();
    // The catchments' envelope: the cells of the catchment grid with data.
    std::int64_t firstRow = g.rows, lastRow = -1, firstCol = g.cols, lastCol = -1;
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c)
            if (!zones.IsNoData(r, c)) {
                // The first bounds start past the grid and the last ones at -1, so the first cell
                // with data sets all four. A first cell at row 3, column 5 gives rows 3 to 3 and
                // columns 5 to 5, and later cells only widen that.
                firstRow = std::min(firstRow, r), lastRow = std::max(lastRow, r);
                firstCol = std::min(firstCol, c), lastCol = std::max(lastCol, c);
            }
    // The bounds are inclusive cell indices. The lengths that choose a start and the cells that
    // give its end both come from this one walk, so the two expectations agree.
    const testing_support::D8Walk walk{directions, firstRow, firstCol, lastRow, lastCol};
    // Cells off the grid and NoData cells both give nullopt, which differs from every catchment
    // value. The index checks come first, so the grid is never read out of range.
    const auto zoneAt = [&](std::int64_t r, std::int64_t c) -> std::optional<std::int32_t> {
        if (r < 0 || c < 0 || r >= g.rows || c >= g.cols || zones.IsNoData(r, c))
            return std::nullopt;
        return zones(r, c);
    };
    // Outline cells: those with a neighbour, diagonal ones included, outside their catchment.
    struct Inlet {
        std::int64_t row, col;
        double length;
    };
    std::map<std::int32_t, Inlet> inletOf;
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c) {
            const auto zone = zoneAt(r, c);
            if (!zone)
                continue;
            bool outline = false;
            // The cell itself is among the nine and equals its own zone, so it changes nothing. A
            // cell in row 0 is always an outline cell, since zoneAt(-1, c) is nullopt.
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    outline = outline || zoneAt(r + dr, c + dc) != zone;
            // A cell without a flow direction cannot start a trace, even when it lies on the
            // outline.
            if (!outline || directions.IsNoData(r, c))
                continue;
            const double length = walk.Length(r, c);
            const auto found = inletOf.find(*zone);
            // Strictly greater keeps the first of equal lengths in row order. If cells in rows 4
            // and 9 both have length 120, the one in row 4 stays, and the start point checked
            // below depends on that choice.
            if (found == inletOf.end() || length > found->second.length)
                inletOf[*zone] = {r, c, length};
        }

    const auto catchments = Catchments();
    std::map<double, testing_support::PathFeature> pathOf;
    for (const auto& feature : testing_support::Features(*OutputClass("LongestFlowPathCat"))) {
        ASSERT_TRUE(feature.drainId);
        // emplace does not replace an existing key, so a second path for the same catchment shows
        // up as false here.
        EXPECT_TRUE(pathOf.emplace(*feature.drainId, feature).second) << *feature.drainId;
    }
    // Keeps the loop below from passing merely because the chain produced few catchments or none.
    ASSERT_GT(catchments.size(), 5u);
    std::size_t endingInside = 0;
    for (const auto& [gridId, catchment] : catchments) {
        SCOPED_TRACE(testing::Message() << "catchment " << gridId);
        // at() throws when a catchment has no outline cell with a flow direction, and that fails
        // the test too.
        const auto& inlet = inletOf.at(gridId);
        const auto path = pathOf.find(catchment.nerinId);
        // The inlet has the greatest length of its catchment, so 0 means that no outline cell
        // there has a longer trace.
        if (inlet.length == 0) {
            // A trace of no length has nothing inside the catchment.
            EXPECT_EQ(path, pathOf.end());
            continue;
        }
        ASSERT_NE(path, pathOf.end());
        const auto& shape = path->second.shape;
        ExpectPartsApart(shape);
        // LengthDown keeps the 2 decimals it is declared with.
        EXPECT_EQ(platform::testkit::StoredWithDecimals(*path->second.lengthDown, inlet.length, 2),
                  "");
        EXPECT_EQ(XY(shape.FirstPoint()), XY({g.CellCenterX(inlet.col), g.CellCenterY(inlet.row)}));
        // The small buffer absorbs rounding where the path ends on the catchment's edge.
        EXPECT_TRUE(catchment.shape.Buffer(1e-6).Contains(shape));
        const auto cells = walk.Cells(inlet.row, inlet.col);
        // These names hide the envelope's lastRow and lastCol from here on: they are now the final
        // cell of this walk.
        const auto [lastRow, lastCol] = cells.back();
        // An empty optional never equals gridId, so a walk that ends off the catchment grid's data
        // takes the other branch, as does one whose last cell centre lies outside the polygon.
        if (zoneAt(lastRow, lastCol) == gridId && cells.size() > 1 &&
            catchment.shape.Contains(
                geometry::Geometry::MakePoint({g.CellCenterX(lastCol), g.CellCenterY(lastRow)}))) {
            // The flow ends inside: at the centre of its last cell.
            ++endingInside;
            EXPECT_EQ(XY(shape.LastPoint()), XY({g.CellCenterX(lastCol), g.CellCenterY(lastRow)}));
        } else {
            // The distance is taken to the rings, not to the polygon, because a point anywhere
            // inside the polygon would be at distance 0 from it.
            EXPECT_LT(catchment.shape.RingsAsPolyline().Distance(
                          geometry::Geometry::MakePoint(shape.LastPoint())),
                      1e-6);
        }
        // Matched paths are taken out, so whatever remains after the loop belongs to no catchment.
        pathOf.erase(path);
    }
    EXPECT_TRUE(pathOf.empty()) << "paths of no catchment: " << pathOf.size();
    // At least one catchment must have taken the branch for a flow that ends inside, or that rule
    // would go untested.
    EXPECT_GT(endingInside, 0u);
}

TEST_P(LongestFlowPathChainOfCells, EachAdjointCatchmentStartsWhereItsLongestCatchmentPathStarts)
{
    // The order is needed: the adjoint paths are chosen from the catchment paths and carry the
    // NerinID of their adjoint catchment.
    RunAdjointCatchments(true);
    RunExpecting("clsCatchmentLongestFp", kDone);
    RunExpecting("clsAdjointLongestFP", kDone);

    const auto catchmentPaths = testing_support::Features(*OutputClass("LongestFlowPathCat"));
    std::map<double, testing_support::PathFeature> adjointPathOf;
    for (const auto& feature : testing_support::Features(*OutputClass("LongestFlowPathAdjCat"))) {
        ASSERT_TRUE(feature.drainId);
        EXPECT_TRUE(adjointPathOf.emplace(*feature.drainId, feature).second);
    }
    auto cursor = OutputClass("AdjointCatchment")->Search();
    std::size_t adjoints = 0;
    while (const auto adjoint = cursor->NextRow()) {
        ++adjoints;
        SCOPED_TRACE(testing::Message() << "adjoint catchment " << adjoint->OID());
        // The candidates: catchment paths whose midpoint lies inside; the greatest LengthDown
        // of them, the first of equal ones.
        const testing_support::PathFeature* best = nullptr;
        // With LengthDown 300, 450 and 450 in reading order, best moves to the second path and
        // stays there. It points into catchmentPaths, which must therefore not change while it is
        // in use.
        for (const auto& path : catchmentPaths)
            if (adjoint->Shape().Contains(
                    geometry::Geometry::MakePoint(path.shape.PointAlong(0.5, true))) &&
                (!best || *path.lengthDown > *best->lengthDown))
                best = &path;
        ASSERT_TRUE(best);
        const auto found = adjointPathOf.find(adjoint->Value("NerinID").ToDouble());
        ASSERT_NE(found, adjointPathOf.end());
        EXPECT_EQ(XY(found->second.shape.FirstPoint()), XY(best->shape.FirstPoint()));
        ExpectPartsApart(found->second.shape);
        EXPECT_TRUE(adjoint->Shape().Buffer(1e-6).Contains(found->second.shape));
        // It runs on at least as far as the catchment path, to the adjoint catchment's edge.
        EXPECT_GE(found->second.shape.Length(), best->shape.Length() - 1e-6);
        EXPECT_LT(adjoint->Shape().RingsAsPolyline().Distance(
                      geometry::Geometry::MakePoint(found->second.shape.LastPoint())),
                  1e-6);
    }
    EXPECT_GT(adjoints, 2u);
    // Each adjoint catchment found its path above, so equal counts rule out extra paths, and also
    // two adjoint catchments sharing one NerinID.
    EXPECT_EQ(adjointPathOf.size(), adjoints);

    // Both path classes are in the grids' UTM 13 N, as another program reads them.
    for (const char* name : {"LongestFlowPathCat", "LongestFlowPathAdjCat"}) {
        SCOPED_TRACE(name);
        const auto layer = MapLayer(name);
        ASSERT_TRUE(layer);
        const auto stored = platform::testkit::ReadStoredReference(layer->Source().workspace,
                                                                   layer->Source().dataset);
        EXPECT_EQ(stored.epsg, 32613);
        EXPECT_TRUE(platform::testkit::IsSameSystem(stored.wkt, platform::testkit::EpsgWkt(32613)))
            << stored.wkt;
    }
}

// Two refusals in turn on the same data, first for missing identifiers, then for missing
// candidates. Each must give its own reason followed by the general failure message, and store no
// class.
TEST_F(LongestFlowPathChain,
       AdjointPathsAreRefusedWithoutIdentifiersOrCandidatesAndNothingIsWritten)
{
    RunAdjointCatchments(false);
    RunExpecting("clsCatchmentLongestFp", kDone);
    const std::string failure = "Error occurred while Longest flow path computation!";
    Run("clsAdjointLongestFP");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"LongestFlowPathAdjCatchmentWk:20003:NerinID is not "
                                        "assigned to adjoint catchment feature! (adjoint "
                                        "catchment 1)",
                                        failure}));
    EXPECT_FALSE(IsStored("LongestFlowPathAdjCat"));

    // With identifiers but without the paths of the catchments of adjoint catchment 1: none
    // has its midpoint inside it.
    framework::QvLayer definition;
    definition.SetName("AdjointCatchment");
    std::shared_ptr<platform::gdb::Table> table = OutputClass("AdjointCatchment");
    definition.SetpTable(table);
    ASSERT_EQ(shell::modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, ""), 0);
    const auto first = OutputClass("AdjointCatchment")->GetFeature(1);
    const auto paths = OutputClass("LongestFlowPathCat");
    {
        // The same midpoint test that selects candidates decides what is deleted, so paths of
        // other adjoint catchments stay. One adjoint catchment without a candidate must be enough
        // to stop the whole command.
        auto update = paths->Update();
        while (const auto path = update->NextRow())
            if (first->Shape().Contains(
                    geometry::Geometry::MakePoint(path->Shape().PointAlong(0.5, true))))
                update->DeleteRow();
    }
    // A path without LengthDown is no candidate either.
    auto nameless = paths->CreateFeature();
    // Both ends are the label point, so the midpoint is that point as well. Only the shape is set
    // before the row is stored, which leaves LengthDown empty.
    nameless->SetShape(geometry::Geometry::MakePolyline(
        {{first->Shape().LabelPoint(), first->Shape().LabelPoint()}}));
    nameless->Store();
    Run("clsAdjointLongestFP");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"LongestFlowPathAdjCatchmentWk:20003:No corresponding "
                                        "flowpath found for catchments! (adjoint catchment 1, "
                                        "NerinID " +
                                            first->Value("NerinID").ToString() + ")",
                                        failure}));
    EXPECT_FALSE(IsStored("LongestFlowPathAdjCat"));
    // The analysis context is shared through Instance(), so a failed command must bring its depth
    // back to 0 and leave nothing behind for the next one.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

TEST_F(LongestFlowPathChain, EscInTheAdjointPathsWritesNone)
{
    RunAdjointCatchments(true);
    RunExpecting("clsCatchmentLongestFp", kDone);
    // Scheduled only once the earlier commands are done, so that the escape falls in the adjoint
    // path command and not in one that prepares its input.
    app().GetCancelTracker().ScheduleEscape(2);
    Run("clsAdjointLongestFP");
    // A cancelled run ends without any message, unlike a refused one, which reports its reason.
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(IsStored("LongestFlowPathAdjCat"));
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cells, LongestFlowPathChainOfCells, testing::Values(30.0, 10.0),
                         [](const testing::TestParamInfo<double>& info) {
                             // GoogleTest needs a distinct name for each value. Any value other
                             // than 30 gets the second name, so a third cell height would need a
                             // name of its own here.
                             return info.param == 30.0 ? "Square" : "ThreeTimesWiderThanHigh";
                         });

} // namespace
} // namespace tools::terrain
