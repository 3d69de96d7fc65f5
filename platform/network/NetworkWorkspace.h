#pragma once

#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/NetworkStore.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::network
{

/// A class of the workspace to build a network on, and the part it takes.
struct NetworkClassSpec {
    std::string className;
    FeatureType featureType = FeatureType::SimpleEdge;
    bool snapping = true;
};

/// The geometric networks of a geodatabase workspace (a GeoPackage or a PostgreSQL schema):
/// built from its feature classes, kept in the network tables of the same database, with the
/// orphan junctions as features of the class "<network name>_Junctions" in the network's
/// feature dataset. Opening reads every stored network and the lines of its edge features.
///
/// Class ids are kept in the network tables (unique in the database). A save writes the orphan
/// junction features and the snapped edge ends in one edit session, then the network tables in
/// one transaction; a failure in the second leaves the stored network as it was.
/// Throws platform::Error: kNotSupported for a shapefile folder, the store's and the
/// workspace's errors otherwise.
class NetworkWorkspace
{
  public:
    explicit NetworkWorkspace(std::shared_ptr<gdb::Workspace> workspace);
    ~NetworkWorkspace();

    NetworkCatalog& Catalog() { return m_catalog; }
    NetworkStore& Store() { return *m_store; }

    /// A class's features as the loader takes them: points (with their "AncillaryRole" when
    /// the class has that field) or lines (all parts as one vertex sequence).
    FeatureClassData ReadFeatureClass(const std::string& className);
    /// The loader's answer for a class of the workspace (-2 when it is in another network).
    ClassCheck CanUseFeatureClass(const std::string& className);

    /// Builds a network on classes of a feature dataset and saves it.
    std::shared_ptr<GeometricNetwork> CreateNetwork(const std::string& featureDataset,
                                                    const std::string& name, double snapTolerance,
                                                    const std::vector<NetworkClassSpec>& classes);
    /// Brings the network of a class up to date with one of its features as the workspace
    /// now holds it: added, moved or (when it is gone or has no shape) deleted, and a
    /// junction's ancillary role read again from its "AncillaryRole" field. Nothing
    /// happens for a class that takes part in no network. Call after storing or deleting a
    /// feature; Save writes the result.
    void SyncFeature(const std::string& className, std::int64_t objectId);
    /// Writes a network after edits or flow-direction changes; throws kInvalidArgument while
    /// the workspace is being edited.
    void Save(GeometricNetwork& network);
    /// Deletes a network: its tables and its orphan junction class; its classes stay.
    void DeleteNetwork(const std::string& featureDataset, const std::string& name);

  private:
    std::shared_ptr<gdb::Workspace> m_workspace;
    std::unique_ptr<NetworkStore> m_store;
    NetworkCatalog m_catalog;
};

} // namespace platform::network
