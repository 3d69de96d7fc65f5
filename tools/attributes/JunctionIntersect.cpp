/*
 * Picks, for one area, the junction near its outline whose in-area edge length upstream most
 * exceeds that downstream, and reads an identifier from it. The constructor prepares a solver and,
 * where the flow is a forest, interval labels. Find then searches for candidates, gathers the
 * area's edges, has Reached split them into upstream and downstream for each candidate, and
 * filters and ranks the results. Reached answers from the labels when it can and runs a trace
 * otherwise. DownstreamCost settles ties and candidates without upstream length, from a tree that
 * is built on first need and kept for later areas.
 */
#include "tools/attributes/JunctionIntersect.h"

#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/FlowOrder.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/TraceFlowSolver.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/network/modUtilsFramework.h"

#include <algorithm>
#include <unordered_set>

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace net = platform::network;
namespace nu = tools::network::modNetworkUtils;

/// Runs a stage of the search: a failure leaves it as the stage's marker before its text.
template <class Step> auto Stage(const char* marker, Step&& step)
{
    try {
        return step();
    } catch (const platform::Error& e) {
        // Number and source pass through unchanged, so a caller can still tell errors apart by
        // them; only the description gains the marker, as in "obi 5: text".
        throw platform::Error(e.Number(), e.Source(), std::string(marker) + ": " + e.Description());
    } catch (const std::exception& e) {
        throw platform::Error(platform::errors::kGeneric, "StoreAreaOutlets",
                              std::string(marker) + ": " + e.what());
    }
}

/// The length of a line inside the area; a degenerate line or area measures 0.
double LengthInArea(const geo::Geometry& line, const geo::Geometry& area)
{
    try {
        return line.Simplify().Intersection(area, geo::Dimension::Lines).Length();
    } catch (const platform::Error&) {
        // The edge then adds nothing to either side and the search goes on. Other exceptions still
        // pass up to the enclosing Stage.
        return 0.0;
    }
}

} // namespace

JunctionIntersect::JunctionIntersect(std::shared_ptr<net::GeometricNetwork> network,
                                     std::shared_ptr<gdb::FeatureClass> junctions, int nerinIndex,
                                     std::vector<std::shared_ptr<gdb::FeatureClass>> edgeClasses,
                                     double tolerance, Requirements requirements)
    : m_network(std::move(network)), m_junctions(std::move(junctions)), m_nerinIndex(nerinIndex),
      m_edgeClasses(std::move(edgeClasses)), m_tolerance(tolerance), m_requirements(requirements)
{
    m_solver = std::make_unique<net::TraceFlowSolver>(nu::CreateTraceFlowSolver({}, 0, false, {}));
    const net::LogicalNetwork& logical = m_network->Logical();
    const net::FlowOrder order(*m_solver);
    bool forest = true;
    // Each part must hold a single junction and have at most one part below it. The first part
    // that breaks this ends the check.
    for (std::int32_t p = 0; p < order.PartCount() && forest; ++p)
        forest = order.Nodes(p).size() == 1 && order.Downstream(p).size() <= 1;
    // Leaving here keeps m_in and m_out empty, which is how Reached knows that it must trace.
    if (!forest)
        return;
    // The upstream tree: each junction's children are the junctions flowing into it. Entry and
    // exit times of a depth-first walk from the outlets label every subtree as one interval.
    const std::size_t size = std::size_t(logical.MaxEid(net::ElementType::Junction)) + 1;
    // Element ids index these vectors directly, so a highest id of 7 needs 8 slots.
    std::vector<std::vector<net::Eid>> children(size);
    std::vector<net::Eid> roots;
    for (std::int32_t p = 0; p < order.PartCount(); ++p) {
        const net::Eid j = order.Nodes(p).front();
        if (order.Downstream(p).empty())
            roots.push_back(j);
        else
            children[std::size_t(order.Nodes(order.Downstream(p).front()).front())].push_back(j);
    }
    // A junction that the walk never enters keeps -1, and Reached tests for that value before it
    // relies on a label.
    m_in.assign(size, -1);
    m_out.assign(size, -1);
    // One clock serves entries and exits. If B and C flow into outlet A, A enters at 0, B takes 1
    // and 2, C takes 3 and 4, and A leaves at 5. The intervals of B and C lie within 0 to 5 but
    // not within each other.
    std::int32_t clock = 0;
    // Each entry holds a junction and the index of its next child to visit. An explicit stack
    // keeps a long river from exhausting the call stack.
    std::vector<std::pair<net::Eid, std::size_t>> stack;
    for (net::Eid root : roots) {
        stack.push_back({root, 0});
        m_in[std::size_t(root)] = clock++;
        while (!stack.empty()) {
            // These are references into the stack's last entry. The push below may move the
            // storage, so next must be advanced before it and neither name used after it.
            auto& [j, next] = stack.back();
            if (next < children[std::size_t(j)].size()) {
                const net::Eid child = children[std::size_t(j)][next++];
                m_in[std::size_t(child)] = clock++;
                stack.push_back({child, 0});
            } else {
                m_out[std::size_t(j)] = clock++;
                stack.pop_back();
            }
        }
    }
}

JunctionIntersect::~JunctionIntersect() = default;

net::Eid JunctionIntersect::ConnectedJunction(net::Eid junction)
{
    // Id 0 means no junction and passes through as it is. An unconnected junction is exchanged for
    // a connected one at the same place, and Find passes over the candidate if the outcome is 0.
    if (junction != 0 && !nu::IsConnectedJunction(junction, m_network.get()))
        return nu::FindConnectedCoincidentJunction(junction, m_network);
    return junction;
}

std::vector<net::Eid> JunctionIntersect::Reached(net::Eid junction, bool upstream,
                                                 const std::vector<net::Eid>& inArea)
{
    std::vector<net::Eid> reached;
    if (!m_in.empty() && m_in[std::size_t(junction)] >= 0) {
        // True when j lies in the subtree of the other junction, which includes that junction
        // itself. So the edge flowing straight into a candidate counts as upstream and the one
        // leaving it as downstream. With the intervals 0 to 5 and 1 to 2, the second is inside the
        // first. An unlabelled outer junction fails, since no exit time is at or below -1.
        const auto inside = [&](net::Eid j, net::Eid of) {
            return j > 0 && m_in[std::size_t(j)] >= 0 &&
                   m_in[std::size_t(of)] <= m_in[std::size_t(j)] &&
                   m_out[std::size_t(j)] <= m_out[std::size_t(of)];
        };
        const net::LogicalNetwork& logical = m_network->Logical();
        for (net::Eid e : inArea) {
            // The junction the edge's flow leaves and the one it reaches, as the traces move: an
            // edge of a disabled class, a barrier or one the filter refuses is no part of the
            // flow, whatever direction it stores.
            const net::Eid from = logical.FromJunction(e), to = logical.ToJunction(e);
            net::Eid up = 0, down = 0;
            // The stored ends do not tell the flow, so both are tried: an edge digitized against
            // the flow fails from its from-junction and passes from its to-junction, which swaps
            // up and down.
            if (m_solver->CanMove(e, from, net::FlowMethod::Downstream))
                up = from, down = to;
            else if (m_solver->CanMove(e, to, net::FlowMethod::Downstream))
                up = to, down = from;
            if (up == 0)
                continue;
            // Upstream of the junction: the edge flows into its subtree; downstream: it leaves
            // a junction on the way from it to the outlet.
            if (upstream ? inside(down, junction) : inside(junction, up))
                reached.push_back(e);
        }
        return reached;
    }
    // Without a usable label, one trace is run with the junction as its only flag.
    net::TraceFlowSolver solver =
        nu::CreateTraceFlowSolver({nu::CreateJunctionFlag(junction, *m_network)}, 1, false, {});
    // The trace is not limited to the area, so its edges are cut down to the area's set; hashing
    // keeps each lookup cheap.
    const std::unordered_set<net::Eid> area(inArea.begin(), inArea.end());
    for (net::Eid e :
         solver
             .FindFlowElements(upstream ? net::FlowMethod::Upstream : net::FlowMethod::Downstream,
                               net::FlowElements::Edges)
             .edges)
        if (area.count(e))
            reached.push_back(e);
    return reached;
}

double JunctionIntersect::DownstreamCost(net::Eid junction)
{
    try {
        // If building the tree throws, m_tree stays empty, this call gives 0 and the next call
        // tries again.
        if (!m_tree)
            m_tree = std::make_unique<net::DownstreamTree>(*m_solver);
        return m_tree->Reaches(junction) ? m_tree->Cost(junction) : 0.0;
    } catch (const platform::Error&) {
        return 0.0; // a length that cannot be computed counts as 0
    }
}

std::int32_t JunctionIntersect::Find(const gdb::Row& area, std::int32_t& outlet,
                                     std::int32_t& nullJunction)
{
    const net::LogicalNetwork& logical = m_network->Logical();
    const net::NetworkClass* junctionClass = m_network->ClassByName(m_junctions->Name());
    const std::int32_t classId = junctionClass ? junctionClass->classId : 0;
    const geo::Geometry shape = area.Shape();
    const auto candidates = Stage("obi 1", [&] {
        const geo::Geometry boundary = shape.Boundary();
        // With a tolerance of 0 only junctions on the outline itself qualify. Junctions well
        // inside the area are not candidates, however much length lies above them.
        const geo::Geometry zone = m_tolerance > 0.0 ? boundary.Buffer(m_tolerance) : boundary;
        std::vector<std::int32_t> found;
        const auto filter = gdb::QueryFilter::Spatial(zone, gdb::SpatialRelation::Intersects);
        auto cursor = m_junctions->Search(&filter, false);
        while (const auto row = cursor->NextRow())
            found.push_back(std::int32_t(row->OID()));
        return found;
    });
    if (candidates.empty())
        return -1;
    const geo::Geometry polygon = Stage("obi 3", [&] { return shape.Simplify(); });
    const std::vector<net::Eid> inArea = Stage("obi 3", [&] {
        std::vector<net::Eid> edges;
        // A feature that merely touches the area brings in all its elements, even those wholly
        // outside. Those measure 0 when clipped, so they do not disturb the sums.
        const auto filter = gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
        for (const auto& edgeClass : m_edgeClasses) {
            const net::NetworkClass* c = m_network->ClassByName(edgeClass->Name());
            if (!c)
                continue;
            auto cursor = edgeClass->Search(&filter, false);
            while (const auto row = cursor->NextRow())
                for (net::Eid e : logical.ElementsOfFeature(net::ElementType::Edge, c->classId,
                                                            std::int32_t(row->OID())))
                    edges.push_back(e);
        }
        // Each edge must be listed once, or the label path of Reached would add its length twice:
        // 5, 3, 5 becomes 3, 5.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        return edges;
    });
    // Each edge's length inside the area, measured once for all candidates.
    std::unordered_map<net::Eid, double> inside;
    // The lengths depend on this area's polygon, so the cache lives only as long as this call.
    const auto lengthOf = [&](const std::vector<net::Eid>& edges) {
        double sum = 0.0;
        for (net::Eid e : edges) {
            auto found = inside.find(e);
            if (found == inside.end())
                found =
                    inside
                        .emplace(e, LengthInArea(network::modUtilsFramework::GetEdgeElementGeometry(
                                                     e, m_network),
                                                 polygon))
                        .first;
            sum += found->second;
        }
        return sum;
    };

    std::vector<Candidate> table;
    for (std::int32_t objectId : candidates) {
        const net::Eid junction = Stage("obi 5", [&] {
            return ConnectedJunction(
                logical.ElementOf(net::ElementType::Junction, {classId, objectId, 0}));
        });
        if (junction == 0)
            continue; // no connected junction at its place: it cannot be an outlet
        const double up = Stage("obi 7", [&] { return lengthOf(Reached(junction, true, inArea)); });
        const double down =
            Stage("obi 17", [&] { return lengthOf(Reached(junction, false, inArea)); });
        // The requirements are tried from strictest to loosest and only the first match applies.
        // With up 120 and down 40 every test passes; with up 120 and down 0 the tests on
        // downInArea fail and the others pass. Asking for lengths adds nothing to up > down, which
        // already implies a positive up. With no requirement set, every candidate is accepted.
        bool accept = true;
        if (m_requirements.downInArea && m_requirements.up)
            accept = down > 0.0 && up > down;
        else if (m_requirements.downInArea)
            accept = down > 0.0;
        else if (m_requirements.up)
            accept = up > down;
        else if (m_requirements.lengths)
            accept = up + down > 0.0;
        if (accept)
            table.push_back({objectId, junction, up, down});
    }
    if (table.empty())
        return -1;

    return Stage("obi 39", [&]() -> std::int32_t {
        // Ranks by up minus down. For surpluses 50, 80, 80, 30, best ends at index 1 and tie holds
        // 1 and 2; a later 90 would become best and clear the tie.
        std::size_t best = 0;
        std::vector<std::size_t> tie;
        for (std::size_t i = 1; i < table.size(); ++i) {
            const double difference = table[i].up - table[i].down;
            const double bestDifference = table[best].up - table[best].down;
            if (difference > bestDifference) {
                best = i;
                tie.clear();
            } else if (difference == bestDifference) {
                // The leader joins the list at the first equal, so a tie holds at least two
                // entries.
                if (tie.empty())
                    tie.push_back(best);
                tie.push_back(i);
            }
        }
        std::size_t chosen = best;
        if (!tie.empty()) {
            // Starting below 0 lets the first tied candidate win even at cost 0. The strict
            // comparison keeps the earliest among equals: costs 0, 300, 300 choose the second.
            double longest = -1.0;
            for (std::size_t i : tie) {
                const double cost = DownstreamCost(table[i].junction);
                if (cost > longest) {
                    longest = cost;
                    chosen = i;
                }
            }
            if (table[best].up == 0.0 && longest == 0.0)
                return -1;
        } else if (table[best].up == 0.0 && DownstreamCost(table[best].junction) == 0.0) {
            // A sole leader without upstream length still stands if its way down has a cost. The
            // cost is asked for only when up is 0, which spares building the tree in the usual
            // case.
            return -1;
        }
        const Candidate& c = table[chosen];
        const net::Eid own =
            logical.ElementOf(net::ElementType::Junction, {classId, c.objectId, 0});
        // True when ConnectedJunction exchanged the candidate's own element for another.
        if (own != 0 && !nu::IsConnectedJunction(own, m_network.get()) && c.junction != own) {
            // The connected junction at its place answers when it is of the class and has a
            // NerinID.
            const auto owner = logical.Owner(net::ElementType::Junction, c.junction);
            if (owner.classId == classId) {
                const auto feature = m_junctions->GetFeature(owner.objectId);
                const auto value = feature->Value(m_nerinIndex);
                if (!value.IsNull() && !value.IsEmpty()) {
                    outlet = value.ToLong();
                    return 1;
                }
            }
        }
        // Also reached when the exchanged junction belongs to another class or has no value; the
        // candidate's own row answers then.
        const auto feature = m_junctions->GetFeature(c.objectId);
        const auto value = feature->Value(m_nerinIndex);
        if (value.IsNull() || value.IsEmpty()) {
            // The caller gets the object id to report, and outlet is left untouched.
            nullJunction = c.objectId;
            return -2;
        }
        outlet = value.ToLong();
        return 1;
    });
}

} // namespace tools::attributes
