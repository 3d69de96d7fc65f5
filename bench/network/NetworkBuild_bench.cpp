// Builds and traces a dendritic drainage network of about a million edges and prints the time
// of each step per edge. Usage: network_bench [side]  (side x side grid nodes, default 1000).
#include "bench/network/GridLines.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/NetworkStore.h"
#include "platform/network/TraceFlowSolver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gdal_priv.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace platform::network;
using Clock = std::chrono::steady_clock;

// These ids tie the whole run together: the feature classes are registered under them, and trace
// origins and edits address a feature by class id and object id, so both sides must use the same
// constants.
constexpr std::int32_t kJunctions = 1, kSimple = 2, kComplex = 3;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The time is spread over perCount, which must not be zero: 0.5 s over 1,000,000 edges prints as
// 500.0 ns per edge.
void Report(const char* step, double seconds, double perCount, const char* unit)
{
    std::printf("%-38s %10.3f s %12.1f ns per %s\n", step, seconds, seconds * 1e9 / perCount, unit);
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    // One seeded generator serves both ForEachGridLine and the callback below, so their draws
    // interleave. Adding or dropping a draw anywhere changes all the random data after it.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    // Each node drains west or south to a neighbour; the outlet at (0, 0) is the sink.
    FeatureClassData junctions{kJunctions, "NerinJunction", false, {}, {}};
    FeatureClassData simple{kSimple, "DrainageLine", true, {}, {}};
    FeatureClassData complex{kComplex, "NerinEdge", true, {}, {}};
    // Object id 1 is the outlet, the only node at which no line starts. It is the sink that gives
    // the network its flow, and the first trace starts from it by this id, which is why nextPoint
    // begins at 2.
    junctions.points.push_back({1, {0, 0}, AncillaryRole::Sink});
    std::int32_t nextLine = 1, nextPoint = 2;
    // A side of 1000 gives 999,999 lines. About 30 % go to the complex class, and about one start
    // node in ten also gets a junction feature; the remaining nodes have none in the input.
    bench::ForEachGridLine(side, random, [&](const bench::GridLine& grid) {
        const Point from{grid.fromX, grid.fromY};
        Polyline line{from, {grid.midX, grid.midY}, {grid.toX, grid.toY}};
        (unit(random) < 0.3 ? complex : simple).edges.push_back({nextLine++, std::move(line)});
        if (unit(random) < 0.1)
            junctions.points.push_back({nextPoint++, from, AncillaryRole::None});
    });
    // The counts are taken here because simple, complex and junctions are moved into the loader
    // below.
    const double lines = double(nextLine - 1);
    std::printf("network of %d x %d nodes: %.0f drainage lines, %zu junction features\n", side,
                side, lines, junctions.points.size());

    NetworkCatalog catalog;
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydro");
    // The store is asked for the network by this same name when it is read back at the end.
    loader.SetNetworkName("Bench");
    // The tolerance is far below the 30 m between nodes, so it can join line ends that meet but
    // not neighbouring nodes.
    loader.SetSnapTolerance(0.01);
    loader.AddFeatureClass(std::move(simple), FeatureType::SimpleEdge);
    loader.AddFeatureClass(std::move(complex), FeatureType::ComplexEdge);
    loader.AddFeatureClass(std::move(junctions), FeatureType::SimpleJunction);
    auto start = Clock::now();
    auto network = loader.LoadNetwork();
    LogicalNetwork& net = network->Logical();
    // This count stays the divisor of the later per-edge figures, although the edits further down
    // change the network.
    const double edges = net.ElementCount(ElementType::Edge);
    Report("build (snap, split, orphans)", Seconds(start), edges, "edge");
    std::printf("  %.0f edge elements, %d junction elements\n", edges,
                net.ElementCount(ElementType::Junction));

    // The upstream and downstream traces follow the flow direction, so it has to be established
    // before any of them runs.
    start = Clock::now();
    net.EstablishFlowDirection();
    Report("establish flow from the sink", Seconds(start), edges, "edge");

    // The index of this weight is what the solver is given before the path searches, so path costs
    // are sums of edge lengths.
    const NetworkWeight& length = net.AddWeight("Length");
    start = Clock::now();
    for (Eid e : net.Elements(ElementType::Edge))
        net.SetWeightValue(length.index, ElementType::Edge, e, network->EdgeElementLength(e));
    Report("length weight of every edge", Seconds(start), edges, "edge");

    TraceFlowSolver solver(net);
    solver.PutJunctionOrigins({{kJunctions, 1, 0}});
    start = Clock::now();
    // Each line goes one node west or south, so every node drains to (0, 0) in the end and this
    // trace has the whole tree to cover.
    const TraceResult up =
        solver.FindFlowElements(FlowMethod::Upstream, FlowElements::JunctionsAndEdges);
    Report("upstream trace from the outlet", Seconds(start), edges, "edge");
    std::printf("  reached %zu edges\n", up.edges.size());

    start = Clock::now();
    const TraceResult ends =
        solver.FindFlowEndElements(FlowMethod::Upstream, FlowElements::Junctions);
    Report("upstream flow ends from the outlet", Seconds(start), edges, "edge");
    std::printf("  %zu sources\n", ends.junctions.size());

    // The far corner is the start of a line, so a junction lies right there. Its way down always
    // takes side - 1 steps west and side - 1 south: 1,998 lines for a side of 1000. The solver
    // takes origins as features, hence the lookup of the owner of the element.
    const Eid corner = network->NearestJunction({(side - 1) * 30.0, (side - 1) * 30.0}, 0.1)->eid;
    const ElementOwner owner = net.Owner(ElementType::Junction, corner);
    solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
    start = Clock::now();
    const TraceResult down =
        solver.FindFlowElements(FlowMethod::Downstream, FlowElements::JunctionsAndEdges);
    Report("downstream trace from the far corner", Seconds(start), edges, "edge");
    std::printf("  reached %zu edges\n", down.edges.size());

    // The attribute tools trace downstream from every feature: many short traces.
    const std::vector<Eid> all = net.Elements(ElementType::Junction);
    const int shortTraces = 10000;
    std::size_t traced = 0;
    start = Clock::now();
    // The measured time includes the random draw, the owner lookup and a new solver for each
    // trace, not the trace alone.
    for (int i = 0; i < shortTraces; ++i) {
        const ElementOwner o = net.Owner(ElementType::Junction, all[random() % all.size()]);
        TraceFlowSolver one(net);
        one.PutJunctionOrigins({{o.classId, o.objectId, o.subId}});
        traced += one.FindFlowElements(FlowMethod::Downstream, FlowElements::JunctionsAndEdges)
                      .edges.size();
    }
    Report("downstream trace from a random junction", Seconds(start), shortTraces, "trace");
    std::printf("  %.0f edges per trace on average\n", double(traced) / shortTraces);

    solver.SetFromToEdgeWeight(length.index);
    start = Clock::now();
    // The origin is still the far corner. A line bent 3 m off its middle is about 30.6 long, so
    // 1,998 of them cost about 61,174.
    const PathResult toSink = solver.FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
    Report("path to the sink (Dijkstra)", Seconds(start), edges, "edge");
    std::printf("  %zu edges, cost %.1f\n", toSink.edges.size(), toSink.Cost());

    // This corner lies on the row y = 0, where every node can only drain west, so its way to the
    // outlet is a straight run of side - 1 lines. As the lines form a tree, a single path joins
    // the two corners.
    const Eid other = network->NearestJunction({(side - 1) * 30.0, 0.0}, 0.1)->eid;
    const ElementOwner otherOwner = net.Owner(ElementType::Junction, other);
    solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId},
                               {otherOwner.classId, otherOwner.objectId, otherOwner.subId}});
    start = Clock::now();
    const PathResult between = solver.FindPath(FlowMethod::Connected, PathObjective::MinimumSum);
    Report("path between two corners (Dijkstra)", Seconds(start), edges, "edge");
    std::printf("  %zu edges, cost %.1f\n", between.edges.size(), between.Cost());

    start = Clock::now();
    // The result is dropped: this first call is timed by itself so that building the index does
    // not count towards the queries below.
    network->NearestEdge({0, 0}, 1.0);
    Report("index every line for the locator", Seconds(start), edges, "edge");
    start = Clock::now();
    const int queries = 100000;
    int found = 0;
    for (int i = 0; i < queries; ++i) {
        const Point p{unit(random) * side * 30.0, unit(random) * side * 30.0};
        found += network->NearestEdge(p, 5.0).has_value();
    }
    Report("nearest edge within 5 map units", Seconds(start), queries, "query");
    std::printf("  %d of %d found\n", found, queries);

    // Tributaries digitised onto the nearest line: each splits a complex edge or joins the
    // junctions at its ends; then they are taken away again.
    const int edits = 2000;
    std::vector<Point> mouths;
    // Points with no edge within 10 units are drawn again until there are enough mouths. This
    // happens before the timer starts, so the edits are measured without these searches.
    while (int(mouths.size()) < edits) {
        const Point p{unit(random) * side * 30.0, unit(random) * side * 30.0};
        if (auto near = network->NearestEdge(p, 10.0))
            mouths.push_back(near->location);
    }
    start = Clock::now();
    // Ids from 10,000,000 stay clear of the drainage lines, which count up from 1 to side * side -
    // 1, for sides up to 3162. The second loop finds the same features again by these ids.
    for (int i = 0; i < edits; ++i)
        network->AddEdgeFeature(kSimple, 10000000 + i,
                                {{mouths[i].x + 7, mouths[i].y + 11}, mouths[i]});
    for (int i = 0; i < edits; ++i)
        network->DeleteFeature(kSimple, 10000000 + i);
    Report("tributary added, then deleted", Seconds(start), 2.0 * edits, "edit");
    std::printf("  %d edge elements after the edits\n", net.ElementCount(ElementType::Edge));

    // The network tables in a GeoPackage: one transaction out, one read back.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvnet-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bench.gpkg").string();
    // The drivers must be registered before GPKG can be looked up. Closing the new, empty dataset
    // finishes the file, so that the store opens an existing GeoPackage.
    GDALAllRegister();
    GDALClose(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.c_str(), 0, 0, 0,
                                                                      GDT_Unknown, nullptr));
    {
        // The block ends the life of the store before its folder is deleted.
        auto store = NetworkStore::OpenGeoPackage(path);
        start = Clock::now();
        store->Save(*network);
        Report("save to a GeoPackage", Seconds(start), edges, "edge");
        start = Clock::now();
        const auto loaded = store->Load("Bench");
        Report("load from the GeoPackage", Seconds(start), edges, "edge");
        std::printf("  %d edge elements read back, file %.0f MB\n",
                    loaded->Logical().ElementCount(ElementType::Edge),
                    double(std::filesystem::file_size(path)) / 1e6);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
