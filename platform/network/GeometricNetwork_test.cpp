/*
 * Exercises building, editing and querying of geometric networks, first against results worked out
 * by hand and then against a second network loaded from scratch. Data goes in as feature classes
 * through a NetworkLoader, which registers the finished network in a catalog, or straight through
 * the network's own edit calls; results are read back through the logical network. The hand-drawn
 * drainage is built anew for each test that uses it, so edits in one test don't reach another. The
 * random test keeps plain maps of the features beside the edited network and, after a step, loads
 * those maps afresh to compare connectivity and nearest-edge distances.
 */
#include "platform/com/Error.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace platform::network
{
namespace
{

// Class ids shared by the tests. They are plain numbers, and the feature type is given separately
// for each class, so an id does not force how its lines are connected.
constexpr std::int32_t kPoints = 1, kSimple = 2, kComplex = 3;

// Runs the call and compares both the error number and the whole description, so a change of
// wording in a message fails the test too. Only platform::Error is caught here; an exception of
// another type leaves the helper and fails the calling test.
void ExpectError(const std::function<void()>& call, std::int32_t number, const std::string& text)
{
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), number);
        EXPECT_EQ(e.Description(), text);
    }
}

// Builds line class data with the flag set to true and the point list left empty; Points below is
// the mirror image, with the flag false and no edges.
FeatureClassData Lines(std::int32_t classId, const std::string& name,
                       std::vector<EdgeFeatureData> edges)
{
    return {classId, name, true, {}, std::move(edges)};
}

FeatureClassData Points(std::int32_t classId, const std::string& name,
                        std::vector<JunctionFeatureData> points)
{
    return {classId, name, false, std::move(points), {}};
}

// Covers the refusals of the loader, and shows that a refused load leaves the catalog as it was.
// The steps build on each other: the first network has to be in the catalog before the second
// loader can collide with it.
TEST(NetworkLoader, RefusesWhatItCannotBuild)
{
    NetworkCatalog catalog;
    NetworkLoader first(catalog);
    first.SetFeatureDatasetName("Hydro");
    first.SetNetworkName("Quellith");
    first.SetSnapTolerance(0.01);
    // The class goes in as a complex edge class although its id constant is kSimple; the feature
    // type argument decides.
    first.AddFeatureClass(Lines(kSimple, "NerinEdge", {}), FeatureType::ComplexEdge);
    first.AddFeatureClass(Points(kPoints, "NerinJunction", {}), FeatureType::SimpleJunction);
    const auto network = first.LoadNetwork();
    // Two classes were added and the network appends its own class for orphan junctions, hence
    // three, with that one last.
    EXPECT_EQ(network->Classes().size(), 3u);
    EXPECT_EQ(network->Classes().back().name, "Quellith_Junctions");
    // No orphan class id was set on the loader, and ids 1 and 2 are taken by the two classes.
    EXPECT_EQ(network->OrphanJunctionClassId(), 3);

    NetworkLoader second(catalog);
    second.SetFeatureDatasetName("Hydro");
    // Differs from the first network's name in case alone, which still counts as the same name
    // when the load is tried below.
    second.SetNetworkName("QUELLITH");
    // Too small as well, but the name clash is reported first. The tolerance error comes up only
    // once the network has been renamed to Second.
    second.SetSnapTolerance(0.0001);
    // The class has the same id as the one in the first network, and its name differs only in
    // case.
    EXPECT_EQ(second.CanUseFeatureClass(Lines(kSimple, "nerinedge", {})),
              ClassCheck::InAnotherNetwork);
    EXPECT_EQ(second.CanUseFeatureClass(Lines(9, "Other", {})), ClassCheck::Valid);
    ExpectError(
        [&] { second.AddFeatureClass(Lines(kSimple, "NerinEdge", {}), FeatureType::ComplexEdge); },
        errors::kInvalidArgument, "NerinEdge already belongs to another geometric network.");
    // Feature type and shape must agree: type 8, the simple edge, needs lines, and this class
    // holds points.
    ExpectError([&] { second.AddFeatureClass(Points(9, "Outlets", {}), FeatureType::SimpleEdge); },
                errors::kInvalidArgument,
                "The class Outlets cannot take part as feature type 8: its shapes are points.");
    ExpectError([&] { second.SetNetworkType(2); }, errors::kNotSupported,
                "Network type 2 is not supported; only utility networks (1) are.");
    ExpectError([&] { second.LoadNetwork(); }, errors::kInvalidArgument,
                "A network called QUELLITH already exists in the workspace.");
    second.SetNetworkName("Second");
    ExpectError([&] { second.LoadNetwork(); }, errors::kInvalidArgument,
                "The snap tolerance of network Second is below the smallest allowed value.");
    // Neither failed load has registered anything, so Quellith is still alone in the catalog.
    EXPECT_EQ(catalog.Networks().size(), 1u);

    // Deleting the network frees its classes at once: the same loader, asked again, now finds
    // NerinEdge usable. A second deletion has nothing left to remove and reports kNotFound.
    catalog.Delete("Hydro", "Quellith");
    EXPECT_EQ(second.CanUseFeatureClass(Lines(kSimple, "NerinEdge", {})), ClassCheck::Valid);
    ExpectError([&] { catalog.Delete("Hydro", "Quellith"); }, errors::kNotFound,
                "There is no network Quellith in the feature dataset Hydro.");
}

// Hand-checked drainage: L1 and L2 meet within the tolerance; the complex line C runs from
// L2's end to the sink with junctions J1 on a vertex and J2 beside a segment; the tributary T
// ends on C's interior; the simple line S crosses C without meeting it; J3 lies on L1.
class HandDrainage : public ::testing::Test
{
  protected:
    // The offsets are chosen to fall inside the tolerance of 0.01. L2 starts at (10.004, 0.003),
    // which is 0.005 from L1's end; T stops 0.002 above C, and J2 lies 0.005 above it. S crosses C
    // at (32, 0), where neither line has an end or a junction.
    void SetUp() override
    {
        NetworkLoader loader(catalog);
        loader.SetFeatureDatasetName("Hydro");
        loader.SetNetworkName("Drainage");
        loader.SetSnapTolerance(0.01);
        loader.AddFeatureClass(Lines(kSimple, "DrainageLine",
                                     {{1, {{0, 0}, {10, 0}}},
                                      {2, {{10.004, 0.003}, {20, 0}}},
                                      {3, {{25, 10}, {25, 0.002}}},
                                      {4, {{32, -5}, {32, 5}}}}),
                               FeatureType::SimpleEdge);
        loader.AddFeatureClass(Lines(kComplex, "NerinEdge", {{1, {{20, 0}, {30, 0}, {40, 0}}}}),
                               FeatureType::ComplexEdge);
        loader.AddFeatureClass(Points(kPoints, "NerinJunction",
                                      {{1, {30, 0}, AncillaryRole::None},
                                       {2, {35, 0.005}, AncillaryRole::None},
                                       {3, {40, 0}, AncillaryRole::Sink},
                                       {4, {5, 0}, AncillaryRole::None}}),
                               FeatureType::SimpleJunction);
        network = loader.LoadNetwork();
    }

    // Looks the element up by its owner. Junction features have a single element, so the sub id is
    // 0.
    Eid Junction(std::int32_t oid) const
    {
        return network->Logical().ElementOf(ElementType::Junction, {kPoints, oid, 0});
    }

    NetworkCatalog catalog;
    std::shared_ptr<GeometricNetwork> network;
};

TEST_F(HandDrainage, ConnectsEndsSplitsComplexEdgesAndMakesOrphans)
{
    const LogicalNetwork& net = network->Logical();
    EXPECT_EQ(network->OrphanJunctionIds().size(), 7u); // L1 start, L1/L2, L2/C, T x2, S x2
    // The 4 junction features plus the 7 orphans. C's end at (40, 0) adds no orphan because J3
    // already lies there.
    EXPECT_EQ(net.ElementCount(ElementType::Junction), 4 + 7);

    const std::vector<Eid> pieces = net.ElementsOfFeature(ElementType::Edge, kComplex, 1);
    // Asserted rather than expected, because the lines below index up to pieces[3].
    ASSERT_EQ(pieces.size(), 4u);
    struct Piece {
        double length;
        Point from, to;
    };
    // Lengths are measured along C's own line, while the end points are the positions of the
    // junctions. The first piece is therefore exactly 5 long although its end junction lies at
    // (25, 0.002), slightly off the line.
    const std::vector<Piece> expected{{5, {20, 0}, {25, 0.002}},
                                      {5, {25, 0.002}, {30, 0}},
                                      {5, {30, 0}, {35, 0.005}},
                                      {5, {35, 0.005}, {40, 0}}};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(net.Owner(ElementType::Edge, pieces[i]).subId, std::int32_t(i));
        EXPECT_NEAR(network->EdgeElementLength(pieces[i]), expected[i].length, 1e-9);
        EXPECT_EQ(net.JunctionPosition(net.FromJunction(pieces[i])), expected[i].from);
        EXPECT_EQ(net.JunctionPosition(net.ToJunction(pieces[i])), expected[i].to);
    }
    // Interior junctions split the line without bending it: the piece begins at (25, 0) on C, not
    // at the junction's own position.
    EXPECT_EQ(network->EdgeElementGeometry(pieces[1]), (Polyline{{25, 0}, {30, 0}}));
    EXPECT_EQ(network->EdgeElementGeometry(pieces[2]), (Polyline{{30, 0}, {35, 0}}));
    EXPECT_EQ(net.ToJunction(pieces[3]), Junction(3));

    // The tributary ends at the junction between pieces 0 and 1; the crossing line meets
    // nothing; a junction on a simple edge does not split it.
    const Eid tributary = net.ElementOf(ElementType::Edge, {kSimple, 3, 0});
    EXPECT_EQ(net.ToJunction(tributary), net.ToJunction(pieces[0]));
    const Eid crossing = net.ElementOf(ElementType::Edge, {kSimple, 4, 0});
    EXPECT_EQ(net.AdjacentEdgeCount(net.FromJunction(crossing)), 1);
    EXPECT_EQ(net.AdjacentEdgeCount(net.ToJunction(crossing)), 1);
    EXPECT_FALSE(net.IsConnected(Junction(4)));
    EXPECT_EQ(net.ElementsOfFeature(ElementType::Edge, kSimple, 1).size(), 1u);

    // L2 starts within the tolerance of L1's end: it shares the junction and snaps onto it.
    const Eid l1 = net.ElementOf(ElementType::Edge, {kSimple, 1, 0});
    const Eid l2 = net.ElementOf(ElementType::Edge, {kSimple, 2, 0});
    EXPECT_EQ(net.ToJunction(l1), net.FromJunction(l2));
    EXPECT_EQ(network->EdgeFeatureShape(kSimple, 2).front(), (Point{10, 0}));
    EXPECT_EQ(network->GetAncillaryRole(kPoints, 3), AncillaryRole::Sink);
}

TEST_F(HandDrainage, LocatesTheNearestJunctionOrEdge)
{
    // J1 at (30, 0) is about 0.224 away, which is inside the tolerance of 0.5 but outside the 0.1
    // asked for next.
    const auto junction = network->NearestJunction({30.2, 0.1}, 0.5);
    ASSERT_TRUE(junction);
    EXPECT_EQ(junction->eid, Junction(1));
    EXPECT_FALSE(network->NearestJunction({30.2, 0.1}, 0.1));
    // Only among the given classes: the orphans of the line ends are skipped.
    const auto feature = network->NearestJunction({10.1, 0}, 6, {kPoints});
    // J4 at (5, 0) is 5.1 away and so within 6, while the orphan at (10, 0), only 0.1 away,
    // belongs to a class that was not asked for.
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->eid, Junction(4));

    // The nearest point on C is (36, 0), on the last piece, which runs from 35 to 40. One unit out
    // of five gives 20 percent, and sub id 3 marks the fourth piece.
    const auto edge = network->NearestEdge({36, 0.3}, 0.5);
    ASSERT_TRUE(edge);
    EXPECT_EQ(network->Logical().Owner(ElementType::Edge, edge->eid),
              (ElementOwner{kComplex, 1, 3}));
    EXPECT_NEAR(edge->percentAlong, 20.0, 1e-9);
    EXPECT_NEAR(edge->distance, 0.3, 1e-9);
    EXPECT_EQ(edge->location, (Point{36, 0}));
    // Among the simple lines the nearest is S at x = 32, 4 away and thus far beyond the tolerance.
    EXPECT_FALSE(network->NearestEdge({36, 0.3}, 0.5, {kSimple}));
}

TEST_F(HandDrainage, EditsRefuseBadFeatures)
{
    ExpectError(
        [&] {
            network->AddEdgeFeature(kSimple, 1, {{0, 5}, {1, 5}});
        },
        errors::kInvalidArgument, "The feature 1 of DrainageLine is already in network Drainage.");
    ExpectError(
        [&] {
            // Two vertices are enough in number, but they coincide, so the line has no length.
            network->AddEdgeFeature(kSimple, 9, {{1, 5}, {1, 5}});
        },
        errors::kInvalidArgument,
        "The feature 9 of DrainageLine has no line of positive length to connect.");
    ExpectError(
        [&] {
            network->AddJunctionFeature(kSimple, 9, {1, 5});
        },
        errors::kInvalidArgument,
        "The class DrainageLine of network Drainage is not a junction class.");
    ExpectError(
        [&] {
            network->AddJunctionFeature(network->OrphanJunctionClassId(), 99, {1, 5});
        },
        errors::kInvalidArgument,
        "Features of Drainage_Junctions are made by network Drainage itself.");
    // Class 77 is not in the network at all; the deletion then fails with the message for a
    // missing edge feature.
    ExpectError([&] { network->DeleteFeature(77, 1); }, errors::kNotFound,
                "The feature 1 of class 77 is not an edge of network Drainage.");
}

TEST_F(HandDrainage, EditsRejoinAndCarryFlowDirections)
{
    LogicalNetwork& net = network->Logical();
    // J3 is the sink at C's far end, so flow runs along C in its digitised direction, from (20, 0)
    // to (40, 0).
    net.EstablishFlowDirection();
    // Taking the tributary away removes the orphan it ended at and joins C's first two pieces;
    // their flow direction stays.
    network->DeleteFeature(kSimple, 3);
    // The elements are asked for again after each edit, because reconnecting a feature removes its
    // edge elements and builds new ones.
    std::vector<Eid> pieces = net.ElementsOfFeature(ElementType::Edge, kComplex, 1);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_NEAR(network->EdgeElementLength(pieces[0]), 10.0, 1e-9);
    for (Eid piece : pieces)
        EXPECT_EQ(net.GetFlowDirection(piece), FlowDirection::WithDigitized);
    // Both end junctions of the tributary are gone, the free one at (25, 10) and the one on C,
    // which takes 7 orphans down to 5.
    EXPECT_EQ(network->OrphanJunctionIds().size(), 5u);

    // A junction feature deleted while edges meet it stays as an orphan, so C keeps 3 pieces;
    // deleting J2, which only splits C, joins the last two.
    network->DeleteFeature(kPoints, 3);
    // C is now cut at J1 alone, giving the stretches 20 to 30 and 30 to 40.
    network->DeleteFeature(kPoints, 2);
    pieces = net.ElementsOfFeature(ElementType::Edge, kComplex, 1);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(net.Owner(ElementType::Junction, net.ToJunction(pieces[1])).classId,
              network->OrphanJunctionClassId());

    // Moving J1 drags nothing (no edge ends there) but joins C's pieces; moving it back onto
    // the line splits it again.
    network->MoveJunctionFeature(kPoints, 1, {30, 3});
    // At (30, 3) the junction is far outside the tolerance, so C becomes one piece again.
    EXPECT_EQ(net.ElementsOfFeature(ElementType::Edge, kComplex, 1).size(), 1u);
    network->MoveJunctionFeature(kPoints, 1, {27, 0});
    pieces = net.ElementsOfFeature(ElementType::Edge, kComplex, 1);
    ASSERT_EQ(pieces.size(), 2u);
    // C starts at x = 20 and is now cut at 27, so the first piece is 7 long. Its flow direction
    // has come through the joining and the new split without being established again.
    EXPECT_NEAR(network->EdgeElementLength(pieces[0]), 7.0, 1e-9);
    EXPECT_EQ(net.GetFlowDirection(pieces[0]), FlowDirection::WithDigitized);
}

TEST_F(HandDrainage, JunctionFeaturesTakeOverOrphansAndDragEdgeEnds)
{
    LogicalNetwork& net = network->Logical();
    const Eid orphan = net.ToJunction(net.ElementOf(ElementType::Edge, {kSimple, 1, 0}));
    // The new point is 0.002 from the orphan shared by L1 and L2, so the feature takes over that
    // element, with its id and both edges. The edge ends then move to the feature's point, not the
    // other way round.
    const Eid added = network->AddJunctionFeature(kPoints, 10, {10.002, 0});
    EXPECT_EQ(added, orphan);
    EXPECT_EQ(net.AdjacentEdgeCount(added), 2);
    EXPECT_EQ(network->EdgeFeatureShape(kSimple, 1).back(), (Point{10.002, 0}));

    // Both lines end at this junction, so both are reshaped, and the connections stay as they
    // were.
    network->MoveJunctionFeature(kPoints, 10, {11, 1});
    EXPECT_EQ(network->EdgeFeatureShape(kSimple, 1).back(), (Point{11, 1}));
    EXPECT_EQ(network->EdgeFeatureShape(kSimple, 2).front(), (Point{11, 1}));
    EXPECT_EQ(net.AdjacentEdgeCount(added), 2);
}

// Incremental edits must leave the same connectivity as loading the final features afresh.
using Topology =
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, std::string>>;

// Reduces a network to a form that can be compared between two networks built in different orders.
// An entry holds an edge's class, object and sub id with its from and to junctions, so the order
// of pieces and the digitised direction count as well.
Topology TopologyOf(const GeometricNetwork& network)
{
    const LogicalNetwork& net = network.Logical();
    // Names a junction without using its element id, which depends on the order of building.
    // Features go by class and object id; orphans, whose object ids are handed out as they arise,
    // go by position in thousandths, so one at (10, 20) becomes "o10000:20000".
    auto key = [&](Eid j) {
        const ElementOwner owner = net.Owner(ElementType::Junction, j);
        if (owner.classId != network.OrphanJunctionClassId())
            return "j" + std::to_string(owner.classId) + ":" + std::to_string(owner.objectId);
        const Point p = net.JunctionPosition(j);
        return "o" + std::to_string(std::lround(p.x * 1000)) + ":" +
               std::to_string(std::lround(p.y * 1000));
    };
    Topology topology;
    for (Eid e : net.Elements(ElementType::Edge)) {
        const ElementOwner owner = net.Owner(ElementType::Edge, e);
        topology.insert({owner.classId, owner.objectId, owner.subId, key(net.FromJunction(e)),
                         key(net.ToJunction(e))});
    }
    // Junctions are entered on their own too, since one without edges, such as an orphan left
    // behind by mistake, would not show up in the edge entries.
    for (Eid j : net.Elements(ElementType::Junction))
        topology.insert({0, 0, 0, key(j), ""});
    return topology;
}

TEST(GeometricNetworkEdits, RandomEditsMatchAFreshLoad)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // Draws from 0 to n - 1, so n has to be at least 1; the steps below check that a map is
        // not empty before picking from it.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        // Only 25 places on a grid with a spacing of 10, so that line ends and junctions often
        // coincide and edits really affect shared junctions.
        auto node = [&] { return Point{double(pick(5) * 10), double(pick(5) * 10)}; };
        auto line = [&] {
            const Point a = node();
            Point b = node();
            // Equal ends would make a line of no length, which AddEdgeFeature refuses.
            while (b == a)
                b = node();
            return Polyline{a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b};
        };
        // The expected state, kept beside the network. It must be changed in step with each edit,
        // as the fresh network is loaded from it.
        std::map<std::int32_t, Polyline> simple, complex;
        std::map<std::int32_t, Point> points;
        std::set<std::pair<double, double>> taken; // no two junction features in one place
        // Tests and claims the place in one go: a true result means that the point is now recorded
        // as taken.
        auto freePoint = [&](Point p) { return taken.insert({p.x, p.y}).second; };

        NetworkCatalog catalog;
        GeometricNetwork network("Edits", "Hydro", 0.01, 9);
        network.AddClass({kPoints, "Points", FeatureType::SimpleJunction});
        network.AddClass({kSimple, "Simple", FeatureType::SimpleEdge});
        network.AddClass({kComplex, "Complex", FeatureType::ComplexEdge});
        std::int32_t nextId = 1;
        for (int step = 0; step < 40; ++step) {
            const int action = pick(7);
            // An id is used up even when the step changes nothing, so ids are not reused after a
            // deletion.
            const std::int32_t id = nextId++;
            if (action == 0 || action == 1) {
                const Polyline l = line();
                (action == 0 ? simple : complex)[id] = l;
                network.AddEdgeFeature(action == 0 ? kSimple : kComplex, id, l);
            } else if (action == 2) {
                // On a node, or on the middle vertex of some line.
                const Point p =
                    pick(2) && !complex.empty()
                        ? std::next(complex.begin(), pick(int(complex.size())))->second[1]
                        : node();
                // Nothing has changed, so the comparison at the end of the step is skipped too.
                if (!freePoint(p))
                    continue;
                points[id] = p;
                network.AddJunctionFeature(kPoints, id, p);
            } else if (action == 3 && !points.empty()) {
                auto it = std::next(points.begin(), pick(int(points.size())));
                // Off the lines, or onto a node where edge ends may wait as orphans.
                const Point p = pick(2) ? Point{pick(50) + 0.5, pick(50) + 0.25} : node();
                if (!freePoint(p))
                    continue;
                // The old place is given up only after the new one has been won. Freeing it
                // earlier would lose the record of a junction whose move is then refused.
                taken.erase({it->second.x, it->second.y});
                it->second = p;
                network.MoveJunctionFeature(kPoints, it->first, p);
            } else if (action == 4 && !complex.empty()) {
                auto it = std::next(complex.begin(), pick(int(complex.size())));
                it->second = line();
                network.MoveEdgeFeature(kComplex, it->first, it->second);
            } else if (action == 5 && !simple.empty()) {
                auto it = std::next(simple.begin(), pick(int(simple.size())));
                // The network goes first because the call still reads the id through the iterator,
                // which erase makes invalid.
                network.DeleteFeature(kSimple, it->first);
                simple.erase(it);
            } else if (action == 6 && !points.empty()) {
                auto it = std::next(points.begin(), pick(int(points.size())));
                network.DeleteFeature(kPoints, it->first);
                taken.erase({it->second.x, it->second.y});
                points.erase(it);
            }
            // Edge ends dragged by junction moves are part of the features' shapes now.
            for (auto& [oid, l] : simple)
                l = network.EdgeFeatureShape(kSimple, oid);
            for (auto& [oid, l] : complex)
                l = network.EdgeFeatureShape(kComplex, oid);

            // A new catalog at every step, so the repeated name and classes don't clash with those
            // of an earlier step. Name, dataset, tolerance and orphan class id match the edited
            // network, leaving the way of building as the difference.
            NetworkCatalog fresh;
            NetworkLoader loader(fresh);
            loader.SetFeatureDatasetName("Hydro");
            loader.SetNetworkName("Edits");
            loader.SetSnapTolerance(0.01);
            loader.SetOrphanJunctionClassId(9);
            FeatureClassData p{kPoints, "Points", false, {}, {}},
                s{kSimple, "Simple", true, {}, {}}, c{kComplex, "Complex", true, {}, {}};
            for (const auto& [oid, pt] : points)
                p.points.push_back({oid, pt, AncillaryRole::None});
            for (const auto& [oid, l] : simple)
                s.edges.push_back({oid, l});
            for (const auto& [oid, l] : complex)
                c.edges.push_back({oid, l});
            loader.AddFeatureClass(p, FeatureType::SimpleJunction);
            loader.AddFeatureClass(s, FeatureType::SimpleEdge);
            loader.AddFeatureClass(c, FeatureType::ComplexEdge);
            const auto freshNetwork = loader.LoadNetwork();
            // Stops the whole test at the first mismatch, as later steps would only build on a
            // state that has already diverged. The trace names the seed and the message the step.
            ASSERT_EQ(TopologyOf(network), TopologyOf(*freshNetwork))
                << "after step " << step << " (action " << action << ")";
            // The locator's index follows the edits once it exists.
            for (int probe = 0; probe < 3; ++probe) {
                const Point p{pick(500) / 10.0, pick(500) / 10.0};
                // The first probe builds the index of the edited network, so from then on the
                // answers depend on edits updating it; the fresh network indexes its lines anew
                // each time.
                const auto mine = network.NearestEdge(p, 4.0);
                const auto theirs = freshNetwork->NearestEdge(p, 4.0);
                ASSERT_EQ(mine.has_value(), theirs.has_value()) << "step " << step;
                if (mine) {
                    // Only distances are compared. Element ids differ between the two networks,
                    // and where lines meet or overlap several edges can be equally near.
                    ASSERT_NEAR(mine->distance, theirs->distance, 1e-9) << "step " << step;
                }
            }
        }
    }
}

} // namespace
} // namespace platform::network
