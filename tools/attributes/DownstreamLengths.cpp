/*
 * Computes how far each junction lies from the downstream end of its path. EdgeValues first turns
 * a length field of the edge classes into one value per edge element; the constructor then adds
 * these values up along the downstream tree. OfJunction and OfEdges only look up the finished
 * sums, and the network is still needed then to find the ends of an edge.
 */
#include "tools/attributes/DownstreamLengths.h"

#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <algorithm>
#include <unordered_map>

namespace tools::attributes
{

namespace net = platform::network;

std::vector<double> DownstreamLengths::EdgeValues(const net::GeometricNetwork& network,
                                                  platform::gdb::Workspace& workspace,
                                                  const std::string& lengthField)
{
    const net::LogicalNetwork& logical = network.Logical();
    // Indexed directly by element id, hence the extra slot. Edges without a usable field value
    // stay at 0.
    std::vector<double> edgeValues(std::size_t(logical.MaxEid(net::ElementType::Edge)) + 1, 0.0);
    for (const net::NetworkClass& c : network.Classes()) {
        if (c.featureType != net::FeatureType::SimpleEdge &&
            c.featureType != net::FeatureType::ComplexEdge)
            continue;
        const auto featureClass = workspace.OpenFeatureClass(c.name);
        const int index = featureClass->FindField(lengthField);
        if (index <= 0)
            continue;
        std::unordered_map<std::int32_t, double> values;
        auto cursor = featureClass->Search(nullptr, true);
        while (const auto row = cursor->NextRow()) {
            const auto value = row->Value(index);
            if (!value.IsNull() && !value.IsEmpty())
                values[std::int32_t(row->OID())] = value.ToDouble();
        }
        for (const auto& [objectId, value] : values)
            for (net::Eid e :
                 logical.ElementsOfFeature(net::ElementType::Edge, c.classId, objectId)) {
                // A feature may consist of several elements, which share its value by length: with
                // a value of 100 and a length of 50, an element of 20 gets 40. A feature without
                // length gives 0 instead of a division by zero.
                const double whole = network.FeatureLength(c.classId, objectId);
                edgeValues[std::size_t(e)] =
                    whole > 0.0 ? value * network.EdgeElementLength(e) / whole : 0.0;
            }
    }
    return edgeValues;
}

DownstreamLengths::DownstreamLengths(const net::GeometricNetwork& network,
                                     const net::TraceFlowSolver& solver,
                                     std::vector<double> edgeValues)
    : m_network(network), m_edgeValues(std::move(edgeValues))
{
    const net::LogicalNetwork& logical = network.Logical();
    const net::DownstreamTree tree(solver);
    m_lengths.assign(std::size_t(logical.MaxEid(net::ElementType::Junction)) + 1, 0.0);
    m_reached.assign(m_lengths.size(), 0);
    // The sum reads the length of the next junction, so this relies on Order listing a junction
    // after the one downstream of it.
    for (net::Eid j : tree.Order()) {
        const net::Eid next = tree.NextJunction(j);
        m_lengths[std::size_t(j)] =
            next == 0 ? 0.0 : EdgeValue(tree.NextEdge(j)) + m_lengths[std::size_t(next)];
        m_reached[std::size_t(j)] = 1;
    }
}

std::optional<double> DownstreamLengths::OfJunction(net::Eid junction) const
{
    if (junction <= 0 || std::size_t(junction) >= m_reached.size() ||
        !m_reached[std::size_t(junction)])
        return std::nullopt;
    return m_lengths[std::size_t(junction)];
}

// Takes the smallest length among the reached ends: 12 and 7 give 7. No edges give 0, but edges
// with no reached end give nothing.
std::optional<double> DownstreamLengths::OfEdges(const std::vector<net::Eid>& edges) const
{
    if (edges.empty())
        return 0.0;
    std::optional<double> least;
    for (net::Eid e : edges)
        for (net::Eid end :
             {m_network.Logical().ToJunction(e), m_network.Logical().FromJunction(e)})
            if (const auto length = OfJunction(end))
                least = least ? std::min(*least, *length) : *length;
    return least;
}

} // namespace tools::attributes
