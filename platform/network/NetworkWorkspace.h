#pragma once

#include "platform/gdb/RowObserver.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/NetworkStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
///
/// The networks follow the edits made through the workspace: it observes the workspace's rows,
/// brings a network up to date with every feature of its classes stored or deleted
/// (SyncFeature), and saves the networks changed once the edits are saved (at the end of an
/// edit session, when an insert cursor's own transaction commits, or at once for a write
/// outside any transaction, which ends the update cursors open then: edit network classes in an
/// edit session). A discarded session or an aborted edit operation brings the networks it
/// edited back to the features as they are then, replacing those network objects in the
/// catalog: take them from Catalog() again afterwards. The classes of a network get its feature
/// types in the workspace, and the simple type back when it is deleted. Throws platform::Error:
/// kNotSupported for a shapefile folder, the store's and the workspace's errors otherwise.
class NetworkWorkspace : private gdb::IRowObserver
{
  public:
    explicit NetworkWorkspace(std::shared_ptr<gdb::Workspace> workspace);
    ~NetworkWorkspace() override;
    NetworkWorkspace(const NetworkWorkspace&) = delete;
    NetworkWorkspace& operator=(const NetworkWorkspace&) = delete;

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
    void OnStored(const std::string& tableName, std::int64_t objectId) override;
    void OnDeleted(const std::string& tableName, std::int64_t objectId) override;
    void OnEditOperationAborted() override;
    void OnEditSessionEnded(bool saved) override;
    /// Adds the stored networks with the lines of their edges to the catalog.
    void Load();
    /// The stored networks of those names in place of those of the catalog.
    void Reload(const std::set<std::string>& names);
    void AttachLines(GeometricNetwork& network);
    void Follow(const std::string& className, std::int64_t objectId);
    void SetFeatureTypes(const GeometricNetwork& network, bool joined);

    std::shared_ptr<gdb::Workspace> m_workspace;
    std::unique_ptr<NetworkStore> m_store;
    NetworkCatalog m_catalog;
    bool m_writing = false;          // the network's own writes, which it does not follow
    std::set<std::string> m_changed; // networks edited since they were saved
    std::vector<std::pair<std::string, std::int64_t>> m_edited; // features, since then too
    // The lines the stored networks have of the edge features edited since the last save
    // (none for a feature new since then): the workspace holds other lines or none by now.
    std::map<std::pair<std::int32_t, std::int32_t>, std::optional<Polyline>> m_savedLines;
};

} // namespace platform::network
