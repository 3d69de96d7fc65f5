#pragma once

#include "platform/network/GeometricNetwork.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::network
{

/// The geometric networks of one workspace, across its feature datasets. Network names are
/// unique in the workspace without regard to case, and a class takes part in one network at
/// most.
class NetworkCatalog
{
  public:
    /// The network of that name in that feature dataset (names compared exactly), or nullptr.
    std::shared_ptr<GeometricNetwork> Network(const std::string& featureDataset,
                                              const std::string& name) const;
    /// The network of that name in any feature dataset, without regard to case, or nullptr.
    std::shared_ptr<GeometricNetwork> FindNetwork(const std::string& name) const;
    /// The networks of a feature dataset (all when the name is empty), in the order added.
    std::vector<std::shared_ptr<GeometricNetwork>>
    Networks(const std::string& featureDataset = {}) const;
    /// The network a class (by name, without regard to case) takes part in, or nullptr.
    std::shared_ptr<GeometricNetwork> NetworkOfClass(const std::string& className) const;
    /// The network a class (by id) takes part in, or nullptr.
    std::shared_ptr<GeometricNetwork> NetworkOfClass(std::int32_t classId) const;

    /// Registers a network; throws kInvalidArgument when its name is taken or one of its
    /// classes takes part in another network.
    void Add(std::shared_ptr<GeometricNetwork> network);
    /// Removes a network (its classes become plain classes again); throws kNotFound when there
    /// is none of that name in that feature dataset.
    void Delete(const std::string& featureDataset, const std::string& name);
    /// One more than the largest class id any network of the workspace uses.
    std::int32_t NextFreeClassId() const;

  private:
    std::vector<std::shared_ptr<GeometricNetwork>> m_networks;
};

} // namespace platform::network
