// Node/Link Schema Generation through the host on basins and junctions written by the test,
// whose identifiers relate them in every way the command tells apart; the nodes and links are
// compared with a plain join of the two, basin nodes with centroids by the shoelace formula.
#include "platform/host/Renderer.h"
#include "tools/network/NetworkTestFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace tools::network
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

Variant Long(std::int32_t value) { return Variant(value); }

/// The area centroid of a simple polygon (one ring), by the shoelace formula.
geo::Point ShoelaceCentroid(const std::vector<geo::Point>& ring)
{
    double area = 0.0, cx = 0.0, cy = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double cross = ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        area += cross;
        cx += (ring[i].x + ring[i + 1].x) * cross;
        cy += (ring[i].y + ring[i + 1].y) * cross;
    }
    return {cx / (3.0 * area), cy / (3.0 * area)};
}

class NodeLinkSchema : public NetworkCommandTest
{
  protected:
    // The outputs are made and shown by the framework's "Select Layers", answered with its
    // defaults.
    bool WithFrameworkDialog() const override { return true; }
    void SetUp() override
    {
        NetworkCommandTest::SetUp();
        input = gdb::Workspace::Create((Folder() / "wam.gpkg").string());
        // Basins: two drain to junction 101, an L-shaped one (its centroid outside it) to 102,
        // then one of each fault.
        rings = {
            {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
            {{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}},
            {{30, 0}, {40, 0}, {40, 2}, {32, 2}, {32, 10}, {30, 10}, {30, 0}},
            {{0, 20}, {5, 20}, {5, 25}, {0, 0 + 25}, {0, 20}},
            {{10, 20}, {15, 20}, {15, 25}, {10, 25}, {10, 20}},
            {{20, 20}, {25, 20}, {25, 25}, {20, 25}, {20, 20}},
            {{30, 20}, {35, 20}, {35, 25}, {30, 25}, {30, 20}},
        };
        std::vector<geo::Geometry> polygons;
        for (const auto& ring : rings)
            polygons.push_back(geo::Geometry::MakePolygon({ring}));
        WriteClass(
            *input, "", "Basins", polygons,
            {{"NerinID",
              gdb::FieldType::Integer,
              {Long(1), Long(2), Long(3), Long(4), Long(5), Variant::Null(), Long(7)}},
             {"JunctionID",
              gdb::FieldType::Integer,
              {Long(101), Long(101), Long(102), Long(-1), Variant::Null(), Long(101), Long(999)}}});
        // Junctions 101 to 102 to an outlet 103; 104 has SchemaRole 0; 105 names no junction;
        // the sixth has no NerinID; the seventh no SchemaRole.
        WriteClass(
            *input, "", "Junctions",
            {At(5, -5), At(15, -15), At(25, -25), At(50, 0), At(60, 0), At(70, 0), At(80, 0)},
            {{"NerinID",
              gdb::FieldType::Integer,
              {Long(101), Long(102), Long(103), Long(104), Long(105), Variant::Null(), Long(107)}},
             {"NextDownID",
              gdb::FieldType::Integer,
              {Long(102), Long(103), Long(-1), Long(103), Long(555), Long(103), Long(101)}},
             {"SchemaRole",
              gdb::FieldType::SmallInteger,
              {Long(1), Long(1), Long(1), Long(0), Long(1), Long(1), Variant::Null()}}});
        ShowLayer("WAMPoly", *input, "Basins");
        ShowLayer("WAMJunction", *input, "Junctions");
    }

    std::vector<Record> Output(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return {};
        return ReadAll(*gdb::Workspace::Open(layer->Source().workspace)
                            ->OpenFeatureClass(layer->Source().dataset));
    }
    std::string LogText() const
    {
        std::ifstream file(Folder() / "SchemaGeneration.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::shared_ptr<gdb::Workspace> input;
    std::vector<std::vector<geo::Point>> rings;
};

TEST_F(NodeLinkSchema, NodesAndLinksEqualThePlainJoinOfBasinsAndJunctions)
{
    ui().WhenFormShows("frmInputs").Choose("CboInputs(0)", "WAMPoly").Press("cmdOK");
    Run("clsWAMSchemaGeneration");
    const std::string log = (Folder() / "SchemaGeneration.log").string();
    ASSERT_EQ(Messages(),
              (std::vector<std::string>{
                  "Warning: Some features were not processed.  Downstream feature for them could "
                  "not be determined.\r\nThe ObjectIDs for these features have been written to " +
                      log,
                  "Node/Link Schema Generation successfully completed!"}));
    const std::string block = "Processing Basins\n"
                              "JunctionID is Null for OID = 4\n"
                              "JunctionID is Null for OID = 5\n"
                              "NerinID is Null for OID = 6\n"
                              "No matching junction found in WAMJunction for OID = 7\n"
                              "Processing Junctions\n"
                              "No matching junction in WAMJunction for OID = 5\n"
                              "NerinID is Null for OID = 6\n";
    EXPECT_EQ(LogText(), block);

    // The plain join: each basin to its outlet junction, each junction to the next one.
    const std::map<std::int32_t, geo::Point> junctionAt = {
        {101, {5, -5}}, {102, {15, -15}}, {103, {25, -25}}, {107, {80, 0}}};
    struct Link {
        std::int32_t type;
        std::pair<std::int32_t, std::int32_t> from, to; // (SrcType, FeatureID)
        auto operator<=>(const Link&) const = default;
    };
    const std::set<Link> expected = {{1, {1, 1}, {2, 101}},
                                     {1, {1, 2}, {2, 101}},
                                     {1, {1, 3}, {2, 102}},
                                     {2, {2, 101}, {2, 102}},
                                     {2, {2, 102}, {2, 103}}};
    const auto nodes = Output("WAMNode");
    const auto links = Output("WAMLink");
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> sourceOf; // node NerinID
    for (const Record& node : nodes) {
        const std::pair<std::int32_t, std::int32_t> source{node.Long("SrcType"),
                                                           node.Long("FeatureID")};
        EXPECT_TRUE(sourceOf.emplace(node.Long("NerinID"), source).second);
        const geo::Point at = node.shape.AsPoint();
        const geo::Point want = source.first == 1
                                    ? ShoelaceCentroid(rings[std::size_t(source.second - 1)])
                                    : junctionAt.at(source.second);
        EXPECT_NEAR(at.x, want.x, 1e-9);
        EXPECT_NEAR(at.y, want.y, 1e-9);
    }
    EXPECT_EQ(nodes.size(), 6u); // basins 1, 2, 3 and junctions 101, 102, 103, once each
    std::set<Link> made;
    std::map<std::int32_t, int> outgoing;
    for (const Record& link : links) {
        const auto from = sourceOf.at(link.Long("FromNodeID"));
        const auto to = sourceOf.at(link.Long("ToNodeID"));
        made.insert({link.Long("LinkType"), from, to});
        ++outgoing[link.Long("FromNodeID")];
        // One straight segment between the two nodes.
        ASSERT_EQ(link.shape.Points().size(), 2u);
        EXPECT_EQ(link.shape.Points()[1].x, junctionAt.at(to.second).x);
    }
    EXPECT_EQ(made, expected);
    for (const auto& [node, count] : outgoing)
        EXPECT_EQ(count, 1) << "node " << node; // a forest: one way down from every node
    // The L-shaped basin's link starts at its centroid, outside it.
    EXPECT_FALSE(geo::Geometry::MakePolygon({rings[2]})
                     .Contains(geo::Geometry::MakePoint(ShoelaceCentroid(rings[2]))));

    const auto renderer = MapLayer("WAMLink")->GetRenderer();
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->kind, platform::host::RendererKind::UniqueValue);
    EXPECT_EQ(renderer->field, "LinkType");
    ASSERT_EQ(renderer->values.size(), 2u);
    EXPECT_EQ(renderer->values[1].label, "Junction Link");
    EXPECT_EQ(renderer->values[1].symbol->color, (platform::host::Color{255, 0, 0, true}));
    EXPECT_EQ(MapLayer("WAMNode")->GetRenderer()->values[0].label, "Watershed Node");
    EXPECT_EQ(MapLayer("WAMNode")->DisplayField(), "SrcType");

    // A second run writes the schema afresh and adds its lines to the log.
    ui().WhenFormShows("frmInputs").Choose("CboInputs(0)", "WAMPoly").Press("cmdOK");
    Run("clsWAMSchemaGeneration");
    EXPECT_EQ(Output("WAMNode").size(), 6u);
    EXPECT_EQ(LogText(), block + block);
}

// The basins left "Null" in the layer dialog, as its defaults leave them.
TEST_F(NodeLinkSchema, WithoutBasinsOnlyJunctionsAndEscOrARedirectedLogWriteNothing)
{
    Run("clsWAMSchemaGeneration");
    EXPECT_EQ(Messages().back(), "Node/Link Schema Generation successfully completed!");
    for (const Record& node : Output("WAMNode"))
        EXPECT_EQ(node.Long("SrcType"), 2);
    EXPECT_EQ(Output("WAMLink").size(), 2u);
    EXPECT_EQ(LogText().rfind("Processing Junctions\n", 0), 0u);

    // Esc on the second junction: no message, and the schema of the first run stays as it was
    // (the emptying of the outputs is taken back with the rest of the run).
    const auto nodesBefore = Output("WAMNode").size();
    app().GetCancelTracker().ScheduleEscape(2);
    Run("clsWAMSchemaGeneration");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Output("WAMNode").size(), nodesBefore);
    EXPECT_EQ(Output("WAMLink").size(), 2u);

    // The log is not written through a link planted in the document's folder.
    namespace fs = std::filesystem;
    fs::remove(Folder() / "SchemaGeneration.log");
    {
        std::ofstream(Folder() / "elsewhere.txt") << "kept";
    }
    fs::create_symlink(Folder() / "elsewhere.txt", Folder() / "SchemaGeneration.log");
    Run("clsWAMSchemaGeneration");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].rfind("WAMSchemaGenerationWk:20003:The log " +
                                      (Folder() / "SchemaGeneration.log").string() +
                                      " cannot be opened:",
                                  0),
              0u);
    EXPECT_EQ(Messages()[1], "Error occurred while generating Node/Link Schema!");
    std::ifstream kept(Folder() / "elsewhere.txt");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(Output("WAMNode").size(), nodesBefore);
    EXPECT_EQ(Output("WAMLink").size(), 2u);
}

} // namespace
} // namespace tools::network
