/*
 * Collects feature classes one at a time and turns them into a connected network in a single step.
 * The setters and AddFeatureClass fill the loader's members; LoadNetwork checks the settings,
 * sizes the new network, feeds it junctions and then edges, and registers it in the catalog.
 * AddFeatureClass puts a class through CanUseFeatureClass before keeping it, and LoadNetwork does
 * not repeat that test. A successful load empties the class list but keeps the names and
 * tolerances, so a further network needs its own name and classes.
 */
#include "platform/network/NetworkLoader.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "NetworkLoader";

bool SameText(const std::string& a, const std::string& b)
{
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has. The casts are needed because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// A cell of about twice the mean segment extent keeps every segment in a few cells and
/// every snap query in one to four.
double IndexCellSize(const std::vector<FeatureClassData*>& edgeClasses, double tolerance)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const FeatureClassData* c : edgeClasses) {
        for (const EdgeFeatureData& e : c->edges) {
            // Writing i + 1 < size() rather than i < size() - 1 keeps an empty line from wrapping
            // the unsigned size around. A segment counts with its longer side: (0,0) to (3,4) adds
            // 4.
            for (std::size_t i = 0; i + 1 < e.line.size(); ++i) {
                sum += std::max(std::abs(e.line[i + 1].x - e.line[i].x),
                                std::abs(e.line[i + 1].y - e.line[i].y));
                ++count;
            }
        }
    }
    // With a mean extent of 10 and a tolerance of 0.001 the cell is 20. Without segments the mean
    // is 0 and the tolerance alone decides, giving 0.004.
    const double mean = count ? sum / double(count) : 0.0;
    const double cell = std::max(mean * 2.0, tolerance * 4.0);
    // NaN or infinite coordinates reach this point through the sum, and a zero tolerance without
    // segments gives 0; both fall back to 1.
    return std::isfinite(cell) && cell > 0.0 ? cell : 1.0;
}

} // namespace

NetworkLoader::NetworkLoader(NetworkCatalog& catalog) : m_catalog(catalog) {}

void NetworkLoader::SetNetworkType(std::int32_t type)
{
    if (type != 1)
        throw Error(errors::kNotSupported, kSource,
                    "Network type " + std::to_string(type) +
                        " is not supported; only utility networks (1) are.");
}

ClassCheck NetworkLoader::CanUseFeatureClass(const FeatureClassData& featureClass) const
{
    if (featureClass.name.empty())
        return ClassCheck::Unknown;
    // Both keys are looked up, so a class is refused when either its name or its id is already
    // taken in the catalog.
    if (m_catalog.NetworkOfClass(featureClass.name) ||
        m_catalog.NetworkOfClass(featureClass.classId))
        return ClassCheck::InAnotherNetwork;
    for (const Added& added : m_classes)
        if (SameText(added.data.name, featureClass.name) ||
            added.data.classId == featureClass.classId)
            return ClassCheck::AlreadyAdded;
    return ClassCheck::Valid;
}

void NetworkLoader::AddFeatureClass(FeatureClassData featureClass, FeatureType type, bool snapping)
{
    const ClassCheck check = CanUseFeatureClass(featureClass);
    if (check == ClassCheck::InAnotherNetwork)
        throw Error(errors::kInvalidArgument, kSource,
                    featureClass.name + " already belongs to another geometric network.");
    if (check != ClassCheck::Valid)
        throw Error(errors::kInvalidArgument, kSource,
                    "The class " +
                        (featureClass.name.empty() ? "without a name" : featureClass.name) +
                        " cannot be added to the network " + m_networkName +
                        (check == ClassCheck::AlreadyAdded ? ": it was added already."
                                                           : ": it is unknown."));
    const bool edgeType = type == FeatureType::SimpleEdge || type == FeatureType::ComplexEdge;
    const bool junctionType =
        type == FeatureType::SimpleJunction || type == FeatureType::ComplexJunction;
    // Once the type is known to be one of the four codes, a type that is not an edge type is a
    // junction type, so the single comparison with the lines flag rejects lines as junctions and
    // points as edges.
    if ((!edgeType && !junctionType) || edgeType != featureClass.lines)
        throw Error(errors::kInvalidArgument, kSource,
                    "The class " + featureClass.name + " cannot take part as feature type " +
                        std::to_string(std::int32_t(type)) + ": its shapes are " +
                        (featureClass.lines ? "lines." : "points."));
    // The class is moved only here, after the error messages above have had their use of its name.
    m_classes.push_back({std::move(featureClass), type, snapping});
}

std::shared_ptr<GeometricNetwork> NetworkLoader::LoadNetwork()
{
    if (m_networkName.empty())
        throw Error(errors::kInvalidArgument, kSource, "The network to load has no name.");
    if (m_featureDataset.empty())
        throw Error(errors::kInvalidArgument, kSource,
                    "The network " + m_networkName + " has no feature dataset.");
    if (m_catalog.FindNetwork(m_networkName))
        throw Error(errors::kInvalidArgument, kSource,
                    "A network called " + m_networkName + " already exists in the workspace.");
    // Written as a negated >= so that a NaN tolerance is refused too. The member starts at 0, so
    // with the default minimum of 0.001 a tolerance has to be set before loading.
    if (!(m_snapTolerance >= MinSnapTolerance()))
        throw Error(errors::kInvalidArgument, kSource,
                    "The snap tolerance of network " + m_networkName +
                        " is below the smallest allowed value.");
    std::int32_t orphanClassId = m_orphanClassId;
    // The added classes are not in the catalog yet, so their ids must be considered as well: if
    // the catalog offers 12 and an added class has id 20, the orphan class gets 21.
    if (orphanClassId == 0) {
        orphanClassId = m_catalog.NextFreeClassId();
        for (const Added& added : m_classes)
            orphanClassId = std::max(orphanClassId, added.data.classId + 1);
    }
    auto network = std::make_shared<GeometricNetwork>(m_networkName, m_featureDataset,
                                                      m_snapTolerance, orphanClassId);
    // These pointers lead into m_classes, which must not grow or shrink while they are in use.
    std::vector<FeatureClassData*> edgeClasses;
    for (Added& added : m_classes) {
        network->AddClass({added.data.classId, added.data.name, added.type, added.snapping});
        if (added.data.lines)
            edgeClasses.push_back(&added.data);
    }
    network->SetIndexCellSize(IndexCellSize(edgeClasses, m_snapTolerance));
    std::size_t points = 0, lines = 0, segments = 0;
    for (const Added& added : m_classes) {
        points += added.data.points.size();
        lines += added.data.edges.size();
        // A line of n vertices has n - 1 segments; the condition keeps an empty line at 0 instead
        // of wrapping below it.
        for (const EdgeFeatureData& e : added.data.edges)
            segments += e.line.size() - (e.line.empty() ? 0 : 1);
    }
    network->Reserve(points, lines, segments);

    // Junctions first so that edge ends find them; every class in network order and its
    // features by object id, so the element ids do not depend on the order of reading.
    auto byObjectId = [](const auto& features) {
        // Sorts positions and leaves the features where they are: object ids 30, 10, 20 give the
        // order 1, 2, 0.
        std::vector<std::size_t> order(features.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return features[a].objectId < features[b].objectId;
        });
        return order;
    };
    for (const Added& added : m_classes) {
        if (added.data.lines)
            continue;
        for (std::size_t i : byObjectId(added.data.points)) {
            const JunctionFeatureData& j = added.data.points[i];
            network->AddJunctionFeature(added.data.classId, j.objectId, j.point, j.role);
        }
    }
    for (Added& added : m_classes) {
        if (!added.data.lines)
            continue;
        // The loader's copy of the lines is not needed afterwards: the network takes them.
        for (std::size_t i : byObjectId(added.data.edges)) {
            EdgeFeatureData& e = added.data.edges[i];
            network->AddEdgeFeature(added.data.classId, e.objectId, std::move(e.line));
        }
    }
    // Registered last, so an exception while features are being added leaves the catalog without a
    // half-built network.
    m_catalog.Add(network);
    m_classes.clear();
    return network;
}

} // namespace platform::network
