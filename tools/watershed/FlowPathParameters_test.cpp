// Flow path parameters from 2D lines (the elevation grid under the path) and from 3D lines (the
// path's own Z values) through the host: a path of hand-computed values on metric and foot Z
// units, the Z-unit questions, the replacement of the 10 % and 85 % points between the two
// commands, the refusals that write nothing, and the field widths as another program reads them.
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

constexpr double kCell = 30.0;
constexpr double kX0 = 500000.0, kY0 = 4000000.0;
constexpr double kFootZ = 0.3048006096012192; // US survey foot
// The hand-computed path: 16,090 m along the middle row, from 300 m down to 100 m, 250 m at
// 0.15 of the length from its start and 130 m at 0.9.
constexpr double kLength = 16090.0;
constexpr double kUp = 300.0, kDown = 100.0, kAt85 = 250.0, kAt10 = 130.0;

const std::string kNoZUnit = "Z-unit is not defined for input raster RawDEM.\r\nDo you want to "
                             "proceed and use the linear unit as Z-unit?";
const std::string kMapZUnit = "Z-unit is not defined for input raster RawDEM.\r\nDo you want to "
                              "proceed and use the Z-unit of the map instead?";
const std::string kSuccess = "Flow path parameters computation successfully completed!";
const std::string kFailure = "Error occurred while flow path parameters computation!";

std::string WktOf(const std::string& text)
{
    return text.empty() ? std::string() : geo::SpatialReference::FromWkt(text).Wkt();
}

/// The nine values as read back, by field name.
using Values = std::map<std::string, std::optional<double>>;

class FlowPathParameters : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        store = (Folder() / "paths.gpkg").string();
        SelectLayersByName();
    }

    double RowY() const { return kY0 - 1.5 * kCell; }

    /// A 3-row grid of 30 m cells in the given system whose middle row holds the hand-computed
    /// elevations (in grid units, divided by zMetres) in the cells under the path's four points.
    void AddDem(const std::string& wkt, double zMetres = 1.0, bool holeAt10 = false)
    {
        Grid<double> dem(540, 3, 0.0, -9999.0);
        for (std::int64_t c = 0; c < dem.Cols(); ++c)
            for (std::int64_t r = 0; r < 3; ++r)
                dem(r, c) = (kUp - 0.3 * double(c)) / zMetres;
        const auto column = [](double along) { return std::int64_t((kCell / 2 + along) / kCell); };
        dem(1, column(0)) = kUp / zMetres;
        dem(1, column(kLength)) = kDown / zMetres;
        dem(1, column(0.15 * kLength)) = kAt85 / zMetres;
        dem(1, column(0.9 * kLength)) = holeAt10 ? -9999.0 : kAt10 / zMetres;
        auto geometry = dem.Geometry();
        geometry.originX = kX0;
        geometry.originY = kY0;
        geometry.cellWidth = geometry.cellHeight = kCell;
        dem.SetGeometry(geometry);
        const auto path = Folder() / "input" / "RawDEM.tif";
        std::filesystem::remove(path);
        platform::raster::RasterDataset::Create(path, dem, wkt);
        if (!MapLayer("RawDEM"))
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Raster, "RawDEM",
                platform::host::DataSource{(Folder() / "input").string(), "RawDEM", "GeoTIFF"}));
    }

    /// A class of paths (replacing one of that name) shown as a map layer of that name.
    std::shared_ptr<gdb::FeatureClass>
    AddPaths(const std::string& name, bool hasZ,
             const std::vector<std::pair<geo::Path, Variant>>& paths,
             const std::string& location = {})
    {
        auto workspace = gdb::Workspace::Create(location.empty() ? store : location);
        if (workspace->Exists(name))
            workspace->DeleteDataset(name);
        auto features = workspace->CreateFeatureClass(
            name,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polyline, hasZ, false, reference),
                         gdb::Field::Make("DrainID", gdb::FieldType::Integer)}));
        for (const auto& [path, id] : paths) {
            auto feature = features->CreateFeature();
            geo::Geometry line = geo::Geometry::MakePolyline({path});
            line.SetZAware(hasZ);
            line.SetSpatialReference(reference);
            feature->SetShape(line);
            feature->SetValue("DrainID", id);
            feature->Store();
        }
        if (!MapLayer(name))
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{workspace->PathName(), name,
                                           gdb::FormatName(workspace->Kind())}));
        return features;
    }

    /// The straight hand-computed path along the middle row, with Z when given.
    geo::Path Straight(bool withZ = false) const
    {
        geo::Point from{kX0 + kCell / 2, RowY()}, to{kX0 + kCell / 2 + kLength, RowY()};
        if (!withZ)
            return {from, to};
        // Vertices at the two points carry their elevations, so that interpolation gives them.
        geo::Path path;
        for (const auto& [along, z] : std::vector<std::pair<double, double>>{
                 {0, kUp}, {0.15 * kLength, kAt85}, {0.9 * kLength, kAt10}, {kLength, kDown}})
            path.push_back({from.x + along, from.y, z});
        return path;
    }

    Values ValuesOf(const std::string& layer, std::int64_t oid)
    {
        const auto row = ClassOfLayer(layer)->GetFeature(oid);
        Values values;
        for (const char* field : {"LengthMi", "SlpFM", "Slp1085FM", "Slp", "Slp1085", "ElevUP",
                                  "ElevDS", "Elev10", "Elev85"}) {
            const Variant v = row->Value(field);
            values[field] = v.IsNull() ? std::nullopt : std::optional<double>(v.ToDouble());
        }
        return values;
    }

    /// The points of Slp1085Point: name, DrainID text ("" for Null), Elev, shape.
    struct StoredPoint {
        std::string name, drainId;
        std::optional<double> elev;
        geo::Point at;
    };
    std::vector<StoredPoint> Points()
    {
        std::vector<StoredPoint> points;
        auto cursor = ClassOfLayer("Slp1085Point")->Search();
        while (const auto row = cursor->NextRow())
            points.push_back(
                {row->Value("Name").ToString(),
                 row->Value("DrainID").IsNull() ? "" : row->Value("DrainID").ToString(),
                 row->Value("Elev").IsNull() ? std::nullopt
                                             : std::optional(row->Value("Elev").ToDouble()),
                 row->Shape().AsPoint()});
        return points;
    }

    /// The hand computation: miles by 1609 m, feet by 3.281 per metre.
    static Values Expected(double up, double down, double at85, double at10)
    {
        const double miles = kLength / 1609.0, feet = kLength * 3.281;
        return {{"LengthMi", miles},
                {"SlpFM", (up - down) * 3.281 / miles},
                {"Slp1085FM", (at85 - at10) * 3.281 / (0.75 * miles)},
                {"Slp", (up - down) * 3.281 / feet},
                {"Slp1085", (at85 - at10) * 3.281 / (0.75 * feet)},
                {"ElevUP", up},
                {"ElevDS", down},
                {"Elev10", at10},
                {"Elev85", at85}};
    }

    static void ExpectValues(const Values& got, const Values& expected)
    {
        // Each value as its field keeps it: rounded to its decimals, the fewer of the two
        // commands' declarations.
        static const std::map<std::string, int> decimals = {
            {"LengthMi", 3}, {"SlpFM", 2},  {"Slp1085FM", 2}, {"Slp", 5},   {"Slp1085", 2},
            {"ElevUP", 2},   {"ElevDS", 2}, {"Elev10", 2},    {"Elev85", 2}};
        for (const auto& [field, value] : expected) {
            SCOPED_TRACE(field);
            ASSERT_EQ(got.at(field).has_value(), value.has_value());
            if (value) {
                EXPECT_NEAR(*got.at(field), *value,
                            0.5 * std::pow(10.0, -decimals.at(field)) +
                                1e-9 * std::max(1.0, std::fabs(*value)));
            }
        }
    }

    std::string store;
};

TEST_F(FlowPathParameters, HandComputedPathOnMetricAndFootZUnits)
{
    // The path's figures as the issue gives them.
    const Values hand = Expected(kUp, kDown, kAt85, kAt10);
    EXPECT_NEAR(*hand.at("LengthMi"), 10.0, 1e-12);
    EXPECT_NEAR(*hand.at("SlpFM"), 65.62, 1e-9);
    EXPECT_NEAR(*hand.at("Slp1085FM"), 52.496, 1e-9);
    EXPECT_NEAR(*hand.at("Slp1085"), 0.0099441, 1e-7);

    struct Case {
        const char* gridSystem;
        const char* mapSystem;
        double zMetres; ///< metres per grid unit
        std::optional<std::string> question;
    };
    const Case cases[] = {
        {"EPSG:32613+5703", "", 1.0, std::nullopt},
        {"EPSG:32613+6360", "", kFootZ, std::nullopt},
        // Without a Z unit, Yes takes the linear unit (metres) as Z unit.
        {"EPSG:32613", "", 1.0, kNoZUnit},
        // A grid without a system takes the map's, and asks before its Z unit is used.
        {"", "EPSG:32613+6360", kFootZ, kMapZUnit},
    };
    AddPaths("LongestFlowPath", false, {{Straight(), Variant(7)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gridSystem << " in a map of " << c.mapSystem);
        AddDem(WktOf(c.gridSystem), c.zMetres);
        app().Document()->FocusMap()->SetSpatialReference(WktOf(c.mapSystem));
        std::vector<std::string> expected{kSuccess};
        if (c.question) {
            ui().AnswerMessageBox(platform::ui::kYes, *c.question);
            expected.insert(expected.begin(), *c.question);
        }
        Run("clsFlowPathParameters");
        ASSERT_EQ(Messages(), expected);
        ExpectValues(ValuesOf("LongestFlowPath", 1), hand);

        // One pair of points per DrainID, however often the command runs.
        const auto points = Points();
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].name, "10PNT");
        EXPECT_EQ(points[1].name, "85PNT");
        for (const auto& [point, along, z] : {std::tuple{points[0], 0.9 * kLength, kAt10},
                                              std::tuple{points[1], 0.15 * kLength, kAt85}}) {
            EXPECT_EQ(point.drainId, "7");
            EXPECT_NEAR(*point.elev, z, 1e-9);
            EXPECT_NEAR(point.at.x, kX0 + kCell / 2 + along, 1e-6);
            EXPECT_NEAR(point.at.y, RowY(), 1e-6);
            EXPECT_NEAR(point.at.z, z, 1e-9);
        }
    }
}

TEST_F(FlowPathParameters, EachCommandReplacesTheOthersPointsOfADrainIdAndKeepsTheSelection)
{
    AddDem(WktOf("EPSG:32613+5703"));
    app().Document()->FocusMap()->SetSpatialReference(WktOf("EPSG:32613"));
    AddPaths("LongestFlowPath", false,
             {{Straight(), Variant(7)}, {Straight(), Variant::Null()}, {Straight(), Variant(8)}});
    AddPaths("LongestFlowPath3D", true, {{Straight(true), Variant(7)}});
    MapLayer("LongestFlowPath")->SetSelection({1, 2});
    Run("clsFlowPathParameters");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(MapLayer("LongestFlowPath")->Selection(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(ValuesOf("LongestFlowPath", 3).at("LengthMi")); // not selected
    ASSERT_EQ(Points().size(), 4u);

    // The 3D line of DrainID 7 replaces the 2D points of 7; the Null DrainID's points stay and
    // another run adds two more of them.
    Run("clsFlowPathParameters3D");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    ExpectValues(ValuesOf("LongestFlowPath3D", 1), Expected(kUp, kDown, kAt85, kAt10));
    Run("clsFlowPathParameters");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    std::map<std::string, int> byId;
    for (const auto& p : Points())
        ++byId[p.drainId];
    EXPECT_EQ(byId, (std::map<std::string, int>{{"", 4}, {"7", 2}}));
}

TEST_F(FlowPathParameters, NoDataUnderAPointLeavesItsValuesEmptyAndListsThePath)
{
    AddDem(WktOf("EPSG:32613+5703"), 1.0, true);
    AddPaths("LongestFlowPath", false, {{Straight(), Variant(7)}});
    Run("clsFlowPathParameters");
    ASSERT_EQ(Messages(),
              (std::vector<std::string>{
                  "No elevation was found under a point of these flow paths; the elevations and "
                  "slopes that need it are left empty:\r\nDrainID 7",
                  kSuccess}));
    Values expected = Expected(kUp, kDown, kAt85, kAt10);
    expected["Elev10"] = expected["Slp1085FM"] = expected["Slp1085"] = std::nullopt;
    ExpectValues(ValuesOf("LongestFlowPath", 1), expected);
    const auto points = Points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FALSE(points[0].elev);
    EXPECT_NEAR(*points[1].elev, kAt85, 1e-9);
}

TEST_F(FlowPathParameters, RefusalsAndCancelsWriteNothing)
{
    struct Case {
        const char* command;
        const char* gridSystem;
        const char* mapSystem;
        bool zeroLength;
        std::vector<std::pair<std::string, int>> answers;
        std::vector<std::string> messages;
    };
    const std::string geographic =
        "FlowpathParametersWk:20003:Please specify the spatial reference for the Map or "
        "Datasets and try again!";
    const Case cases[] = {
        {"clsFlowPathParameters", "EPSG:4326", "", false, {}, {geographic, kFailure}},
        {"clsFlowPathParameters", "", "EPSG:4326", false, {}, {geographic, kFailure}},
        {"clsFlowPathParameters",
         "EPSG:32613",
         "",
         false,
         {{kNoZUnit, platform::ui::kNo}},
         {kNoZUnit}},
        {"clsFlowPathParameters",
         "",
         "EPSG:32613+6360",
         false,
         {{kMapZUnit, platform::ui::kNo}},
         {kMapZUnit}},
        // The 3D command takes the map's system, even when the paths are projected.
        {"clsFlowPathParameters3D",
         "EPSG:32613+5703",
         "",
         false,
         {},
         {"FlowpathParametersW3Dk:20003:Please specify the spatial reference for the Map or "
          "Datasets and try again!",
          kFailure}},
        // A path of length 0 stops the run before inf or NaN is written; the path before it
        // keeps its old (empty) values.
        {"clsFlowPathParameters",
         "EPSG:32613+5703",
         "",
         true,
         {},
         {"FlowpathParametersWk:20003:The flow path with DrainID 9 has a length of 0: its "
          "slopes cannot be computed!",
          kFailure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.command << " " << c.gridSystem << " / " << c.mapSystem);
        AddDem(WktOf(c.gridSystem));
        app().Document()->FocusMap()->SetSpatialReference(WktOf(c.mapSystem));
        std::vector<std::pair<geo::Path, Variant>> paths{{Straight(), Variant(7)}};
        if (c.zeroLength)
            paths.push_back({{{kX0 + 45, RowY()}, {kX0 + 45, RowY()}}, Variant(9)});
        AddPaths("LongestFlowPath", false, paths);
        AddPaths("LongestFlowPath3D", true, {{Straight(true), Variant(7)}});
        for (const auto& [text, answer] : c.answers)
            ui().AnswerMessageBox(answer, text);
        Run(c.command);
        EXPECT_EQ(Messages(), c.messages);
        for (const char* layer : {"LongestFlowPath", "LongestFlowPath3D"})
            if (ClassOfLayer(layer)->FindField("LengthMi") >= 0) {
                EXPECT_FALSE(ValuesOf(layer, 1).at("LengthMi")) << layer;
            }
        if (MapLayer("Slp1085Point")) {
            EXPECT_EQ(ClassOfLayer("Slp1085Point")->RowCount(), 0);
        }
    }

    // A 3D command on lines without Z: an error naming the layer.
    app().Document()->FocusMap()->SetSpatialReference(WktOf("EPSG:32613"));
    AddPaths("LongestFlowPath3D", false, {{Straight(), Variant(7)}});
    Run("clsFlowPathParameters3D");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "FlowpathParametersW3Dk:20003:The layer LongestFlowPath3D holds no "
                              "Z values: its lines carry no elevations.",
                              kFailure}));
}

TEST_F(FlowPathParameters, FieldsAreMadeWithTheWidthsAndDecimalsOfEachCommand)
{
    // Shapefiles keep widths and decimals, so another program reads them back (the writer
    // gives a number of 12 digits one more place, for its sign).
    const auto folder = Folder() / "shapes";
    std::filesystem::create_directories(folder);
    AddDem(WktOf("EPSG:32613+5703"));
    app().Document()->FocusMap()->SetSpatialReference(WktOf("EPSG:32613"));
    AddPaths("LongestFlowPath", false, {{Straight(), Variant(7)}}, folder.string());
    AddPaths("LongestFlowPath3D", true, {{Straight(true), Variant(8)}}, folder.string());
    Run("clsFlowPathParameters");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    Run("clsFlowPathParameters3D");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    const auto ogrinfo = [](const std::filesystem::path& file) {
        FILE* pipe = popen(("ogrinfo -ro -al '" + file.string() + "' 2>&1").c_str(), "r");
        std::string output;
        char buffer[4096];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pipe)
            pclose(pipe);
        return output;
    };
    const std::string twoD = ogrinfo(folder / "LongestFlowPath.shp");
    const std::string threeD = ogrinfo(folder / "LongestFlowPath3D.shp");
    for (const auto& [output, lines] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {twoD,
              {"LengthMi: Real (13.3)", "SlpFM: Real (13.5)", "Slp1085FM: Real (13.2)",
               "Slp: Real (13.5)", "Slp1085: Real (13.2)", "ElevUP: Real (13.2)",
               "Elev85: Real (13.2)", "LengthMi (Real) = 10.000", "SlpFM (Real) = 65.62000",
               "Slp1085FM (Real) = 52.50", "Slp1085 (Real) = 0.01"}},
             {threeD,
              {"SlpFM: Real (13.2)", "Slp1085: Real (13.5)", "SlpFM (Real) = 65.62",
               "Slp1085 (Real) = 0.00994", "Elev10 (Real) = 130.00"}}})
        for (const auto& line : lines)
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

} // namespace
} // namespace tools::watershed
