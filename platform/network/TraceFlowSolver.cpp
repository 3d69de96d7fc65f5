/*
 * Searches a logical network from flagged junctions and edges in two ways: Trace walks
 * breadth-first and collects what it reaches and where it ends, while FindPath runs Dijkstra from
 * each origin to the next and joins the legs. Both resolve their flags through Origins and step
 * through ForEachMove, so barriers, disabled classes, flow direction and weight filters act alike
 * in both. Marks, costs and back links live in a leased SearchScratch, where a new stamp starts
 * each search. The setters only store settings, which the next search reads, so they must be
 * called before it.
 */
#include "platform/network/TraceFlowSolver.h"

#include "platform/com/Error.h"
#include "platform/network/SearchScratch.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <queue>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "TraceFlowSolver";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Needs an ascending list, which PutElementBarriers ensures by sorting the barriers as they are
// stored.
bool Contains(const std::vector<Eid>& sorted, Eid eid)
{
    return std::binary_search(sorted.begin(), sorted.end(), eid);
}

std::string FlagText(std::int32_t classId, std::int32_t objectId, std::int32_t subId)
{
    return "(class " + std::to_string(classId) + ", object " + std::to_string(objectId) +
           ", sub id " + std::to_string(subId) + ")";
}

} // namespace

// Adds up one cost per leg; a result without legs costs 0.
double PathResult::Cost() const
{
    return std::accumulate(segmentCosts.begin(), segmentCosts.end(), 0.0);
}

TraceFlowSolver::TraceFlowSolver(const LogicalNetwork& network) : m_network(network) {}

void TraceFlowSolver::PutJunctionOrigins(std::vector<JunctionFlag> flags)
{
    m_junctionOrigins = std::move(flags);
}

void TraceFlowSolver::PutEdgeOrigins(std::vector<EdgeFlag> flags)
{
    m_edgeOrigins = std::move(flags);
}

// Replaces the earlier barriers of this type and leaves those of the other type alone.
void TraceFlowSolver::PutElementBarriers(ElementType type, std::vector<Eid> barriers)
{
    std::sort(barriers.begin(), barriers.end());
    (type == ElementType::Junction ? m_junctionBarriers : m_edgeBarriers) = std::move(barriers);
}

void TraceFlowSolver::SetDisabledClasses(std::vector<std::int32_t> classIds)
{
    m_disabledClasses = std::move(classIds);
}

// Looks up the flags at each search and throws kNotFound for one without an element. Junction
// flags come first, then edge flags, whatever order they were set in, and FindPath visits them in
// that order: one junction flag and one edge flag give a path from the junction to the edge.
std::vector<TraceFlowSolver::Origin> TraceFlowSolver::Origins() const
{
    std::vector<Origin> origins;
    for (const JunctionFlag& flag : m_junctionOrigins) {
        const Eid eid =
            m_network.ElementOf(ElementType::Junction, {flag.classId, flag.objectId, flag.subId});
        if (eid == 0)
            throw Error(errors::kNotFound, kSource,
                        "The junction flag " + FlagText(flag.classId, flag.objectId, flag.subId) +
                            " is on no junction of " + m_network.NetworkName() + ".");
        origins.push_back({ElementType::Junction, eid});
    }
    for (const EdgeFlag& flag : m_edgeOrigins) {
        const Eid eid =
            m_network.ElementOf(ElementType::Edge, {flag.classId, flag.objectId, flag.subId});
        if (eid == 0)
            throw Error(errors::kNotFound, kSource,
                        "The edge flag " + FlagText(flag.classId, flag.objectId, flag.subId) +
                            " is on no edge of " + m_network.NetworkName() + ".");
        origins.push_back({ElementType::Edge, eid});
    }
    return origins;
}

// Without ranges or with a negative weight, the filter lets the element pass. Otherwise the value
// must lie in one of the ranges, bounds included, and notFlag turns the answer round: with the
// range 0 to 10, the value 10 passes normally and is refused under notFlag.
bool TraceFlowSolver::FilterAllows(const WeightFilter& filter, std::int32_t weight,
                                   ElementType type, Eid eid) const
{
    if (filter.ranges.empty() || weight < 0)
        return true;
    const double value = m_network.WeightValue(weight, type, eid);
    bool inRange = false;
    for (const auto& [from, to] : filter.ranges)
        inRange = inRange || (from <= value && value <= to);
    return inRange != filter.notFlag;
}

bool TraceFlowSolver::JunctionStopped(Eid junction) const
{
    if (Contains(m_junctionBarriers, junction))
        return true;
    // Skips the owner lookup when neither a disabled class nor a filter could stop the junction.
    if (m_disabledClasses.empty() && m_junctionFilter.ranges.empty())
        return false;
    const std::int32_t classId = m_network.Owner(ElementType::Junction, junction).classId;
    if (std::find(m_disabledClasses.begin(), m_disabledClasses.end(), classId) !=
        m_disabledClasses.end())
        return true;
    return !FilterAllows(m_junctionFilter, m_junctionFilter.weight, ElementType::Junction,
                         junction);
}

// Covers barriers and disabled classes but not the edge filter, whose weight depends on the
// direction of travel; MoveAllowed applies that one. An edge origin is therefore checked without
// the filter.
bool TraceFlowSolver::EdgeStopped(Eid edge) const
{
    if (Contains(m_edgeBarriers, edge))
        return true;
    if (m_disabledClasses.empty())
        return false;
    const std::int32_t classId = m_network.Owner(ElementType::Edge, edge).classId;
    return std::find(m_disabledClasses.begin(), m_disabledClasses.end(), classId) !=
           m_disabledClasses.end();
}

bool TraceFlowSolver::FlowAllows(Eid edge, bool alongDigitized, FlowMethod method) const
{
    if (method == FlowMethod::Connected)
        return true;
    const FlowDirection flow = m_network.GetFlowDirection(edge);
    // An edge without a definite flow may be walked both ways or not at all, as this setting says.
    if (flow == FlowDirection::Uninitialized || flow == FlowDirection::Indeterminate)
        return m_traceIndeterminate;
    // Going with the digitized direction on a WithDigitized edge is downstream, and so is going
    // against it on an edge that flows the other way; the two mixed cases are upstream. Downstream
    // takes the first pair, and the remaining method the second.
    const bool downstream = (flow == FlowDirection::WithDigitized) == alongDigitized;
    return downstream == (method == FlowMethod::Downstream);
}

// Decides whether a search may leave fromJunction, which must be an end of the edge, by this edge.
// The far junction is not looked at here: callers test it with JunctionStopped.
bool TraceFlowSolver::MoveAllowed(Eid edge, Eid fromJunction, FlowMethod method) const
{
    const bool along = m_network.FromJunction(edge) == fromJunction;
    if (EdgeStopped(edge))
        return false;
    // An edge that starts and ends at the same junction looks as if it were walked along its
    // digitized direction, so the opposite direction is tried as well.
    const bool closed = m_network.FromJunction(edge) == m_network.ToJunction(edge);
    if (!FlowAllows(edge, along, method) && !(closed && FlowAllows(edge, !along, method)))
        return false;
    // The to-from weight applies only against the digitized direction and only when set; with
    // weight 3 and toFromWeight -1, both directions are filtered by weight 3.
    const std::int32_t weight =
        along || m_edgeFilter.toFromWeight < 0 ? m_edgeFilter.weight : m_edgeFilter.toFromWeight;
    return FilterAllows(m_edgeFilter, weight, ElementType::Edge, edge);
}

template <class Visit>
void TraceFlowSolver::ForEachMove(Eid junction, FlowMethod method, Visit&& visit) const
{
    for (Eid edge : m_network.AdjacentEdges(junction)) {
        if (!MoveAllowed(edge, junction, method))
            continue;
        // The move leads to the other end. For an edge closed on itself that is the same junction
        // again, a case the visitors have to expect.
        const Eid from = m_network.FromJunction(edge);
        visit(Move{edge, from == junction ? m_network.ToJunction(edge) : from});
    }
}

// A direction without a weight of its own borrows the other's: with from-to unset and to-from 4,
// both use weight 4. With neither set, each edge costs 1 and the path cost counts edges.
double TraceFlowSolver::EdgeCost(Eid edge, bool alongDigitized) const
{
    std::int32_t weight = alongDigitized ? m_fromToWeight : m_toFromWeight;
    if (weight < 0)
        weight = alongDigitized ? m_toFromWeight : m_fromToWeight;
    if (weight < 0)
        return 1.0;
    const double cost = m_network.WeightValue(weight, ElementType::Edge, edge);
    // Written as a negated comparison so that NaN is refused too. Dijkstra takes a settled cost as
    // final, which holds only if no later step can lower it.
    if (!(cost >= 0.0))
        throw Error(errors::kInvalidArgument, kSource,
                    "Edge element " + std::to_string(edge) + " of " + m_network.NetworkName() +
                        " has the weight " + std::to_string(cost) +
                        "; paths need weights of 0 or more.");
    return cost;
}

// Without a junction weight, passing a junction is free. The cost must be 0 or more for the same
// reason as in EdgeCost.
double TraceFlowSolver::JunctionCost(Eid junction) const
{
    if (m_junctionWeight < 0)
        return 0.0;
    const double cost = m_network.WeightValue(m_junctionWeight, ElementType::Junction, junction);
    if (!(cost >= 0.0))
        throw Error(errors::kInvalidArgument, kSource,
                    "Junction element " + std::to_string(junction) + " of " +
                        m_network.NetworkName() + " has the weight " + std::to_string(cost) +
                        "; paths need weights of 0 or more.");
    return cost;
}

namespace
{

/// The marked elements among those a search touched, ascending: sorted when few were touched,
/// read off in id order when most of the network was.
TraceResult Collect(const detail::SearchScratch& s, FlowElements elements, std::uint8_t mark)
{
    // With 1001 states, 200 touched ids (1600 > 1001) lead to the full scan and 100 (800) to the
    // sort. The scan must compare stamps, since states not touched this time still hold marks of
    // older searches. It starts at 1 because 0 stands for no element.
    auto gather = [&](const std::vector<Eid>& touched, const auto& states) {
        std::vector<Eid> found;
        if (touched.size() * 8 > states.size()) {
            for (std::size_t i = 1; i < states.size(); ++i)
                if (states[i].stamp == s.stamp && (states[i].mark & mark))
                    found.push_back(Eid(i));
            return found;
        }
        for (Eid id : touched)
            if (states[std::size_t(id)].mark & mark)
                found.push_back(id);
        std::sort(found.begin(), found.end());
        return found;
    };
    TraceResult result;
    if (elements != FlowElements::Edges)
        result.junctions = gather(s.touchedJunctions, s.junctions);
    if (elements != FlowElements::Junctions)
        result.edges = gather(s.touchedEdges, s.edges);
    return result;
}

// Bits of one mark, combined with |=, so an element can be both reached and an end. Trace uses the
// first two, FindPath the third.
constexpr std::uint8_t kReached = 1;
constexpr std::uint8_t kEnd = 2;
constexpr std::uint8_t kSettled = 4;

} // namespace

// One walk yields both answers: first the elements reached, second the ends. An end junction is
// one with no onward move, and an end edge is one that led to a stopped junction.
std::pair<TraceResult, TraceResult> TraceFlowSolver::Trace(FlowMethod method,
                                                           FlowElements elements) const
{
    // The lease has already begun a fresh search, and its destructor gives the scratch back even
    // if Origins throws.
    detail::ScratchLease lease(m_network);
    detail::SearchScratch& s = *lease;
    auto mark = [&](Eid junction) -> std::uint8_t& { return s.Junction(junction).mark; };
    std::deque<Eid> queue;
    // Queues a junction on its first visit only, which also ends the walk on loops. A stopped
    // junction gets no mark, so Collect leaves it out although it was touched, and the edge that
    // led there becomes an end. For a junction origin byEdge is 0, so a stopped origin adds
    // nothing.
    auto reach = [&](Eid junction, Eid byEdge) {
        if (mark(junction) & kReached)
            return;
        if (JunctionStopped(junction)) {
            if (byEdge)
                s.EdgeMark(byEdge) |= kEnd;
            return;
        }
        mark(junction) |= kReached;
        s.Junction(junction).entry = byEdge;
        queue.push_back(junction);
    };
    for (const Origin& origin : Origins()) {
        if (origin.type == ElementType::Junction) {
            reach(origin.eid, 0);
            continue;
        }
        // A stopped edge origin is passed over silently, unlike a flag without an element, which
        // throws.
        if (EdgeStopped(origin.eid))
            continue;
        s.EdgeMark(origin.eid) |= kReached;
        // From a point on the edge, a trace runs to the ends that the method allows.
        const Eid from = m_network.FromJunction(origin.eid), to = m_network.ToJunction(origin.eid);
        if (FlowAllows(origin.eid, true, method))
            reach(to, origin.eid);
        if (FlowAllows(origin.eid, false, method))
            reach(from, origin.eid);
    }
    while (!queue.empty()) {
        const Eid junction = queue.front();
        queue.pop_front();
        bool leaves = false;
        ForEachMove(junction, method, [&](const Move& move) {
            // Going back by the entry edge is not leaving; otherwise a Connected trace would find
            // no dead ends. On a chain 1-2-3 traced from 1, junction 3 has only its entry edge and
            // becomes an end. Skipping loses nothing, since that edge was marked before the
            // junction was reached.
            if (move.edge == s.Junction(junction).entry)
                return;
            s.EdgeMark(move.edge) |= kReached;
            // An onward junction counts even when it was reached before, so a junction on a loop
            // is no end. An edge back to the same junction does not count.
            if (move.junction != junction && !JunctionStopped(move.junction))
                leaves = true;
            reach(move.junction, move.edge);
        });
        if (!leaves)
            mark(junction) |= kEnd;
    }
    return {Collect(s, elements, kReached), Collect(s, elements, kEnd)};
}

TraceResult TraceFlowSolver::FindFlowElements(FlowMethod method, FlowElements elements) const
{
    return Trace(method, elements).first;
}

TraceResult TraceFlowSolver::FindFlowEndElements(FlowMethod method, FlowElements elements) const
{
    return Trace(method, elements).second;
}

// With several origins, finds the cheapest path from each to the next and joins them; with one,
// runs to the cheapest end in the flow direction. If a leg cannot be made, the legs before it are
// dropped and a default result is returned.
PathResult TraceFlowSolver::FindPath(FlowMethod method, PathObjective) const
{
    const std::vector<Origin> origins = Origins();
    // A single origin needs a flow direction to tell which end to head for, and Connected gives
    // none.
    if (origins.empty() || (origins.size() == 1 && method == FlowMethod::Connected))
        throw Error(errors::kInvalidArgument, kSource,
                    "A path search on " + m_network.NetworkName() + " needs " +
                        (method == FlowMethod::Connected ? "two origins." : "an origin."));

    detail::ScratchLease lease(m_network);
    detail::SearchScratch& s = *lease;
    // Reads without touching: a junction not seen in this search may still hold an older cost, so
    // it counts as infinitely far.
    auto costOf = [&](Eid j) {
        return s.Touched(j) ? s.junctions[std::size_t(j)].cost : kInfinity;
    };
    auto settled = [&](Eid j) {
        return s.Touched(j) && (s.junctions[std::size_t(j)].mark & kSettled);
    };

    // Dijkstra from one origin; stops when isTarget accepts the junction taken from the queue
    // and answers it (0 when none is reached). Its costs and links stay readable until the
    // next search.
    auto search = [&](const Origin& start, auto&& isTarget) -> Eid {
        // A new stamp forgets the previous leg; otherwise junctions settled there would be closed
        // to this one.
        s.Begin(std::size_t(m_network.MaxEid(ElementType::Junction)) + 1,
                std::size_t(m_network.MaxEid(ElementType::Edge)) + 1);
        using Entry = std::pair<double, Eid>;
        // std::greater puts the lowest cost on top; equal costs come out by lower element id.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        // Adds the cost of entering the junction, the start's own included, and keeps the offer
        // only if it is strictly cheaper, so the first of two equal routes stays. The queue cannot
        // lower an entry, so an improvement is pushed as a second one.
        auto offer = [&](Eid junction, double c, Eid edge, Eid previous) {
            if (JunctionStopped(junction))
                return;
            c += JunctionCost(junction);
            detail::JunctionState& state = s.Junction(junction);
            if (c < state.cost) {
                state.cost = c;
                state.viaEdge = edge;
                state.viaJunction = previous;
                queue.push({c, junction});
            }
        };
        if (start.type == ElementType::Junction) {
            offer(start.eid, 0.0, 0, 0);
        } else if (!EdgeStopped(start.eid)) {
            // Starting on an edge charges its full cost for the direction taken and records it as
            // viaEdge, so it appears in the path. The previous junction 0 ends the walk back in
            // append.
            const Eid from = m_network.FromJunction(start.eid),
                      to = m_network.ToJunction(start.eid);
            if (FlowAllows(start.eid, true, method))
                offer(to, EdgeCost(start.eid, true), start.eid, 0);
            if (FlowAllows(start.eid, false, method))
                offer(from, EdgeCost(start.eid, false), start.eid, 0);
        }
        while (!queue.empty()) {
            const auto [c, junction] = queue.top();
            queue.pop();
            // Drops entries that were overtaken: a junction offered at 7 and later at 5 is settled
            // at 5, and the 7 is skipped when it comes up.
            if (settled(junction) || c > costOf(junction))
                continue;
            s.junctions[std::size_t(junction)].mark |= kSettled;
            if (isTarget(junction))
                return junction;
            ForEachMove(junction, method, [&](const Move& move) {
                if (settled(move.junction))
                    return;
                const bool along = m_network.FromJunction(move.edge) == junction;
                offer(move.junction, c + EdgeCost(move.edge, along), move.edge, junction);
            });
        }
        return 0;
    };

    PathResult result;
    // Follows the links back from the end and then reverses them: for 1-2-3 it gathers junctions
    // 3, 2, 1 and the edges in the same backward order. It reads the scratch of the latest search,
    // so it must run before the next one. extra is the cost beyond the end junction.
    auto append = [&](Eid end, Eid lastEdge, double extra) {
        std::vector<Eid> junctions, edges;
        if (lastEdge)
            edges.push_back(lastEdge);
        for (Eid j = end; j != 0; j = s.junctions[std::size_t(j)].viaJunction) {
            junctions.push_back(j);
            if (const Eid via = s.junctions[std::size_t(j)].viaEdge)
                edges.push_back(via);
        }
        std::reverse(junctions.begin(), junctions.end());
        std::reverse(edges.begin(), edges.end());
        // Segments meet at their shared origin: keep it once.
        if (!result.junctions.empty() && !junctions.empty() &&
            result.junctions.back() == junctions.front())
            junctions.erase(junctions.begin());
        if (!result.edges.empty() && !edges.empty() && result.edges.back() == edges.front())
            edges.erase(edges.begin());
        result.junctions.insert(result.junctions.end(), junctions.begin(), junctions.end());
        result.edges.insert(result.edges.end(), edges.begin(), edges.end());
        result.segmentCosts.push_back(costOf(end) + extra);
    };

    if (origins.size() == 1) {
        // Connected was refused above for a single origin, so the other case here is upstream.
        const AncillaryRole role =
            method == FlowMethod::Downstream ? AncillaryRole::Sink : AncillaryRole::Source;
        // If the network has a junction of this role anywhere, only such a junction ends the path,
        // and dead ends are passed over even when none is reachable. Without one, the first
        // settled dead end is taken, which is also the cheapest.
        bool anyOfRole = false;
        for (Eid j : m_network.Elements(ElementType::Junction))
            anyOfRole = anyOfRole || m_network.JunctionRole(j) == role;
        auto isEnd = [&](Eid junction) {
            if (anyOfRole)
                return m_network.JunctionRole(junction) == role;
            bool leaves = false;
            ForEachMove(junction, method, [&](const Move& move) {
                // As in Trace, the edge the path came by, an edge back to the same junction and a
                // stopped far junction are no way onward.
                leaves = leaves || (move.edge != s.junctions[std::size_t(junction)].viaEdge &&
                                    move.junction != junction && !JunctionStopped(move.junction));
            });
            return !leaves;
        };
        const Eid end = search(origins.front(), isEnd);
        if (end == 0)
            return PathResult{};
        append(end, 0, 0.0);
        result.found = true;
        return result;
    }

    // Each origin but the first is the target of one leg, so three origins give two legs and two
    // segment costs.
    for (std::size_t i = 0; i + 1 < origins.size(); ++i) {
        const Origin& target = origins[i + 1];
        if (target.type == ElementType::Junction) {
            const Eid end = search(origins[i], [&](Eid j) { return j == target.eid; });
            if (end == 0)
                return PathResult{};
            append(end, 0, 0.0);
            continue;
        }
        // An edge target is entered from whichever end gives the cheaper whole path.
        search(origins[i], [](Eid) { return false; });
        // The search accepted no target and ran until its queue was empty, so the costs of both
        // ends are final.
        const Eid from = m_network.FromJunction(target.eid), to = m_network.ToJunction(target.eid);
        Eid bestEnd = 0;
        double best = kInfinity;
        // Entering at from needs that end reached and a permitted move along the edge. If from
        // costs 4 and the edge 3 that way, best is 7; if to costs 5 and the edge 1 the other way,
        // 6 wins and the path enters at to. A tie stays with from.
        if (costOf(from) < kInfinity && MoveAllowed(target.eid, from, method) &&
            costOf(from) + EdgeCost(target.eid, true) < best) {
            bestEnd = from;
            best = costOf(from) + EdgeCost(target.eid, true);
        }
        if (costOf(to) < kInfinity && MoveAllowed(target.eid, to, method) &&
            costOf(to) + EdgeCost(target.eid, false) < best) {
            bestEnd = to;
            best = costOf(to) + EdgeCost(target.eid, false);
        }
        if (bestEnd == 0)
            return PathResult{};
        // In that example the extra is 6 - 5 = 1, so the segment costs 6 in all.
        append(bestEnd, 0, best - costOf(bestEnd));
        // append lists the edges by which junctions were entered, so the target edge is added here
        // unless the list already ends with it.
        if (result.edges.empty() || result.edges.back() != target.eid)
            result.edges.push_back(target.eid);
    }
    // Set only once all legs are joined.
    result.found = true;
    return result;
}

} // namespace platform::network
