#include "tools/attributes/UpstreamStatistics.h"

#include "platform/network/FlowOrder.h"
#include "tools/attributes/ValueCounts.h"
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

double UpstreamStatistics::Result(const Summary& s, std::int32_t values) const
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
        return m_values->Median(values);
    case kMode:
        return m_values->Mode(values);
    default:
        return 0.0;
    }
}

UpstreamStatistics::~UpstreamStatistics() = default;

UpstreamStatistics::UpstreamStatistics(const platform::network::FlowOrder& order,
                                       const std::vector<std::vector<Item>>& items,
                                       std::int32_t code)
    : m_order(order), m_code(code)
{
    const std::int32_t parts = order.PartCount();
    const std::size_t n = std::size_t(parts);
    const bool lists = NeedsValues(code);
    if (lists) {
        std::vector<double> all;
        for (const auto& owned : items)
            for (const Item& item : owned)
                all.push_back(item.value);
        m_values = std::make_unique<ValueCounts>(std::move(all));
    }
    // Block 2p: everything upstream of part p, the part included, when nothing splits above it
    // or every way from above passes through it ("whole"); block 2p + 1: part p's own values.
    std::vector<Summary> own(n), total(n);
    std::vector<ValueCounts::Set> ownValues(lists ? n : 0), totalValues(lists ? n : 0);
    std::vector<char> tainted(n, 0);
    std::vector<std::vector<std::int32_t>> blocks(n); // of tainted parts, ascending
    // Of tainted parts: the sum over their blocks of what the blocks' splits open, less what
    // their parts close (see Opens); 0 when every branch of every split above has joined again.
    std::vector<std::int64_t> open(n, 0);
    std::vector<std::int32_t> pending(n); // successors to come
    m_results.assign(n, 0.0);
    for (std::int32_t p = 0; p < parts; ++p)
        pending[std::size_t(p)] = std::int32_t(order.Downstream(p).size());
    // The branches a split part opens beyond its first.
    const auto splitOpens = [&](std::int32_t p) -> std::int64_t {
        return order.IsSplit(p) ? std::int64_t(order.Downstream(p).size()) : 0;
    };
    // What a block adds to `open`: a part's own block the branches it opens, less one for each
    // split part that flows into it (a branch of that split reached); a whole block, whose parts
    // hold no branch open, what its last part opens.
    const auto opens = [&](std::int32_t block) -> std::int64_t {
        const std::int32_t p = block / 2;
        if (block % 2 == 0)
            return splitOpens(p);
        std::int64_t value = splitOpens(p);
        for (std::int32_t up : order.Upstream(p))
            if (order.IsSplit(up))
                --value;
        return value;
    };
    const auto summaryOf = [&](std::int32_t block) -> const Summary& {
        return block % 2 ? own[std::size_t(block / 2)] : total[std::size_t(block / 2)];
    };
    const auto valuesOf = [&](std::int32_t block) {
        return block % 2 ? ownValues[std::size_t(block / 2)] : totalValues[std::size_t(block / 2)];
    };

    for (std::int32_t p = 0; p < parts; ++p) {
        const std::size_t i = std::size_t(p);
        ValueCounts::Set mine = ValueCounts::kEmpty;
        for (std::int32_t node : order.Nodes(p))
            if (std::size_t(node) < items.size())
                for (const Item& item : items[std::size_t(node)]) {
                    own[i].Add(item);
                    if (lists)
                        mine = m_values->Add(mine, item.value);
                }
        if (lists)
            ownValues[i] = mine;
        const auto& ups = order.Upstream(p);
        for (std::int32_t up : ups)
            tainted[i] = tainted[i] || tainted[std::size_t(up)] || order.IsSplit(up);

        Summary sum = own[i];
        ValueCounts::Set values = mine;
        if (!tainted[i]) {
            // Nothing upstream splits: what flows in comes by one way only.
            for (std::int32_t up : ups) {
                sum.Merge(total[std::size_t(up)]);
                if (lists)
                    values = m_values->Join(values, totalValues[std::size_t(up)]);
            }
        } else {
            // Below a split: the blocks of the part with the most of them (taken over when it
            // flows only here), then the blocks of the others that it lacks.
            std::int32_t base = -1;
            for (std::int32_t up : ups)
                if (tainted[std::size_t(up)] &&
                    (base < 0 || blocks[std::size_t(up)].size() > blocks[std::size_t(base)].size()))
                    base = up;
            std::vector<std::int32_t> set;
            std::int64_t opened = 0;
            sum = Summary{};
            values = ValueCounts::kEmpty;
            if (base >= 0) {
                const std::size_t b = std::size_t(base);
                if (order.IsSplit(base))
                    set = blocks[b];
                else
                    set.swap(blocks[b]);
                sum = total[b];
                values = lists ? totalValues[b] : ValueCounts::kEmpty;
                opened = open[b];
            }
            std::vector<std::int32_t> more{2 * p + 1};
            for (std::int32_t up : ups) {
                if (up == base)
                    continue;
                if (!tainted[std::size_t(up)]) {
                    more.push_back(2 * up);
                } else {
                    const auto& theirs = blocks[std::size_t(up)];
                    more.insert(more.end(), theirs.begin(), theirs.end());
                }
            }
            std::sort(more.begin(), more.end());
            more.erase(std::unique(more.begin(), more.end()), more.end());
            std::erase_if(more, [&](std::int32_t block) {
                return std::binary_search(set.begin(), set.end(), block);
            });
            for (std::int32_t block : more) {
                sum.Merge(summaryOf(block));
                if (lists)
                    values = m_values->Join(values, valuesOf(block));
                opened += opens(block);
            }
            const std::size_t had = set.size();
            set.insert(set.end(), more.begin(), more.end());
            std::inplace_merge(set.begin(), set.begin() + std::ptrdiff_t(had), set.end());
            // Every branch opened above has joined again: nothing above reaches further parts
            // but through this one, so below it counts as one whole block.
            if (opened == splitOpens(p)) {
                tainted[i] = 0;
            } else {
                blocks[i] = std::move(set);
                open[i] = opened;
            }
        }
        total[i] = sum;
        if (lists)
            totalValues[i] = values;
        m_results[i] = Result(sum, values);
        // The blocks of a part that every part it feeds has taken are not needed again.
        for (std::int32_t up : ups)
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
