// Global point delineation through the host: the terrain chain on a DEM whose drainage is cut
// into three cataloguing units along its main stem (each unit's folder with its own grids and
// catchments, the unit polygons, the unit network and its relationship), then clicks on the
// map with the dialogs answered, and the stored watersheds compared with a plain walk upstream
// over the whole flow-direction grid.
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Fill.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/geometry/RingCleanUp.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/Path.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/StoredReference.h"
#include "platform/testkit/units/UnitNetwork.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "tools/maptools/MapToolsTestFixture.h"
#include "tools/maptools/clsGlobalDelineation.h"
#include "tools/shell/Quellith9Context.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace basin
{
// Checks the tool from the outside: the fixture builds a small terrain, splits it into three
// units, stores them as the tool expects to find them, and the tests click on the map and read
// back the stored rows. The setup steps depend on each other, because the units are cut from the
// main stem, the folders from the units and the network from both. One index runs through it: 0 is
// Lower, 1 Middle and 2 Upper, in unit names, polygons, ids and expected upstream lists. Answers
// to dialogs are queued before the action that shows them. Expected watersheds come from a walk
// over the uncut direction grid, so they do not depend on the split being tested.
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace tools::maptools
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
namespace net = platform::network;
namespace testkit = platform::testkit;
using platform::com::Variant;
using platform::raster::Grid;
using testkit::Cell;

// The order runs from downstream to upstream, and the index is the unit number used in unitOf,
// unitPolygons and unitIds. The same text serves as folder name, database name and Name attribute,
// which is how a unit polygon leads to its data.
constexpr const char* kUnitNames[] = {"Lower", "Middle", "Upper"};

// Holds the terrain, the cut into units and the regional database as shared state. SetUp fills it
// once for each test, so a test may change the stored rows without affecting the others.
class GlobalDelineation : public testing_support::MapToolTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        // The base registrations are kept, and the network and basin components are added to them
        // for the unit network and the delineation.
        MapToolTest::RegisterMore(registry);
        net::RegisterComponents(registry, host::ComponentCategories::Instance());
        basin::RegisterBasinkit9(registry);
    }

    void SetUp() override
    {
        MapToolTest::SetUp();
        auto dem = testkit::FractalDem(36, 30, 11);
        // Sinks are filled before the directions are derived, so that flow runs on downhill and
        // does not end in pits that would break up the main stem.
        platform::analysis::Fill(dem);
        PrepareTerrain(dem);
        // The three output grids are read into memory once; the steps below index them with the
        // same row and column.
        directions = OutputGrid("FlowDirGrid").ReadAs<std::uint8_t>();
        streams = OutputGrid("StreamGrid").ReadAs<std::int32_t>();
        zones = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
        // From here on the order is fixed: the stem gives the unit outlets, these give the cells
        // of the units, and the folders and the network are written from both.
        FindMainStem();
        CutUnits();
        WriteUnitFolders();
        WriteRegionalData();
        // Set before a test chooses the tool, because the configuration is read on activation.
        // With a valid path stored, the tests need no answer for the folder browser unless they
        // provoke one.
        Manager()->SetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                    "GlobalPointDelineation", "DataPath",
                                    (Folder() / "units").string());
    }

    // The geometry of the direction grid stands for the stream, catchment and unit grids as well.
    const platform::raster::GridGeometry& Lattice() const { return directions.Geometry(); }
    // Cells off the streams are NoData in the stream grid, so having a value is the whole test.
    bool IsStream(Cell c) const { return !streams.IsNoData(c.first, c.second); }
    geo::Point Centre(Cell c) const { return testkit::CellCentre(Lattice(), c); }
    std::int32_t Zone(Cell c) const { return zones(c.first, c.second); }

    /// The main stem: from the stream cell with the largest drainage up along the stream
    /// neighbour that drains the most.
    void FindMainStem()
    {
        // Upstream cell count of each stream cell, found by one separate walk per cell.
        std::map<Cell, std::size_t> drained;
        for (std::int64_t r = 0; r < Lattice().rows; ++r)
            for (std::int64_t c = 0; c < Lattice().cols; ++c)
                if (IsStream({r, c}))
                    drained[{r, c}] = testkit::UpstreamCells(directions, {r, c}).size();
        // On equal counts max_element keeps the first cell in map order, so the start of the stem
        // is the same on each run.
        Cell at = std::max_element(drained.begin(), drained.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first;
        mainStem = {at};
        for (;;) {
            std::optional<Cell> next;
            for (const auto& [cell, size] : drained) {
                // The offset is the row and column step to the cell this one drains into. For at =
                // (5, 5), the cell (4, 5) with offset (1, 0) is a candidate, since 4 + 1 = 5 and 5
                // + 0 = 5.
                const auto offset = testkit::D8Offset(directions(cell.first, cell.second));
                // The test on next comes before the comparison so that an empty optional is not
                // dereferenced. The strict comparison keeps the first of two equally large
                // tributaries.
                if (cell.first + offset.first == at.first &&
                    cell.second + offset.second == at.second && (!next || size > drained[*next]))
                    next = cell;
            }
            // No stream cell drains into this one, so it is the head of the stem.
            if (!next)
                break;
            at = *next;
            mainStem.push_back(at);
        }
    }

    /// The units: Upper drains to the last cell of a main-stem link about two thirds up the
    /// stem, Middle to the last cell of a link about one third up (less Upper), Lower is the rest.
    /// Units so made hold whole catchments.
    void CutUnits()
    {
        // Finds the first index at or above from where the catchment changes along the stem. With
        // zones 7, 7, 7, 4, 4 going upstream and from = 1 it returns 3: that cell is the lowest of
        // zone 4, so what drains to it ends on a catchment border. Starting at 1 or higher keeps i
        // - 1 valid.
        const auto linkEndNear = [&](std::size_t from) {
            for (std::size_t i = std::max<std::size_t>(from, 1); i < mainStem.size(); ++i)
                if (Zone(mainStem[i]) != Zone(mainStem[i - 1]))
                    return i;
            // Zero means that no change was found; it cannot be a real result, since the search
            // starts at 1.
            return std::size_t{0};
        };
        // The search begins a quarter of the way up and takes the next link end from there. For a
        // stem of 40 cells it starts at index 10, and the one for Upper at index 20 or just above
        // Middle's outlet, whichever is higher.
        middleOutlet = linkEndNear(mainStem.size() / 4);
        ASSERT_GT(middleOutlet, 0u);
        // Starting above middleOutlet keeps the two outlets apart even when Middle's link end was
        // found beyond the middle of the stem.
        upperOutlet = linkEndNear(std::max(middleOutlet + 1, mainStem.size() / 2));
        ASSERT_GT(upperOutlet, middleOutlet);
        // Every cell starts as Lower, so cells that reach neither outlet need no further step.
        unitOf = Grid<std::int32_t>(Lattice(), 0);
        // This walk also takes in Upper's cells, because Upper's outlet lies upstream of Middle's.
        // The second walk then overwrites them with 2; in the opposite order Middle would swallow
        // Upper.
        for (const auto& c : testkit::UpstreamCells(directions, mainStem[middleOutlet]))
            unitOf(c.first, c.second) = 1;
        for (const auto& c : testkit::UpstreamCells(directions, mainStem[upperOutlet]))
            unitOf(c.first, c.second) = 2;
        // Polygons are appended in index order, so unitPolygons[u] belongs to kUnitNames[u].
        for (int u = 0; u < 3; ++u) {
            std::vector<Cell> cells;
            for (std::int64_t r = 0; r < Lattice().rows; ++r)
                for (std::int64_t c = 0; c < Lattice().cols; ++c)
                    if (unitOf(r, c) == u)
                        cells.push_back({r, c});
            unitPolygons.push_back(testkit::CellsPolygon(Lattice(), cells));
            unitPolygons.back().SetSpatialReference(Reference());
        }
    }

    // Taken from the catchment class of the terrain run, so it can be called only after
    // PrepareTerrain. Units, unit databases and the regional data share this reference.
    std::shared_ptr<const geo::SpatialReference> Reference()
    {
        return OutputClass("Catchment")->GetSpatialReference();
    }

    /// Each unit's folder: its grids (NoData outside the unit) and "<unit>.gpkg" with its
    /// catchments and the adjoint catchments cut to the unit.
    void WriteUnitFolders()
    {
        const auto wkt = OutputGrid("FlowDirGrid").GetSpatialReference().wkt;
        const auto catchments = Rows(*OutputClass("Catchment"));
        const auto adjoints = Rows(*OutputClass("AdjointCatchment"));
        for (int u = 0; u < 3; ++u) {
            const auto folder = Folder() / "units" / kUnitNames[u];
            // The copies keep the full lattice and are masked, not cropped, so a cell has the same
            // row and column in a unit's grid as in the whole one.
            auto unitDirections = directions;
            auto unitStreams = streams;
            // The fallbacks 255 and -1 are used only when the source grid declares no NoData
            // value.
            const auto directionsNoData = directions.NoData().value_or(255);
            const auto streamsNoData = streams.NoData().value_or(-1);
            // Declared on the copies explicitly, so that the cells masked below read as NoData
            // even if the source had no such value.
            unitDirections.SetNoData(directionsNoData);
            unitStreams.SetNoData(streamsNoData);
            for (std::int64_t r = 0; r < Lattice().rows; ++r)
                for (std::int64_t c = 0; c < Lattice().cols; ++c)
                    if (unitOf(r, c) != u) {
                        unitDirections(r, c) = directionsNoData;
                        unitStreams(r, c) = streamsNoData;
                    }
            const auto grids = platform::raster::RasterWorkspace::Create(folder);
            grids.Write("FlowDirGrid", unitDirections, wkt);
            grids.Write("StreamGrid", unitStreams, wkt);

            const auto database =
                gdb::Workspace::Create((folder / (std::string(kUnitNames[u]) + ".gpkg")).string());
            // Both classes get the same fields. GRIDID ties a catchment to its adjoint catchment,
            // and it is copied from the GridID of the terrain outputs.
            const auto make = [&](const std::string& name) {
                return database->CreateFeatureClass(
                    name, gdb::Fields({gdb::Field::MakeOid(),
                                       gdb::Field::MakeShape(geo::GeometryType::Polygon, false,
                                                             false, Reference()),
                                       gdb::Field::Make("GRIDID", gdb::FieldType::Integer)}));
            };
            const auto unitCatchments = make("Catchment");
            const auto unitAdjoints = make("AdjointCatchment");
            const auto& unit = unitPolygons[u];
            for (const auto& row : catchments) {
                // One point decides for the whole catchment, because units hold whole catchments.
                // An intersection test would also take neighbours that merely share a border.
                const auto inside = row->Shape().LabelPoint();
                if (!unit.Contains(geo::Geometry::MakePoint(inside)))
                    continue;
                auto copy = unitCatchments->CreateFeature();
                copy->SetShape(row->Shape());
                copy->SetValue("GRIDID", row->Value("GridID"));
                copy->Store();
            }
            for (const auto& row : adjoints) {
                // An adjoint catchment can reach up into the next unit, so it is clipped here,
                // where the catchments are copied whole. Results without area, such as a shared
                // border, are skipped.
                const auto cut = row->Shape().Intersection(unit, geo::Dimension::Areas);
                if (cut.IsEmpty() || cut.Area() <= 0)
                    continue;
                auto copy = unitAdjoints->CreateFeature();
                copy->SetShape(cut);
                copy->SetValue("GRIDID", row->Value("GridID"));
                copy->Store();
            }
        }
    }

    /// The unit polygons, a junction at each unit's outlet, edges along the main stem from
    /// Upper's outlet to Middle's and on to the stem's end, built into "CUNetwork" with flow
    /// along the edges, and the relationship of the units to their junctions.
    void WriteRegionalData()
    {
        regional = gdb::Workspace::Create((Folder() / "regional.gpkg").string());
        testkit::UnitNetwork network;
        // This is the attribute the tests change later and the one quoted in the tool's messages.
        network.nameField = "Name";
        // Stem indices of the outlets by unit number; Lower's outlet is the end of the stem, index
        // 0.
        const std::size_t outlets[] = {0, middleOutlet, upperOutlet};
        for (int u = 0; u < 3; ++u)
            network.units.push_back({kUnitNames[u], unitPolygons[u], Centre(mainStem[outlets[u]])});
        // One edge per upstream unit, drawn from its outlet down to the next one, so that the
        // drawing direction is the flow direction. Both edges contain Middle's outlet, which joins
        // them at its junction.
        for (int u = 2; u >= 1; --u) {
            geo::Path path;
            // Counts down with both ends included. For outlets 5 and 2, i starts at 6 and the body
            // sees 5, 4, 3, 2. Comparing before the decrement also lets the unsigned index reach 0
            // and stop there.
            for (std::size_t i = outlets[u] + 1; i-- > outlets[u - 1];)
                path.push_back(Centre(mainStem[i]));
            network.edges.push_back(path);
        }
        // The ids come back in the order of the units passed in, so unitIds[u] is the row of unit
        // u in CUPolygon.
        unitIds = testkit::WriteUnitNetwork(regional, *Reference(), network);
        for (const char* name : {"CUPolygon", "CUEdge", "CUJunction"})
            app().Document()->FocusMap()->AddLayer(std::make_shared<host::Layer>(
                host::LayerKind::Feature, name,
                host::DataSource{regional->PathName(), name, "GeoPackage"}));
    }

    /// Chooses the tool with no parameter selected.
    void ChooseGlobalTool()
    {
        // Queued first, because activating the tool shows this form at once.
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        ChooseTool("clsGlobalDelineation");
        // Drops what activation recorded, so a test sees only the messages of its own clicks.
        ui().ClearRecord();
    }
    // Clicking the exact cell centre lets a test compare the stored outlet with Centre without a
    // tolerance.
    void Click(Cell c) { Input().ClickAt({Centre(c).x, Centre(c).y}); }

    Grid<std::uint8_t> directions;
    Grid<std::int32_t> streams;
    Grid<std::int32_t> zones;
    // Unit number of each cell, 0 to 2.
    Grid<std::int32_t> unitOf;
    // Ordered from the outlet upward, so a smaller index lies further downstream.
    std::vector<Cell> mainStem;
    // Indices into mainStem, with 0 < middleOutlet < upperOutlet once the units are cut.
    std::size_t middleOutlet = 0, upperOutlet = 0;
    std::vector<geo::Geometry> unitPolygons;
    // Object ids in CUPolygon, which RELATEDOIDS is expected to list.
    std::vector<std::int64_t> unitIds;
    // Kept open so that tests can change units and junctions between clicks.
    std::shared_ptr<gdb::Workspace> regional;
};

// Clicks at three places with two, one and no units upstream, and checks shape, area, links
// between rows and cleanup after each. The rows pile up over the cases, so each case looks at the
// last ones.
TEST_F(GlobalDelineation, TheGlobalWatershedIsTheWholeGridsOneJoinedFromTheUpstreamUnits)
{
    // On the main stem in Lower below Middle's outlet, on it in Middle, and in Lower off every
    // stream and far from the unit network.
    const Cell inLower = mainStem[middleOutlet / 2];
    // The midpoint is never below middleOutlet and always below upperOutlet, so it stays in
    // Middle: outlets 10 and 21 give 15, and 10 and 11 give 10, Middle's own outlet.
    const Cell inMiddle = mainStem[(middleOutlet + upperOutlet) / 2];
    ASSERT_EQ(unitOf(inLower.first, inLower.second), 0);
    ASSERT_EQ(unitOf(inMiddle.first, inMiddle.second), 1);
    std::optional<Cell> offNetwork;
    for (std::int64_t r = 0; r < Lattice().rows && !offNetwork; ++r)
        for (std::int64_t c = 0; c < Lattice().cols && !offNetwork; ++c) {
            const Cell cell{r, c};
            bool far = true;
            // Distance is the larger of the row and column differences and must exceed 2 for every
            // stem cell. Next to stem cell (10, 10), the cell (12, 11) fails with 2 and (13, 10)
            // passes with 3. This keeps the click off the network edges, which follow the stem.
            for (const auto& s : mainStem)
                far = far && std::max(std::abs(s.first - r), std::abs(s.second - c)) > 2;
            if (far && IsStream(cell) && unitOf(r, c) == 0 && Zone(cell) > 0)
                offNetwork = cell;
        }
    ASSERT_TRUE(offNetwork);

    struct Case {
        std::string name;
        Cell clicked;
        // Unit numbers expected to be joined, in the order in which RELATEDOIDS should list them.
        std::vector<int> upstreamUnits;
    };
    const std::vector<Case> cases = {
        {"below two units", inLower, {1, 2}},
        {"below one unit", inMiddle, {2}},
        {"no unit upstream", *offNetwork, {}},
    };
    const auto reference = Reference();
    // Step of the coarse grid in map units. With 10000 units per map unit, 10000 / 250 = 40 and
    // the step is 1 / 40 = 0.025; the lower bound of 1 keeps the step from exceeding one map unit.
    const double coarseStep = 1.0 / std::max(reference->XYUnits() / 250.0, 1.0);
    ChooseGlobalTool();
    // Rows written by the earlier cases; the first row of the current case is at this index.
    std::size_t stored = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        ui().ClearRecord();
        ShowWholeGrid("FlowDirGrid");
        ui().WhenFormShows("frmPntDelineation")
            .Type("txtName", "Outlet " + std::to_string(k))
            .Type("txtComment", c.name)
            .Press("cmdOK");
        Click(c.clicked);
        // Zero shows that the naming form really appeared and used up its answer.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"Global Point Delineation operation successfully "
                                           "completed."});

        const auto watersheds = Rows(*OutputClass("GlobalWatershed"));
        const auto points = Rows(*OutputClass("GlobalWatershedPoint"));
        // Without upstream units the local part is itself the global watershed and is stored once;
        // otherwise the local part and the joined polygon are two rows.
        const std::size_t made = c.upstreamUnits.empty() ? 1 : 2;
        ASSERT_EQ(watersheds.size(), stored + made);
        ASSERT_EQ(points.size(), k + 1);
        // The local part is stored before the global row. When one row was made, both names refer
        // to it.
        const auto& local = watersheds[stored];
        const auto& global = watersheds.back();
        stored += made;

        // The whole grid's watershed of the clicked stream cell.
        const auto expected =
            testkit::CellsPolygon(Lattice(), testkit::UpstreamCells(directions, c.clicked));
        // Joined polygons are simplified on a grid 250 times coarser than the class's
        // resolution: vertices may move by up to half a step of that grid.
        const double tolerance = expected.Length() * coarseStep + 1e-6;
        // The tolerance is the outline's length times a full coarse step, twice the strip that a
        // shift of half a step could cover. A length of 4000 and a step of 0.025 allow an area of
        // 100.
        EXPECT_LE(testkit::SymmetricDifferenceArea(global->Shape(), expected), tolerance)
            << global->Shape().ToWkt();
        // Its area is that of the whole grid's watershed inside the clicked unit and the
        // upstream units' together; the stored local part and the units lie inside it.
        const int clickedUnit = unitOf(c.clicked.first, c.clicked.second);
        // The walk over the whole grid also returns cells of the upstream units. They are left out
        // here because those units are added below with their full polygons.
        std::vector<Cell> inClickedUnit;
        for (const auto& x : testkit::UpstreamCells(directions, c.clicked))
            if (unitOf(x.first, x.second) == clickedUnit)
                inClickedUnit.push_back(x);
        double area = testkit::CellsPolygon(Lattice(), inClickedUnit).Area();
        std::string related;
        for (int u : c.upstreamUnits) {
            area += unitPolygons[u].Area();
            // Builds the comma-separated list in case order, so ids 2 and 3 give "2,3" and a
            // different order would fail.
            related += (related.empty() ? "" : ",") + std::to_string(unitIds[u]);
            EXPECT_LE(unitPolygons[u].Difference(global->Shape()).Area(), tolerance);
        }
        EXPECT_NEAR(global->Shape().Area(), area, tolerance);
        EXPECT_LE(local->Shape().Difference(global->Shape()).Area(), tolerance);

        const auto text = [](const gdb::Row& row, const char* field) {
            return row.ValueText(row.GetFields().FindField(field));
        };
        // NerinID identifies a row and DrainID names the watershed it belongs to. The global row
        // points to itself, while the local part and the outlet carry the global row's number.
        const auto nerinId = global->Value("NerinID");
        ASSERT_FALSE(nerinId.IsNull());
        EXPECT_EQ(global->Value("DrainID").ToLong(), nerinId.ToLong());
        EXPECT_EQ(global->Value("GlobalWshd").ToLong(), 1);
        EXPECT_EQ(text(*global, "Name"), "Outlet " + std::to_string(k));
        EXPECT_EQ(text(*global, "Descript"), c.name);
        if (made == 2) {
            // The links go down in two steps: the global row lists the local row, and the local
            // row lists the unit polygons that were joined.
            EXPECT_EQ(text(*global, "RELATEDOIDS"), std::to_string(local->OID()));
            EXPECT_EQ(text(*local, "RELATEDOIDS"), related);
            EXPECT_EQ(local->Value("GlobalWshd").ToLong(), 0);
            EXPECT_EQ(local->Value("DrainID").ToLong(), nerinId.ToLong());
            EXPECT_EQ(text(*local, "Name"), "Outlet " + std::to_string(k));
            EXPECT_NE(local->Value("NerinID").ToLong(), nerinId.ToLong());
            // The local part lies inside the clicked unit.
            EXPECT_LE(local->Shape().Difference(unitPolygons[clickedUnit]).Area(), tolerance);
        } else {
            EXPECT_EQ(text(*global, "RELATEDOIDS"), "");
        }
        const auto& outlet = points.back();
        // Compared exactly: the clicked cells are stream cells already, and the outlet is expected
        // at the clicked position without any shift.
        EXPECT_EQ(outlet->Shape().AsPoint().x, Centre(c.clicked).x);
        EXPECT_EQ(outlet->Shape().AsPoint().y, Centre(c.clicked).y);
        EXPECT_EQ(outlet->Value("DrainID").ToLong(), nerinId.ToLong());
        EXPECT_EQ(text(*outlet, "Name"), "Outlet " + std::to_string(k));
        // The marker and the drawn watershed are both removed after success; the counts are
        // unsigned, so a zero sum means both are zero.
        EXPECT_EQ(Graphics("DelineationPnt") + Graphics("DelineationWsh"), 0u);
    }
    // Depth zero shows that each analysis environment set during the clicks was taken off again,
    // so later raster work does not inherit a unit's extent.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
    EXPECT_NE(host::FindEditor(app())->GetEditState(), host::EditState::Editing);
    // The outputs carry the grids' system as another reader sees it.
    for (const char* name : {"GlobalWatershed", "GlobalWatershedPoint"})
        EXPECT_EQ(testkit::ReadStoredReference(MapLayer(name)->Source().workspace, name).epsg,
                  32613)
            << name;
}

// Runs the desktop tool and the server procedure on the same cell and compares the local parts and
// the joined polygons.
TEST_F(GlobalDelineation, TheWatershedServersDelineationOfAPointIsTheDesktopsOne)
{
    // The desktop tool on the main stem in Lower, below both other units.
    const Cell clicked = mainStem[middleOutlet / 2];
    ChooseGlobalTool();
    ui().WhenFormShows("frmPntDelineation").Type("txtName", "Desktop").Press("cmdOK");
    ShowWholeGrid("FlowDirGrid");
    Click(clicked);
    const auto watersheds = Rows(*OutputClass("GlobalWatershed"));
    // Row 0 is the local part and row 1 the joined polygon, which the comparisons below rely on.
    ASSERT_EQ(watersheds.size(), 2u);

    // The server's procedure on the same unit's data, its analysis extent the catchment of the
    // point, and its join with the units upstream.
    const auto folder = Folder() / "units" / "Lower";
    const auto flowDir = platform::raster::RasterDataset::Open(folder / "FlowDirGrid.tif");
    const auto streamGrid = platform::raster::RasterDataset::Open(folder / "StreamGrid.tif");
    const auto unitData = gdb::Workspace::Open((folder / "Lower.gpkg").string());
    const auto catchments = unitData->OpenFeatureClass("Catchment");
    const auto adjoints = unitData->OpenFeatureClass("AdjointCatchment");
    auto point = geo::Geometry::MakePoint(Centre(clicked));
    // The point gets its reference before it goes into the spatial filter, so that it is matched
    // with the catchments in their own system.
    point.SetSpatialReference(Reference());
    const auto filter = gdb::QueryFilter::Spatial(point, gdb::SpatialRelation::Intersects);
    // A cell centre lies inside a catchment and not on its border, so the first row found is the
    // right one.
    const auto catchment = catchments->Search(&filter)->NextRow();
    ASSERT_TRUE(catchment);
    const auto envelope = catchment->Shape().GetEnvelope();
    std::string msg;
    std::int16_t onStream = 1;
    // Declared outside the block so that the result outlives the analysis environment, which is
    // dropped at the closing brace.
    std::shared_ptr<framework::common::dCollection> served;
    {
        const platform::analysis::ScopedDefaultEnvironment scope(
            platform::analysis::AnalysisEnvironment::FromGrid(
                flowDir.Geometry(), flowDir.GetSpatialReference().wkt,
                platform::raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax,
                                         envelope.yMax}));
        // A null result means failure, with the reason in msg, which the assertion below prints.
        served = basin::params::modConst::WshDelineateFromPointAndAggWsh(
            *Manager(), nullptr, "", flowDir, streamGrid, point, nullptr, catchments, adjoints,
            "GRIDID", "GRIDID", 0, onStream, msg);
    }
    ASSERT_TRUE(served) << msg;
    const auto local = basin::params::GeometryOf(served->GetValue("PourWSh"));
    ASSERT_TRUE(local);
    // The local part is not put on the coarse grid, so the two must agree almost exactly.
    EXPECT_NEAR(testkit::SymmetricDifferenceArea(*local, watersheds[0]->Shape()), 0, 1e-6);
    const auto joined =
        geo::JoinedPolygon({*local, unitPolygons[1], unitPolygons[2]}, Reference().get());
    // The bound is much tighter than the coarse-grid tolerance of the first test, so both ways of
    // joining must also simplify alike.
    EXPECT_NEAR(testkit::SymmetricDifferenceArea(joined, watersheds[1]->Shape()), 0, 1e-6);
}

// Goes through bad names, a point beyond the grid, a missing class, a cancelled form and too many
// units, one after the other in one map. Each step restores what the next one needs, so their
// order matters.
TEST_F(GlobalDelineation, BadUnitDataIsNamedAndStoresNothing)
{
    const auto units = regional->OpenFeatureClass("CUPolygon");
    // Takes a Variant so that a null name can be stored as well as a text.
    const auto renameLower = [&](const Variant& name) {
        auto lower = units->GetRow(unitIds[0]);
        lower->SetValue("Name", name);
        lower->Store();
    };
    // The messages put the unit name straight after the data path, so the expected path must end
    // in a separator.
    const std::string dataPath =
        platform::sys::WithTrailingSeparator((Folder() / "units").string());
    const std::string prefix = "GlobalPointDelineationWk:20003:";
    struct Case {
        std::string name;
        Variant unitName;
        std::string message;
    };
    // The first case must be refused for the form of its name, with a message other than that for
    // a well-formed name whose folder does not exist.
    const std::vector<Case> cases = {
        {"a name leaving the data path", Variant("../Upper"),
         prefix +
             "The Cataloging Unit name ../Upper in CUPolygon is not the name of one folder "
             "in " +
             dataPath + "!"},
        {"a unit without a folder", Variant("Nowhere"),
         prefix + "The point of interest is in Cataloging Unit " + dataPath +
             "Nowhere for which there are no supporting data for local delineation!"},
        {"a unit without a name", Variant::Null(),
         prefix + "Null value found for Name in CUPolygon"},
    };
    ChooseGlobalTool();
    const Cell inLower = mainStem[middleOutlet / 2];
    using State = platform::sys::OutputRun::State;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renameLower(c.unitName);
        ui().ClearRecord();
        // The click's run fails with the error shown, as the command line ends it.
        platform::sys::OutputRun run;
        Click(inLower);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(run.GetState(), State::Failed);
        EXPECT_EQ(run.Reason(), c.message);
    }
    // Lower gets its name back, since the steps below need its data to be found.
    renameLower(Variant("Lower"));

    // A unit polygon reaching beyond its unit's grid: the outside message, the marker kept,
    // the analysis environment given back.
    auto beyond = units->CreateFeature();
    beyond->SetShape(geo::Geometry::MakePolygon(std::vector<geo::Path>{{{501000, 3999000},
                                                                        {501000, 3999300},
                                                                        {501300, 3999300},
                                                                        {501300, 3999000},
                                                                        {501000, 3999000}}}));
    // Named Lower on purpose: the unit's data opens normally, and the click fails only because the
    // point lies beyond the grid.
    beyond->SetValue("Name", Variant("Lower"));
    beyond->Store();
    // The view is widened to take in the new square; the click goes to its centre.
    app().Document()->FocusMap()->SetExtent({500000, 3998800, 501400, 4000100});
    ui().ClearRecord();
    Input().ClickAt({501150, 3999150});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Point: x = 501150, y = 3999150 is outside of "
                                                   "available data!\nselect a point within the "
                                                   "available data."});
    // Unlike after success or a cancel, the marker stays here to show the rejected place.
    EXPECT_EQ(Graphics("DelineationPnt"), 1u);
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
    const auto beyondOnly =
        gdb::QueryFilter::Where(units->OIDFieldName() + " = " + std::to_string(beyond->OID()));
    // Removes the extra square, so that Lower is again the single polygon of that name.
    ASSERT_EQ(units->DeleteRows(&beyondOnly), 1);

    // A unit database without the configured catchment class: the next click asks for the
    // data path again, even though the stored one is a folder.
    Manager()->SetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                "GlobalPointDelineation", "Catchment", "Basins");
    // The tool is chosen anew after each configuration change, because it reads the configuration
    // on activation.
    ChooseGlobalTool();
    Click(inLower);
    EXPECT_EQ(Messages(), std::vector<std::string>{prefix + "Could not find Basins"});
    Manager()->SetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                "GlobalPointDelineation", "Catchment", "Catchment");
    ChooseGlobalTool();
    // The browse answer is queued for the click, not for the activation. That no answers are
    // pending afterwards proves that the path was asked for.
    ui().AnswerBrowse({(Folder() / "units").string()});
    // The naming form cancelled: nothing of the run stays.
    ui().WhenFormShows("frmPntDelineation").Type("txtName", "never stored").Press("cmdCancel");
    {
        platform::sys::OutputRun run;
        Click(inLower);
        EXPECT_EQ(run.GetState(), State::Cancelled); // the user's Cancel: a cancelled run
    }
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    for (const char* name : {"GlobalWatershed", "GlobalWatershedPoint"}) {
        // The output class may not exist at all, which also counts as nothing stored.
        if (const auto stored = OutputClass(name)) {
            EXPECT_TRUE(Rows(*stored).empty()) << name;
        }
    }
    EXPECT_NE(host::FindEditor(app())->GetEditState(), host::EditState::Editing);
    EXPECT_EQ(Graphics("DelineationPnt") + Graphics("DelineationWsh"), 0u);
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);

    // More upstream units than RELATEDOIDS can list: a clear stop, nothing stored.
    for (int k = 0; k < 100; ++k) {
        // Adds 100 units that, with Middle and Upper, make the 102 named in the message. If ids
        // ran from 2 to 103, the list would need 200 digits and 101 commas, 301 characters against
        // a limit of 250.
        auto extra = units->CreateFeature();
        // Squares 5 wide at steps of 10, far from the terrain, so they neither overlap each other
        // nor catch the click.
        const double x = 400000.0 + 10.0 * k;
        extra->SetShape(geo::Geometry::MakePolygon(
            std::vector<geo::Path>{{{x, 0}, {x, 5}, {x + 5, 5}, {x + 5, 0}, {x, 0}}}));
        // CUID 2 is the key of Middle's junction, so the relationship leads from that one junction
        // to all of the added units.
        extra->SetValue("CUID", Variant(std::int32_t(2)));
        extra->SetValue("Name", Variant("Extra"));
        extra->Store();
    }
    ui().ClearRecord();
    ShowWholeGrid("FlowDirGrid");
    // (The data path is asked for at every click since the catchment class was missing.)
    ui().AnswerBrowse({(Folder() / "units").string()});
    Click(inLower);
    ASSERT_EQ(Messages().size(), 1u);
    // The text "The 102 " has 8 characters, hence the length added to the prefix.
    EXPECT_EQ(Messages().front().substr(0, prefix.size() + 8), prefix + "The 102 ");
    EXPECT_NE(Messages().front().find("do not fit in the 250 characters of RELATEDOIDS; nothing "
                                      "was stored."),
              std::string::npos)
        << Messages().front();
    for (const char* name : {"GlobalWatershed", "GlobalWatershedPoint"}) {
        if (const auto stored = OutputClass(name)) {
            EXPECT_TRUE(Rows(*stored).empty()) << name;
        }
    }
}

// Checks two sources of a parameter: the local row's value is computed from a grid, and the global
// row's value is that value plus the figures stored with the upstream units.
TEST_F(GlobalDelineation, ParametersAreTheEnginesOnTheLocalPartAndAggregatedOverTheUnits)
{
    // The drainage area of each unit stored with it; the parameter definition sums the area of
    // the cells of a grid of ones in the unit's folder, and the global value sums the units'
    // stored values.
    const auto wkt = OutputGrid("FlowDirGrid").GetSpatialReference().wkt;
    // The grid covers the whole lattice and not just the unit, so a correct area can come only
    // from the local watershed's outline.
    for (const char* name : kUnitNames)
        platform::raster::RasterWorkspace::Open(Folder() / "units" / name)
            .Write("Ones", Grid<float>(Lattice(), 1.0f, -9999.0f), wkt);
    const auto units = regional->OpenFeatureClass("CUPolygon");
    units->AddField(gdb::Field::Make("AREA", gdb::FieldType::Double));
    // Chosen so that every subset has its own sum. Two units upstream must add 6000; adding Lower
    // by mistake would give 7000.
    const std::vector<double> storedAreas = {1000, 2000, 4000};
    for (int u = 0; u < 3; ++u) {
        auto unit = units->GetRow(unitIds[u]);
        unit->SetValue("AREA", Variant(storedAreas[u]));
        unit->Store();
    }
    // Replaces the settings of one function with a node built from the given children. The lambda
    // returns nothing, which the ASSERT macros require.
    const auto function = [&](const std::string& name, const std::string& children) {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"" + name + "\">" + children +
                                      "</QvFunction>"));
        ASSERT_TRUE(Manager()->SetFunctionNode(shell::Quellith9Context::Instance().sConfigName,
                                               name, document->DocumentElement()));
    };
    using framework::common::KeyName;
    // Attribute names come from KeyName, so the definition uses the framework's own keys. The
    // parameter takes the AREA method over the Ones grid of the unit's folder.
    function("WshParams", "<QvFields><QvField " + KeyName(framework::common::E_TagName) +
                              "=\"AREA\" " + KeyName(framework::common::E_Name) + "=\"AREA\" " +
                              KeyName(framework::common::E_Type) + "=\"3\" " +
                              KeyName(framework::common::E_ADDITONALPARAMS) +
                              "=\"COMPMETHOD=AREA;DATASET=Ones\"/></QvFields>");
    // The settings are written as one whole node, so the data path and the class names are given
    // again next to the rule. The rule sums the AREA values into the global row's AREA.
    function("GlobalPointDelineation",
             "<DataPath>" + (Folder() / "units").string() +
                 "</DataPath><FlowDirGrid>FlowDirGrid</FlowDirGrid><StreamGrid>StreamGrid"
                 "</StreamGrid><Catchment>Catchment</Catchment><AdjointCatchment>"
                 "AdjointCatchment</AdjointCatchment><NetworkName>CUNetwork</NetworkName>"
                 "<RelationshipName>CUPolygonHasCUJunction</RelationshipName><GlobalParameter>"
                 "<Rule OutputField=\"AREA\" InputField=\"AREA\" Operation=\"Sum\"/>"
                 "</GlobalParameter>");
    // Selects the parameters, where ChooseGlobalTool would leave them unselected and no AREA would
    // be computed.
    ui().WhenFormShows("frmSelection").Check("chkSelectAll").Press("cmdOK");
    ChooseTool("clsGlobalDelineation");

    struct Case {
        std::string name;
        Cell clicked;
        std::vector<int> upstreamUnits;
    };
    const std::vector<Case> cases = {
        {"below two units", mainStem[middleOutlet / 2], {1, 2}},
        {"below one unit", mainStem[(middleOutlet + upperOutlet) / 2], {2}}};
    const double cellArea = Lattice().cellWidth * Lattice().cellHeight;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui().ClearRecord();
        ShowWholeGrid("FlowDirGrid");
        ui().WhenFormShows("frmPntDelineation").Type("txtName", c.name).Press("cmdOK");
        Click(c.clicked);
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Global Point Delineation operation "
                                                       "successfully completed."});
        const auto watersheds = Rows(*OutputClass("GlobalWatershed"));
        // Rows of the earlier case remain, so the last two belong to this click: the local part,
        // then the global row.
        ASSERT_GE(watersheds.size(), 2u);
        const auto& local = watersheds[watersheds.size() - 2];
        const auto& global = watersheds.back();
        // The local part is made of whole cells of the unit's grid: their count is its area.
        const double localArea = std::round(local->Shape().Area() / cellArea) * cellArea;
        // Rounding to whole cells removes the noise of the polygon area, which the near-exact
        // comparison would not accept. With cells of 900, an area of 26999.99 becomes 30 cells,
        // that is 27000.
        EXPECT_DOUBLE_EQ(local->Value("AREA").ToDouble(), localArea);
        // Starts from the local part and not from the clicked unit's stored figure, since just a
        // part of that unit drains to the point.
        double sum = localArea;
        for (int u : c.upstreamUnits)
            sum += storedAreas[u];
        EXPECT_DOUBLE_EQ(global->Value("AREA").ToDouble(), sum);
    }
}

// Covers an upstream trace that meets the same unit twice.
TEST_F(GlobalDelineation, AUnitReachedThroughTwoJunctionsIsListedOnce)
{
    // Middle's outlet junction is related to Upper in place of Middle: both junctions upstream
    // of a point in Lower lead to Upper alone.
    const auto junctions = regional->OpenFeatureClass("CUJunction");
    for (const auto& junction : Rows(*junctions))
        if (junction->Value("CUID").ToLong() == 2) {
            // CUID 3 is Upper's key. Middle's junction stays in the network, so the trace still
            // passes it but finds Upper there.
            junction->SetValue("CUID", Variant(std::int32_t(3)));
            junction->Store();
        }
    ChooseGlobalTool();
    ShowWholeGrid("FlowDirGrid");
    ui().WhenFormShows("frmPntDelineation").Type("txtName", "twice").Press("cmdOK");
    Click(mainStem[middleOutlet / 2]);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Global Point Delineation operation "
                                                   "successfully completed."});
    const auto watersheds = Rows(*OutputClass("GlobalWatershed"));
    ASSERT_EQ(watersheds.size(), 2u);
    const auto& local = watersheds[0];
    // A single id is expected: Upper once, and Middle not at all, because no junction leads to it
    // any more.
    EXPECT_EQ(local->ValueText(local->GetFields().FindField("RELATEDOIDS")),
              std::to_string(unitIds[2]));
    EXPECT_EQ(watersheds[1]->ValueText(watersheds[1]->GetFields().FindField("RELATEDOIDS")),
              std::to_string(local->OID()));
}

// Calls the method directly on a tool made without the host, as it works on the polygon alone.
TEST(GlobalDelineationTool, polygonCleanUpKeepsTheRingsOfTheLargestRoundedPerimeter)
{
    auto tool = std::make_shared<clsGlobalDelineation>();
    // Returns a closed path of five points whose last repeats the first; its perimeter is four
    // times the side.
    const auto square = [](double x, double y, double side) {
        return geo::Path{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
    };
    // An outer ring of perimeter 1000.4 and a hole of 200: the hole goes.
    auto holed =
        geo::Geometry::MakePolygon(std::vector<geo::Path>{square(0, 0, 250.1), square(10, 10, 50)});
    // The full square is expected, 250.1 * 250.1 = 62550.01; with the hole kept, the area would be
    // 2500 less.
    EXPECT_NEAR(tool->polygonCleanUp(holed).Area(), 250.1 * 250.1, 1e-6);
    // Two outer rings of 500.2 and 499.8 both round to 500: both stay.
    auto pair = geo::Geometry::MakePolygon(
        std::vector<geo::Path>{square(0, 0, 125.05), square(1000, 0, 124.95)});
    // Comparing unrounded perimeters would keep the first square alone, so this fails if the
    // rounding is dropped.
    EXPECT_NEAR(tool->polygonCleanUp(pair).Area(), 125.05 * 125.05 + 124.95 * 124.95, 1e-6);
}

} // namespace
} // namespace tools::maptools
