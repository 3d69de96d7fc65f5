// Upstream statistics against a plain computation: every node's upstream set by a walk against
// the flow, and each statistic of the values in it, each node counted once. The graphs are
// random (braids and cycles among them) and long braids: splits whose branches run far before
// they join, one after another, and braids within braids.
#include "platform/com/Variant.h"
#include "platform/network/FlowOrder.h"
#include "tools/attributes/UpstreamStatistics.h"
#include "tools/shell/modUtilsGeneral.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace tools::attributes
{
namespace
{

using Graph = std::vector<std::vector<std::int32_t>>; // the nodes each node flows into
using Items = std::vector<std::vector<UpstreamStatistics::Item>>;

/// The items of every node that reaches the node, the node included, by a walk against the flow.
std::vector<UpstreamStatistics::Item> Upstream(const Graph& down, const Items& items,
                                               std::int32_t node)
{
    Graph up(down.size());
    for (std::size_t i = 0; i < down.size(); ++i)
        for (std::int32_t j : down[i])
            up[std::size_t(j)].push_back(std::int32_t(i));
    std::set<std::int32_t> seen{node};
    std::vector<std::int32_t> open{node};
    while (!open.empty()) {
        const std::int32_t at = open.back();
        open.pop_back();
        for (std::int32_t j : up[std::size_t(at)])
            if (seen.insert(j).second)
                open.push_back(j);
    }
    std::vector<UpstreamStatistics::Item> found;
    for (std::int32_t j : seen)
        found.insert(found.end(), items[std::size_t(j)].begin(), items[std::size_t(j)].end());
    return found;
}

/// The statistic of the items, as a plain computation.
double Plain(const std::vector<UpstreamStatistics::Item>& items, std::int32_t code)
{
    std::vector<double> values;
    double weights = 0.0, weighted = 0.0;
    for (const auto& item : items) {
        values.push_back(item.value);
        weights += item.weight.value_or(0.0);
        weighted += item.weight.value_or(0.0) * item.value;
    }
    if (code == UpstreamStatistics::kWeightedAverage)
        return weights != 0.0 ? weighted / weights : 0.0;
    if (values.empty())
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double n = double(values.size()), mean = sum / n;
    using namespace shell::modUtilsGeneral;
    switch (code) {
    case kSum:
        return sum;
    case kMinimum:
        return *std::min_element(values.begin(), values.end());
    case kMaximum:
        return *std::max_element(values.begin(), values.end());
    case kMean:
        return mean;
    case kCount:
        return n;
    case kStandardDeviation: {
        double squares = 0.0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        return n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    }
    default: {
        std::vector<platform::com::Variant> array(1);
        for (double v : values)
            array.emplace_back(v);
        return GetArrayStatistic(array, std::int32_t(values.size()), code);
    }
    }
}

/// Values from a few small integers, so that the mode has repeats to find; some nodes own
/// none, some two.
Items RandomItems(std::size_t size, std::mt19937& random)
{
    Items items(size);
    for (auto& owned : items)
        for (int k = 0, n = int(random() % 4) - 1; k < n; ++k)
            owned.push_back({double(random() % 7), double(random() % 3)});
    return items;
}

/// A chain whose nodes split now and then into two branches of some length that join again
/// further down; within a branch another braid may open.
Graph LongBraids(std::mt19937& random, int length)
{
    Graph down;
    const auto add = [&] {
        down.emplace_back();
        return std::int32_t(down.size() - 1);
    };
    // A run of nodes from `from`, splitting now and then; returns its last node.
    std::function<std::int32_t(std::int32_t, int, int)> run = [&](std::int32_t from, int steps,
                                                                  int depth) {
        std::int32_t at = from;
        for (int s = 0; s < steps; ++s) {
            if (depth < 2 && random() % 6 == 0) {
                const std::int32_t left = add(), right = add();
                down[std::size_t(at)] = {left, right};
                const std::int32_t a = run(left, 1 + int(random() % 12), depth + 1);
                const std::int32_t b = run(right, 1 + int(random() % 12), depth + 1);
                at = add();
                down[std::size_t(a)].push_back(at);
                down[std::size_t(b)].push_back(at);
            } else {
                const std::int32_t next = add();
                down[std::size_t(at)].push_back(next);
                at = next;
            }
        }
        return at;
    };
    run(add(), length, 0);
    return down;
}

TEST(UpstreamStatistics, EveryStatisticEqualsThePlainOneOverEachNodesUpstreamSet)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Graph down;
        if (seed % 2) {
            down = LongBraids(random, 60);
        } else {
            // Random flow, mostly downhill, with splits, joins and a few cycles.
            down.resize(80);
            for (std::size_t i = 0; i < down.size(); ++i)
                for (int k = 0, n = int(random() % 3); k < n; ++k) {
                    const std::size_t j =
                        random() % 10 == 0 ? random() % down.size() : i + 1 + random() % 6;
                    if (j < down.size())
                        down[i].push_back(std::int32_t(j));
                }
        }
        const Items items = RandomItems(down.size(), random);
        const platform::network::FlowOrder order(down);
        std::vector<std::vector<UpstreamStatistics::Item>> upstream;
        for (std::size_t node = 0; node < down.size(); ++node)
            upstream.push_back(Upstream(down, items, std::int32_t(node)));
        for (std::int32_t code = 0; code <= 8; ++code) {
            SCOPED_TRACE(code);
            const UpstreamStatistics statistics(order, items, code);
            for (std::size_t node = 0; node < down.size(); ++node) {
                const auto value = statistics.OfNode(std::int32_t(node));
                ASSERT_TRUE(value) << node;
                EXPECT_NEAR(*value, Plain(upstream[node], code), 1e-9) << node;
            }
        }
    }
}

} // namespace
} // namespace tools::attributes
