#include "morphology/MorphologyTestFixture.h"
#include "platform/raster/Grid.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>

namespace morphology
{
namespace
{

using platform::com::Variant;
using platform::geometry::Geometry;
using platform::geometry::GeometryType;
using platform::geometry::Path;
using platform::geometry::Point;
using platform::raster::Grid;
using platform::raster::GridGeometry;
using FieldType = platform::gdb::FieldType;

constexpr double kX = 500000, kY = 4000000;

Geometry Rectangle(double x0, double y0, double x1, double y1)
{
    return Geometry::MakePolygon({{{kX + x0, kY + y0},
                                   {kX + x1, kY + y0},
                                   {kX + x1, kY + y1},
                                   {kX + x0, kY + y1},
                                   {kX + x0, kY + y0}}});
}

class DrainageConnectivityCommand : public testing_support::MorphologyTest
{
  protected:
    void SetUp() override
    {
        MorphologyTest::SetUp();
        app().GetCommand("Dralith9.clsDrainageConnectivity");
        // Cells of 1 m: the pitted area 12 (x 0-10) drains west to its edge, the area 40
        // (x 10-20) east into the area 50 (x 20-30).
        Grid<std::uint8_t> directions(GridGeometry(kX, kY + 10, 1, 30, 10), 0, 255);
        for (std::int64_t r = 0; r < 10; ++r)
            for (std::int64_t c = 0; c < 30; ++c)
                directions(r, c) = c == 0 ? 0 : c < 10 ? 16 : 1;
        AddDem("FlowDirGrid", directions);
        AddLayerOf(
            "DrainageArea", GeometryType::Polygon,
            {{"NerinID", FieldType::Integer},
             {"JunctionID", FieldType::Integer},
             {"IsPitted", FieldType::SmallInteger}},
            {{Rectangle(0, 0, 10, 10), {{"NerinID", Variant(12)}, {"IsPitted", Variant(1)}}},
             {Rectangle(10, 0, 20, 10), {{"NerinID", Variant(40)}, {"IsPitted", Variant(0)}}},
             {Rectangle(20, 0, 30, 10), {{"NerinID", Variant(50)}, {"IsPitted", Variant(0)}}}});
        // The side shared by 12 and 40, lowest at y = 3.3 (two vertices at 0 m there: the later
        // one counts; an elevation of 0 is an elevation).
        auto side = Geometry::MakePolyline({{{kX + 10, kY + 10, 7},
                                             {kX + 10, kY + 6, 0},
                                             {kX + 10, kY + 3.3, 0},
                                             {kX + 10, kY, 4}}});
        side.SetZAware(true);
        {
            // A class of 3D lines, as the boundary tool makes it.
            namespace gdb = platform::gdb;
            const auto path = (Folder() / "boundaries.gpkg").string();
            const auto reference = std::make_shared<const platform::geometry::SpatialReference>(
                platform::geometry::SpatialReference::FromEpsg(32613));
            auto lines = gdb::Workspace::Create(path)->CreateFeatureClass(
                "DrainageBoundary",
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(GeometryType::Polyline, true, false, reference),
                             gdb::Field::Make("NerinID", FieldType::Integer),
                             gdb::Field::Make("MinElev", FieldType::Double)}));
            side.SetSpatialReference(reference);
            auto row = lines->CreateFeature();
            row->SetShape(side);
            row->SetValue("NerinID", Variant(900));
            row->Store();
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, "DrainageBoundary",
                platform::host::DataSource{path, "DrainageBoundary", "GeoPackage"}));
        }
        AddLayerOf("DrainagePoint", GeometryType::Point, {{"DrainID", FieldType::Integer}},
                   {{Geometry::MakePoint({kX + 2, kY + 7}), {{"DrainID", Variant(12)}}}});
        // The network's classes and the boundary drainage lines are made by the request.
    }

    /// The link rows as a table of the focus map.
    void AddLinks(const std::vector<std::map<std::string, Variant>>& rows)
    {
        const auto path = (Folder() / "links.gpkg").string();
        auto store = platform::gdb::Workspace::Create(path);
        auto table = store->CreateTable(
            "DrainConn", platform::gdb::Fields(
                             {platform::gdb::Field::MakeOid(),
                              platform::gdb::Field::Make("FeatureID", FieldType::Integer),
                              platform::gdb::Field::Make("FeatureID1", FieldType::Integer),
                              platform::gdb::Field::Make("FeatureID2", FieldType::Integer),
                              platform::gdb::Field::Make("IsIncluded", FieldType::SmallInteger),
                              platform::gdb::Field::Make("IsDone", FieldType::SmallInteger)}));
        for (const auto& values : rows) {
            auto row = table->CreateRow();
            for (const auto& [field, value] : values)
                row->SetValue(field, value);
            row->Store();
        }
        app().Document()->FocusMap()->AddTable(std::make_shared<platform::host::StandaloneTable>(
            "DrainConn", platform::host::DataSource{path, "DrainConn", "GeoPackage"}));
    }

    /// One more boundary line, in its Z values and lowest height as the boundary tool stores
    /// them.
    void AddBoundary(std::int32_t id, std::vector<Point> vertices,
                     const Variant& minElev = Variant::Null())
    {
        for (auto& v : vertices) {
            v.x += kX;
            v.y += kY;
        }
        auto lines = platform::gdb::Workspace::Open((Folder() / "boundaries.gpkg").string())
                         ->OpenFeatureClass("DrainageBoundary");
        auto line = Geometry::MakePolyline({vertices});
        line.SetZAware(true);
        line.SetSpatialReference(lines->GetSpatialReference());
        auto row = lines->CreateFeature();
        row->SetShape(line);
        row->SetValue("NerinID", Variant(id));
        row->SetValue("MinElev", minElev);
        row->Store();
    }
    static std::map<std::string, Variant> Link(std::int32_t id, std::int32_t one, std::int32_t two)
    {
        return {{"FeatureID", Variant(id)},
                {"FeatureID1", Variant(one)},
                {"FeatureID2", Variant(two)},
                {"IsIncluded", Variant(1)},
                {"IsDone", Variant(0)}};
    }

    std::vector<Path> Lines(const std::string& layer)
    {
        std::vector<Path> lines;
        auto cursor = ClassOf(layer)->Search(nullptr, true);
        while (auto row = cursor->NextRow())
            lines.push_back(row->Shape().Part(0));
        return lines;
    }
};

Path Shifted(const std::vector<std::pair<double, double>>& points)
{
    Path path;
    for (const auto& [x, y] : points)
        path.push_back({kX + x, kY + y});
    return path;
}

// Both sides of the boundary of a pitted area: into the pit to its drainage point, and into
// its neighbour down the flow until the path leaves it; a second run finds the link done.
TEST_F(DrainageConnectivityCommand, LinksFollowTheFlowFromTheLowestVertex)
{
    AddLinks({{{"FeatureID", Variant(900)},
               {"FeatureID1", Variant(12)},
               {"FeatureID2", Variant(40)},
               {"IsIncluded", Variant(1)},
               {"IsDone", Variant(0)}}});
    RunMorphology("clsDrainageConnectivity");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage area connectivity completed successfully for 1 of 1 "
                              "feature(s)"});
    // By hand: from the lowest vertex (10, 3.3) over the centres of the row of centres at y 3.5
    // west to the drainage point of area 12, and east through area 40 to where the path meets its
    // outline.
    std::vector<std::pair<double, double>> west = {{10, 3.3}};
    for (int c = 8; c >= 1; --c)
        west.push_back({c + 0.5, 3.5});
    west.push_back({2, 7});
    std::vector<std::pair<double, double>> east = {{10, 3.3}};
    for (int c = 11; c <= 19; ++c)
        east.push_back({c + 0.5, 3.5});
    east.push_back({20, 3.5});
    const auto edges = Lines("NerinEdge");
    ASSERT_EQ(edges.size(), 2u);
    const auto same = [](const Path& a, const Path& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i].x - b[i].x) > 1e-9 || std::abs(a[i].y - b[i].y) > 1e-9)
                return false;
        return true;
    };
    EXPECT_TRUE(same(edges[0], Shifted(west)));
    EXPECT_TRUE(same(edges[1], Shifted(east)));
    EXPECT_EQ(Lines("BoundaryDrainageLine").size(), 2u);

    // Every edge joins two junctions: one boundary node shared, a sink node at each end.
    const auto junctions = ReadRows(MapLayer("NerinJunction")->Source().workspace, "NerinJunction");
    std::vector<Path> nodes = Lines("NerinJunction");
    ASSERT_EQ(nodes.size(), 3u);
    for (const auto& edge : edges)
        for (const Point& end : {edge.front(), edge.back()})
            EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                                    [&](const Path& n) {
                                        return std::abs(n[0].x - end.x) < 1e-9 &&
                                               std::abs(n[0].y - end.y) < 1e-9;
                                    }),
                      1);
    // The sink in the pit drains nowhere; the others have no next junction, and none has an id.
    int sinks = 0;
    for (const auto& j : junctions) {
        EXPECT_FALSE(j.count("NERINID"));
        if (j.count("NextDownID")) {
            EXPECT_EQ(j.at("NextDownID"), -1);
            ++sinks;
        }
    }
    EXPECT_EQ(sinks, 1);
    const auto links = ReadRows(WorkspaceOf("DrainConn"), "DrainConn");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].at("IsDone"), 1);

    RunMorphology("clsDrainageConnectivity");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage area connectivity completed successfully for 0 of 1 "
                              "feature(s)"});
    EXPECT_EQ(Lines("NerinEdge").size(), 2u);
}

// A vertex at -99, the mark the boundary tool stores on NoData cells, is no lowest point: the
// links start at the lowest vertex with a height. A boundary whose every vertex has the mark and
// that the boundary tool gave no heights is named in the closing text and its row stays not done
// for a later run; one it gave a lowest height of -99 lies on a flat at -99 m and is linked.
TEST_F(DrainageConnectivityCommand, VerticesOnNoDataAreNoLowestPoint)
{
    AddBoundary(901, {{10, 10, 7}, {10, 8, -99}, {10, 5, 2}, {10, 1, 3}}, Variant(2.0));
    AddBoundary(902, {{0, 0, -99}, {0, 10, -99}});
    AddBoundary(904, {{0, 2, -99}, {0, 4, -99}}, Variant(-99.0));
    AddLinks({Link(900, 50, 40), Link(901, 12, 40), Link(902, 12, -1), Link(904, 12, -1)});
    RunMorphology("clsDrainageConnectivity");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage area connectivity completed successfully for 2 of 4 "
                              "feature(s)\r\nThe boundary 902 between drainage area 12 and the "
                              "outside lies on NoData cells only and was not linked."});
    std::multiset<std::pair<double, double>> starts;
    for (const auto& edge : Lines("NerinEdge"))
        starts.insert({edge.front().x - kX, edge.front().y - kY});
    EXPECT_EQ(starts, (std::multiset<std::pair<double, double>>{{0, 4}, {10, 5}, {10, 5}}));
    std::map<double, double> done;
    for (const auto& row : ReadRows(WorkspaceOf("DrainConn"), "DrainConn"))
        done[row.at("FeatureID")] = row.at("IsDone");
    EXPECT_EQ(done, (std::map<double, double>{{900, 0}, {901, 1}, {902, 0}, {904, 1}}));
}

// A link row naming an area that does not exist stops the run with the boundary named, and the
// run's edits are discarded.
TEST_F(DrainageConnectivityCommand, AMissingAreaStopsTheRunKeepingNothing)
{
    AddLinks({{{"FeatureID", Variant(900)},
               {"FeatureID1", Variant(12)},
               {"FeatureID2", Variant(77)},
               {"IsIncluded", Variant(1)},
               {"IsDone", Variant(0)}}});
    RunMorphology("clsDrainageConnectivity");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[0].find("Corresponding drainage area feature could not be found \r\nfor "
                                 "link = 900"),
              std::string::npos)
        << Messages()[0];
    EXPECT_EQ(Messages()[1], "Error occurred while computing drainage area connectivity!");
    EXPECT_TRUE(!MapLayer("NerinEdge") || Lines("NerinEdge").empty());
    EXPECT_EQ(ReadRows(WorkspaceOf("DrainConn"), "DrainConn")[0].at("IsDone"), 0);
}

} // namespace
} // namespace morphology
