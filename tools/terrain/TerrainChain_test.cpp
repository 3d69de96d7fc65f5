// The terrain chain run command after command through the host, each dialog answered with its
// default, and the outputs checked against each other.
#include "platform/analysis/Fill.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/PreparedGeometry.h"
#include "platform/raster/Grid.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/GeosValidity.h"
#include "platform/testkit/StoredReference.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

// Runs the terrain commands one after another on a small elevation grid and compares their outputs
// with each other, with few stored values to compare against. The fixture puts the grid into the
// map as the layer "NerinDEM"; RunGrids then makes the raster outputs, and the tests add the
// vector commands they need through RunExpecting. Results are found again by layer name, so a
// command hands its work to the next one, and to the assertions, through the map. GridID ties
// features to grid values, while NerinID numbers the features and is what the next-down fields
// refer to. The derived fixtures change only the elevation grid.
class TerrainChain : public testing_support::TerrainCommandTest
{
  protected:
    // The chain runs as a user runs it: each request through "Select Layers", defaults taken.
    bool WithFrameworkDialog() const override { return true; }

    void SetUp() override
    {
        // The base set-up is called by name here and in the derived fixtures. Those skip this
        // class on purpose of having a single "NerinDEM" layer: calling TerrainChain::SetUp there
        // would add the fractal surface as well.
        TerrainCommandTest::SetUp();
        auto dem = platform::testkit::FractalDem(48, 40, 7);
        // RunGrids starts at flow direction and has no fill command, so the surface has to be
        // filled before it becomes the input layer.
        platform::analysis::Fill(dem);
        AddGrid("NerinDEM", dem);
    }

    // Passes only if the command gave exactly one message, equal to the expected text; an extra
    // warning fails as well. A failed ASSERT leaves this helper alone, not the calling test, so
    // later commands still run and may report failures that follow from the first one.
    void RunExpecting(const std::string& command, const std::string& message)
    {
        // The same assertions serve all the commands, so the trace is what tells which of them
        // failed.
        SCOPED_TRACE(command);
        Run(command);
        ASSERT_EQ(Messages(), std::vector<std::string>{message});
        const auto forms = ui().FormsShown();
        // Proves that the request really went through the inputs dialog, which WithFrameworkDialog
        // switches on, and did not run past it.
        EXPECT_TRUE(std::any_of(forms.begin(), forms.end(),
                                [](const auto& form) { return form.name == "frmInputs"; }));
        // Every command leaves the analysis environment and the temporary folder as it found
        // them.
        EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
    }

    // The order is fixed by the data: accumulation needs the directions, streams need the
    // accumulation, links need the streams, and catchments need the links and the directions. The
    // tests call this before any vector command.
    void RunGrids()
    {
        RunExpecting("clsFlowDirection", "Flow direction operation successfully completed!");
        RunExpecting("clsFlowAccumulation", "Flow accumulation operation successfully completed!");
        RunExpecting("clsStreamDefinition", "Stream definition operation successfully completed!");
        RunExpecting("clsStreamSegmentation",
                     "Stream segmentation operation successfully completed!");
        RunExpecting("clsWatershedDelineation",
                     "Catchment grid delineation operation successfully completed!");
    }

    // Goes from the layer's data source to the stored class, so a test reads the dataset that the
    // map really points to. It gives nullptr when the map has no such layer; callers that do not
    // expect the layer for certain have to test the result before using it.
    std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return platform::gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
};

TEST_F(TerrainChain, GridsCarryTheThresholdAndAgreeWithEachOther)
{
    RunGrids();
    const auto threshold = TagValue("StreamGrid", "Threshold");
    // Stops here if the tag is absent, since the comparisons below would say nothing if all three
    // grids lacked it.
    ASSERT_TRUE(threshold);
    EXPECT_EQ(TagValue("LinkGrid", "Threshold"), threshold);
    EXPECT_EQ(TagValue("CatchmentGrid", "Threshold"), threshold);

    const auto links = OutputGrid("LinkGrid").ReadAs<std::int32_t>();
    const auto catchments = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
    const auto streams = OutputGrid("StreamGrid").ReadAs<std::int32_t>();
    std::set<std::int32_t> linkValues;
    // One linear index addresses the same cell in all three grids, which relies on their having
    // equal rows and columns. Links must have data exactly where streams have it.
    for (std::int64_t i = 0; i < links.CellCount(); ++i) {
        EXPECT_EQ(links.IsNoData(i), streams.IsNoData(i));
        if (!links.IsNoData(i)) {
            linkValues.insert(links.Data()[i]);
            // A link cell is the seed of its own catchment.
            EXPECT_EQ(catchments.Data()[i], links.Data()[i]);
        }
    }
    // At least three different links, so that the agreement above is not checked on a trivial
    // network.
    EXPECT_GT(linkValues.size(), 2u);
}

TEST_F(TerrainChain, CatchmentPolygonsCarryTheirGridValue)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    const auto catchments = OutputGrid("CatchmentGrid");
    const auto zones = catchments.ReadAs<std::int32_t>();
    std::set<std::int32_t> values;
    for (std::int64_t i = 0; i < zones.CellCount(); ++i)
        if (!zones.IsNoData(i))
            values.insert(zones.Data()[i]);

    const auto polygons = OutputClass("Catchment");
    ASSERT_TRUE(polygons);
    // A negative index means the field is absent: the grid value is to be found under GridID and
    // not also under GRIDCODE.
    EXPECT_LT(polygons->FindField("GRIDCODE"), 0);
    const int gridId = polygons->FindField("GridID");
    const int nerinId = polygons->FindField("NerinID");
    ASSERT_GE(gridId, 0);
    ASSERT_GE(nerinId, 0);
    std::set<std::int32_t> seen;
    // A vector and not a set, because the order in which the cursor returns the identifiers is
    // checked at the end.
    std::vector<std::int32_t> identifiers;
    const double cellArea = catchments.CellSizeX() * catchments.CellSizeX();
    auto cursor = polygons->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t value = row->Value(gridId).ToLong();
        EXPECT_TRUE(seen.insert(value).second) << "two features of grid value " << value;
        identifiers.push_back(row->Value(nerinId).ToLong());
        // Counts the zone's cells anew for each polygon. The comparison yields 0 or 1, so a zone
        // of 12 cells gives 12 and the polygon must have 12 cell areas, to within a millionth of
        // one cell.
        std::int64_t cells = 0;
        for (std::int64_t i = 0; i < zones.CellCount(); ++i)
            cells += !zones.IsNoData(i) && zones.Data()[i] == value;
        EXPECT_NEAR(row->Shape().Area(), double(cells) * cellArea, 1e-6 * cellArea)
            << "grid value " << value;
        EXPECT_EQ(platform::testkit::GeosValidity(row->Shape().ToWkt()), "Valid Geometry")
            << "grid value " << value;
    }
    // Together with the insert check in the loop this means exactly one feature for each catchment
    // value: none missing, none doubled, none invented.
    EXPECT_EQ(seen, values);
    // One block of the identifier manager, in storage order, as assigning them feature by
    // feature after the features were stored gave.
    ASSERT_FALSE(identifiers.empty());
    // With a first identifier of 1 the features must read 1, 2, 3 and so on; a gap or a swapped
    // pair fails.
    for (std::size_t k = 1; k < identifiers.size(); ++k)
        EXPECT_EQ(identifiers[k], identifiers[0] + std::int32_t(k)) << "feature " << k;
    EXPECT_EQ(TagValue("Catchment", "Threshold"), TagValue("CatchmentGrid", "Threshold"));
}

// A flat plain inside a wall, drained through one gap: it drains along the flat's step counts,
// and its catchments are patchworks of cells that touch only at corners, each a valid
// multipolygon of exactly its cells.
Grid<float> WalledPlain()
{
    // The inside is level at 100, so no slope between neighbouring cells there can decide the
    // flow, and the border loop below raises the edge to 101.
    Grid<float> plain(60, 50, 100.0f);
    for (std::int64_t r = 0; r < plain.Rows(); ++r)
        for (std::int64_t c = 0; c < plain.Cols(); ++c)
            if (r == 0 || c == 0 || r == plain.Rows() - 1 || c == plain.Cols() - 1)
                plain(r, c) = 101.0f;
    // The gap must be cut after the loop, which has just set this edge cell to 101. At 99 it is
    // the only cell lower than the plain, hence the only way out.
    plain(0, 30) = 99.0f;
    return plain;
}

class FlatTerrainChain : public TerrainChain
{
  protected:
    void SetUp() override
    {
        // No fill is needed for this surface: the level inside reaches the lower gap, so it holds
        // no closed depression.
        TerrainCommandTest::SetUp();
        AddGrid("NerinDEM", WalledPlain());
    }
};

TEST_F(FlatTerrainChain, CatchmentsOfCellsTouchingAtCornersAreValidPolygons)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    const auto zones = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
    // Cells per catchment value. Entries are erased as their polygons turn up, so what is left at
    // the end are catchments without a polygon.
    std::map<std::int32_t, std::int64_t> cells;
    for (std::int64_t i = 0; i < zones.CellCount(); ++i)
        if (!zones.IsNoData(i))
            ++cells[zones.Data()[i]];
    std::int64_t parts = 0;
    auto cursor = OutputClass("Catchment")->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t value = row->Value("GridID").ToLong();
        const std::string wkt = row->Shape().ToWkt();
        EXPECT_EQ(platform::testkit::GeosValidity(wkt), "Valid Geometry") << "grid value " << value;
        // The area is measured by GEOS from the text form, apart from the platform's own Area. A
        // cell counts 900 square units, so a catchment of 12 cells must measure 10800. The lookup
        // with at() throws for a value that is not in the grid or whose entry was already erased,
        // so a second feature of one catchment fails too.
        EXPECT_DOUBLE_EQ(platform::testkit::GeosArea(wkt), double(cells.at(value)) * 900.0);
        // Parts run over all rings, holes included, so only the outer rings are counted as
        // separate patches.
        for (std::size_t k = 0; k < row->Shape().PartCount(); ++k)
            parts += row->Shape().IsOuterRing(k) ? 1 : 0;
        cells.erase(value);
    }
    EXPECT_TRUE(cells.empty());
    EXPECT_GT(parts, 100); // far more parts than catchments
}

// The walled plain on a degree lattice of 3 arc-second cells, as a DEM in geographic coordinates
// comes: no corner of its cells lies on a binary fraction of a degree.
class GeographicFlatTerrainChain : public TerrainChain
{
  protected:
    void SetUp() override
    {
        TerrainCommandTest::SetUp();
        auto plain = WalledPlain();
        // The geometry takes columns before rows, whereas the grid is indexed row first. The cell
        // sizes in X and Y differ slightly in their last digits, so nothing in the chain may count
        // on exactly square cells here.
        plain.SetGeometry(platform::raster::GridGeometry(-106.000416666671711, 38.000416690891143,
                                                         0.000833333343423, 0.000833333353512,
                                                         plain.Cols(), plain.Rows()));
        // The raster is written straight to the input folder with a geographic reference, then
        // added under the layer name that the other fixtures use, so the same commands find it.
        platform::raster::RasterDataset::Create(
            Folder() / "input" / "NerinDEM.tif", plain,
            platform::raster::SpatialReference::FromEpsg(4326).wkt);
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, "NerinDEM",
            platform::host::DataSource{(Folder() / "input").string(), "NerinDEM", "GeoTIFF"}));
    }
};

TEST_F(GeographicFlatTerrainChain, AdjointCatchmentsAreExactlyTheCellsOfTheCatchmentsAbove)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
    RunExpecting("clsAggregatedWatershed", "Computing Adjoint Catchment successfully completed!");

    // The lines above each line, from the network the drainage lines carry.
    std::map<std::int32_t, std::int32_t> gridIdOfLine; // NerinID -> GridID
    // Two maps are needed because NextDownID holds a NerinID while the catchment grid is keyed by
    // GridID; each step down has to translate from one to the other.
    std::map<std::int32_t, std::int32_t> nextDownOf;   // GridID -> NerinID of the line below
    {
        auto cursor = OutputClass("DrainageLine")->Search();
        while (const auto row = cursor->NextRow()) {
            const std::int32_t gridId = row->Value("GridID").ToLong();
            gridIdOfLine[row->Value("NerinID").ToLong()] = gridId;
            nextDownOf[gridId] = row->Value("NextDownID").ToLong();
        }
    }
    std::map<std::int32_t, std::set<std::int32_t>> above;
    for (const auto& [gridId, nextDown] : nextDownOf)
        for (std::int32_t next = nextDown; next != -1; next = nextDownOf.at(gridIdOfLine.at(next)))
            above[gridIdOfLine.at(next)].insert(gridId);

    const auto grid = OutputGrid("CatchmentGrid");
    const auto zones = grid.ReadAs<std::int32_t>();
    const auto& lattice = zones.Geometry();
    std::set<std::int32_t> written;
    auto cursor = OutputClass("AdjointCatchment")->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t gridId = row->Value("GridID").ToLong();
        SCOPED_TRACE("line " + std::to_string(gridId));
        written.insert(gridId);
        EXPECT_EQ(platform::testkit::GeosValidity(row->Shape().ToWkt()), "Valid Geometry");
        // Each feature is asked about every cell of the grid, 3000 of them, which is what a
        // prepared geometry is meant for.
        const platform::geometry::PreparedGeometry adjoint(row->Shape());
        const auto& upstream = above[gridId];
        // Counted over the whole grid and compared once, so a wrong polygon gives two numbers and
        // not a failure per cell.
        std::int64_t missing = 0, extra = 0;
        for (std::int64_t r = 0; r < zones.Rows(); ++r)
            for (std::int64_t c = 0; c < zones.Cols(); ++c) {
                // The line's own catchment is not in its set, so its cells count as extra if the
                // polygon covers them. Testing cell centres keeps the answer clear of the shared
                // cell edges.
                const bool expected = !zones.IsNoData(r, c) && upstream.count(zones(r, c)) == 1;
                const bool inside =
                    adjoint.Contains({lattice.CellCenterX(c), lattice.CellCenterY(r)});
                missing += expected && !inside;
                extra += inside && !expected;
            }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(extra, 0);
    }
    std::set<std::int32_t> withLinesAbove;
    for (const auto& [gridId, lines] : above)
        withLinesAbove.insert(gridId);
    // A line has an adjoint catchment exactly when some other line drains into it; headwater lines
    // must have none.
    EXPECT_EQ(written, withLinesAbove);
    EXPECT_GT(written.size(), 5u);
}

TEST_F(TerrainChain, DrainageLinesLieInTheirCatchmentsAndFormATreeDownToTheOutlets)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");

    const auto lines = OutputClass("DrainageLine");
    const auto polygons = OutputClass("Catchment");
    ASSERT_TRUE(lines && polygons);
    EXPECT_LT(lines->FindField("GRID_CODE"), 0);
    std::map<std::int32_t, platform::geometry::Geometry> catchmentOf;
    {
        auto cursor = polygons->Search();
        while (const auto row = cursor->NextRow())
            catchmentOf.emplace(row->Value("GridID").ToLong(), row->Shape());
    }
    struct Line {
        std::int32_t gridId, nextDown, fromNode, toNode;
    };
    std::map<std::int32_t, Line> byNerinId;
    // A step to a diagonal neighbour is about 1.414 cells long, so 1.5 cells allows for one step
    // of either kind but not for two. For cells of 30 that is 45 against a diagonal of 42.4.
    const double step = OutputGrid("FlowDirGrid").CellSizeX() * 1.5;
    auto cursor = lines->Search();
    while (const auto row = cursor->NextRow()) {
        const Line line{row->Value("GridID").ToLong(), row->Value("NextDownID").ToLong(),
                        row->Value("FROM_NODE").ToLong(), row->Value("TO_NODE").ToLong()};
        // Keyed by NerinID because NextDownID refers to it; a repeated identifier stops the test,
        // as the relation could no longer be followed.
        ASSERT_TRUE(byNerinId.emplace(row->Value("NerinID").ToLong(), line).second);
        const auto catchment = catchmentOf.find(line.gridId);
        ASSERT_NE(catchment, catchmentOf.end()) << "no catchment for link " << line.gridId;
        // Only the step into the next link's first cell leaves the catchment.
        const double inside =
            row->Shape()
                .Intersection(catchment->second, platform::geometry::Dimension::Lines)
                .Length();
        EXPECT_GE(inside, row->Shape().Length() - step) << "link " << line.gridId;
    }
    EXPECT_EQ(byNerinId.size(), catchmentOf.size());
    int outlets = 0;
    for (const auto& [id, line] : byNerinId) {
        if (line.nextDown == -1) {
            ++outlets;
            // An outlet must be one in the node numbering as well: no line may start at the node
            // where it ends.
            for (const auto& [other, below] : byNerinId)
                EXPECT_NE(below.fromNode, line.toNode) << "line " << id << " has a line below";
            continue;
        }
        const auto below = byNerinId.find(line.nextDown);
        ASSERT_NE(below, byNerinId.end()) << "line " << id;
        // The two descriptions of the network have to agree: the line named by NextDownID starts
        // at the node where this one ends.
        EXPECT_EQ(below->second.fromNode, line.toNode);
        // Down the relation every path ends at an outlet.
        std::set<std::int32_t> visited{id};
        // Follows the relation until a line with no successor. If a flows to b and b back to a,
        // the walk from a inserts b, comes to a again, and the failed insert ends the loop.
        for (auto at = below; at->second.nextDown != -1; at = byNerinId.find(at->second.nextDown)) {
            ASSERT_TRUE(visited.insert(at->first).second) << "cycle through line " << at->first;
            // Has to come before the loop steps on, since the loop condition dereferences the
            // iterator that this lookup returns.
            ASSERT_NE(byNerinId.find(at->second.nextDown), byNerinId.end());
        }
    }
    EXPECT_GE(outlets, 1);
    EXPECT_EQ(TagValue("DrainageLine", "Threshold"), TagValue("LinkGrid", "Threshold"));
}

TEST_F(TerrainChain, AdjointCatchmentsCoverEverythingUpstreamOfTheirLine)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
    RunExpecting("clsAggregatedWatershed", "Computing Adjoint Catchment successfully completed!");

    const auto lines = OutputClass("DrainageLine");
    const auto polygons = OutputClass("Catchment");
    const auto adjoints = OutputClass("AdjointCatchment");
    ASSERT_TRUE(lines && polygons && adjoints);
    struct Catchment {
        std::int32_t nerinId, nextDown;
        double area;
    };
    std::map<std::int32_t, Catchment> catchments; // by GridID
    {
        auto cursor = polygons->Search();
        while (const auto row = cursor->NextRow())
            catchments[row->Value("GridID").ToLong()] = {row->Value("NerinID").ToLong(),
                                                         row->Value("NEXTDOWNID").ToLong(),
                                                         row->Shape().Area()};
    }
    std::map<std::int32_t, std::int32_t> lineBelow; // GridID -> GridID of the line below, or -1
    std::map<std::int32_t, std::int32_t> gridIdOfNerinId;
    {
        auto cursor = lines->Search();
        // The next-down values are held back until all lines are read, because a line may name one
        // that the cursor has not reached yet.
        std::map<std::int32_t, std::int32_t> nextDownNerinId;
        while (const auto row = cursor->NextRow()) {
            const std::int32_t gridId = row->Value("GridID").ToLong();
            // DRAINID links a line to its catchment: it holds the NerinID of the catchment that
            // has the same GridID.
            EXPECT_EQ(row->Value("DRAINID").ToLong(), catchments.at(gridId).nerinId);
            gridIdOfNerinId[row->Value("NerinID").ToLong()] = gridId;
            nextDownNerinId[gridId] = row->Value("NextDownID").ToLong();
        }
        for (const auto& [gridId, next] : nextDownNerinId)
            lineBelow[gridId] = next == -1 ? -1 : gridIdOfNerinId.at(next);
    }
    for (const auto& [gridId, catchment] : catchments) {
        const std::int32_t below = lineBelow.at(gridId);
        // The catchments must repeat the lines' network in their own identifiers, with -1 kept for
        // an outlet.
        EXPECT_EQ(catchment.nextDown, below == -1 ? -1 : catchments.at(below).nerinId);
    }
    // The area upstream of each line: its upstream lines' catchments and their areas upstream.
    std::map<std::int32_t, double> upstreamArea;
    std::set<std::int32_t> withUpstream;
    for (const auto& [gridId, below] : lineBelow) {
        for (std::int32_t at = below; at != -1; at = lineBelow.at(at)) {
            upstreamArea[at] += catchments.at(gridId).area;
            withUpstream.insert(at);
        }
    }
    std::set<std::int32_t> written;
    auto cursor = adjoints->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t gridId = row->Value("GridID").ToLong();
        EXPECT_TRUE(written.insert(gridId).second);
        // The tolerance is relative, a thousandth of the expected area, because the sums grow down
        // the network.
        EXPECT_NEAR(row->Shape().Area(), upstreamArea[gridId], 1e-3 * upstreamArea[gridId])
            << "line " << gridId;
        EXPECT_EQ(platform::testkit::GeosValidity(row->Shape().ToWkt()), "Valid Geometry")
            << "line " << gridId;
    }
    EXPECT_EQ(written, withUpstream);
    EXPECT_FALSE(written.empty());
}

TEST_F(TerrainChain, DrainagePointsAreTheCellsOfGreatestAccumulationOfTheirCatchment)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    RunExpecting("clsDrainagePoint", "Drainage Point processing successfully completed!");

    const auto zonesGrid = OutputGrid("CatchmentGrid");
    const auto zones = zonesGrid.ReadAs<std::int32_t>();
    const auto accumulation = OutputGrid("FlowAccGrid").ReadAs<std::int32_t>();
    std::map<std::int32_t, std::int32_t> maximum;
    for (std::int64_t i = 0; i < zones.CellCount(); ++i)
        if (!zones.IsNoData(i) && !accumulation.IsNoData(i)) {
            // The first cell of a zone creates the entry with its own value, so the maximum needs
            // no artificial starting value; later cells leave the entry in place and only raise
            // it.
            auto [entry, inserted] = maximum.try_emplace(zones.Data()[i], accumulation.Data()[i]);
            entry->second = std::max(entry->second, accumulation.Data()[i]);
        }
    std::map<std::int32_t, std::int32_t> nerinIdOf;
    {
        auto cursor = OutputClass("Catchment")->Search();
        while (const auto row = cursor->NextRow())
            nerinIdOf[row->Value("GridID").ToLong()] = row->Value("NerinID").ToLong();
    }
    const auto geometry = zonesGrid.Geometry();
    const auto points = OutputClass("DrainagePoint");
    ASSERT_TRUE(points);
    std::set<std::int32_t> zonesWithPoint;
    std::set<std::int32_t> identifiers;
    auto cursor = points->Search();
    while (const auto row = cursor->NextRow()) {
        const auto& point = row->Shape().AsPoint();
        // The point's coordinates are turned back into a row and column, so that both grids can be
        // read at the cell under it.
        const auto col = static_cast<std::int64_t>(geometry.ColumnAt(point.x));
        const auto rowIndex = static_cast<std::int64_t>(geometry.RowAt(point.y));
        const std::int32_t gridId = row->Value("GridID").ToLong();
        EXPECT_EQ(zones(rowIndex, col), gridId);
        // Compares the accumulation and not the cell position, so where several cells share the
        // greatest value a point on any of them is accepted.
        EXPECT_EQ(accumulation(rowIndex, col), maximum.at(gridId)) << "zone " << gridId;
        EXPECT_EQ(row->Value("DrainID").ToLong(), nerinIdOf.at(gridId));
        EXPECT_TRUE(identifiers.insert(row->Value("NerinID").ToLong()).second);
        zonesWithPoint.insert(gridId);
    }
    // Comparing sizes is enough: at() has already thrown for a GridID outside the map, so equal
    // counts mean that each zone has its point.
    EXPECT_EQ(zonesWithPoint.size(), maximum.size());
}

// The identifiers come in blocks from the seed table of the outputs' workspace: each class
// takes the next identifiers after the seed, whatever the seed was set to meanwhile.
TEST_F(TerrainChain, IdentifiersFollowTheSeedsOfTheOutputsWorkspace)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    const auto identifiers = [this](const std::string& layer) {
        std::set<std::int64_t> ids;
        auto cursor = OutputClass(layer)->Search();
        while (const auto row = cursor->NextRow())
            ids.insert(row->Value("NerinID").ToLong());
        return ids;
    };
    // The identifiers expected after a seed: run(0, 3) gives 1, 2 and 3. The seed itself is the
    // last number given out, not the next one.
    const auto run = [](std::int64_t seed, std::size_t count) {
        std::set<std::int64_t> ids;
        for (std::size_t i = 1; i <= count; ++i)
            ids.insert(seed + static_cast<std::int64_t>(i));
        return ids;
    };
    const auto catchments = identifiers("Catchment");
    ASSERT_FALSE(catchments.empty());
    EXPECT_EQ(catchments, run(0, catchments.size()));

    // A new regional seed, as the identifier tables' manager writes one.
    auto seeds = OutputClass("Catchment")->GetWorkspace()->OpenTable("NERINIDTABLE");
    // Searches afresh on each call, so the check after the second command reads the counter as
    // stored then and not the row changed earlier. It returns null when the key is absent.
    const auto seedOf = [&seeds] {
        auto cursor = seeds->Search();
        while (const auto row = cursor->NextRow())
            if (row->ValueText(row->GetFields().FindField("LAYERKEY")) == "OTHERS")
                return row;
        return std::shared_ptr<platform::gdb::Row>();
    };
    auto others = seedOf();
    ASSERT_TRUE(others);
    // The counter started at 0, so after the catchments it stands at their number, the last
    // identifier issued.
    EXPECT_EQ(others->Value("NERINID").ToDouble(), static_cast<double>(catchments.size()));
    others->SetValue("NERINID", platform::com::Variant(30000000.0));
    others->Store();

    RunExpecting("clsDrainagePoint", "Drainage Point processing successfully completed!");
    const auto points = identifiers("DrainagePoint");
    EXPECT_EQ(points, run(30000000, points.size()));
    EXPECT_EQ(seedOf()->Value("NERINID").ToDouble(),
              30000000.0 + static_cast<double>(points.size()));
}

// At the end of the 32-bit identifiers the runs that number their features fail saying so,
// not only that they could not number them.
TEST_F(TerrainChain, AnIdentifierCounterAtItsLimitIsNamedAsTheCause)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    auto seeds = OutputClass("Catchment")->GetWorkspace()->OpenTable("NERINIDTABLE");
    auto cursor = seeds->Update();
    while (auto row = cursor->NextRow())
        if (row->ValueText(row->GetFields().FindField("LAYERKEY")) == "OTHERS") {
            // One identifier is still free, 2147483647. A block of two or more does not fit, so
            // the commands below must ask for more than one.
            row->SetValue("NERINID", platform::com::Variant(2147483646.0));
            cursor->UpdateRow(*row);
        }
    // Lets go of the update cursor before the commands open the same table themselves.
    cursor.reset();
    const std::string limit = "\" of the key \"OTHERS\" of \"NERINIDTABLE\"";
    // The texts stop where the message goes on with details of the block, and the remaining fixed
    // pieces are looked for separately. The second command meets the same limit because the first
    // one reserves nothing.
    for (const auto& [command, text] : std::vector<std::pair<std::string, std::string>>{
             {"clsStreamSegmentlinePro", "Could not populate NerinID GridID! A block of "},
             {"clsDrainagePoint", "Could not populate NerinID and GridID! A block of "}}) {
        SCOPED_TRACE(command);
        Run(command);
        std::string said;
        for (const auto& message : Messages())
            said += message + "\n";
        EXPECT_NE(said.find(text), std::string::npos) << said;
        EXPECT_NE(said.find(limit), std::string::npos) << said;
        EXPECT_NE(said.find("past 2147483647; no identifiers were reserved."), std::string::npos)
            << said;
    }
}

TEST_F(TerrainChain, EveryFeatureClassCarriesTheGridsCoordinateSystem)
{
    RunGrids();
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
    RunExpecting("clsAggregatedWatershed", "Computing Adjoint Catchment successfully completed!");
    RunExpecting("clsDrainagePoint", "Drainage Point processing successfully completed!");
    // The grids are in UTM 13 N (EPSG 32613): so is every class, as another program reads it.
    const std::string utm = platform::testkit::EpsgWkt(32613);
    for (const char* name : {"Catchment", "DrainageLine", "AdjointCatchment", "DrainagePoint"}) {
        SCOPED_TRACE(name);
        const auto layer = MapLayer(name);
        ASSERT_TRUE(layer);
        const auto stored = platform::testkit::ReadStoredReference(layer->Source().workspace,
                                                                   layer->Source().dataset);
        EXPECT_EQ(stored.epsg, 32613);
        // The systems are compared by meaning, since the same one can be written as different WKT
        // texts.
        EXPECT_TRUE(platform::testkit::IsSameSystem(stored.wkt, utm)) << stored.wkt;
        EXPECT_EQ(stored.storeAuthority, "EPSG:32613");
        EXPECT_EQ(OutputClass(name)->GetSpatialReference()->Epsg(), 32613);
    }
}

TEST_F(TerrainChain, EscInDrainageLineProcessingNeverEndsInSuccess)
{
    RunGrids();
    // The greatest link value serves as the number of lines, which holds while links are numbered
    // from 1 without gaps; the row count of the last run confirms it.
    std::int32_t links = 0;
    const auto linkGrid = OutputGrid("LinkGrid").ReadAs<std::int32_t>();
    for (std::int64_t i = 0; i < linkGrid.CellCount(); ++i)
        if (!linkGrid.IsNoData(i))
            links = std::max(links, linkGrid.Data()[i]);

    // Esc during the clean-up of the converted lines: nothing is written.
    app().GetCancelTracker().ScheduleEscape(1);
    Run("clsStreamSegmentlinePro");
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(MapLayer("DrainageLine"));

    // Esc at the first line of the identifier assignment (the clean-up looks once per line):
    // lines without identifiers are no result, so the cancelled run leaves no class and no
    // layer behind.
    app().GetCancelTracker().Reset();
    // With 7 links the clean-up uses up 7 looks, and the eighth falls on the first line being
    // numbered.
    app().GetCancelTracker().ScheduleEscape(links + 1);
    Run("clsStreamSegmentlinePro");
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(MapLayer("DrainageLine"));
    const auto store = Folder() / "terrain.gpkg";
    // The store is checked as well as the map, as a class could stay behind without a layer. The
    // file may not exist at all, so that is tested first and the workspace is opened only if it
    // does.
    EXPECT_TRUE(!std::filesystem::exists(store) ||
                !platform::gdb::Workspace::Open(store.string())->Exists("DrainageLine"));

    // The same run without Esc gives every line its identifiers.
    app().GetCancelTracker().Reset();
    Run("clsStreamSegmentlinePro");
    const auto lines = OutputClass("DrainageLine");
    ASSERT_TRUE(lines);
    // The finished run also shows that the two cancelled ones left nothing that stands in its way.
    EXPECT_EQ(lines->RowCount(), links);
    auto cursor = lines->Search();
    while (const auto row = cursor->NextRow())
        EXPECT_FALSE(row->Value("NerinID").IsNull());
}

} // namespace
} // namespace tools::terrain
