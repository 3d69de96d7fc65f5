// Nerin Network Generation through the host: on the terrain chain's drainage lines, catchments
// and drainage points of a small DEM the test writes, compared with a plain graph of the lines
// (nodes = distinct line ends, edges = lines); and on hand-made GeoPackages for what it refuses.
#include "framework/common/dCollection.h"
#include "platform/analysis/Fill.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/testkit/Dem.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/NetworkTestFixture.h"
#include "tools/network/modNetworkUtils.h"

#include <cmath>
#include <filesystem>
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
// Coordinates are rounded to a millionth of a map unit, so ends that differ by floating point
// noise become the same map key: 10.0000001 and 10.0 both give 10000000. Geometry comparisons in
// the first test go through this function and not through raw doubles.
Node NodeOf(const geo::Point& p) { return {std::round(p.x * 1e6), std::round(p.y * 1e6)}; }

class NerinNetworkGeneration : public NetworkCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    /// The terrain chain on a filled fractal DEM, to the drainage points.
    void RunTerrainChain()
    {
        auto dem = platform::testkit::FractalDem(40, 36, 11);
        // Filling has to come before AddGrid, because the grid is handed on as it stands then.
        // Sinks left in the terrain would end flow paths inside it instead of at its border.
        platform::analysis::Fill(dem);
        AddGrid("NerinDEM", dem);
        // The order matters, since commands further down the list work on the grids and layers
        // that earlier ones left in the map. The list ends with the drainage points, the last
        // input the network generation needs.
        for (const char* command :
             {"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro",
              "clsStreamSegmentlinePro", "clsDrainagePoint"}) {
            Run(command);
            // Exactly one message after each of the eight runs means Messages() holds what the
            // latest run said, not a growing log. A command that stops with an error fails here
            // under its own name, before a later one trips over its absent output.
            ASSERT_EQ(Messages().size(), 1u) << command;
            ASSERT_NE(Messages()[0].find("successfully completed"), std::string::npos)
                << Messages()[0];
        }
    }

    // Goes from the layer in the map to its source and opens the class there by path, so the test
    // reads what was stored. The result is null when the map has no layer of that name.
    std::shared_ptr<gdb::FeatureClass> OutputClass(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
};

// The expected values come from the line ends and the identifier columns alone. The test checks
// the written attributes first, then the stored network, then traces over the current network, and
// the later parts reuse the maps built at the start.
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
    // With three lines or fewer the graph could be a single confluence, which the hand-made data
    // below covers already.
    ASSERT_GT(lines.size(), 3u);

    // The plain graph: how many lines touch each node, and the line of each identifier.
    std::map<Node, int> degree;
    // The maps hold addresses of records inside the vectors read above. Those vectors are const
    // and outlive the maps, so the pointers stay valid.
    std::map<std::int32_t, const Record*> lineOf;
    for (const Record& line : lines) {
        // Each line adds one at both of its ends. Three lines meeting in a Y give four nodes, with
        // degree 3 in the middle and 1 at the other ends.
        ++degree[NodeOf(line.shape.Points().front())];
        ++degree[NodeOf(line.shape.Points().back())];
        lineOf[line.Long("NerinID")] = &line;
    }
    std::map<Node, const Record*> junctionAt;
    // The insertion fails when a node already has a junction, which is how a doubled junction
    // shows up.
    for (const Record& j : junctions)
        EXPECT_TRUE(junctionAt.emplace(NodeOf(j.shape.AsPoint()), &j).second) << "two junctions";
    ASSERT_EQ(junctionAt.size(), degree.size()); // one junction per node
    // A line end without a junction makes at() throw and fails the test. Together with the equal
    // sizes above, this gives exactly one junction for each node and none elsewhere.
    const auto junctionOf = [&](const geo::Point& p) { return junctionAt.at(NodeOf(p)); };
    // GridID is the key shared by a line, its catchment and its drainage point. The NerinID values
    // are counted separately in each class and can't be used for this match.
    std::map<std::int32_t, const Record*> catchmentOfGrid;
    for (const Record& c : catchments)
        catchmentOfGrid[c.Long("GridID")] = &c;

    // This set must be complete before the junction types are checked below, because an outlet is
    // recognised by no line starting there.
    std::set<Node> upstreamEnds;
    for (const Record& line : lines) {
        const geo::Point from = line.shape.Points().front(), to = line.shape.Points().back();
        upstreamEnds.insert(NodeOf(from));
        const Record& down = *junctionOf(to);
        const Record& catchment = *catchmentOfGrid.at(line.Long("GridID"));
        // Lines run downstream, so the junction at the first point names the one at the last point
        // as its next. The catchment of the line is tied to that same lower junction.
        EXPECT_EQ(junctionOf(from)->Long("NextDownID"), down.Long("NERINID"));
        EXPECT_EQ(catchment.Long("JunctionID"), down.Long("NERINID"));
        EXPECT_EQ(line.Long("DrainID"), catchment.Long("NerinID"));
        const std::int32_t next = line.Long("NextDownID");
        EXPECT_EQ(
            catchment.Long("NextDownID"),
            next == -1 ? -1 : catchmentOfGrid.at(lineOf.at(next)->Long("GridID"))->Long("NerinID"));
    }
    // A drainage point has no line of its own to follow, so its identifiers are checked against
    // the catchment with the same GridID.
    for (const Record& point : points) {
        const Record& catchment = *catchmentOfGrid.at(point.Long("GridID"));
        EXPECT_EQ(point.Long("JunctionID"), catchment.Long("JunctionID"));
        EXPECT_EQ(point.Long("DrainID"), catchment.Long("NerinID"));
    }
    // Inlets, confluences and outlets by how many lines meet at the junction.
    for (const auto& [node, j] : junctionAt) {
        // Only nodes touched by one line can be inlets or outlets. With two or more lines the type
        // is a confluence, even where two lines simply follow each other or both end at the same
        // place.
        const bool single = degree.at(node) == 1;
        const bool upstream = upstreamEnds.count(node) > 0;
        const std::string type =
            single ? (upstream ? "Drainage Inlet" : "Drainage Outlet") : "Stream Confluence";
        EXPECT_EQ(j->values.at("FType").ToString(), type);
        // The two roles single out opposite ends of the network: SchemaRole is 0 at inlets and 1
        // elsewhere, while AncillaryRole is 2 at outlets and 0 elsewhere.
        EXPECT_EQ(j->Long("SchemaRole"), upstream && single ? 0 : 1);
        EXPECT_EQ(j->Long("AncillaryRole"), !upstream && single ? 2 : 0);
        EXPECT_EQ(j->Long("Enabled"), 1);
        if (!upstream && single) {
            EXPECT_EQ(j->Long("NextDownID"), -1);
        }
    }
    // One edge per line, on its line, with the line's grid code.
    ASSERT_EQ(edges.size(), lines.size());
    // NerinID has to be unique among the edges, so a repeated value makes the insertion below
    // report false.
    std::set<std::int32_t> nerinIds;
    // Edges and lines are paired by index, which holds the run to creating the edges in the order
    // in which the lines are read.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto edgePoints = edges[i].shape.Points(), linePoints = lines[i].shape.Points();
        ASSERT_EQ(edgePoints.size(), linePoints.size());
        for (std::size_t k = 0; k < edgePoints.size(); ++k)
            EXPECT_EQ(NodeOf(edgePoints[k]), NodeOf(linePoints[k]));
        // Both values are compared as text, so the two fields need not have the same type.
        EXPECT_EQ(edges[i].values.at("ReachCode").ToString(),
                  lines[i].values.at("GridID").ToString());
        EXPECT_EQ(edges[i].values.at("FType").ToString(), "Synthetic Channel");
        EXPECT_EQ(edges[i].Long("FlowDir"), 1);
        EXPECT_EQ(edges[i].Long("EdgeType"), 1);
        EXPECT_TRUE(nerinIds.insert(edges[i].Long("NerinID")).second);
    }

    // The network as stored, read again: no orphans, every edge from its line's start.
    const auto stored = gdb::Workspace::Open(edgeClass->GetWorkspace()->PathName());
    // A separate NetworkWorkspace on the stored geodatabase is used here, so the checks don't lean
    // on the network object the run made current.
    net::NetworkWorkspace reopened(stored);
    const auto network = reopened.Catalog().FindNetwork("Quellith");
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->OrphanJunctionIds().empty());
    // FindField gives a negative number for a field that isn't there, so zero or more means the
    // orphan junction class did get its NerinID.
    EXPECT_GE(stored->OpenFeatureClass("Quellith_Junctions")->FindField("NerinID"), 0);
    EXPECT_TRUE(stored->OpenRelationshipClass("NerinJunctionHasCatchment"));
    const net::LogicalNetwork& logical = network->Logical();
    const std::int32_t edgeClassId = network->ClassByName("NerinEdge")->classId;
    // A complex edge feature may own several edge elements, one for each stretch between
    // junctions. Equal counts show that no line was split, which fits lines that meet only at
    // their ends.
    ASSERT_EQ(logical.ElementCount(net::ElementType::Edge), std::int32_t(lines.size()));
    ASSERT_EQ(logical.ElementCount(net::ElementType::Junction), std::int32_t(degree.size()));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto eids = logical.ElementsOfFeature(net::ElementType::Edge, edgeClassId,
                                                    std::int32_t(edges[i].oid));
        ASSERT_EQ(eids.size(), 1u);
        // The flow direction says little without the digitised direction, so both are checked: the
        // element starts at the line's first point and flows along it, which makes the last point
        // the downstream end.
        EXPECT_EQ(logical.GetFlowDirection(eids[0]), net::FlowDirection::WithDigitized);
        const net::Point from = logical.JunctionPosition(logical.FromJunction(eids[0]));
        EXPECT_EQ(NodeOf({from.x, from.y}), NodeOf(lines[i].shape.Points().front()));
    }

    // The network is current; from each inlet the traces follow the NextDownID chain.
    const auto extension = Extension();
    const auto current = extension->Analysis().CurrentNetwork();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Name(), "Quellith");
    // Traces start at the inlets. A line whose first node has a higher degree begins at a
    // confluence, and its stretch is covered by the traces coming from above.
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
        // The trace returns element identifiers, not features, so each one is turned back into a
        // junction record through its position.
        for (net::Eid j : tracedJunctions->Ids()) {
            const net::Point p = current->Logical().JunctionPosition(j);
            reached.insert(junctionOf({p.x, p.y})->Long("NERINID"));
        }
        EXPECT_EQ(reached, chain);
        // Since each line is one edge element, the number of traced edges must equal the number of
        // lines walked.
        EXPECT_EQ(traced->Count(), steps);
        double cost = 0.0;
        ASSERT_TRUE(utils::FindDownstreamPath(start->eid, current, traced, tracedJunctions, cost));
        // The path cost counts one for each edge passed, so it equals the step count and not a
        // length.
        EXPECT_EQ(cost, steps);
        std::shared_ptr<framework::common::dCollection> ends;
        utils::FindFlowEndJunctions(start->eid, current, true, ends);
        ASSERT_NE(ends, nullptr);
        // Water from one inlet can leave the network in one place only. That end must also carry
        // the outlet type, which needs a node touched by a single line.
        ASSERT_EQ(ends->Count(), 1);
        const net::Point end =
            current->Logical().JunctionPosition(ends->ReturnValues()[0].ToLong());
        EXPECT_EQ(junctionOf({end.x, end.y})->values.at("FType").ToString(), "Drainage Outlet");
    }
}

} // namespace
} // namespace tools::network

namespace tools::network
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

/// Three drainage lines meeting at (10, 10), their catchments and drainage points, written by
/// the test into the geodatabase beside the document, where the outputs go too.
class HandMadeDrainage : public NetworkCommandTest
{
  protected:
    // StorePath is virtual, so a derived fixture decides here where the data goes, and an empty
    // path skips the test before its body runs. The base SetUp must come first, because the folder
    // and the manager used below belong to it.
    void SetUp() override
    {
        NetworkCommandTest::SetUp();
        path = StorePath();
        if (path.empty())
            GTEST_SKIP() << "no PostgreSQL server (scripts/with-test-database.sh)";
        auto workspace = gdb::Workspace::Create(path);
        // The identifier tables the framework gives the geodatabase it makes.
        Manager()->CreateUniqueIdTables(workspace, "NERINIDTABLE", "LAYERKEYTABLE", "LAYERKEY",
                                        "NERINID", "LAYERNAME", "");
        // The integer fields get integer variants through this helper. The lines' NextDownID is a
        // Double field and takes its values from nextDowns, which holds doubles.
        const auto V = [](std::int32_t v) { return Variant(v); };
        // Each line is drawn from its upper to its lower end, and the first two end where the
        // third starts. Its NerinID values differ from the catchments' 21 to 23 and from the
        // GridIDs 1 to 3, so mixing up two identifiers gives a visibly wrong number.
        WriteClass(
            *workspace, "", "DrainageLine",
            {Line({{0, 20}, {10, 10}}), Line({{20, 20}, {10, 10}}), Line({{10, 10}, {10, 0}})},
            {{"NerinID", gdb::FieldType::Integer, {V(11), V(12), V(13)}},
             {"GridID", gdb::FieldType::Integer, lineGrids},
             {"DrainID", gdb::FieldType::Integer, {}},
             {"NextDownID", gdb::FieldType::Double, nextDowns}});
        // JunctionID is given no values and stays null until a run fills it, which later tests use
        // to tell a class that was written to from one that wasn't.
        WriteClass(*workspace, "", "Catchment",
                   {geo::Geometry::MakePolygon(geo::Envelope{0, 10, 10, 20}),
                    geo::Geometry::MakePolygon(geo::Envelope{10, 10, 20, 20}),
                    geo::Geometry::MakePolygon(geo::Envelope{0, 0, 20, 10})},
                   {{"NerinID", gdb::FieldType::Integer, {V(21), V(22), V(23)}},
                    {"GridID", gdb::FieldType::Integer, catchmentGrids},
                    {"JunctionID", gdb::FieldType::Integer, {}},
                    {"NextDownID", gdb::FieldType::Integer, {}}});
        // Each point lies inside the catchment with its GridID, close to the lower end of the
        // matching line.
        WriteClass(*workspace, "", "DrainagePoint", {At(9, 11), At(11, 11), At(10, 1)},
                   {{"GridID", gdb::FieldType::Integer, {V(1), V(2), V(3)}},
                    {"DrainID", gdb::FieldType::Integer, {}},
                    {"JunctionID", gdb::FieldType::Integer, {}}});
        for (const char* name : {"DrainageLine", "Catchment", "DrainagePoint"})
            ShowLayer(name, *workspace, name);
    }

    /// Where the drainage data and the outputs are.
    virtual std::string StorePath() { return (Folder() / "terrain.gpkg").string(); }

    /// The network of the three lines as the generation leaves it: an inlet at each upper end,
    /// the confluence, the outlet, each junction's next one down.
    void ExpectTheConfluenceNetwork() const
    {
        auto workspace = gdb::Workspace::Open(path);
        std::map<std::pair<double, double>, Record> junctions;
        // The key is complete before the record is moved, because std::move is just a cast and the
        // move itself happens inside emplace. The keys are exact doubles, so the junctions must
        // lie precisely on the line ends for the lookups below.
        for (Record& r : ReadAll(*workspace->OpenFeatureClass("NerinJunction")))
            junctions.emplace(std::pair(r.shape.AsPoint().x, r.shape.AsPoint().y), std::move(r));
        // Three lines have six ends, and three of them share (10, 10), which leaves four distinct
        // places.
        ASSERT_EQ(junctions.size(), 4u);
        const Record& outlet = junctions.at({10, 0});
        const Record& confluence = junctions.at({10, 10});
        EXPECT_EQ(outlet.values.at("FType").ToString(), "Drainage Outlet");
        EXPECT_EQ(outlet.Long("AncillaryRole"), 2);
        EXPECT_EQ(outlet.Long("NextDownID"), -1);
        EXPECT_EQ(confluence.values.at("FType").ToString(), "Stream Confluence");
        EXPECT_EQ(confluence.Long("NextDownID"), outlet.Long("NERINID"));
        EXPECT_EQ(junctions.at({0, 20}).values.at("FType").ToString(), "Drainage Inlet");
        EXPECT_EQ(junctions.at({0, 20}).Long("SchemaRole"), 0);
        EXPECT_EQ(junctions.at({20, 20}).Long("NextDownID"), confluence.Long("NERINID"));
        // Both upper catchments drain to the confluence and the lower one to the outlet, so three
        // catchments give two distinct identifiers.
        std::set<std::int64_t> junctionIds;
        for (const Record& r : ReadAll(*workspace->OpenFeatureClass("Catchment")))
            junctionIds.insert(r.Long("JunctionID"));
        EXPECT_EQ(junctionIds,
                  (std::set<std::int64_t>{confluence.Long("NERINID"), outlet.Long("NERINID")}));
    }

    /// What the run leaves in the geodatabase: the features of the outputs, and the
    /// identifiers written into the inputs.
    struct Left {
        std::int64_t edges, junctions;
        std::vector<Variant> drainIds, junctionIds;
        bool operator==(const Left& o) const
        {
            // The values are compared row by row in reading order, as text. Null and empty
            // variants count as equal, so a field that was not filled looks the same however it is
            // read.
            const auto same = [](const std::vector<Variant>& a, const std::vector<Variant>& b) {
                if (a.size() != b.size())
                    return false;
                const auto text = [](const Variant& v) {
                    return v.IsNull() || v.IsEmpty() ? std::string("<Null>") : v.ToString();
                };
                for (std::size_t i = 0; i < a.size(); ++i)
                    if (text(a[i]) != text(b[i]))
                        return false;
                return true;
            };
            return edges == o.edges && junctions == o.junctions && same(drainIds, o.drainIds) &&
                   same(junctionIds, o.junctionIds);
        }
    };
    Left WhatIsLeft() const
    {
        auto workspace = gdb::Workspace::Open(path);
        // A class that doesn't exist counts as zero features. This lets the state before a first
        // run be compared with the state after a failed one, but tests that care about the class
        // itself must ask for it separately.
        const auto count = [&](const char* name) {
            return workspace->Exists(name, gdb::DatasetType::FeatureClass)
                       ? workspace->OpenFeatureClass(name)->FeatureCount()
                       : 0;
        };
        Left left{count("NerinEdge"), count("NerinJunction"), {}, {}};
        for (const Record& r : ReadAll(*workspace->OpenFeatureClass("DrainageLine")))
            left.drainIds.push_back(r.values.at("DrainID"));
        for (const Record& r : ReadAll(*workspace->OpenFeatureClass("Catchment")))
            left.junctionIds.push_back(r.values.at("JunctionID"));
        return left;
    }

    // Set once in SetUp and used to open the geodatabase anew for each check.
    std::string path;
    // The lines and the catchments below pair up by position through equal codes. The lists are
    // members so that a test can write a second class with the same codes.
    std::vector<Variant> lineGrids{Variant(1), Variant(2), Variant(3)};
    std::vector<Variant> nextDowns{Variant(13.0), Variant(13.0), Variant(-1.0)};
    std::vector<Variant> catchmentGrids{Variant(1), Variant(2), Variant(3)};
};

TEST_F(HandMadeDrainage, ALoneConfluenceGivesInletsAConfluenceAndAnOutlet)
{
    Run("clsNerinNetworkGen");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Nerin Network Generation successfully completed!"});
    ExpectTheConfluenceNetwork();
}

// The same data and outputs in a PostgreSQL schema, and the network read back afresh.
class HandMadeDrainageOnPostgres : public HandMadeDrainage
{
  protected:
    // SetUp calls this before any data is written. Pointing the vector location at the same store
    // keeps the outputs together with the inputs, which the network needs; without a server the
    // path is empty, the location stays as it is and the test is skipped.
    std::string StorePath() override
    {
        const std::string store = stores.Path(gdb::WorkspaceKind::MultiUserDatabase, "terrain");
        if (!store.empty())
            Manager()->SetVectorLocation(shell::Quellith9Context::Instance().sConfigName, store);
        return store;
    }
    gdb::testing_support::TestWorkspaces stores;
};

TEST_F(HandMadeDrainageOnPostgres, TheNetworkIsBuiltAndReadBack)
{
    Run("clsNerinNetworkGen");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Nerin Network Generation successfully completed!"});
    ExpectTheConfluenceNetwork();

    // The workspaces registry is one shared instance that the run has used as well. Without the
    // reset, the lookup could be answered from memory and would say nothing about what the
    // database holds.
    net::NetworkWorkspaces::Instance().Reset();
    const auto network = net::NetworkWorkspaces::Instance()
                             .Of(gdb::Workspace::Open(path))
                             ->Catalog()
                             .FindNetwork("Quellith");
    ASSERT_TRUE(network);
    EXPECT_EQ(network->Logical().ElementCount(net::ElementType::Edge), 3);
    // The orphan junction of the empty network's build aside, one junction per line end.
    EXPECT_GE(network->Logical().ElementCount(net::ElementType::Junction), 4);
}

// The requests through the framework's own layer dialog, answered as scripted.
class HandMadeDrainageInTheDialog : public HandMadeDrainage
{
  protected:
    bool WithFrameworkDialog() const override { return true; }
};

// The data management command binds the catchment tag of the map to a second copy of the
// catchments; the generation's layer dialog then offers that copy, and its OK writes there.
TEST_F(HandMadeDrainageInTheDialog, TheDataManagementChoicesAreWhatTheGenerationUses)
{
    auto workspace = gdb::Workspace::Open(path);
    // The polygons and GridIDs repeat those of Catchment, but the NerinIDs are 31 to 33 instead of
    // 21 to 23. Each identifier written later therefore tells which of the two classes was used.
    WriteClass(*workspace, "", "Basins",
               {geo::Geometry::MakePolygon(geo::Envelope{0, 10, 10, 20}),
                geo::Geometry::MakePolygon(geo::Envelope{10, 10, 20, 20}),
                geo::Geometry::MakePolygon(geo::Envelope{0, 0, 20, 10})},
               {{"NerinID", gdb::FieldType::Integer, {Variant(31), Variant(32), Variant(33)}},
                {"GridID", gdb::FieldType::Integer, catchmentGrids},
                {"JunctionID", gdb::FieldType::Integer, {}},
                {"NextDownID", gdb::FieldType::Integer, {}}});
    ShowLayer("Basins", *workspace, "Basins");
    const Left before = WhatIsLeft();
    // The answers have to be queued before Run, since the form is shown and closed while the
    // command is running.
    ui().WhenFormShows("frmInputs").Choose("CboInputs(1)", "Basins").Press("cmdOK");
    Run("clsDataMgmtNet");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(WhatIsLeft(), before); // nothing written

    // No layer is chosen this time. Pressing OK accepts what the dialog offers, so the result
    // depends on the choice made by the earlier command.
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    Run("clsNerinNetworkGen");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Nerin Network Generation successfully completed!"});
    workspace = gdb::Workspace::Open(path);
    for (const Record& r : ReadAll(*workspace->OpenFeatureClass("Catchment")))
        EXPECT_TRUE(r.values.at("JunctionID").IsNull()) << "the catchment bound no more";
    std::set<std::int64_t> downstreamBasins;
    // Basins 31 and 32 both lead to 33, because their lines flow into the line with GridID 3.
    // Basin 33 has nothing below it and gets -1, so two distinct values remain.
    for (const Record& r : ReadAll(*workspace->OpenFeatureClass("Basins"))) {
        EXPECT_FALSE(r.values.at("JunctionID").IsNull());
        downstreamBasins.insert(r.Long("NextDownID"));
    }
    EXPECT_EQ(downstreamBasins, (std::set<std::int64_t>{-1, 33}));
    // The lines' DrainID is the NerinID of the basins now.
    std::set<std::int64_t> drains;
    for (const Record& r : ReadAll(*workspace->OpenFeatureClass("DrainageLine")))
        drains.insert(r.Long("DrainID"));
    EXPECT_EQ(drains, (std::set<std::int64_t>{31, 32, 33}));
}

TEST_F(HandMadeDrainage, BadInputSaysWhyAndKeepsNothingOfThePass)
{
    // Each case spoils one thing in otherwise good data and names the message the worker must give
    // for it.
    struct Case {
        std::string name;
        std::function<void(gdb::Workspace&)> spoil;
        std::string message;
    };
    const auto setValue = [](const char* className, std::int64_t oid, const char* field,
                             Variant value) {
        // The captures are copies, so the function can run after setValue has returned. The two
        // names are pointers to string literals, which live as long as the program.
        return [=](gdb::Workspace& workspace) {
            auto row = workspace.OpenFeatureClass(className)->GetFeature(oid);
            row->SetValue(field, value);
            row->Store();
        };
    };
    // The replaced values are chosen to match nothing: no line has GridID 7, which leaves the
    // lines' code 2 without a catchment, and the NerinIDs of the lines are 11 to 13, so 99 leads
    // nowhere.
    const Case cases[] = {
        {"Null grid code", setValue("DrainageLine", 2, "GridID", Variant::Null()),
         "Null value found for GridID in DrainageLine,Operation cancelled!"},
        {"Null next line", setValue("DrainageLine", 1, "NextDownID", Variant::Null()),
         "Null value found for NextDownID in DrainageLine,Operation cancelled!"},
        {"no catchment of the grid code", setValue("Catchment", 2, "GridID", Variant(7)),
         "Mismatch in GridID,Operation cancelled!"},
        {"no line of the next identifier", setValue("DrainageLine", 1, "NextDownID", Variant(99.0)),
         "Mismatch in NextDownID,Operation cancelled!"},
        {"a missing field",
         [](gdb::Workspace& workspace) {
             workspace.OpenFeatureClass("DrainagePoint")->DeleteField("DrainID");
         },
         "The field DrainID is missing in DrainagePoint,Operation cancelled!"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp for the first case and will call TearDown after
        // the last, so the calls here keep the two in pairs. The old file is removed in between
        // because SetUp creates terrain.gpkg anew.
        if (!first) {
            // Each case on the data afresh.
            TearDown();
            std::filesystem::remove(Folder() / "terrain.gpkg");
            SetUp();
        }
        first = false;
        c.spoil(*gdb::Workspace::Open(path));
        // Taken after the data has been spoiled, so the comparison shows what the run changed and
        // not what the case did.
        const Left before = WhatIsLeft();
        Run("clsNerinNetworkGen");
        // The worker reports the reason with its own name and error number, and the command adds
        // its closing line, so a failure gives two messages in this order.
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"NerinNetworkGenerationWk:20003:" + c.message,
                                            "Error occurred while Nerin Network Generation!"}));
        EXPECT_EQ(WhatIsLeft(), before);
        // No session was open before the run, so the one it started must be closed again after the
        // failure.
        EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);
    }
}

// The network and every class the run writes must share one geodatabase: catchments in another
// one are refused before any network exists, and nothing of the run stays.
TEST_F(HandMadeDrainage, CatchmentsOutsideTheNetworksGeodatabaseAreRefused)
{
    const Left before = WhatIsLeft();
    const auto other = gdb::Workspace::Create((Folder() / "other.gpkg").string());
    // This class has no JunctionID or NextDownID field. The message expected below is about the
    // location all the same, so the workspace is checked before the fields are.
    WriteClass(*other, "", "Catchment", {geo::Geometry::MakePolygon(geo::Envelope{0, 0, 20, 20})},
               {{"NerinID", gdb::FieldType::Integer, {Variant(21)}},
                {"GridID", gdb::FieldType::Integer, {Variant(1)}}});
    const auto map = app().Document()->FocusMap();
    const auto catchments = map->FindLayer("Catchment");
    // The layer is replaced by one of the same name, so the command finds its catchments as usual
    // and the geodatabase behind them is the one difference.
    map->DeleteLayer(catchments);
    ShowLayer("Catchment", *other, "Catchment");
    Run("clsNerinNetworkGen");
    // The first message has no worker name or error number in front. This is the case where the
    // worker has said the reason itself and returns -1, unlike the failures that end with an
    // error's number.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "The layer Catchment used as Catchment must be located in the "
                              "target vector workspace " +
                                  path + ".",
                              "Error occurred while Nerin Network Generation!"}));
    EXPECT_EQ(WhatIsLeft(), before);
    // WhatIsLeft gives zero for an empty class as well as for an absent one, so the class is
    // looked for by name to show that it was not even created.
    EXPECT_FALSE(gdb::Workspace::Open(path)->Exists("NerinEdge", gdb::DatasetType::FeatureClass));
}

// Networks live in a geodatabase: with a shapefile folder as the place of the outputs the run is
// refused, naming the class and why, and neither the folder nor the geodatabase keeps anything.
TEST_F(HandMadeDrainage, AShapefileFolderAsTheNetworksTargetIsRefused)
{
    const std::filesystem::path shapes = Folder() / "shapes";
    std::filesystem::create_directory(shapes);
    // Only the place for new outputs moves to the folder. The three input layers stay in the
    // geodatabase, so the refusal concerns the target and not the inputs.
    Manager()->SetVectorLocation(shell::Quellith9Context::Instance().sConfigName, shapes.string());
    const Left before = WhatIsLeft();
    Run("clsNerinNetworkGen");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "NerinNetworkGenerationWk:20003:The layer NerinEdge used as NerinEdge lies in "
                  "the shapefile folder " +
                      shapes.string() +
                      "; a geometric network needs a personal geodatabase or a multi-user "
                      "database,Operation cancelled!",
                  "Error occurred while Nerin Network Generation!"}));
    EXPECT_EQ(WhatIsLeft(), before);
    // An empty folder means the refusal came before any output file was left there.
    EXPECT_TRUE(std::filesystem::is_empty(shapes));
    EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);
    EXPECT_TRUE(net::NetworkWorkspaces::Instance()
                    .Of(gdb::Workspace::Open(path))
                    ->Catalog()
                    .Networks()
                    .empty());
}

// The steps build on one another: a cancelled run, a first success, a refused deletion, a failure
// inside the user's session, a clash of classes and a clash of names. Changing one step alters the
// starting point of those after it.
TEST_F(HandMadeDrainage, EscTheFormAndTheUsersSessionLeaveTheirDataAsTheyWere)
{
    const Left before = WhatIsLeft();
    // Esc on the second line: no message, nothing of the pass.
    app().GetCancelTracker().ScheduleEscape(2);
    Run("clsNerinNetworkGen");
    // Cancelling is not reported as an error, so neither the worker nor the command says anything.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(WhatIsLeft(), before);
    EXPECT_FALSE(gdb::Workspace::Open(path)->Exists("NerinEdge", gdb::DatasetType::FeatureClass));
    EXPECT_TRUE(net::NetworkWorkspaces::Instance()
                    .Of(gdb::Workspace::Open(path))
                    ->Catalog()
                    .Networks()
                    .empty());

    Run("clsNerinNetworkGen");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Nerin Network Generation successfully completed!"});
    // This state is the reference for the later steps. The check for three edges makes sure that
    // comparing with it means something.
    const Left built = WhatIsLeft();
    ASSERT_EQ(built.edges, 3);

    // The name of the network is taken now: the form asks to delete it, and No ends the run
    // without a word.
    ui().AnswerMessageBox(platform::ui::kNo);
    Run("clsNerinNetworkGen");
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "Quellith already exists in Layers.\n Do you want to delete the network?\n(Yes- "
              "Delete the network, No- Cancel the operation)");
    EXPECT_EQ(WhatIsLeft(), built);

    // In a session the user has open, with an edit of theirs, a failing run takes back only its
    // own operation; Yes deleted the old network first, and a tolerance below the smallest is
    // refused by the form.
    const auto editor = Editor();
    editor->StartEditing(gdb::Workspace::Open(path));
    // The class is opened through the editor's workspace, which makes the change part of the
    // user's session and leaves it unsaved for now.
    auto lines = editor->EditWorkspace()->OpenFeatureClass("DrainageLine");
    auto spoiled = lines->GetFeature(3);
    // No catchment has GridID 8, so the run gets past the form and fails later with the mismatch,
    // when its own edits have to be undone.
    spoiled->SetValue("GridID", Variant(8));
    spoiled->Store();
    // Answers are used in the order given: OK closes the tolerance message and Yes answers the
    // deletion question that follows.
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kYes);
    ui().WhenFormShows("frmNerinNetwork").Type("txtSnapTolerance", "0.0000001").Press("cmdOK");
    Run("clsNerinNetworkGen");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Enter a value greater than 0.001001",
                              "Quellith already exists in Layers.\n Do you want to delete the "
                              "network?\n(Yes- Delete the network, No- Cancel the operation)",
                              "NerinNetworkGenerationWk:20003:Mismatch in GridID,Operation "
                              "cancelled!",
                              "Error occurred while Nerin Network Generation!"}));
    // The session was open before the run, so the run may not close it. The user's value 8 must
    // survive too, which shows that just the run's own operation was undone.
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    EXPECT_TRUE(editor->HasEdits());
    EXPECT_EQ(lines->GetFeature(3)->Value("GridID").ToLong(), 8);
    // Stopping without saving drops the user's edit and also the deletion of the old network made
    // during the session, so the state is again the one with three edges.
    editor->StopEditing(false);
    EXPECT_EQ(WhatIsLeft(), built);

    // The discarded session brought the network back: its classes belong to it, which a
    // network of another name may not share.
    const auto networks = net::NetworkWorkspaces::Instance().Of(gdb::Workspace::Open(path));
    WriteClass(*networks->Workspace(), "Elsewhere", "OtherLines", {Line({{100, 0}, {110, 0}})});
    // This network is needed further down, where its name Rivers is meant to clash. Its line lies
    // far from the drainage data and shares no class with it.
    networks->CreateNetwork("Elsewhere", "Rivers", 0.01,
                            {{"OtherLines", net::FeatureType::SimpleEdge}});
    // Streams is a free name, so no deletion question comes up. The run fails on the classes
    // instead, and both of them are named in a single message.
    ui().WhenFormShows("frmNerinNetwork").Type("txtNetworkName", "Streams").Press("cmdOK");
    Run("clsNerinNetworkGen");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "NerinNetworkGenerationWk:20003:NerinEdge already belongs to "
                              "another geometric network. NerinJunction already belongs to "
                              "another geometric network.",
                              "Error occurred while Nerin Network Generation!"}));

    // A name used in another feature dataset gets "1", and the form stays.
    networks->DeleteNetwork("Layers", "Quellith");
    // The first OK finds Rivers in Elsewhere, where it can't be replaced from here, and leaves the
    // form open with a changed name. The second OK accepts that name.
    ui().WhenFormShows("frmNerinNetwork")
        .Type("txtNetworkName", "Rivers")
        .Press("cmdOK")
        .Press("cmdOK");
    Run("clsNerinNetworkGen");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Rivers already exists in Elsewhere.\n Enter a new name for the "
                              "network.",
                              "Nerin Network Generation successfully completed!"}));
    EXPECT_EQ(Extension()->Analysis().CurrentNetwork()->Name(), "Rivers1");
    // Three edges and not six: the edges of the earlier network don't remain beside the new ones.
    EXPECT_EQ(WhatIsLeft().edges, 3);
}

} // namespace
} // namespace tools::network
