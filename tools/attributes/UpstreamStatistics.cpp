#include "tools/attributes/UpstreamStatistics.h"

#include "platform/com/Variant.h"
#include "platform/network/FlowOrder.h"
#include "tools/shell/modUtilsGeneral.h"

#include <algorithm>
#include <cmath>

namespace tools::attributes
{

namespace
{

bool NeedsValues(std::int32_t code)
{
    return code == shell::modUtilsGeneral::kMedian || code == shell::modUtilsGeneral::kMode;
}

std::vector<double> Merged(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin());
    return out;
}

} // namespace

void UpstreamStatistics::Summary::Add(const Item& item)
{
    Summary one;
    one.count = 1;
    one.sum = one.mean = one.min = one.max = item.value;
    if (item.weight) {
        one.weightSum = *item.weight;
        one.weightedSum = *item.weight * item.value;
    }
    Merge(one);
}

void UpstreamStatistics::Summary::Merge(const Summary& other)
{
    if (other.count == 0)
        return;
    if (count == 0) {
        *this = other;
        return;
    }
    // Chan's pairwise update of the mean and the sum of squared deviations.
    const double total = count + other.count;
    const double delta = other.mean - mean;
    m2 += other.m2 + delta * delta * count * other.count / total;
    mean += delta * other.count / total;
    count = total;
    sum += other.sum;
    weightSum += other.weightSum;
    weightedSum += other.weightedSum;
    min = std::min(min, other.min);
    max = std::max(max, other.max);
}

double UpstreamStatistics::Result(const Summary& s, std::vector<double>* sorted) const
{
    using namespace shell::modUtilsGeneral;
    if (m_code == kWeightedAverage)
        return s.weightSum != 0.0 ? s.weightedSum / s.weightSum : 0.0;
    if (s.count == 0)
        return 0.0;
    switch (m_code) {
    case kSum:
        return s.sum;
    case kMinimum:
        return s.min;
    case kMaximum:
        return s.max;
    case kMean:
        return s.mean;
    case kCount:
        return s.count;
    case kStandardDeviation:
        return s.count > 1 ? std::sqrt(s.m2 / (s.count - 1)) : 0.0;
    case kMedian:
    case kMode: {
        std::vector<platform::com::Variant> values(1);
        values.reserve(sorted->size() + 1);
        for (double v : *sorted)
            values.emplace_back(v);
        return GetArrayStatistic(values, std::int32_t(sorted->size()), m_code);
    }
    default:
        return 0.0;
    }
}

UpstreamStatistics::UpstreamStatistics(const platform::network::FlowOrder& order,
                                       const std::vector<std::vector<Item>>& items,
                                       std::int32_t code)
    : m_order(order), m_code(code)
{
    const std::int32_t parts = order.PartCount();
    const bool lists = NeedsValues(code);
    // Block 2p: part p with all it gathers (kept for parts with nothing split upstream);
    // block 2p + 1: part p's own values.
    const std::size_t n = std::size_t(parts);
    std::vector<Summary> own(n), whole(n);
    std::vector<std::vector<double>> ownValues(lists ? n : 0), wholeValues(lists ? n : 0);
    std::vector<char> tainted(n, 0);
    std::vector<std::vector<std::int32_t>> blocks(n); // of tainted parts
    std::vector<std::int32_t> pending(n);             // successors to come
    m_results.assign(n, 0.0);
    for (std::int32_t p = 0; p < parts; ++p)
        pending[std::size_t(p)] = std::int32_t(order.Downstream(p).size());

    for (std::int32_t p = 0; p < parts; ++p) {
        const std::size_t i = std::size_t(p);
        for (std::int32_t node : order.Nodes(p))
            if (std::size_t(node) < items.size())
                for (const Item& item : items[std::size_t(node)]) {
                    own[i].Add(item);
                    if (lists)
                        ownValues[i].push_back(item.value);
                }
        if (lists)
            std::sort(ownValues[i].begin(), ownValues[i].end());
        for (std::int32_t up : order.Upstream(p))
            tainted[i] = tainted[i] || tainted[std::size_t(up)] || order.IsSplit(up);

        if (!tainted[i]) {
            // Nothing upstream splits: what flows in comes by one way only.
            whole[i] = own[i];
            if (lists)
                wholeValues[i] = ownValues[i];
            for (std::int32_t up : order.Upstream(p)) {
                whole[i].Merge(whole[std::size_t(up)]);
                if (lists)
                    wholeValues[i] = Merged(wholeValues[i], wholeValues[std::size_t(up)]);
            }
            m_results[i] = Result(whole[i], lists ? &wholeValues[i] : nullptr);
            // A part that flows only here is taken whole: its values go with it.
            if (lists)
                for (std::int32_t up : order.Upstream(p))
                    if (!order.IsSplit(up))
                        std::vector<double>().swap(wholeValues[std::size_t(up)]);
        } else {
            std::vector<std::int32_t> set{2 * p + 1};
            for (std::int32_t up : order.Upstream(p)) {
                if (!tainted[std::size_t(up)]) {
                    set.push_back(2 * up);
                } else {
                    const auto& theirs = blocks[std::size_t(up)];
                    set.insert(set.end(), theirs.begin(), theirs.end());
                }
            }
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            Summary total;
            std::vector<double> values;
            for (std::int32_t block : set) {
                const std::size_t b = std::size_t(block / 2);
                total.Merge(block % 2 ? own[b] : whole[b]);
                if (lists)
                    values = Merged(values, block % 2 ? ownValues[b] : wholeValues[b]);
            }
            m_results[i] = Result(total, lists ? &values : nullptr);
            blocks[i] = std::move(set);
        }
        // The values of a part that every part it feeds has taken are not needed again, unless
        // a part below a split still refers to them as a block.
        for (std::int32_t up : order.Upstream(p))
            if (--pending[std::size_t(up)] == 0) {
                blocks[std::size_t(up)].clear();
                blocks[std::size_t(up)].shrink_to_fit();
            }
    }
}

std::optional<double> UpstreamStatistics::OfNode(std::int32_t node) const
{
    const std::int32_t part = m_order.PartOf(node);
    if (part < 0)
        return std::nullopt;
    return m_results[std::size_t(part)];
}

} // namespace tools::attributes
