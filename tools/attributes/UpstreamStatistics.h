#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::network
{
class FlowOrder;
}

namespace tools::attributes
{

/// A statistic of values over what lies upstream of every node of a flow graph, the node itself
/// included, each value counted once however many ways it reaches a node (below a split of the
/// flow, or in a cycle). One pass over the order: where nothing upstream splits, a part adds the
/// summaries of the parts that flow into it; below a split it keeps the set of blocks (whole
/// summaries of parts above which nothing splits, and parts' own values) it is made of, so a
/// block reached two ways is taken once. A part with one part flowing in takes that part's set
/// and adds its own block; a part that every way from above passes through (the branches of
/// every split above it have joined again) becomes one whole summary again, so a long braid
/// costs no more than its length. Median and mode keep the values as ValueCounts sets, which
/// neighbouring parts share.
class UpstreamStatistics
{
  public:
    /// A value a node owns, with its weight when a weighted average is asked for.
    struct Item {
        double value = 0.0;
        std::optional<double> weight;
    };
    /// The statistic codes of modUtilsGeneral::GetArrayStatistic (1 sum to 8 standard
    /// deviation), or kWeightedAverage.
    static constexpr std::int32_t kWeightedAverage = 0;

    /// items[node]: the values the node owns (Null values left out by the caller).
    UpstreamStatistics(const platform::network::FlowOrder& order,
                       const std::vector<std::vector<Item>>& items, std::int32_t code);

    /// The statistic over the node's upstream values; 0 when there are none (or the weights
    /// sum to 0); nothing for a node of no part.
    std::optional<double> OfNode(std::int32_t node) const;

    ~UpstreamStatistics();

  private:
    struct Summary {
        double count = 0, sum = 0, mean = 0, m2 = 0, weightSum = 0, weightedSum = 0;
        double min = 0, max = 0;
        void Add(const Item& item);
        void Merge(const Summary& other);
    };
    double Result(const Summary& summary, std::int32_t values) const;

    const platform::network::FlowOrder& m_order;
    std::int32_t m_code;
    std::vector<double> m_results;               // by part
    std::unique_ptr<class ValueCounts> m_values; // median and mode only
};

} // namespace tools::attributes
