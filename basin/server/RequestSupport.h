#pragma once

#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class FeatureClass;
class Row;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Editor;
class Map;
} // namespace platform::host
namespace platform::raster
{
class RasterDataset;
}

/// What the delineation and edit requests of the server share: their replies, the records'
/// name stamp and fields, the projection of the web map, and the scopes that undo what a
/// request set up (its edit session, the analysis environment, the layers' selectability, its
/// scratch folder) however it ends.
namespace basin::server
{

class ServerState;

inline constexpr const char* kFailedReply =
    "WARNING= The delineation failed. Please contact the administrator.";
inline constexpr const char* kNoDataReply =
    "WARNING=The selected location is in an area where Quellith data is not available.";

/// Ends a request before its work is done with this reply body (possibly empty).
struct RequestEnd {
    std::string reply;
};

/// The NAME of one request's records: "T" + year + month + day (no leading zeros) + "_" + the
/// seconds since midnight to the nearest whole number, halves to even (T202635_100).
std::string NameStamp();

/// The field names the requests write, found by the names the layer definitions give the tags
/// (DESCRIPTION of the watershed class also by its alias; a point class without definitions by
/// the tag itself); empty for a field the class does not have.
struct OutputFields {
    std::string nerinId, drainId, name, description, relatedOids, globalWshd;
    std::string pointDrainId, pointName, pointDescription;
};
OutputFields ResolveOutputFields(const ServerState& state,
                                 const platform::gdb::FeatureClass& watersheds,
                                 const platform::gdb::FeatureClass& points);

/// The reply naming a request's records: "OID=<local>|MOID=<global or local>|LAYERNAME=
/// <class alias>|WORKSPACE=<its workspace>|DATALOCATION=<unit>|DRAINID=<identifier, empty for
/// Null>|WARNING=<warning>".
std::string RecordsReply(std::int64_t oid, std::int64_t moid, const std::string& layerName,
                         const std::string& workspace, const std::string& location,
                         const platform::com::Variant& drainId, const std::string& warning);

/// Sets the field when the class has it.
void SetIfPresent(platform::gdb::Row& row, const std::string& field,
                  const platform::com::Variant& value);
/// The field's value, Null when the class lacks it.
platform::com::Variant ValueIfPresent(const platform::gdb::Row& row, const std::string& field);

/// The spatial reference of the web map: the projection file named by
/// WshParams/NimbrelProjectionFileName in the program folder. The name must be one plain file
/// name. A missing setting or file logs its line and ends the request with an empty reply; a
/// file that does not read logs "... is invalid." and ends it with the failure reply.
std::shared_ptr<const platform::geometry::SpatialReference>
WebMapReference(ServerState& state, const std::function<void(const std::string&)>& log);

/// The spatial reference the requests project into: the focus map's at start-up, else the
/// watershed class's.
std::shared_ptr<const platform::geometry::SpatialReference> MapReference(const ServerState& state);

/// The first feature of the class that intersects the geometry; nothing when none.
std::shared_ptr<platform::gdb::Row> FirstIntersecting(platform::gdb::FeatureClass& featureClass,
                                                      const platform::geometry::Geometry& shape);

/// One request's edit session on the watershed class's workspace, through the host's editor,
/// so that the identifier manager numbers new records as they are stored. The workspace takes
/// part in the request's run (platform::sys::OutputRun), which commits the session's records
/// with the identifiers they took before the reply. The request starts the session itself: a
/// host already editing is refused, its session untouched. Both output classes must lie in
/// that workspace. Discarded unless committed.
class RequestEdit
{
  public:
    RequestEdit(const ServerState& state, const std::string& source);
    ~RequestEdit();
    RequestEdit(const RequestEdit&) = delete;
    RequestEdit& operator=(const RequestEdit&) = delete;

    /// The output classes as the session's workspace opens them.
    std::shared_ptr<platform::gdb::FeatureClass> watersheds, points;
    void Commit();

  private:
    std::shared_ptr<platform::host::Editor> m_editor;
    bool m_open = false;
};

/// The global watershed of a request whose local watershed was joined with units: a new record
/// of the parts joined (geometry::JoinedPolygon on the class's reference), RELATEDOIDS the local
/// watershed's object ID, the name stamp, DESCRIPTION location + "GW" (the local one's + "LW"),
/// GLOBALWSHD 1 (the local one's 0); stored, then DRAINID of all three records the global one's
/// NERINID when the class has both fields (drainId then holds it). Its object ID.
std::int64_t StoreGlobalWatershed(RequestEdit& edit, const OutputFields& fields,
                                  platform::gdb::Row& local, platform::gdb::Row& outlet,
                                  const std::vector<platform::geometry::Geometry>& parts,
                                  const std::string& stamp, const std::string& location,
                                  platform::com::Variant& drainId);

/// The analysis environment of a grid with an extent made the default until the scope ends.
class AnalysisDefault
{
  public:
    AnalysisDefault(const ServerState& state, const platform::raster::RasterDataset& grid,
                    const platform::geometry::Envelope& extent);
    ~AnalysisDefault();
    AnalysisDefault(const AnalysisDefault&) = delete;
    AnalysisDefault& operator=(const AnalysisDefault&) = delete;
};

/// Every feature layer of the map made selectable until the scope ends, then as it was.
class SelectableLayers
{
  public:
    explicit SelectableLayers(platform::host::Map* map);
    ~SelectableLayers();
    SelectableLayers(const SelectableLayers&) = delete;
    SelectableLayers& operator=(const SelectableLayers&) = delete;

  private:
    platform::host::Map* m_map;
    std::shared_ptr<framework::common::dCollection> m_states;
};

/// A folder of the request's own inside the private temporary folder, with what stayed in it
/// removed at the end; opened as a shapefile workspace.
class ScratchFolder
{
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    /// With a trailing separator.
    std::string Location() const { return m_path + "/"; }

  private:
    std::string m_path;
};

} // namespace basin::server
