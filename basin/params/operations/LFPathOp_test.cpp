/*
 * Runs the local and global forms of the 10-85 slope operations on small generated grids and
 * compares the outcome with numbers worked out by hand. A local test adds a watershed row, builds
 * a parameter with its nested layers and calls Evaluate, then checks the field's value, the MSG
 * entry of the shared collection and the features written to the output classes. The global
 * fixture builds on the local one and adds unit paths, an edge network and a global watershed to
 * that collection. Operations append to MSG, so the loops over failing cases reset it before each
 * run.
 */
#include "basin/params/FlowPathTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "basin/params/operations/LFPathOp.h"
#include "basin/params/operations/LFPathPreproOp.h"
#include "basin/params/operations/LFPathTestData.h"
#include "basin/params/operations/modQuellithFunctions_Curve3D.h"
#include "framework/ProgWorkMgr.h"
#include "framework/Register.h"
#include "framework/common/dCollection.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace basin
{
// Fills the registry with classes that can be created by ProgID. The test of the parameter object
// uses it to obtain both operations by name instead of constructing them.
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::params
{
namespace
{

using namespace testing_support;
namespace mq = modQuellithFunctions;
namespace net = platform::network;

// Both passes use the same operation, field and watershed, so the counts further down (one path
// and two points for identifier 7) show that a second run replaces the features of the first. In
// numbers: the path is 339.2 m long, the 10 % point lies at 106.06, and the slope is (122 -
// 106.06) / 254.4 = 0.0626.
TEST_F(LFPathTest, TheSlopeOfTheChannelWatershedIsTheHandComputedOne)
{
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    auto field = Parameter("");
    LFPathOp op;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(Evaluate(op, *field, watershed), 0) << data.GetValueString("MSG");
        EXPECT_EQ(data.GetValueString("MSG"), "");
    }
    // The path starts at the inlet, the centre of cell (2, 11), runs two cells south into the
    // channel and west to the watershed's edge; the profile keeps one sample per cell (so it
    // cuts the corner by half a cell each way) and the cells' elevations.
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->HasZ());
    EXPECT_TRUE(path->FirstPoint().SameXY(surface->At(11.5, 2.5), 1e-6));
    EXPECT_TRUE(path->LastPoint().SameXY(surface->At(1.9, 4.5), 1e-6));
    for (const auto& p : path->Points()) {
        const auto [row, col] = CellOf(surface->lattice, p);
        EXPECT_EQ(p.z, ChannelSurface::Elevation(int(row), int(col))) << p.x << " " << p.y;
    }
    // The terms follow the path in cells: half a cell to the first cell border, one cell to the
    // next, the diagonal across the corner, nine cells along the channel and a last tenth to x =
    // 1.9. They add up to 11.307 cells.
    const double cells = 0.5 + 1.0 + std::sqrt(0.5) + 9.0 + 0.1;
    EXPECT_NEAR(path->Length(), cells * 30.0, 1e-6);
    // By hand: 85 % from the outlet lies on the cut corner at 122; 10 % from the outlet lies
    // 7.97 cells west of column 11 in the channel, between the samples 108 (x = 4) and 106.
    const double x10 = 11.0 - (0.9 * cells - (0.5 + 1.0 + std::sqrt(0.5)));
    // The two points are 75 % of the length apart, hence the divisor. Channel elevations rise by 2
    // per column from 106 at x = 3, so x10 = 3.031 gives 106.06.
    const double expected = (122.0 - (106.0 + 2.0 * (x10 - 3.0))) / (0.75 * cells * 30.0);
    EXPECT_NEAR(std::stod(field->Value()), expected, 1e-9);
    // Checks the value again without the hand-placed points, from the geometry of the path alone.
    EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(*path), 1e-9);

    // Stored once, with its two points, however often it is computed.
    const auto stored = outputs->PathsOf(7);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored.front()->Value("SLP1085").ToDouble(), expected, 1e-9);
    // The end elevations are those of the cells the ends lie in: 162 for row 2, column 11, and 102
    // for column 1, because x = 1.9 still falls inside that column.
    EXPECT_EQ(stored.front()->Value("ELEVUP").ToDouble(), 162.0);
    EXPECT_EQ(stored.front()->Value("ELEVDS").ToDouble(), 102.0);
    EXPECT_GT(stored.front()->Value("NERINID").ToLong(), 500);
    const auto points = outputs->PointsOf(7);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->Value("NAME").ToString(), "10PNT");
    EXPECT_NEAR(points[0]->Value("ELEV").ToDouble(), 106.0 + 2.0 * (x10 - 3.0), 1e-9);
    EXPECT_EQ(points[1]->Value("NAME").ToString(), "85PNT");
    EXPECT_EQ(points[1]->Value("ELEV").ToDouble(), 122.0);

    // Feet per mile: the slope (metres over metres) times 5280.
    auto perMile = Parameter("UNITS=FT/MI;SMOOTH= 0 ");
    // The blanks around the 0 check that SMOOTH is trimmed before it is compared. The runs above
    // had smoothing on, yet the same slope is expected here, since this profile has no rise for
    // smoothing to remove: 0.0626 becomes about 330.8 feet per mile.
    ASSERT_EQ(Evaluate(op, *perMile, watershed), 0) << data.GetValueString("MSG");
    EXPECT_NEAR(std::stod(perMile->Value()), expected * 5280.0, 1e-6);
}

// The three runs differ in UNITS alone and are compared with one another, not with fixed numbers.
// A conversion that also applied the map's foot would still look right on the metric grid but
// would break the ratios 5280 and 1000 here.
TEST_F(LFPathTest, SlopeUnitsDoNotDependOnTheMapUnit)
{
    // The channel in feet across and up: the slope is a ratio, so feet per mile are 5280 times
    // it, as on the metric grid.
    const auto folder = Folder() / "feet";
    std::filesystem::create_directories(folder);
    // This grid gets a folder of its own because its rasters carry the same names, chdir and
    // chdem, as those of the fixture's grid.
    ChannelSurface feet(folder, FeetSystem());
    auto polygon = feet.Watershed();
    const auto watershed = AddWatershed(polygon, 7);
    const auto layer = [&](const std::string& name) { return RasterLayer(name, folder, name); };
    std::vector<double> values;
    for (const char* units : {"", "UNITS=FT/MI", "UNITS=M/KM"}) {
        auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
        field->SetAdditionalParams(units);
        auto nested = std::make_shared<framework::QvLayers>();
        nested->Add(LayerDefinition("FlowDirGrid", 1, layer("chdir")), "FlowDirGrid");
        nested->Add(LayerDefinition("RawDEM", 1, layer("chdem")), "RawDEM");
        field->SetQvLayers(nested);
        LFPathOp op;
        ASSERT_EQ(Evaluate(op, *field, watershed), 0) << data.GetValueString("MSG");
        values.push_back(std::stod(field->Value()));
    }
    // Guards the two ratio checks below, which would hold trivially if the slope came out as zero.
    EXPECT_GT(values[0], 0.05);
    EXPECT_NEAR(values[1], 5280.0 * values[0], 1e-9);
    EXPECT_NEAR(values[2], 1000.0 * values[0], 1e-9);
}

// A cell here covers 9e-8 square degrees, so in whole square degrees both the cell and the
// watershed round to 0 and compare equal, and the operation would stop without a path. Counted in
// cells, the cell is 1 and the watershed many.
TEST_F(LFPathTest, OnAGeographicGridAWatershedIsNotTakenForOneCell)
{
    // Cells of 0.0003 degrees: rounded to whole square degrees every watershed would equal a
    // cell.
    const double cell = 0.0003;
    const auto folder = Folder() / "geographic";
    std::filesystem::create_directories(folder);
    ChannelSurface geo(folder, {"geographic", "EPSG:4326", cell, 1.0, std::nullopt}, cell,
                       geometry::Point{-120.0, 38.0});
    const auto layer = [&](const std::string& name) { return RasterLayer(name, folder, name); };
    auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(LayerDefinition("FlowDirGrid", 1, layer("chdir")), "FlowDirGrid");
    nested->Add(LayerDefinition("RawDEM", 1, layer("chdem")), "RawDEM");
    field->SetQvLayers(nested);
    LFPathOp op;
    ASSERT_EQ(Evaluate(op, *field, AddWatershed(geo.Watershed(), 7)), 0)
        << data.GetValueString("MSG");
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    EXPECT_NEAR(path->Length(), (0.5 + 1.0 + std::sqrt(0.5) + 9.0 + 0.1) * cell, 1e-9);
    const double slope = PublishedSlope(*path);
    // The path is about 0.0034 degrees long, and dividing by so short a length makes the slope
    // large. The tolerance is therefore relative to the slope.
    EXPECT_NEAR(std::stod(field->Value()), slope, 1e-9 * slope);

    // One cell is still one cell.
    field->SetValue("");
    // A run without a path sets no value, so the field has to be cleared first; otherwise the
    // slope of the run above would still be there and hide the difference.
    ASSERT_EQ(Evaluate(op, *field, AddWatershed(geo.Rectangle(3, 3, 4, 4), 8)), 0)
        << data.GetValueString("MSG");
    EXPECT_EQ(field->Value(), "");
    EXPECT_FALSE(StoredPath());
}

TEST_F(LFPathTest, AWatershedIsTracedInItsOwnExtentWhateverCameBefore)
{
    // A small watershed in the east, then the whole channel watershed: the second one's path
    // must not stop at the first one's extent.
    const auto east = AddWatershed(surface->Rectangle(8.9, 1.9, 11.9, 6.9), 1);
    const auto whole = AddWatershed(surface->Watershed(), 2);
    auto field = Parameter("");
    // This separate operation gives the reference result for the whole watershed. The operation
    // created below handles the small watershed first, so state it carried over from that run
    // would show up as a difference from the reference.
    LFPathOp alone;
    ASSERT_EQ(Evaluate(alone, *field, whole), 0) << data.GetValueString("MSG");
    const std::string value = field->Value();
    const auto path = StoredPath();
    LFPathOp op;
    ASSERT_EQ(Evaluate(op, *field, east), 0) << data.GetValueString("MSG");
    // The bound is 150 m, less than half of the 339.2 m of the whole watershed's path, so the
    // trace must have been confined to the small rectangle.
    EXPECT_LT(StoredPath()->Length(), 5 * 30.0);
    ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
    EXPECT_EQ(field->Value(), value);
    EXPECT_EQ(*StoredPath(), *path);
    // A plain trace over the direction grid confirms that the longest path really crosses the
    // whole watershed. It measures between cell centres, 11 cells or 330 m, while the profile has
    // 11.307: it goes on 0.6 of a cell to the watershed's edge and saves 0.293 by cutting the
    // corner.
    const auto plain = PlainLongestTrace(surface->directions, surface->Watershed());
    EXPECT_NEAR(plain.length, 9 * 30.0 + 2 * 30.0, 1e-9); // cell centres (2, 11) to (4, 2)
}

// A hole in the elevations is not a failure: the run returns 0 and the substitution is reported as
// a note in MSG. SMOOTH=0 keeps smoothing from altering the substituted elevations before they are
// checked.
TEST_F(LFPathTest, NoDataOnTheProfileTakesTheNearestValidElevation)
{
    // The DEM has a hole in the channel at column 6; the directions come from the full one.
    auto holed = surface->dem;
    holed(4, 6) = -9999.0f;
    platform::testkit::WriteGeoTiff(Folder() / "holed.tif", holed, surface->sr->Wkt());
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    auto field = Parameter("SMOOTH=0", "holed");
    LFPathOp op;
    ASSERT_EQ(Evaluate(op, *field, watershed), 0);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nNull elevation value found along the line. Elevation from the nearest valid "
              "point along the line was used.");
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    // The lowest channel cell on the path is at 102, so an elevation of 100 or less could only
    // come from the NoData value -9999 leaking into a sample or an interpolation.
    for (const auto& p : path->Points())
        EXPECT_GT(p.z, 100.0);
    EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(*path), 1e-9);
}

// Two lines are compared for each setting. StoredPath() returns the draped line as it was before
// smoothing, so it rises over the bump in all three cases; the feature in the output class has the
// rise only when SMOOTH trims to "0". The slope must match the feature's shape, not the unsmoothed
// line.
TEST_F(LFPathTest, TheLocalPathIsKeptBeforeSmoothingAndTheStoredOneAfter)
{
    WriteBumpedDem();
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    for (const auto& [smooth, storedRises] :
         {std::pair{"", false}, std::pair{"SMOOTH=1", false}, std::pair{"SMOOTH= 0 ", true}}) {
        SCOPED_TRACE(smooth);
        auto field = Parameter(smooth, "bumped");
        LFPathOp op;
        ASSERT_EQ(Evaluate(op, *field, watershed), 0) << data.GetValueString("MSG");
        EXPECT_GT(MaxRise(*StoredPath()), 0);
        const auto stored = outputs->PathsOf(7);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(MaxRise(stored.front()->Shape()) > 0, storedRises);
        EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(stored.front()->Shape()), 1e-9);
    }
}

// The first run leaves a path and two points for identifier 7, and the one-cell watershed then
// reuses that identifier. This way the test shows that old results are cleared, not merely that
// none are written.
TEST_F(LFPathTest, AOneCellWatershedHasNoPathAndKeepsOnlyItsIdentifiers)
{
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    auto field = Parameter("");
    LFPathOp op;
    ASSERT_EQ(Evaluate(op, *field, watershed), 0);
    // The same identifier on one cell.
    const auto cell = AddWatershed(surface->Rectangle(3, 3, 4, 4), 7);
    field->SetValue("");
    ASSERT_EQ(Evaluate(op, *field, cell), 0) << data.GetValueString("MSG");
    ExpectNoPathFor(*field, 7);
    EXPECT_EQ(data.GetValueString("MSG"), "");

    // Smaller than a cell but not one: too small, and the path of the watershed before it is
    // not left for the global form to take.
    ASSERT_EQ(Evaluate(op, *field, watershed), 0);
    ASSERT_TRUE(StoredPath());
    // Half a cell wide and one cell high, this covers 450 square metres against the cell's 900.
    // The rounded areas differ, so it is not taken for one cell and ends in the stop for polygons
    // that are too small.
    const auto sliver = AddWatershed(surface->Rectangle(3, 3, 3.5, 4), 9);
    EXPECT_EQ(Evaluate(op, *field, sliver), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nThe polygon is too small: slope 10-85 cannot be computed.");
    // The stop must also drop the path of the preceding run from the shared data; the assertion
    // before it makes sure there was one to drop.
    EXPECT_FALSE(StoredPath());
}

// The wording depends on how many nested layers there are: none names both inputs, a single one
// gives "and/or", and two or more name the input that is absent. A layer that is present but has
// no raster ends in the error line instead. Texts are compared exactly, including the number after
// "line=".
TEST_F(LFPathTest, MissingInputsAreNamed)
{
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    const auto dem = LayerDefinition("RawDEM", 1, Raster("DEM", "chdem"));
    const auto flow = LayerDefinition("FlowDirGrid", 1, Raster("Flow", "chdir"));
    const auto other = LayerDefinition("Other", 1, Raster("Other", "chdem"));
    struct Case {
        std::vector<std::shared_ptr<framework::QvLayer>> layers;
        std::string msg;
    };
    const std::vector<Case> cases{
        {{},
         "\r\nSlope 10-85 cannot be computed. Inputs FlowDirGrid and RawDEM are not defined "
         "in the XML."},
        {{flow},
         "\r\nSlope 10-85 cannot be computed. Inputs FlowDirGrid and/or RawDEM are not "
         "defined in the XML."},
        {{dem, other},
         "\r\nSlope 10-85 cannot be computed. Input FlowDirGrid is not defined in "
         "the XML."},
        {{flow, other},
         "\r\nSlope 10-85 cannot be computed. Input RawDEM is not defined in the XML."},
        {{LayerDefinition("FlowDirGrid", 1, Raster("Flow", "nosuch")), dem},
         "Error when computing parameter SLP1085 for the local watershed: The layer FlowDirGrid "
         "is not resolved to a raster layer line= 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
        auto nested = std::make_shared<framework::QvLayers>();
        for (const auto& layer : c.layers)
            nested->Add(layer, layer->TagName());
        field->SetQvLayers(nested);
        // The marker value shows that a run that stops or fails leaves the parameter's earlier
        // value alone.
        field->SetValue("kept");
        data.SetValue(Variant(""), "MSG");
        LFPathOp op;
        EXPECT_EQ(Evaluate(op, *field, watershed), 1);
        EXPECT_EQ(data.GetValueString("MSG"), c.msg);
        EXPECT_EQ(field->Value(), "kept");
    }
    // An earlier message stays in front of the error line.
    auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(LayerDefinition("FlowDirGrid", 1, Raster("Flow", "nosuch")), "FlowDirGrid");
    nested->Add(dem, "RawDEM");
    field->SetQvLayers(nested);
    // With text already in MSG, the error line follows it after a CR LF and drops the words "for
    // the local watershed" that it has when MSG is empty.
    data.SetValue(Variant("earlier"), "MSG");
    LFPathOp op;
    EXPECT_EQ(Evaluate(op, *field, watershed), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "earlier\r\nError when computing parameter SLP1085: The layer FlowDirGrid is not "
              "resolved to a raster layer line= 4.");
}

// Goes through WshParam and the registry, as a definition with CUSTTYPE does, instead of calling
// the operation directly. Both ProgIDs run on the same definition, which suffices for the first
// and lacks the catchment layers of the second.
TEST_F(LFPathTest, TheParameterObjectRunsTheOperationItsDefinitionNames)
{
    platform::com::ComponentRegistry registry;
    RegisterBasinkit9(registry);
    const auto watershed = AddWatershed(surface->Watershed(), 7);
    auto field = Parameter("COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.LFPathOp;UNITS=M/KM");
    framework::QvFields fields;
    fields.Add(field, "SLP1085");
    double slope = 0;
    for (const char* progId : {"Basinkit9.LFPathOp", "Basinkit9.LFPathPreproOp"}) {
        SCOPED_TRACE(progId);
        auto op = std::dynamic_pointer_cast<IWshParamOp>(registry.Create(progId));
        ASSERT_TRUE(op);
        WshParam parameter;
        parameter.init("SLP1085", "CUSTTYPE");
        parameter.SetpOperator(op);
        data.SetValue(AsVariant(watershed), "LOCALFEATURE");
        data.SetValue(AsVariant(watershed), "MFEATURE");
        // WshParam::Evaluate takes a pointer to a geometry it may change, so it is given this
        // local one.
        geometry::Geometry shape = watershed->Shape();
        field->SetValue("");
        const std::string value = parameter.Evaluate(nullptr, fields, false, {}, &data, &shape);
        // The slope is zero only in the first pass, for LFPathOp, which then sets it. The order of
        // the ProgIDs in the loop therefore decides which expectations apply to which operation.
        if (slope == 0) {
            // Metres per kilometre: the slope times 1000.
            ASSERT_FALSE(value.empty()) << data.GetValueString("MSG");
            slope = std::stod(value);
            EXPECT_NEAR(slope, 1000.0 * PublishedSlope(*StoredPath()), 1e-6);
        } else {
            // The preprocessed form needs its catchment layers, which this definition lacks.
            EXPECT_EQ(value, "");
            EXPECT_NE(data.GetValueString("MSG").find("Input Catchment is not defined in the XML"),
                      std::string::npos);
        }
    }
    // The categories live in one shared instance, so they are emptied here and do not carry over
    // into tests that run later in the same process.
    host::ComponentCategories::Instance().Clear();
}

/// Upstream units with their stored longest flow paths and a network of edges downstream of
/// them, in a feature dataset; the global watershed spans the units and the first two edges.
class GlobalLFPathTest : public LFPathTest
{
  protected:
    void SetUp() override
    {
        LFPathTest::SetUp();
        auto& ws = *surface->workspace;
        ws.CreateFeatureDataset("Hydro", *surface->sr);
        const auto lineFields = [&](std::vector<gdb::Field> more) {
            return ClassFields(geometry::GeometryType::Polyline, surface->sr, std::move(more),
                               true);
        };
        // The elevation formulas make consecutive edges meet: the edge from x = 4 falls from 150
        // to 140, the one from x = 8 from 140 to 130 and the one from x = 12 from 130 to 120. They
        // are added first, so they get the identifiers 1 to 3 that the selection is checked
        // against.
        edges =
            ws.CreateFeatureClass("CUEdges", lineFields({}), gdb::FeatureType::SimpleEdge, "Hydro");
        // Each edge flows as digitised, west to east along row 6; the third leaves the global
        // watershed.
        for (double x : {4.0, 8.0, 12.0})
            AddFeature(*edges, Line3D({{x, 6, 160 - 2.5 * x}, {x + 4, 6, 150 - 2.5 * x}}));
        // Joins the line where the first two edges meet, at the same elevation of 140. A trace
        // that also went upstream would select it as a fourth edge.
        AddFeature(*edges, Line3D({{4, 0, 180}, {8, 6, 140}})); // a branch upstream of nothing
        cuPaths = ws.CreateFeatureClass(
            "CULFP", lineFields({gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                                 gdb::Field::Make("LENGTHDOWN", gdb::FieldType::Double)}));
        AddFeature(*cuPaths, Line3D({{0, 0, 220}, {4, 0, 180}}),
                   {{"DRAINID", Variant(11)}, {"LENGTHDOWN", Variant(500.0)}});
        // This path ends at column 4, row 6, at 150, exactly where the first edge starts, so the
        // extension downstream continues without a gap or a jump.
        AddFeature(*cuPaths, Line3D({{0, 6, 200}, {4, 6, 150}}),
                   {{"DRAINID", Variant(12)}, {"LENGTHDOWN", Variant(800.0)}});
        // Ties with unit 12 on LENGTHDOWN but falls from 300 to 100, so picking it by mistake
        // would change the slope visibly.
        AddFeature(*cuPaths, Line3D({{0, 3, 300}, {4, 3, 100}}),
                   {{"DRAINID", Variant(13)}, {"LENGTHDOWN", Variant(800.0)}});
        units = ws.CreateFeatureClass("CUs",
                                      ClassFields(geometry::GeometryType::Polygon, surface->sr,
                                                  FieldsOf(gdb::FieldType::Integer, {"NERINID"})));
        related = std::make_shared<framework::common::dCollection>();
        int key = 1;
        // The keys are the strings "1" to "4". The last unit has a null NERINID and no path, so
        // the search has to get past a unit without an identifier.
        for (const Variant& id : {Variant(11), Variant(12), Variant(13), Variant::Null()})
            related->Add(
                AsVariant(AddFeature(*units, surface->Rectangle(0, 0, 4, 8), {{"NERINID", id}})),
                std::to_string(key++));
        net::NetworkWorkspace networks(surface->workspace);
        auto network = networks.CreateNetwork("Hydro", "CUNet", 0.01,
                                              {{"CUEdges", net::FeatureType::SimpleEdge}});
        // Edge identifiers start at 1 and include the element count itself. The directions are set
        // before the network is saved, because the downstream trace relies on them.
        for (net::Eid eid = 1; eid <= network->Logical().ElementCount(net::ElementType::Edge);
             ++eid)
            network->Logical().SetFlowDirection(eid, net::FlowDirection::WithDigitized);
        networks.Save(*network);

        const std::string gpkg = surface->workspace->PathName();
        edgeLayer = FeatureLayer("Unit edges", gpkg, "CUEdges");
        app->Document()->FocusMap()->AddLayer(edgeLayer);
        unitLayer =
            LayerDefinition("HUCPOLYLAYER", 0, FeatureLayer("Units", gpkg, "CUs"), {"NERINID"});
        // The eastern side lies at column 12, just where the third edge begins, so that edge can
        // be traced but adds no length inside the global watershed.
        master = AddWatershed(surface->Rectangle(-1, -1, 12, 8), 900);
        data.SetValue(AsVariant(master), "MFEATURE");
        data.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(related)),
                      "RELATEDHUCSDCOL");
        data.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(unitLayer)),
                      "HUCPOLYLAYER");
        // The local path is one cell, 30 m, long. It is far shorter than the extended path of 360
        // m and so loses unless a test replaces it.
        data.SetValue(AsVariant(Line3D({{0, 1, 100}, {1, 1, 90}})), "LONGESTFLOWPATH");
    }

    // Builds a single-part line from triples of column, row and elevation. The first two are in
    // cells of the grid and are turned into map coordinates; the third is used as it is.
    geometry::Geometry Line3D(const std::vector<std::array<double, 3>>& cells) const
    {
        geometry::Path path;
        for (const auto& [col, row, z] : cells) {
            geometry::Point p = surface->At(col, row);
            p.z = z;
            path.push_back(p);
        }
        auto line = geometry::Geometry::MakePolyline({path});
        line.SetZAware(true);
        line.SetSpatialReference(surface->sr);
        return line;
    }

    std::shared_ptr<framework::QvField> GlobalParameter(const std::string& params = "")
    {
        auto field = Parameter(params);
        const std::string gpkg = surface->workspace->PathName();
        field->QvLayers()->Add(LayerDefinition("CULongestFLowPath", 0,
                                               FeatureLayer("Unit paths", gpkg, "CULFP"),
                                               {"DRAINID", "LENGTHDOWN"}),
                               "CULongestFLowPath");
        // The same layer object is also in the map, so the features selected by the trace can be
        // read back through edgeLayer.
        field->QvLayers()->Add(LayerDefinition("CUEDGE", 0, edgeLayer), "CUEDGE");
        return field;
    }

    std::shared_ptr<gdb::FeatureClass> edges, cuPaths, units;
    std::shared_ptr<framework::common::dCollection> related;
    std::shared_ptr<host::Layer> edgeLayer;
    std::shared_ptr<framework::QvLayer> unitLayer;
    std::shared_ptr<gdb::Row> master;
};

TEST_F(GlobalLFPathTest, TheLongestUnitPathGoesOnDownstreamToTheGlobalOutlet)
{
    auto field = GlobalParameter();
    LFPathOp op;
    ASSERT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 0)
        << data.GetValueString("MSG");
    EXPECT_EQ(data.GetValueString("MSG"), "");
    // Unit 12's path (the first of the two of LENGTHDOWN 800) and the two edges inside the
    // global watershed: 200, 150, 140, 130 every four cells, 360 m. 85 % from the outlet lies
    // 54 m from the top (200 - 54/120 x 50 = 177.5), 10 % from the outlet 84 m into the last
    // edge (140 - 84/120 x 10 = 133).
    EXPECT_NEAR(std::stod(field->Value()), (177.5 - 133.0) / (0.75 * 360.0), 1e-9);
    // The trace selected the three edges downstream of the unit's outlet.
    std::vector<std::int64_t> selected = edgeLayer->Selection();
    // Sorted so that the comparison does not depend on the order in which the trace selected the
    // edges.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::int64_t>{1, 2, 3}));
    // The result is stored under the identifier of the global watershed, 900, not under that of
    // the unit whose path was extended.
    const auto stored = outputs->PathsOf(900);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored.front()->Shape().Length(), 360.0, 1e-9);
    EXPECT_EQ(stored.front()->Value("ELEVUP").ToDouble(), 200.0);
    EXPECT_EQ(stored.front()->Value("ELEVDS").ToDouble(), 130.0);
    EXPECT_EQ(outputs->PointsOf(900).size(), 2u);

    // A local path at least as long wins.
    data.SetValue(AsVariant(Line3D({{0, 1, 200}, {12, 1, 160}})), "LONGESTFLOWPATH");
    ASSERT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 0)
        << data.GetValueString("MSG");
    // The local path is 12 cells or 360 m, exactly as long as the extended one, so this settles
    // the tie. On an even grade the 10-85 slope equals the overall one, 40 / 360 = 0.111, clearly
    // apart from the 0.165 of the extended path.
    EXPECT_NEAR(std::stod(field->Value()), 40.0 / 360.0, 1e-9);
}

TEST_F(GlobalLFPathTest, StopsAndErrorsOfTheGlobalForm)
{
    struct Case {
        std::string name;
        std::function<void(framework::QvField&)> change;
        std::string msg;
    };
    // Changes to the field last for one case, since each gets a new parameter, but changes to the
    // tables and the collection stay. The last case thus runs with LENGTHDOWN still at zero, and
    // its message shows that the unit layer is checked before the longest path is looked for.
    const std::vector<Case> cases{
        {"no unit paths", [](framework::QvField& f) { f.QvLayers()->Remove("CULongestFLowPath"); },
         "\r\nSlope 10-85 cannot be computed for global watersheds. Input CULongestFLowPath is "
         "not defined in the XML."},
        {"no edges", [](framework::QvField& f) { f.QvLayers()->Remove("CUEDGE"); },
         "\r\nSlope 10-85 cannot be computed for global watersheds. Input CUEdge is not defined "
         "in the XML."},
        {"not an edge class",
         [&](framework::QvField& f) {
             // The replacement is a polyline layer too, but its class was not created as simple
             // edges. The message names the layer, not the tag it stands under.
             f.QvLayers()->Remove("CUEDGE");
             f.QvLayers()->Add(
                 LayerDefinition(
                     "CUEDGE", 0,
                     FeatureLayer("Unit paths", surface->workspace->PathName(), "CULFP")),
                 "CUEDGE");
         },
         "\r\nUnit paths is not an edge feature class."},
        {"no length down",
         [&](framework::QvField&) {
             auto cursor = cuPaths->Update(nullptr, false);
             while (auto row = cursor->NextRow()) {
                 // With zero everywhere no path is chosen: a LENGTHDOWN must be above zero to
                 // count as the largest.
                 row->SetValue("LENGTHDOWN", Variant(0.0));
                 cursor->UpdateRow(*row);
             }
         },
         "\r\nFlowpath with largest LengthDown field could not be located!"},
        {"no unit layer", [&](framework::QvField&) { data.SetValue(Variant(), "HUCPOLYLAYER"); },
         "Error when computing parameter SLP1085 for the global watershed: The unit layer "
         "HUCPOLYLAYER or the fields NERINID, DRAINID and LENGTHDOWN are not defined line= 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = GlobalParameter();
        c.change(*field);
        field->SetValue("kept");
        data.SetValue(Variant(""), "MSG");
        LFPathOp op;
        EXPECT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 1);
        EXPECT_EQ(data.GetValueString("MSG"), c.msg);
        EXPECT_EQ(field->Value(), "kept");
    }
}

TEST_F(GlobalLFPathTest, ThePreprocessedFormFindsTheIdentifierFieldsByName)
{
    // Neither the unit layer's NERINID nor the unit paths' DRAINID has a field definition.
    data.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(
                      LayerDefinition("HUCPOLYLAYER", 0, unitLayer->pLayer()))),
                  "HUCPOLYLAYER");
    auto field = GlobalParameter();
    // Changes only the tag of the definition; the table keeps its DRAINID column, which the
    // preprocessed form then finds by name.
    field->QvLayers()
        ->GetQvLayerByTagName("CULongestFLowPath")
        ->Fields()
        ->GetQvFieldByTagName("DRAINID")
        ->SetTagName("OTHER");
    LFPathPreproOp prepro;
    ASSERT_EQ(prepro.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 0)
        << data.GetValueString("MSG");
    EXPECT_NEAR(std::stod(field->Value()), (177.5 - 133.0) / (0.75 * 360.0), 1e-9);
    // The plain form runs on the same field and data as a counter-check. Its error proves that the
    // definitions are really gone and that the fall-back made the run above succeed.
    LFPathOp op;
    data.SetValue(Variant(""), "MSG");
    EXPECT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "Error when computing parameter SLP1085 for the global watershed: The unit layer "
              "HUCPOLYLAYER or the fields NERINID, DRAINID and LENGTHDOWN are not defined line= "
              "10.");
}

class GlobalWithoutNetworkAnalysis : public GlobalLFPathTest
{
  protected:
    bool WithNetworkAnalysis() const override { return false; }
};

// Without the extension the trace returns 20003, and the global form turns that into a stop with a
// fixed text that does not contain the number. The inputs are those of the successful global test,
// so the absent extension is the one difference.
TEST_F(GlobalWithoutNetworkAnalysis, TheTraceDownstreamFails)
{
    auto field = GlobalParameter();
    field->SetValue("kept");
    LFPathOp op;
    EXPECT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"), "\r\nError occured during tracing downstream.");
    EXPECT_EQ(field->Value(), "kept");
}

} // namespace
} // namespace basin::params
