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
/// The network tables are written on the workspace's own connection, so they belong to what
/// the workspace has open: inside an edit session a network written, created or deleted is
/// saved with the session and goes back when the session is discarded or the edit operation it
/// was written in is aborted; outside one, each write is a transaction of its own. Class ids are
/// kept in the network tables (unique in the database).
///
/// The networks follow the edits made through the observed workspace object: every feature of
/// their classes stored or deleted updates them at once (SyncFeature); the networks so changed
/// are written just before their edit session is saved (or at once after a write outside any
/// transaction); an aborted edit operation or a discarded session brings them back to the
/// features and flow directions that remain. A network keeps its object through all of this:
/// whoever holds it sees the network as it now stands. The classes of a network get its feature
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
    /// The workspace object whose writes the networks follow and whose connection they use.
    const std::shared_ptr<gdb::Workspace>& Workspace() const noexcept { return m_workspace; }
    /// Follows another object opened on the same database from now on (the one an editor
    /// edits, say): its writes, its sessions and its connection.
    void Observe(std::shared_ptr<gdb::Workspace> workspace);

    /// A class's features as the loader takes them: points (with their "AncillaryRole" when
    /// the class has that field) or lines (all parts as one vertex sequence).
    FeatureClassData ReadFeatureClass(const std::string& className);
    /// The loader's answer for a class of the workspace (-2 when it is in another network).
    ClassCheck CanUseFeatureClass(const std::string& className);

    /// Builds a network on classes of a feature dataset and writes it.
    std::shared_ptr<GeometricNetwork> CreateNetwork(const std::string& featureDataset,
                                                    const std::string& name, double snapTolerance,
                                                    const std::vector<NetworkClassSpec>& classes);
    /// Brings the network of a class up to date with one of its features as the workspace
    /// now holds it: added, moved or (when it is gone or has no shape) deleted, and a
    /// junction's ancillary role read again from its "AncillaryRole" field. Nothing
    /// happens for a class that takes part in no network. The observed workspace's writes do
    /// this by themselves; writes through other objects need the call. Save writes the result.
    void SyncFeature(const std::string& className, std::int64_t objectId);
    /// Writes a network: its orphan junction features, the edge lines snapped onto their
    /// junctions, and its tables, all or nothing.
    void Save(GeometricNetwork& network);
    /// Deletes a network: its tables and its orphan junction class; its classes stay.
    void DeleteNetwork(const std::string& featureDataset, const std::string& name);
    /// Sets the flow direction of an edge element of one of the catalog's networks and writes
    /// it: inside an edit session it is saved with the session and undone with the edit
    /// operation it was set in or the discarded session; outside one it is written at once.
    /// Throws kInvalidArgument for a code outside 0..3, kNotFound for an edge not in the
    /// network.
    void SetFlowDirection(GeometricNetwork& network, Eid edge, FlowDirection flow);

  private:
    /// What the network holds of one feature: whether it is there, its elements, its line (a
    /// junction's point) and a junction's role.
    struct FeatureState {
        bool present = false;
        std::vector<Eid> elements;
        Polyline line;
        AncillaryRole role = AncillaryRole::None;
        bool operator==(const FeatureState&) const = default;
    };
    struct FlowChange {
        std::string network;
        ElementOwner owner;
        FlowDirection flow;
    };

    void OnStored(const std::string& tableName, std::int64_t objectId) override;
    void OnStoredRow(const std::string& tableName, std::int64_t objectId,
                     const gdb::Row& row) override;
    void OnDeleted(const std::string& tableName, std::int64_t objectId) override;
    void OnEditOperationStarted() override;
    void OnEditOperationStopped() override;
    void OnEditOperationAborted() override;
    void OnEditSessionSaving() override;
    void OnEditSessionEnded(bool saved) override;
    /// Adds the stored networks with the lines of their edges to the catalog.
    void Load();
    /// The networks of those names as stored now (and as the features and flow directions
    /// edited since then make them), under their objects; a name the store lacks leaves the
    /// catalog, one the catalog lacks joins it.
    void Reconcile(const std::set<std::string>& names);
    void Write(GeometricNetwork& network);
    void WriteChanged();
    void ForgetSession();
    std::set<std::string> TouchedNetworks() const;
    void AttachLines(GeometricNetwork& network);
    /// stored: the row as written, when the write handed it over (else it is read).
    void Follow(const std::string& className, std::int64_t objectId,
                const gdb::Row* stored = nullptr);
    void Sync(const std::string& className, std::int64_t objectId, const gdb::Row* stored);
    void SetFeatureTypes(const GeometricNetwork& network, bool joined);

    std::shared_ptr<gdb::Workspace> m_workspace;
    std::unique_ptr<NetworkStore> m_store;
    NetworkCatalog m_catalog;
    bool m_writing = false;          // the network's own writes, which it does not follow
    std::set<std::string> m_changed; // networks edited since they were written
    std::set<std::string> m_written; // networks written, made or deleted in the open session
    // Networks ever written, made or deleted through this object, in a session or not: a run
    // (platform::sys::OutputRun) holds every write until it ends, and a run that fails takes
    // them back with the discard it reports, after any discard of a session inside it. Each
    // discard reads them again from the store.
    std::set<std::string> m_unsettled;
    // The features edited since then too, by the index of their class in m_editedClasses: a run
    // may store millions of them.
    std::vector<std::string> m_editedClasses;
    std::vector<std::pair<std::uint32_t, std::int64_t>> m_edited;
    std::vector<FlowChange> m_flows;       // flow directions set in the open session
    std::vector<std::size_t> m_operations; // m_flows.size() as each open operation began
    // The lines the stored networks have of the edge features edited since the last save
    // (none for a feature new since then): the workspace holds other lines or none by now.
    std::map<std::pair<std::int32_t, std::int32_t>, std::optional<Polyline>> m_savedLines;
};

} // namespace platform::network
