// Private to platform/network: per-element working memory of traces and path searches, kept
// by the logical network between searches so that a search costs what it visits, not what the
// network holds.
#pragma once

#include "platform/network/LogicalNetwork.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <sys/mman.h>
#include <vector>

namespace platform::network::detail
{

/// Asks for huge pages under a large vector: searches jump across the whole network, and with
/// 4 KiB pages nearly every step would miss the TLB as well as the cache.
template <class T> void AdviseHugePages(std::vector<T>& values)
{
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t end = begin + values.capacity() * sizeof(T);
    const std::uintptr_t first = (begin + kPage - 1) / kPage * kPage;
    if (end > first + (std::uintptr_t(2) << 20))
        madvise(reinterpret_cast<void*>(first), (end - first) / kPage * kPage, MADV_HUGEPAGE);
}

/// What a search knows of one junction; one cache line holds it all.
struct JunctionState {
    std::uint32_t stamp = 0;
    std::uint8_t mark = 0;
    Eid entry = 0; ///< the edge by which a trace first reached the junction; 0 for origins
    Eid viaEdge = 0;
    Eid viaJunction = 0;
    double cost = 0.0;
};

struct EdgeState {
    std::uint32_t stamp = 0;
    std::uint8_t mark = 0;
};

/// Entries count only when their stamp is the current one, so starting a search is O(1).
struct SearchScratch {
    std::uint32_t stamp = 0;
    std::vector<JunctionState> junctions;
    std::vector<EdgeState> edges;
    std::vector<Eid> touchedJunctions, touchedEdges;

    void Begin(std::size_t junctionCount, std::size_t edgeCount)
    {
        // Advised before the pages are first touched, so that they come as huge pages.
        if (junctions.size() < junctionCount) {
            junctions.reserve(junctionCount);
            AdviseHugePages(junctions);
            junctions.resize(junctionCount);
        }
        if (edges.size() < edgeCount) {
            edges.reserve(edgeCount);
            AdviseHugePages(edges);
            edges.resize(edgeCount);
        }
        if (++stamp == 0) { // wrapped: forget every old stamp once
            for (JunctionState& j : junctions)
                j.stamp = 0;
            for (EdgeState& e : edges)
                e.stamp = 0;
            stamp = 1;
        }
        touchedJunctions.clear();
        touchedEdges.clear();
    }

    bool Touched(Eid j) const { return junctions[std::size_t(j)].stamp == stamp; }

    /// The junction's state, cleared on its first touch in this search.
    JunctionState& Junction(Eid j)
    {
        JunctionState& state = junctions[std::size_t(j)];
        if (state.stamp != stamp) {
            state = {stamp, 0, 0, 0, 0, std::numeric_limits<double>::infinity()};
            touchedJunctions.push_back(j);
        }
        return state;
    }

    std::uint8_t& EdgeMark(Eid e)
    {
        EdgeState& state = edges[std::size_t(e)];
        if (state.stamp != stamp) {
            state = {stamp, 0};
            touchedEdges.push_back(e);
        }
        return state.mark;
    }
};

/// The network's scratch while no other search holds it, else one of its own.
class ScratchLease
{
  public:
    explicit ScratchLease(const LogicalNetwork& network) : m_network(network)
    {
        if (!network.m_scratchBusy.test_and_set()) {
            if (!network.m_scratch)
                network.m_scratch = std::make_unique<SearchScratch>();
            m_scratch = network.m_scratch.get();
        } else {
            m_own = std::make_unique<SearchScratch>();
            m_scratch = m_own.get();
        }
        m_scratch->Begin(std::size_t(network.MaxEid(ElementType::Junction)) + 1,
                         std::size_t(network.MaxEid(ElementType::Edge)) + 1);
    }
    ~ScratchLease()
    {
        if (!m_own)
            m_network.m_scratchBusy.clear();
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    SearchScratch& operator*() const { return *m_scratch; }
    SearchScratch* operator->() const { return m_scratch; }

  private:
    const LogicalNetwork& m_network;
    std::unique_ptr<SearchScratch> m_own;
    SearchScratch* m_scratch = nullptr;
};

} // namespace platform::network::detail
