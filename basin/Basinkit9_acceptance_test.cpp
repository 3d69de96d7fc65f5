// The watershed parameters' setup tools as a user runs them: points written by ogr2ogr into the
// user's store, a DEM made by gdal_translate, a document made by plotvane, the shipped plugin
// folder and configuration, the dialogs answered on the command line, the outputs read back by
// ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

// Where a row keeps its inputs: in the store of the case, or in the GeoPackage the system makes
// beside the document, which the outputs go to as well (the default target).
enum class Inputs { InTheStore, InTheDefaultTarget };

// The default target as a store of the case: "<document>.gpkg" beside the document.
UserStore DefaultTarget(CaseContext& c)
{
    return UserStore(c.session.Folder(), StoreKind::GeoPackage,
                     c.session.Document().stem().string());
}

// The vertices of a point or line as ogr2ogr writes its WKT: x, y, z each.
std::vector<std::array<double, 3>> Vertices(const std::string& wkt)
{
    std::string numbers = wkt;
    for (char& ch : numbers)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != 'e')
            ch = ' ';
    std::istringstream in(numbers);
    std::vector<std::array<double, 3>> vertices;
    for (std::array<double, 3> v{}; in >> v[0] >> v[1] >> v[2];)
        vertices.push_back(v);
    return vertices;
}

// The eastward plane's height (120 - 0.5 m a column) at a point of its frame.
double PlaneHeightAt(const GridFrame& frame, double x)
{
    return 120 - 0.5 * std::floor((x - frame.x0) / frame.cell);
}

// The unit's DEM, the eastward plane, in its folder of the data path, the unit's polygon over
// it, and the data path named in the configuration, merged as a user merges one.
void UnitOverThePlane(CaseContext& c, UserStore& data)
{
    const auto dem = EastwardPlane(c.session, "dem", 40, 30);
    std::filesystem::create_directories(c.session / "data" / "UNIT1");
    std::filesystem::copy_file(dem, c.session / "data" / "UNIT1" / "DEM.tif");
    const GridFrame& frame = c.session.Frame();
    data.Load("Units",
              FeatureCollection({Feature(R"("NAME": "UNIT1")", BoxGeometry(frame, 0, 0, 40, 30))}),
              frame.epsg);
    c.session.Add(data.AddArguments("Units"), "Units");
    const auto settings = c.session.Write(
        "datapath.xml", "<?xml version=\"1.0\" "
                        "encoding=\"UTF-8\"?>\n<NerinConfig><ProgParams><QvFunctions>"
                        "<QvFunction TagName=\"GlobalPointDelineation\" "
                        "Name=\"GlobalPointDelineation\">"
                        "<DataPath>" +
                            (c.session / "data").string() +
                            "/</DataPath></QvFunction></QvFunctions></ProgParams></NerinConfig>\n");
    const auto merged =
        c.session.Run("Toolgrove9.QvMergeConfigXML", {"file: " + settings.string(), "msgbox: OK"});
    ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
}

// Two points of the user's at the centres of columns 2 and 30 of the plane: each takes its
// cell's height as Z.
Case Points3D(std::string name, StoreKind store, Inputs inputs = Inputs::InTheStore,
              GridFrame frame = kRoundUtm)
{
    return {
        .name = std::move(name),
        .store = store,
        .frame = frame,
        .prepare =
            [inputs](CaseContext& c) {
                UserStore target = DefaultTarget(c);
                UserStore& data = inputs == Inputs::InTheStore ? c.store : target;
                UnitOverThePlane(c, data);
                const GridFrame& frame = c.session.Frame();
                data.Load("Points",
                          FeatureCollection({Feature(R"("Name": "p1", "NerinID": 1)",
                                                     PointGeometry(frame, 2.5, 14.5)),
                                             Feature(R"("Name": "p2", "NerinID": 2)",
                                                     PointGeometry(frame, 30.5, 14.5))}),
                          frame.epsg);
                c.session.Add(data.AddArguments("Points"), "Points");
            },
        .steps = {{"Basinkit9.WSHPreproZPoint",
                   {"form frmInputs: choose CboInputs(0)=Points; choose CboInputs(1)=Units; "
                    "press cmdOK"},
                   "Preprocess 3D Points successfully completed!"}},
        .classes = {{"Point3D", "3D Point", 2}},
        .check =
            [](CaseContext& c) {
                const GridFrame& frame = c.session.Frame();
                std::map<double, double> heights; // by column
                for (const auto& row : OgrRows(c.outputs, "SELECT * FROM Point3D")) {
                    const auto vertices = Vertices(row.at("wkt"));
                    ASSERT_EQ(vertices.size(), 1u) << row.at("wkt");
                    const auto [x, y, z] = vertices.front();
                    EXPECT_NEAR(y, frame.Y(14.5), 1e-6);
                    heights[std::round((x - frame.x0) / frame.cell - 0.5)] = z;
                }
                EXPECT_EQ(heights, (std::map<double, double>{{2, 119}, {30, 105}}));
            },
    };
}

// A line of the user's eastwards along row 14 from inside column 2 to inside column 12, with
// their units in the default target, on a frame whose corner is on no round number. The draped
// line has a vertex at each end and one a cell apart in each column between, each at the plane's
// height of its cell.
Case Lines3DInTheDefaultTarget()
{
    return {
        .name = "Lines3DPreproWithItsInputsInTheDefaultTarget",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                UserStore data = DefaultTarget(c);
                UnitOverThePlane(c, data);
                const GridFrame& frame = c.session.Frame();
                const std::string line = LineGeometry(frame, 2 + 1.0 / 3, 14.5, 12 + 1.0 / 3, 14.5);
                data.Load("Lines", FeatureCollection({Feature(R"("NerinID": 7)", line)}),
                          frame.epsg);
                c.session.Add(data.AddArguments("Lines"), "Lines");
            },
        .steps = {{"Basinkit9.WSHPreproZLine",
                   {"form frmInputs: choose CboInputs(0)=Lines; choose CboInputs(1)=Units; "
                    "press cmdOK"},
                   "Preprocess 3D Lines successfully completed!"}},
        .classes = {{"Line3D", "3D Multi Line String", 1}},
        .values = {{"SELECT Line2DID FROM Line3D", 7}},
        .check =
            [](CaseContext& c) {
                const GridFrame& frame = c.session.Frame();
                const auto rows = OgrRows(c.outputs, "SELECT * FROM Line3D");
                ASSERT_EQ(rows.size(), 1u);
                const std::string& wkt = rows.front().at("wkt");
                EXPECT_EQ(std::count(wkt.begin(), wkt.end(), '('), 2) << "one part: " << wkt;
                const auto vertices = Vertices(wkt);
                // Columns 2 to 12: the ends and a vertex in each of the nine columns between.
                ASSERT_EQ(vertices.size(), 11u) << wkt;
                EXPECT_NEAR(vertices.front()[0], frame.X(2 + 1.0 / 3), 1e-6) << wkt;
                EXPECT_NEAR(vertices.back()[0], frame.X(12 + 1.0 / 3), 1e-6) << wkt;
                for (const auto& [x, y, z] : vertices) {
                    EXPECT_NEAR(y, frame.Y(14.5), 1e-6) << wkt;
                    EXPECT_EQ(z, PlaneHeightAt(frame, x)) << "at x = " << x << " of " << wkt;
                }
            },
    };
}

// The region grid (region 3 in the four western columns, 7 in the others) and a unit over
// columns 1 to 5 of the two southern rows, the unit in the default target: 3 x 2 cells in
// region 3 and 2 x 2 in region 7.
Case RegionsInTheDefaultTarget()
{
    return {
        .name = "RegionsPreproWithItsUnitsInTheDefaultTarget",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session
                                   .Grid(
                                       "RegionGrid", 8, 6,
                                       [](int col, int) { return col < 4 ? 3 : 7; }, "Int32")
                                   .string()},
                              "RegionGrid");
                UserStore data = DefaultTarget(c);
                const GridFrame& frame = c.session.Frame();
                data.Load("Units",
                          FeatureCollection(
                              {Feature(R"("NAME": "Straddle")", BoxGeometry(frame, 1, 0, 6, 2))}),
                          frame.epsg);
                c.session.Add(data.AddArguments("Units"), "Units");
            },
        .steps = {{"Basinkit9.WSHPreproRegions",
                   {"form frmInputs: choose CboInputs(0)=RegionGrid; choose CboInputs(1)=Units; "
                    "press cmdOK"},
                   "Preprocess Regions successfully completed!"}},
        .classes = {{"HUCRegionTable", "None", 2, std::nullopt}},
        .values = {{"SELECT AREAINREGION FROM HUCRegionTable WHERE REGIONID = '3'",
                    6 * kDemoUtm.cell * kDemoUtm.cell},
                   {"SELECT AREAINREGION FROM HUCRegionTable WHERE REGIONID = '7'",
                    4 * kDemoUtm.cell * kDemoUtm.cell},
                   {"SELECT COUNT(*) FROM HUCRegionTable WHERE HUCNAME = 'Straddle'", 2}},
    };
}

// Two watersheds drawn by another program over the eastward plane (120 - 0.5 m a column):
// columns 0 to 9 and 10 to 29 of rows 20 to 29, so their mean heights are 120 - 0.5 x 4.5 and
// 120 - 0.5 x 19.5 m, their areas 0.09 and 0.18 km2. extra: more properties of each.
std::string TwoWatersheds(const std::string& idField, const std::string& extra = "")
{
    const auto feature = [&](int id, int west, int east) {
        const std::string w = std::to_string(west), e = std::to_string(east);
        return R"( {"type": "Feature", "properties": {")" + idField + "\": " + std::to_string(id) +
               extra + R"(}, "geometry": {"type": "Polygon", "coordinates": [[[)" + w +
               ", 4399100], [" + e + ", 4399100], [" + e + ", 4399400], [" + w + ", 4399400], [" +
               w + ", 4399100]]]}}";
    };
    return R"({"type": "FeatureCollection", "features": [)" + feature(1, 500000, 500300) + ",\n" +
           feature(2, 500300, 500900) + "]}";
}

constexpr double kMeanHeight1 = 120 - 0.5 * 4.5, kMeanHeight2 = 120 - 0.5 * 19.5;

// The user writes a configuration of their own and merges it with Load/Merge Config XML.
void MergeConfiguration(CaseContext& c, const std::string& file, const std::string& text)
{
    const auto path = c.session.Write(file, text);
    const auto merged =
        c.session.Run("Toolgrove9.QvMergeConfigXML", {"file: " + path.string(), "msgbox: OK"});
    ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
    EXPECT_NE(merged.out.find("ConfigNode: NerinConfig is merged into the Configuration XML."),
              std::string::npos)
        << merged.out;
}

// A configuration of the user's that defines the local parameters given (QvField elements).
std::string LocalParametersConfiguration(const std::string& fields)
{
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<NerinConfig>
  <ProgParams>
    <QvFunctions>
      <QvFunction TagName="WshParams" Name="WshParams">
        <QvFields TagName="QvFields">
)xml" + fields +
           R"xml(        </QvFields>
      </QvFunction>
    </QvFunctions>
  </ProgParams>
</NerinConfig>
)xml";
}

// The eastward plane as DEM and the two watersheds over it in the user's store.
void PlaneAndTwoWatersheds(CaseContext& c)
{
    c.session.Add({EastwardPlane(c.session, "dem", 40, 30).string()}, "DEM");
    c.store.Load("Watersheds", TwoWatersheds("NerinID"), UserSession::kEpsg);
    c.session.Add(c.store.AddArguments("Watersheds"), "Watersheds");
}

// The shipped configuration defines no local parameters ("Parameters not defined in the
// XML."): the user writes two, the mean height over the DEM and the area in square kilometres,
// and merges them. The run adds their fields to the user's watersheds.
Case LocalParameters(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                PlaneAndTwoWatersheds(c);
                // Without it the command says what is missing.
                const auto missing = c.session.Run("Basinkit9.WSHGetParams", {});
                EXPECT_NE(missing.out.find("Parameters not defined in the XML."), std::string::npos)
                    << missing.out;
                MergeConfiguration(c, "parameters.xml", LocalParametersConfiguration(R"xml(
          <QvField TagName="ELEV" Name="ELEV" Desc="Mean elevation (m)" Type="3"
                   AdditionalParams="COMPMETHOD=MEAN;QVLAYER=RawDEM"/>
          <QvField TagName="AREAKM2" Name="AREAKM2" Desc="Drainage area (km2)" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.AreaOp;UNITS=KM2"/>
)xml"));
            },
        .steps = {{"Basinkit9.WSHGetParams",
                   {"form frmSelection: press cmdOK",
                    "form frmInputs: choose CboInputs(0)=Watersheds; press cmdOK",
                    "form frmInputs: choose CboInputs(0)=DEM; press cmdOK", "msgbox: OK"},
                   "Parameters extraction successfully completed."}},
        .classes = {{"Watersheds",
                     "Polygon",
                     2,
                     UserSession::kEpsg,
                     {{"ELEV", "Real"}, {"AREAKM2", "Real"}}}},
        .values = {{"SELECT ELEV FROM Watersheds WHERE NerinID = 1", kMeanHeight1, 1e-6},
                   {"SELECT ELEV FROM Watersheds WHERE NerinID = 2", kMeanHeight2, 1e-6},
                   {"SELECT AREAKM2 FROM Watersheds WHERE NerinID = 1", 0.09, 1e-9},
                   {"SELECT AREAKM2 FROM Watersheds WHERE NerinID = 2", 0.18, 1e-9}},
    };
}

// The regression parameters ("QRF Ostrel") with the settings the README says the shipped
// configuration lacks (QRFParams): the user's configuration names the watersheds, regression
// regions and outlet points as control layers and the mean height and area as parameters. The
// user's data: watersheds carrying the fields the run fills (the parameters, a share field per
// region, A1 for region 487 and A2 for 488 above the base 486, and HYD_AREA), two regions
// split at x = 500150, the outlet points, and the table GISParameters naming the parameters
// each region's equations use. The first watershed lies half in each region, its outlet in the
// first; the second lies wholly in the second.
Case RegressionParameters()
{
    return {
        .name = "RegressionParametersWithTheUsersQrfParams",
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({EastwardPlane(c.session, "dem", 40, 30).string()}, "RawDEM");
                c.store.Load(
                    "Watersheds",
                    TwoWatersheds(
                        "NERINID",
                        R"(, "ELEV": 0.0, "DA": 0.0, "A1": 0.0, "A2": 0.0, "HYD_AREA": "")"),
                    UserSession::kEpsg);
                c.store.Load("Regions", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"REGIONID": 487, "HYD_AREA": "1"}, "geometry": {"type":
  "Polygon", "coordinates": [[[499000, 4398000], [500150, 4398000], [500150, 4401000],
  [499000, 4401000], [499000, 4398000]]]}},
 {"type": "Feature", "properties": {"REGIONID": 488, "HYD_AREA": "2"}, "geometry": {"type":
  "Polygon", "coordinates": [[[500150, 4398000], [502000, 4398000], [502000, 4401000],
  [500150, 4401000], [500150, 4398000]]]}}]})",
                             UserSession::kEpsg);
                c.store.Load("Outlets", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"DRAINID": 1}, "geometry": {"type": "Point",
  "coordinates": [500015, 4399250]}},
 {"type": "Feature", "properties": {"DRAINID": 2}, "geometry": {"type": "Point",
  "coordinates": [500885, 4399250]}}]})",
                             UserSession::kEpsg);
                c.store.Load("GISParameters", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"REGIONID": 487, "GISParameter": "ELEV"}, "geometry": null},
 {"type": "Feature", "properties": {"REGIONID": 487, "GISParameter": "DA"}, "geometry": null},
 {"type": "Feature", "properties": {"REGIONID": 488, "GISParameter": "ELEV"}, "geometry": null},
 {"type": "Feature", "properties": {"REGIONID": 488, "GISParameter": "DA"}, "geometry": null}]})",
                             UserSession::kEpsg, {"-nlt", "NONE"});
                for (const char* layer : {"Watersheds", "Regions", "Outlets"})
                    c.session.Add(c.store.AddArguments(layer), layer);
                MergeConfiguration(c, "regression.xml", R"xml(<?xml version="1.0" encoding="UTF-8"?>
<NerinConfig>
  <ProgParams>
    <QvFunctions>
      <QvFunction TagName="QRFParams" Name="QRFParams">
        <QvLayers TagName="CONTROLLAYERS">
          <QvLayer TagName="WATERSHED" Name="WATERSHED" LayerType="0" ShapeType="4"/>
          <QvLayer TagName="QRFIDRegions" Name="QRFIDRegions" LayerType="0" ShapeType="4"/>
          <QvLayer TagName="WATERSHEDPOINT" Name="WATERSHEDPOINT" LayerType="0" ShapeType="1"/>
        </QvLayers>
        <QvFields TagName="QRFFIELDS">
          <QvField TagName="ELEV" Name="ELEV" Desc="ELEV" Type="3"
                   AdditionalParams="COMPMETHOD=MEAN;QVLAYER=RawDEM"/>
          <QvField TagName="DA" Name="DA" Desc="DA" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.AreaOp;UNITS=KM2"/>
        </QvFields>
      </QvFunction>
    </QvFunctions>
  </ProgParams>
</NerinConfig>
)xml");
            },
        .steps = {{"Basinkit9.QRFGetParameters",
                   {"form frmInputs: choose CboInputs(0)=Watersheds; choose CboInputs(1)=Regions; "
                    "choose CboInputs(2)=Outlets; press cmdOK",
                    "msgbox: OK", "form frmSelection: press cmdOK",
                    "form frmInputs: choose CboInputs(0)=RawDEM; press cmdOK", "msgbox: OK"},
                   "Parameters extraction successfully completed."}},
        .values = {{"SELECT ELEV FROM Watersheds WHERE NERINID = 1", kMeanHeight1, 1e-6},
                   {"SELECT ELEV FROM Watersheds WHERE NERINID = 2", kMeanHeight2, 1e-6},
                   {"SELECT DA FROM Watersheds WHERE NERINID = 1", 0.09, 1e-9},
                   {"SELECT DA FROM Watersheds WHERE NERINID = 2", 0.18, 1e-9},
                   {"SELECT A1 FROM Watersheds WHERE NERINID = 1", 50, 1e-9},
                   {"SELECT A2 FROM Watersheds WHERE NERINID = 1", 50, 1e-9},
                   {"SELECT A1 FROM Watersheds WHERE NERINID = 2", 0, 1e-9},
                   {"SELECT A2 FROM Watersheds WHERE NERINID = 2", 100, 1e-9},
                   {"SELECT CAST(HYD_AREA AS INTEGER) FROM Watersheds WHERE NERINID = 1", 1},
                   {"SELECT CAST(HYD_AREA AS INTEGER) FROM Watersheds WHERE NERINID = 2", 2}},
    };
}

// Local parameters of the two watersheds on a frame's cells (the demo DEM's corner, whose
// coordinates no short decimal writes): the round rows' preparation, then the watersheds
// written again by ogr2ogr where the frame puts them (columns 0 to 9 and 10 to 29 of the bottom
// 10 rows), over the DEM on the same frame. The means and areas are those of the round rows.
Case LocalParametersOnTheFrame(std::string name, StoreKind store, GridFrame frame)
{
    Case row = LocalParameters(std::move(name), store);
    row.frame = frame;
    row.prepare = [prepare = row.prepare](CaseContext& c) {
        prepare(c);
        const GridFrame& at = c.session.Frame();
        c.store.Load(
            "Watersheds",
            FeatureCollection({Feature(R"("NerinID": 1)", BoxGeometry(at, 0, 0, 10, 10)),
                               Feature(R"("NerinID": 2)", BoxGeometry(at, 10, 0, 30, 10))}),
            at.epsg, {"-overwrite"});
    };
    row.classes[0].epsg = kFrameEpsg;
    return row;
}

// The 3D points on a frame's cells: the two points at the centres of columns 2 and 30 of row 14
// from the bottom take the plane's heights there, 119 and 105 m, at their own coordinates.
Case Points3DOnTheFrame(std::string name, StoreKind store, GridFrame frame)
{
    Case row = Points3D(std::move(name), store);
    row.frame = frame;
    row.prepare = [prepare = row.prepare](CaseContext& c) {
        prepare(c);
        const GridFrame& at = c.session.Frame();
        c.store.Load(
            "Units",
            FeatureCollection({Feature(R"("NAME": "UNIT1")", BoxGeometry(at, 0, 0, 40, 30))}),
            at.epsg, {"-overwrite"});
        c.store.Load("Points",
                     FeatureCollection(
                         {Feature(R"("Name": "p1", "NerinID": 1)", PointGeometry(at, 2.5, 14.5)),
                          Feature(R"("Name": "p2", "NerinID": 2)", PointGeometry(at, 30.5, 14.5))}),
                     at.epsg, {"-overwrite"});
    };
    row.classes = {{"Point3D", "3D Point", 2}};
    row.check = [frame](CaseContext& c) {
        // West to east: p1, then p2.
        std::vector<std::vector<double>> points;
        static const std::regex point(R"re(POINT Z \(([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)\))re");
        for (const auto& found : OgrRows(c.outputs, "SELECT * FROM Point3D")) {
            std::smatch parts;
            const std::string wkt = found.at("wkt");
            ASSERT_TRUE(std::regex_match(wkt, parts, point)) << wkt;
            points.push_back({std::stod(parts[1]), std::stod(parts[2]), std::stod(parts[3])});
        }
        ASSERT_EQ(points.size(), 2u);
        std::sort(points.begin(), points.end());
        const std::vector<std::vector<double>> expected = {{frame.X(2.5), frame.Y(14.5), 119},
                                                           {frame.X(30.5), frame.Y(14.5), 105}};
        for (std::size_t p = 0; p < 2; ++p)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(points[p][i], expected[p][i], 1e-6) << p << " " << i;
    };
    return row;
}

// The 10-85 slope of the two watersheds, its paths and points in classes the run makes from
// definitions without fields (as the shipped template has Slp1085Point), everything in the
// user's store made its vector target. The flow directions all point east (1), the plane falls
// 0.5 m a 30 m cell: every path runs along a row, and its 10-85 slope is 0.5 / 30 whatever its
// length.
Case LocalSlopeWithItsPathsAndPoints(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .targetStore = true,
        .prepare =
            [](CaseContext& c) {
                PlaneAndTwoWatersheds(c);
                c.session.Add({c.session
                                   .Grid(
                                       "fdr", 40, 30, [](int, int) { return 1; }, "Int32")
                                   .string()},
                              "FDR");
                MergeConfiguration(c, "slope.xml", LocalParametersConfiguration(R"xml(
          <QvField TagName="LFSLOPE" Name="LFSLOPE" Desc="10-85 slope" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.LFPathOp;SMOOTH=0">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="FlowDirGrid" Name="FlowDirGrid" LayerType="1" ForInput="1"/>
              <QvLayer TagName="RawDEM" Name="RawDEM" LayerType="1" ForInput="1"/>
              <QvLayer TagName="LongestFlowPath3D" Name="LongestFlowPath3D" LayerType="0"
                       ShapeType="3" HasZ="1" ForInput="0"/>
              <QvLayer TagName="Slp1085Point" Name="Slp1085Point" LayerType="0" ShapeType="1"
                       HasZ="1" ForInput="0"/>
            </QvLayers>
          </QvField>
)xml"));
            },
        .steps = {{"Basinkit9.WSHGetParams",
                   {"form frmSelection: press cmdOK",
                    "form frmInputs: choose CboInputs(0)=Watersheds; press cmdOK",
                    "form frmInputs: choose CboInputs(0)=FDR; choose CboInputs(1)=DEM; press "
                    "cmdOK",
                    "msgbox: OK"},
                   "Parameters extraction successfully completed."}},
        .classes = {{"LongestFlowPath3D",
                     "3D Multi Line String",
                     2,
                     kFrameEpsg,
                     {{"DRAINID", "Integer"}, {"Slp1085", "Real"}, {"Elev10", "Real"}}},
                    {"Slp1085Point",
                     "3D Point",
                     4,
                     kFrameEpsg,
                     {{"DrainID", "Integer"}, {"Name", "String"}, {"Elev", "Real"}}}},
        .values = {{"SELECT LFSLOPE FROM Watersheds WHERE NerinID = 1", 0.5 / 30, 1e-9},
                   {"SELECT LFSLOPE FROM Watersheds WHERE NerinID = 2", 0.5 / 30, 1e-9},
                   {"SELECT MIN(Slp1085) FROM LongestFlowPath3D", 0.5 / 30, 1e-9},
                   {"SELECT MAX(Slp1085) FROM LongestFlowPath3D", 0.5 / 30, 1e-9}},
        .check =
            [](CaseContext& c) {
                // Each watershed's two points by its identifier.
                std::set<std::pair<std::string, std::string>> points;
                for (const auto& row : OgrRows(c.outputs, "SELECT * FROM Slp1085Point"))
                    points.emplace(row.at("drainid"), row.at("name"));
                EXPECT_EQ(points,
                          (std::set<std::pair<std::string, std::string>>{
                              {"1", "10PNT"}, {"1", "85PNT"}, {"2", "10PNT"}, {"2", "85PNT"}}));
            },
    };
}

// The session's plugin folder with its configuration cut in half: the file the system reads,
// named as the error names it.
std::string CutConfiguration(CaseContext& c)
{
    const auto file = c.session / ".user" / "plugins" / "QuellithTools.xml";
    CutInHalf(file);
    return file.string();
}

// Compute Local Parameters when the library's configuration cannot be read: the run fails naming
// the file and what the reading found, and leaves the user's folder as it was.
Case LocalParametersWithAnUnreadableConfiguration()
{
    return {
        .name = "LocalParametersWithAnUnreadableConfigurationFailNamingIt",
        .plugins = {"Basinkit9.so", "Corelane9.so", "QuellithTools.xml", "QuellithHelp.html"},
        // Cut since before the document was made: the document stored no configuration that
        // could stand in.
        .prepare =
            [](CaseContext& c) {
                CutConfiguration(c);
                std::filesystem::remove(c.session.Document());
                c.session.NewDocument();
                PlaneAndTwoWatersheds(c);
            },
        .check =
            [](CaseContext& c) {
                const std::string file =
                    (c.session / ".user" / "plugins" / "QuellithTools.xml").string();
                RunStep(c.session,
                        {"Basinkit9.WSHGetParams",
                         {"msgbox: OK"},
                         "plotvane: error: The configuration file " + file + " cannot be read: ",
                         1});
            },
    };
}

const std::vector<Case> kCases = {
    Points3D("Points3DPreproFromAGeoPackage", StoreKind::GeoPackage),
    Points3D("Points3DPreproFromAPostgisSchema", StoreKind::PostGIS),
    Points3D("Points3DPreproWithItsInputsInTheDefaultTarget", StoreKind::GeoPackage,
             Inputs::InTheDefaultTarget, kDemoUtm),
    Lines3DInTheDefaultTarget(),
    RegionsInTheDefaultTarget(),
    LocalParameters("LocalParametersOfWatershedsInAGeoPackage", StoreKind::GeoPackage),
    LocalParameters("LocalParametersOfWatershedsInAPostgisSchema", StoreKind::PostGIS),
    RegressionParameters(),
    Points3DOnTheFrame("Points3DPreproAtTheDemoCornerFromAGeoPackage", StoreKind::GeoPackage,
                       kDemoUtm),
    LocalParametersOnTheFrame("LocalParametersOfWatershedsAtTheDemoCornerInAGeoPackage",
                              StoreKind::GeoPackage, kDemoUtm),
    LocalParametersOnTheFrame("LocalParametersOfWatershedsAtTheDemoCornerInAPostgisSchema",
                              StoreKind::PostGIS, kDemoUtm),
    LocalSlopeWithItsPathsAndPoints("LocalSlopeMakesItsPathAndPointClassesInAGeoPackage",
                                    StoreKind::GeoPackage),
    LocalSlopeWithItsPathsAndPoints("LocalSlopeMakesItsPathAndPointClassesInAPostgisSchema",
                                    StoreKind::PostGIS),
    LocalParametersWithAnUnreadableConfiguration(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Basinkit9Acceptance, kCases);
