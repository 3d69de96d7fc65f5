// Nerin Network Generation through the host: on the terrain chain's drainage lines, catchments
// and drainage points of a small DEM the test writes, compared with a plain graph of the lines
// (nodes = distinct line ends, edges = lines); and on hand-made GeoPackages for what it refuses.
#include "framework/common/dCollection.h"
#include "platform/analysis/Fill.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/testkit/Dem.h"
#include "tools/network/NetworkTestFixture.h"
#include "tools/network/modNetworkUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::network
{
namespace
{

using namespace testing_support;
using platform::com::Variant;
namespace utils = modNetworkUtils;

using Node = std::pair<double, double>;
Node NodeOf(const geo::Point& p) { return {std::round(p.x * 1e6), std::round(p.y * 1e6)}; }

class NerinNetworkGeneration : public NetworkCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    /// The terrain chain on a filled fractal DEM, to the drainage points.
    void RunTerrainChain()
    {
        auto dem = platform::testkit::FractalDem(40, 36, 11);
        platform::analysis::Fill(dem);
        AddGrid("NerinDEM", dem);
        for (const char* command :
             {"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro",
              "clsStreamSegmentlinePro", "clsDrainagePoint"}) {
            Run(command);
            ASSERT_EQ(Messages().size(), 1u) << command;
            ASSERT_NE(Messages()[0].find("successfully completed"), std::string::npos)
                << Messages()[0];
        }
    }

    std::shared_ptr<gdb::FeatureClass> OutputClass(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
};

TEST_F(NerinNetworkGeneration, TheNetworkEqualsThePlainGraphOfTheDrainageLines)
{
    RunTerrainChain();
    Run("clsNerinNetworkGen");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Nerin Network Generation successfully completed!"});

    const auto lineClass = OutputClass("DrainageLine");
    const auto junctionClass = OutputClass("NerinJunction");
    const auto edgeClass = OutputClass("NerinEdge");
    ASSERT_TRUE(lineClass && junctionClass && edgeClass);
    const auto lines = ReadAll(*lineClass);
    const auto catchments = ReadAll(*OutputClass("Catchment"));
    const auto points = ReadAll(*OutputClass("DrainagePoint"));
    const auto junctions = ReadAll(*junctionClass);
    const auto edges = ReadAll(*edgeClass);
    ASSERT_GT(lines.size(), 3u);

    // The plain graph: how many lines touch each node, and the line of each identifier.
    std::map<Node, int> degree;
    std::map<std::int32_t, const Record*> lineOf;
    for (const Record& line : lines) {
        ++degree[NodeOf(line.shape.Points().front())];
        ++degree[NodeOf(line.shape.Points().back())];
        lineOf[line.Long("NerinID")] = &line;
    }
    std::map<Node, const Record*> junctionAt;
    for (const Record& j : junctions)
        EXPECT_TRUE(junctionAt.emplace(NodeOf(j.shape.AsPoint()), &j).second) << "two junctions";
    ASSERT_EQ(junctionAt.size(), degree.size()); // one junction per node
    const auto junctionOf = [&](const geo::Point& p) { return junctionAt.at(NodeOf(p)); };
    std::map<std::int32_t, const Record*> catchmentOfGrid;
    for (const Record& c : catchments)
        catchmentOfGrid[c.Long("GridID")] = &c;

    std::set<Node> upstreamEnds;
    for (const Record& line : lines) {
        const geo::Point from = line.shape.Points().front(), to = line.shape.Points().back();
        upstreamEnds.insert(NodeOf(from));
        const Record& down = *junctionOf(to);
        const Record& catchment = *catchmentOfGrid.at(line.Long("GridID"));
        EXPECT_EQ(junctionOf(from)->Long("NextDownID"), down.Long("NERINID"));
        EXPECT_EQ(catchment.Long("JunctionID"), down.Long("NERINID"));
        EXPECT_EQ(line.Long("DrainID"), catchment.Long("NerinID"));
        const std::int32_t next = line.Long("NextDownID");
        EXPECT_EQ(
            catchment.Long("NextDownID"),
            next == -1 ? -1 : catchmentOfGrid.at(lineOf.at(next)->Long("GridID"))->Long("NerinID"));
    }
    for (const Record& point : points) {
        const Record& catchment = *catchmentOfGrid.at(point.Long("GridID"));
        EXPECT_EQ(point.Long("JunctionID"), catchment.Long("JunctionID"));
        EXPECT_EQ(point.Long("DrainID"), catchment.Long("NerinID"));
    }
    // Inlets, confluences and outlets by how many lines meet at the junction.
    for (const auto& [node, j] : junctionAt) {
        const bool single = degree.at(node) == 1;
        const bool upstream = upstreamEnds.count(node) > 0;
        const std::string type =
            single ? (upstream ? "Drainage Inlet" : "Drainage Outlet") : "Stream Confluence";
        EXPECT_EQ(j->values.at("FType").ToString(), type);
        EXPECT_EQ(j->Long("SchemaRole"), upstream && single ? 0 : 1);
        EXPECT_EQ(j->Long("AncillaryRole"), !upstream && single ? 2 : 0);
        EXPECT_EQ(j->Long("Enabled"), 1);
        if (!upstream && single) {
            EXPECT_EQ(j->Long("NextDownID"), -1);
        }
    }
    // One edge per line, on its line, with the line's grid code.
    ASSERT_EQ(edges.size(), lines.size());
    std::set<std::int32_t> nerinIds;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto edgePoints = edges[i].shape.Points(), linePoints = lines[i].shape.Points();
        ASSERT_EQ(edgePoints.size(), linePoints.size());
        for (std::size_t k = 0; k < edgePoints.size(); ++k)
            EXPECT_EQ(NodeOf(edgePoints[k]), NodeOf(linePoints[k]));
        EXPECT_EQ(edges[i].values.at("ReachCode").ToString(),
                  lines[i].values.at("GridID").ToString());
        EXPECT_EQ(edges[i].values.at("FType").ToString(), "Synthetic Channel");
        EXPECT_EQ(edges[i].Long("FlowDir"), 1);
        EXPECT_EQ(edges[i].Long("EdgeType"), 1);
        EXPECT_TRUE(nerinIds.insert(edges[i].Long("NerinID")).second);
    }

    // The network as stored, read again: no orphans, every edge from its line's start.
    const auto stored = gdb::Workspace::Open(edgeClass->GetWorkspace()->PathName());
    net::NetworkWorkspace reopened(stored);
    const auto network = reopened.Catalog().FindNetwork("Quellith");
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->OrphanJunctionIds().empty());
    EXPECT_GE(stored->OpenFeatureClass("Quellith_Junctions")->FindField("NerinID"), 0);
    EXPECT_TRUE(stored->OpenRelationshipClass("NerinJunctionHasCatchment"));
    const net::LogicalNetwork& logical = network->Logical();
    const std::int32_t edgeClassId = network->ClassByName("NerinEdge")->classId;
    ASSERT_EQ(logical.ElementCount(net::ElementType::Edge), std::int32_t(lines.size()));
    ASSERT_EQ(logical.ElementCount(net::ElementType::Junction), std::int32_t(degree.size()));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto eids = logical.ElementsOfFeature(net::ElementType::Edge, edgeClassId,
                                                    std::int32_t(edges[i].oid));
        ASSERT_EQ(eids.size(), 1u);
        EXPECT_EQ(logical.GetFlowDirection(eids[0]), net::FlowDirection::WithDigitized);
        const net::Point from = logical.JunctionPosition(logical.FromJunction(eids[0]));
        EXPECT_EQ(NodeOf({from.x, from.y}), NodeOf(lines[i].shape.Points().front()));
    }

    // The network is current; from each inlet the traces follow the NextDownID chain.
    const auto extension = Extension();
    const auto current = extension->Analysis().CurrentNetwork();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Name(), "Quellith");
    for (const Record& line : lines) {
        const geo::Point from = line.shape.Points().front();
        if (degree.at(NodeOf(from)) != 1)
            continue;
        std::set<std::int32_t> chain; // the junction NerinIDs down the chain
        chain.insert(junctionOf(from)->Long("NERINID"));
        std::int32_t steps = 0;
        const Record* at = &line;
        for (; at; ++steps) {
            chain.insert(junctionOf(at->shape.Points().back())->Long("NERINID"));
            const std::int32_t next = at->Long("NextDownID");
            at = next == -1 ? nullptr : lineOf.at(next);
        }
        const auto start = current->NearestJunction({from.x, from.y}, 1e-6);
        ASSERT_TRUE(start);
        utils::EidsPtr traced, tracedJunctions;
        ASSERT_TRUE(utils::TraceDownstream(start->eid, current, traced, tracedJunctions));
        std::set<std::int32_t> reached;
        for (net::Eid j : tracedJunctions->Ids()) {
            const net::Point p = current->Logical().JunctionPosition(j);
            reached.insert(junctionOf({p.x, p.y})->Long("NERINID"));
        }
        EXPECT_EQ(reached, chain);
        EXPECT_EQ(traced->Count(), steps);
        double cost = 0.0;
        ASSERT_TRUE(utils::FindDownstreamPath(start->eid, current, traced, tracedJunctions, cost));
        EXPECT_EQ(cost, steps);
        std::shared_ptr<framework::common::dCollection> ends;
        utils::FindFlowEndJunctions(start->eid, current, true, ends);
        ASSERT_NE(ends, nullptr);
        ASSERT_EQ(ends->Count(), 1);
        const net::Point end =
            current->Logical().JunctionPosition(ends->ReturnValues()[0].ToLong());
        EXPECT_EQ(junctionOf({end.x, end.y})->values.at("FType").ToString(), "Drainage Outlet");
    }
}

} // namespace
} // namespace tools::network
