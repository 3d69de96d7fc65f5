// The network procedures on a small network written by the test: two inlets meeting at a
// confluence, a complex edge split by a junction on it, a second way between the confluence and
// that junction (a loop), a lone junction beside the outlet and a part of its own. Their answers
// are compared with a plain breadth-first walk over the pieces the test made, and lengths with
// the pieces' lengths as drawn.
#include "framework/common/dCollection.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "tools/network/NetworkTestFixture.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/network/modUtilsFramework.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::network
{
namespace
{

using namespace testing_support;
namespace utils = modNetworkUtils;
using platform::com::Variant;

/// A piece of line between two junctions, as the test drew it, downstream.
struct Piece {
    std::string from, to;
    double length;
};

class NetworkUtils : public NetworkCommandTest
{
  protected:
    void SetUp() override
    {
        NetworkCommandTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "net.gpkg").string());
        // Junctions by name: inlets a and b, confluence c, split point s on the complex edge,
        // outlet o (a sink), lone l half a unit from o, and the separate part's p and q (q a
        // sink).
        const std::vector<std::pair<std::string, geo::Point>> junctions = {
            {"a", {0, 30}}, {"b", {20, 30}},  {"c", {10, 20}},  {"s", {10, 10}},
            {"o", {10, 0}}, {"l", {10.5, 0}}, {"p", {100, 30}}, {"q", {100, 0}}};
        std::vector<geo::Geometry> points;
        TestField roles{"AncillaryRole", gdb::FieldType::SmallInteger, {}};
        for (const auto& [name, at] : junctions) {
            points.push_back(At(at.x, at.y));
            roles.values.push_back(Variant(std::int16_t(name == "o" || name == "q" ? 2 : 0)));
            place[name] = at;
        }
        WriteClass(*workspace, "Hydro", "NerinJunction", points, {roles});
        // Lines, each digitised downstream; "Len" holds its whole length.
        const std::vector<geo::Geometry> lines = {
            Line({{0, 30}, {10, 20}}),           // a to c
            Line({{20, 30}, {10, 20}}),          // b to c
            Line({{10, 20}, {10, 10}, {10, 0}}), // c to o, split at s
            Line({{10, 20}, {0, 15}, {10, 10}}), // c to s the other way
            Line({{100, 30}, {100, 0}})};        // p to q
        TestField lengths{"Len", gdb::FieldType::Double, {}};
        for (const auto& line : lines)
            lengths.values.push_back(Variant(line.Length()));
        WriteClass(*workspace, "Hydro", "NerinEdge", lines, {lengths});
        pieces = {{"a", "c", std::sqrt(200.0)},
                  {"b", "c", std::sqrt(200.0)},
                  {"c", "s", 10.0},
                  {"s", "o", 10.0},
                  {"c", "s", 2 * std::sqrt(125.0)},
                  {"p", "q", 30.0}};

        networks = net::NetworkWorkspaces::Instance().Of(workspace);
        network = networks->CreateNetwork("Hydro", "Quellith", 0.01,
                                          {{"NerinEdge", net::FeatureType::ComplexEdge},
                                           {"NerinJunction", net::FeatureType::SimpleJunction}});
        for (net::Eid e : network->Logical().Elements(net::ElementType::Edge))
            networks->SetFlowDirection(*network, e, net::FlowDirection::WithDigitized);
        ShowLayer("Edges", *workspace, "NerinEdge");
        ShowLayer("Junctions", *workspace, "NerinJunction");
        ASSERT_TRUE(utils::SetCurrentNetwork(network));
    }

    net::Eid Junction(const std::string& name) const
    {
        const auto found = network->NearestJunction({place.at(name).x, place.at(name).y}, 1e-6);
        return found ? found->eid : 0;
    }
    std::string NameOf(net::Eid junction) const
    {
        const net::Point p = network->Logical().JunctionPosition(junction);
        for (const auto& [name, at] : place)
            if (at.x == p.x && at.y == p.y)
                return name;
        return "?";
    }
    std::set<std::string> Names(net::EnumNetEID& junctions) const
    {
        std::set<std::string> names;
        junctions.Reset();
        for (net::Eid j = junctions.Next(); j; j = junctions.Next())
            names.insert(NameOf(j));
        return names;
    }

    /// The plain walk: every junction reached downstream from one, and the pieces on the way.
    struct Walk {
        std::set<std::string> junctions;
        double length = 0.0;
        std::size_t pieces = 0;
    };
    Walk Downstream(const std::string& from) const
    {
        Walk walk{{from}};
        std::deque<std::string> queue{from};
        std::set<std::size_t> taken;
        while (!queue.empty()) {
            const std::string at = queue.front();
            queue.pop_front();
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (pieces[i].from != at || !taken.insert(i).second)
                    continue;
                walk.length += pieces[i].length;
                ++walk.pieces;
                if (walk.junctions.insert(pieces[i].to).second)
                    queue.push_back(pieces[i].to);
            }
        }
        return walk;
    }
    /// The fewest pieces from one junction to another, following the flow or not.
    int Steps(const std::string& from, const std::string& to, bool downstreamOnly) const
    {
        std::map<std::string, int> steps{{from, 0}};
        std::deque<std::string> queue{from};
        while (!queue.empty()) {
            const std::string at = queue.front();
            queue.pop_front();
            for (const Piece& piece : pieces) {
                for (const auto& [here, there] :
                     {std::pair(piece.from, piece.to), std::pair(piece.to, piece.from)}) {
                    if (here != at || (downstreamOnly && here != piece.from) || steps.count(there))
                        continue;
                    steps[there] = steps[at] + 1;
                    queue.push_back(there);
                }
            }
        }
        return steps.count(to) ? steps.at(to) : -1;
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<net::NetworkWorkspace> networks;
    std::shared_ptr<net::GeometricNetwork> network;
    std::map<std::string, geo::Point> place;
    std::vector<Piece> pieces;
};

TEST_F(NetworkUtils, TracesPathsAndEndsEqualThePlainWalk)
{
    for (const std::string from : {"a", "b", "c", "s", "p"}) {
        SCOPED_TRACE(from);
        const Walk walk = Downstream(from);
        utils::EidsPtr edges, junctions;
        ASSERT_TRUE(utils::TraceDownstream(Junction(from), network, edges, junctions));
        EXPECT_EQ(Names(*junctions), walk.junctions);
        EXPECT_EQ(std::size_t(edges->Count()), walk.pieces);

        // The weighted sum of the whole lengths is the length of the pieces traced.
        framework::common::dCollection indices;
        const auto& lines = *network->ClassByName("NerinEdge");
        indices.Add(Variant(workspace->OpenFeatureClass("NerinEdge")->FindField("Len")),
                    std::to_string(lines.classId));
        bool failed = false;
        EXPECT_NEAR(utils::GetNetworkElementsStatistic(edges.get(), net::ElementType::Edge, network,
                                                       &indices, 1, true, failed),
                    walk.length, 1e-9);
        EXPECT_FALSE(failed);

        double cost = 0.0;
        ASSERT_TRUE(utils::FindDownstreamPath(Junction(from), network, edges, junctions, cost));
        const std::string sink = from == "p" ? "q" : "o";
        EXPECT_EQ(cost, Steps(from, sink, true));
        EXPECT_EQ(edges->Count(), Steps(from, sink, true));
        std::shared_ptr<framework::common::dCollection> ends;
        utils::FindFlowEndJunctions(Junction(from), network, false, ends);
        ASSERT_NE(ends, nullptr);
        ASSERT_EQ(ends->Count(), 1);
        EXPECT_EQ(NameOf(ends->GetValue(std::to_string(Junction(sink))).ToLong()), sink);
    }
    // An end that is its own end is the one answer; none of the ends is a source.
    std::shared_ptr<framework::common::dCollection> ends;
    utils::FindFlowEndJunctions(Junction("o"), network, true, ends);
    ASSERT_NE(ends, nullptr);
    EXPECT_EQ(ends->ReturnKeys(), std::vector<std::string>{std::to_string(Junction("o"))});
    utils::FindFlowEndJunctions(Junction("l"), network, true, ends);
    ASSERT_NE(ends, nullptr);
    EXPECT_EQ(ends->Count(), 0); // l is no sink
    utils::FindFlowEndJunctions(999, network, false, ends);
    EXPECT_EQ(ends, nullptr);

    // Against the flow too, the path between two junctions is the shortest.
    for (const auto& [from, to] : {std::pair("a", "b"), std::pair("o", "a"), std::pair("s", "b")}) {
        utils::EidsPtr edges, junctions;
        double cost = 0.0;
        ASSERT_TRUE(utils::FindPathBetweenJunctions(Junction(from), Junction(to), network, edges,
                                                    junctions, cost));
        EXPECT_EQ(cost, Steps(from, to, false)) << from << " to " << to;
    }
}

TEST_F(NetworkUtils, ElementsAndFeaturesFindEachOther)
{
    auto edges = workspace->OpenFeatureClass("NerinEdge");
    const auto split = edges->GetFeature(3); // c to o, split at s
    const auto eids = utils::GetFeatureEIDs(*split, net::ElementType::Edge);
    ASSERT_EQ(eids->Count(), 2);
    EXPECT_EQ(utils::GetFeatureEID(*split, net::ElementType::Edge), eids->Ids()[0]);
    // Each piece: its own line, half of the feature's length, its feature back by its id.
    for (net::Eid e : eids->Ids()) {
        const geo::Geometry piece = modUtilsFramework::GetEdgeElementGeometry(e, network);
        EXPECT_DOUBLE_EQ(piece.Length(), 10.0);
        ASSERT_NE(piece.GetSpatialReference(), nullptr);
        EXPECT_DOUBLE_EQ(utils::GetEdgeElementLengthRatio(e, network), 0.5);
        utils::NetworkPtr none;
        const auto feature = utils::GetFeatureByEID(e, net::ElementType::Edge, none);
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(feature->OID(), 3);
        EXPECT_EQ(none, network); // the current network, handed back
    }
    const auto first = modUtilsFramework::GetEdgeElementGeometry(eids->Ids()[0], network);
    EXPECT_EQ(first.Points().front().y, 20.0);
    EXPECT_EQ(first.Points().back().y, 10.0);
    EXPECT_EQ(utils::GetEdgeEndJunction(eids->Ids()[0], *network, true), Junction("c"));
    EXPECT_EQ(utils::GetEdgeEndJunction(eids->Ids()[0], *network, false), Junction("s"));

    // A class in no network gives 0 without the extension.
    const auto plain = WriteClass(*workspace, "", "Plain", {At(0, 0)});
    EXPECT_EQ(utils::GetFeatureEID(*plain->GetFeature(1), net::ElementType::Junction), 0);
    EXPECT_EQ(utils::GetFeatureEIDs(*plain->GetFeature(1), net::ElementType::Junction)->Count(), 0);

    // The lone junction is not connected; the outlet within a unit of it is.
    EXPECT_FALSE(utils::IsConnectedJunction(Junction("l"), network.get()));
    EXPECT_FALSE(utils::IsConnectedJunction(Junction("l"), nullptr));
    EXPECT_EQ(utils::FindConnectedCoincidentJunction(Junction("l"), network), Junction("o"));
    EXPECT_EQ(utils::FindConnectedCoincidentJunction(Junction("c"), network), Junction("c"));
}

TEST_F(NetworkUtils, ProceduresReportWhatStopsThem)
{
    auto& state = shell::Quellith9Context::Instance().errState;
    // A network of a name that differs in case only is not the current one.
    const auto other = std::make_shared<net::GeometricNetwork>("QUELLITH", "Hydro", 0.01, 99);
    EXPECT_FALSE(utils::IsCurrentNetwork(*other));
    EXPECT_TRUE(utils::IsCurrentNetwork(*network));
    utils::EidsPtr edges, junctions;
    double cost = 0.0;
    EXPECT_FALSE(utils::FindDownstreamPath(Junction("a"), other, edges, junctions, cost));
    EXPECT_EQ(state.number, 101);
    EXPECT_EQ(state.description, "pGN is not current network");
    EXPECT_FALSE(utils::TraceDownstream(999, network, edges, junctions));
    EXPECT_EQ(state.number, 103);
    EXPECT_EQ(state.description, "Could not create Junction Flag");
    // A weight the extension names but the network lacks stops the solver.
    Extension()->Analysis().junctionWeightName = "Missing";
    EXPECT_FALSE(utils::TraceDownstream(Junction("a"), network, edges, junctions));
    EXPECT_EQ(state.number, 104);
    EXPECT_EQ(state.description, "Could not initialize trace flow solver");
    Extension()->Analysis().junctionWeightName.clear();

    ASSERT_TRUE(utils::TraceDownstream(Junction("a"), network, edges, junctions));
    utils::EidsPtr foreign, ignored;
    ASSERT_TRUE(utils::SetCurrentNetwork(other));
    framework::common::dCollection indices;
    framework::common::dCollection none;
    none.Add(Variant(std::int32_t(0)), std::to_string(network->ClassByName("NerinEdge")->classId));
    auto empty = std::make_shared<net::EnumNetEID>(network->Logical(), net::ElementType::Edge,
                                                   std::vector<net::Eid>{});
    auto elsewhere = std::make_shared<net::EnumNetEID>(other->Logical(), net::ElementType::Edge,
                                                       std::vector<net::Eid>{1});
    struct Case {
        net::EnumNetEID* eids;
        utils::NetworkPtr on;
        const framework::common::dCollection* indices;
        std::int32_t number; // 0: no failure, the answer 0
        const char* text;
    };
    const Case cases[] = {
        {edges.get(), nullptr, &indices, 101, "pGN not specified"},
        {nullptr, network, &indices, 102, "pNetEIDs not specified"},
        {empty.get(), network, &indices, 103, "Element Count = 0"},
        {elsewhere.get(), network, &indices, 104,
         "Element Network and Given Geometric Network Do Not Match"},
        {edges.get(), network, nullptr, 105, "FieldIndices not specified"},
        {edges.get(), network, &indices, 0, ""}, // no class has an index
        {edges.get(), network, &none, 0, ""},    // an index of 0 counts for none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        state = {};
        bool failed = false;
        EXPECT_EQ(utils::GetNetworkElementsStatistic(c.eids, net::ElementType::Edge, c.on,
                                                     c.indices, 1, false, failed),
                  0.0);
        EXPECT_EQ(failed, c.number != 0);
        EXPECT_EQ(state.number, c.number);
        EXPECT_EQ(state.description, c.text);
    }
}

} // namespace
} // namespace tools::network
