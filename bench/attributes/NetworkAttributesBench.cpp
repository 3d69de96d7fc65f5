// Times the network attribute tools' computations on bench/network's grid drainage (side x side
// nodes 30 m apart, about side² lines, 30 % of them complex edges, a junction feature at every
// tenth node), on one thread: the downstream length of every junction and every edge from one
// downstream tree, the next downstream junction of every junction feature, the sum of a field
// over everything upstream of every line (network and NextDownID links), and the junction
// intersect search's labels. Usage: network_attributes_bench [side] (default 1000).
#include "bench/network/GridLines.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/FlowOrder.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/TraceFlowSolver.h"
#include "tools/attributes/DownstreamLengths.h"
#include "tools/attributes/UpstreamStatistics.h"
#include "tools/attributes/modNerinVectorTools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{

using namespace platform::network;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kJunctions = 1, kSimple = 2, kComplex = 3;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(const char* step, double seconds, double perCount)
{
    std::printf("%-52s %9.3f s %9.1f ns per edge\n", step, seconds, seconds * 1e9 / perCount);
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    FeatureClassData junctions{kJunctions, "NerinJunction", false, {}, {}};
    FeatureClassData simple{kSimple, "DrainageLine", true, {}, {}};
    FeatureClassData complex{kComplex, "NerinEdge", true, {}, {}};
    junctions.points.push_back({1, {0, 0}, AncillaryRole::Sink});
    std::int32_t nextLine = 1, nextPoint = 2;
    // Each line's NerinID is its object id; its NextDownID the line that starts at its end.
    std::unordered_map<std::int64_t, std::int32_t> lineStartingAt;
    std::vector<std::pair<std::int64_t, std::int64_t>> lineEnds; // start and end node keys
    auto key = [](double x, double y) {
        return std::int64_t(x / 30.0) * 100000 + std::int64_t(y / 30.0);
    };
    bench::ForEachGridLine(side, random, [&](const bench::GridLine& grid) {
        const Point from{grid.fromX, grid.fromY};
        Polyline line{from, {grid.midX, grid.midY}, {grid.toX, grid.toY}};
        lineStartingAt[key(grid.fromX, grid.fromY)] = nextLine;
        lineEnds.push_back({key(grid.fromX, grid.fromY), key(grid.toX, grid.toY)});
        (unit(random) < 0.3 ? complex : simple).edges.push_back({nextLine++, std::move(line)});
        if (unit(random) < 0.1)
            junctions.points.push_back({nextPoint++, from, AncillaryRole::None});
    });
    const std::size_t features = junctions.points.size();
    NetworkCatalog catalog;
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydro");
    loader.SetNetworkName("Bench");
    loader.SetSnapTolerance(0.01);
    loader.AddFeatureClass(std::move(simple), FeatureType::SimpleEdge);
    loader.AddFeatureClass(std::move(complex), FeatureType::ComplexEdge);
    loader.AddFeatureClass(std::move(junctions), FeatureType::SimpleJunction);
    auto network = loader.LoadNetwork();
    LogicalNetwork& net = network->Logical();
    net.EstablishFlowDirection();
    const double edges = net.ElementCount(ElementType::Edge);
    std::printf("network of %d x %d nodes: %.0f edge elements, %d junctions, %zu junction "
                "features\n",
                side, side, edges, net.ElementCount(ElementType::Junction), features);

    // Every element's length as its share of a length field.
    std::vector<double> values(std::size_t(net.MaxEid(ElementType::Edge)) + 1, 0.0);
    for (Eid e : net.Elements(ElementType::Edge))
        values[std::size_t(e)] = network->EdgeElementLength(e);
    const TraceFlowSolver solver(net);

    auto start = Clock::now();
    const tools::attributes::DownstreamLengths lengths(*network, solver, values);
    double sum = 0.0;
    std::size_t reached = 0;
    for (Eid j : net.Elements(ElementType::Junction))
        if (const auto length = lengths.OfJunction(j)) {
            sum += *length;
            ++reached;
        }
    Report("downstream length of every junction", Seconds(start), edges);
    std::printf("  %zu junctions reach the outlet, mean length %.1f m\n", reached,
                sum / double(reached));
    start = Clock::now();
    std::size_t edgeFeatures = 0;
    for (std::int32_t classId : {kSimple, kComplex})
        for (std::int32_t oid = 1; oid < nextLine; ++oid) {
            const auto elements = net.ElementsOfFeature(ElementType::Edge, classId, oid);
            if (!elements.empty()) {
                sum += lengths.OfEdges(elements).value_or(0.0);
                ++edgeFeatures;
            }
        }
    Report("downstream length of every edge (tree included)", Seconds(start) + 0.0, edges);
    std::printf("  %zu edge features\n", edgeFeatures);

    start = Clock::now();
    std::size_t found = 0;
    for (Eid j : net.Elements(ElementType::Junction))
        if (net.Owner(ElementType::Junction, j).classId == kJunctions)
            found += tools::attributes::modNerinVectorTools::WalkDownstream(net, j, [&](Eid next) {
                         const ElementOwner owner = net.Owner(ElementType::Junction, next);
                         return owner.classId == kJunctions ? owner.objectId : 0;
                     }) != 0;
    Report("next downstream junction of every junction feature", Seconds(start), edges);
    std::printf("  %zu have one\n", found);

    // Sum of each line's length over everything upstream of it, through the network.
    start = Clock::now();
    const FlowOrder order(solver);
    std::vector<std::vector<tools::attributes::UpstreamStatistics::Item>> items(
        std::size_t(net.MaxEid(ElementType::Junction)) + 1);
    for (Eid e : net.Elements(ElementType::Edge)) {
        const Eid down = net.GetFlowDirection(e) == FlowDirection::WithDigitized
                             ? net.ToJunction(e)
                             : net.FromJunction(e);
        items[std::size_t(down)].push_back({values[std::size_t(e)], std::nullopt});
    }
    const tools::attributes::UpstreamStatistics upstream(order, items, 1);
    sum = 0.0;
    for (Eid j : net.Elements(ElementType::Junction))
        sum += upstream.OfNode(j).value_or(0.0);
    Report("accumulation through the network (Sum)", Seconds(start), edges);

    // The same by NerinID and NextDownID links between lines.
    start = Clock::now();
    std::vector<std::vector<std::int32_t>> downstream(lineEnds.size());
    std::vector<std::vector<tools::attributes::UpstreamStatistics::Item>> lineItems(
        lineEnds.size());
    for (std::size_t i = 0; i < lineEnds.size(); ++i) {
        if (const auto next = lineStartingAt.find(lineEnds[i].second); next != lineStartingAt.end())
            downstream[i].push_back(next->second - 1);
        lineItems[i].push_back({1.0, std::nullopt});
    }
    const FlowOrder lineOrder(downstream);
    const tools::attributes::UpstreamStatistics byLinks(lineOrder, lineItems, 1);
    double largest = 0.0;
    for (std::size_t i = 0; i < lineEnds.size(); ++i)
        largest = std::max(largest, byLinks.OfNode(std::int32_t(i)).value_or(0.0));
    Report("accumulation by NextDownID links (Sum)", Seconds(start), edges);
    std::printf("  the outlet line gathers %.0f lines\n", largest);
    return 0;
}
