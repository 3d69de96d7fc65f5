#pragma once

#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkCatalog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::network
{

namespace detail
{
class SqlSession;
}

/// Geometric networks kept in tables of our own ("qvnet_...") beside the feature classes: the
/// definition and classes, the element table (element id, kind, class id, object id, sub id,
/// and a junction's place and ancillary role), the edge table (from and to junction, flow
/// direction), and weights with their values. A GeoPackage stays a plain GeoPackage: the
/// tables are not registered as contents.
///
/// A network read back has its whole logical network and its junction places; the lines of its
/// edge features come from their feature classes (GeometricNetwork::AttachEdgeGeometry).
/// Every write is one transaction: a failed save leaves the stored network as it was.
/// Throws platform::Error (kIo, kDatabase, kNotFound) naming the store and the network.
class NetworkStore
{
  public:
    /// The network tables of an existing GeoPackage file; created when missing.
    static std::unique_ptr<NetworkStore> OpenGeoPackage(const std::string& path);
    /// The network tables of a PostgreSQL schema (created when missing), reached by a libpq
    /// connection text that carries no password.
    static std::unique_ptr<NetworkStore> OpenPostgres(const std::string& connection,
                                                      const std::string& schema);
    /// The network tables of a workspace's database on the workspace's own connection: what
    /// the store writes belongs to the edit session open on the workspace, saved and discarded
    /// with the features. The tables are made on the first write, not at the open.
    static std::unique_ptr<NetworkStore> OpenWorkspace(std::shared_ptr<gdb::Workspace> workspace);
    ~NetworkStore();

    /// Writes the network, replacing what was stored under its name.
    void Save(const GeometricNetwork& network);
    /// The stored networks' names, ascending.
    std::vector<std::string> NetworkNames() const;
    std::shared_ptr<GeometricNetwork> Load(const std::string& name) const;
    /// Adds every stored network to the catalog.
    void LoadAll(NetworkCatalog& catalog) const;
    void Remove(const std::string& name);
    /// Looks again whether the tables exist, after a transaction that may have made them was
    /// rolled back.
    void Revalidate();
    /// Writes one stored edge's flow direction; false (nothing written) when the network or
    /// the edge is not stored.
    bool SetFlowDirection(const std::string& networkName, Eid edge, FlowDirection flow);

    /// The numeric id of a class (by name, without regard to case), unique in the store's
    /// database; a class seen for the first time gets the next free id.
    std::int32_t ClassIdOf(const std::string& className);

  private:
    explicit NetworkStore(std::unique_ptr<detail::SqlSession> session);
    void CreateTables();

    std::unique_ptr<detail::SqlSession> m_session;
    bool m_tablesReady = false;
};

} // namespace platform::network
