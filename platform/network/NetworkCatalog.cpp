/*
 * Holds the networks of a workspace in a plain list and answers each lookup by walking it in the
 * order of adding. Add enforces the uniqueness of names and classes, which is why the lookups can
 * return the first match. Lookups hand out shared pointers, so a caller can keep using a network
 * after it has been deleted here.
 */
#include "platform/network/NetworkCatalog.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cctype>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "NetworkCatalog";

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has, and would run past the end of a shorter b.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char can
               // hold, hence the casts to unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::shared_ptr<GeometricNetwork> NetworkCatalog::Network(const std::string& featureDataset,
                                                          const std::string& name) const
{
    for (const auto& network : m_networks)
        if (network->FeatureDatasetName() == featureDataset && network->Name() == name)
            return network;
    return nullptr;
}

std::shared_ptr<GeometricNetwork> NetworkCatalog::FindNetwork(const std::string& name) const
{
    for (const auto& network : m_networks)
        if (SameText(network->Name(), name))
            return network;
    return nullptr;
}

std::vector<std::shared_ptr<GeometricNetwork>>
NetworkCatalog::Networks(const std::string& featureDataset) const
{
    std::vector<std::shared_ptr<GeometricNetwork>> found;
    for (const auto& network : m_networks)
        if (featureDataset.empty() || SameText(network->FeatureDatasetName(), featureDataset))
            found.push_back(network);
    return found;
}

std::shared_ptr<GeometricNetwork> NetworkCatalog::NetworkOfClass(const std::string& className) const
{
    for (const auto& network : m_networks)
        if (network->ClassByName(className))
            return network;
    return nullptr;
}

std::shared_ptr<GeometricNetwork> NetworkCatalog::NetworkOfClass(std::int32_t classId) const
{
    for (const auto& network : m_networks)
        if (network->ClassById(classId))
            return network;
    return nullptr;
}

// All checks come before the list is changed, so a refused network leaves the catalog as it was.
void NetworkCatalog::Add(std::shared_ptr<GeometricNetwork> network)
{
    if (!network)
        throw Error(errors::kInvalidArgument, kSource, "No network was given to register.");
    // The name must be free across all feature datasets, so adding the same network twice is
    // refused here as well.
    if (FindNetwork(network->Name()))
        throw Error(errors::kInvalidArgument, kSource,
                    "A network called " + network->Name() + " already exists in the workspace.");
    for (const NetworkClass& c : network->Classes()) {
        // Either a matching name or a matching id is enough to refuse the class.
        if (NetworkOfClass(c.name) || NetworkOfClass(c.classId))
            throw Error(errors::kInvalidArgument, kSource,
                        c.name + " already belongs to another geometric network.");
    }
    m_networks.push_back(std::move(network));
}

void NetworkCatalog::Delete(const std::string& featureDataset, const std::string& name)
{
    // Both names must match exactly, unlike in FindNetwork: "river" finds a network called River
    // there but does not delete it here.
    auto found = std::find_if(m_networks.begin(), m_networks.end(), [&](const auto& network) {
        return network->FeatureDatasetName() == featureDataset && network->Name() == name;
    });
    if (found == m_networks.end())
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in the feature dataset " + featureDataset +
                        ".");
    m_networks.erase(found);
}

// With classes 3 and 7 in use the result is 8, and with no networks it is 1. Nothing is reserved:
// a second call gives the same id until a network using it is added, and ids above the remaining
// largest become free again after Delete.
std::int32_t NetworkCatalog::NextFreeClassId() const
{
    std::int32_t largest = 0;
    for (const auto& network : m_networks)
        for (const NetworkClass& c : network->Classes())
            largest = std::max(largest, c.classId);
    return largest + 1;
}

} // namespace platform::network
