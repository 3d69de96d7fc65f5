#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/host/Color.h"
#include "tools/maptools/frmSnapPoint.h"
#include "tools/shell/RequestCommand.h"
#include "tools/shell/modWorker.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace framework
{
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace framework::common
{
class QvError;
}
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
namespace platform::raster
{
class RasterDataset;
}
namespace platform::host
{
class Application;
class Editor;
class Layer;
class Map;
struct GraphicElement;
} // namespace platform::host

/// The steps the map tools share: their layer request and its wrapper, the report of a run's
/// error, the named graphics, the identify of a raster layer, the snap tolerance of the
/// configuration, and the edit session a run stores its features in.
namespace tools::maptools::modMapTools
{

using shell::modWorker::LayerOf;

inline constexpr const char* kNoResultText = "Problem with input themes.  Operation cancelled!";

/// What a layer request gave: no result collection at all, the layers, or the error of a
/// request that gave none (nothing when it carried no error).
struct RequestOutcome {
    bool noResult = false;
    std::shared_ptr<framework::QvLayers> layers;
    std::shared_ptr<framework::common::QvError> error;
};

/// Sends a map tool's layer request: the ten lists and field definitions of request, the title,
/// the library's help file, the help topic, the verify flag "0" (the layer dialog shows only
/// when a layer is unresolved), the frame name of the focus map and the configuration name.
RequestOutcome SendRequest(framework::QvProgWorkMgr& manager,
                           const platform::host::Application& app,
                           const shell::LayerRequest& request, const std::string& title,
                           const std::string& helpTopic);

/// The wrapper of the delineation and batch point tools: sends the request and gives its layers
/// (unresolved false), or nothing with unresolved true for a request that gave none (its error
/// shown as its text form, a blank and "Problem with input themes.  Operation cancelled!",
/// titled, unless it is a cancel). No result at all raises framework error 20001 from source
/// with that text, shown by its text form titled, and leaves unresolved as it was unless
/// noResultSetsUnresolved. A missing framework says "Corelane is not loaded, load the framework
/// and try again!" and gives nothing.
std::shared_ptr<framework::QvLayers>
RequestLayersWp(const platform::host::Application& app, const shell::LayerRequest& request,
                const std::string& title, const std::string& source, const std::string& helpTopic,
                bool& unresolved, bool noResultSetsUnresolved = false);

/// The failure path of a worker: the library's pending framework error in its text form, titled,
/// unless it is a cancel (20000), else "<number>, <description>" of the error in flight, titled.
/// The tool's run ends with it (failed with the text, or cancelled); the pending error is
/// forgotten. Returns the error's number.
std::int32_t ReportRunError(std::exception_ptr error, const std::string& title);

/// The error of an event handler, shown untitled unless a title is given: "<number>" followed by
/// the separator and the description; the tool's run fails with it.
void ShowHandlerError(std::exception_ptr error, const std::string& separator = ", ",
                      const std::string& title = {});
/// The error of a tool's activation: "CommandClick:" followed directly by the description; the
/// run fails with it.
void ShowActivationError(std::exception_ptr error);

/// Raises a framework error of the library (kept as its pending error); never returns.
[[noreturn]] void Fail(std::int32_t number, const std::string& source,
                       const std::string& description);

/// Removes the elements of that name from the map's graphics, names the element and adds it on
/// top, so one element of each name remains.
void PlaceNamedElement(platform::host::Map& map,
                       const std::shared_ptr<platform::host::GraphicElement>& element,
                       const std::string& name);
/// A red circle marker of size 6 at the point, named (the delineation and batch point tools'
/// "DelineationPnt").
void DrawPointMarker(platform::host::Map& map, const platform::geometry::Point& point,
                     const std::string& name);
/// A polygon element outlined 2 points wide in solid red and filled with red diagonal cross
/// hatch (the delineations' "DelineationWsh"); nothing when it cannot be made.
std::shared_ptr<platform::host::GraphicElement>
MakeWatershedElement(const platform::geometry::Geometry& polygon);

/// The value text of the first identify result of a raster layer at the point ("NoData" for a
/// cell without data), nothing when the point lies outside the raster.
std::optional<std::string> IdentifyRaster(const platform::host::Layer& layer,
                                          const platform::geometry::Point& point);

/// "Point: x = <x>, y = <y> is outside of available data!" and the rest of the message, with x
/// and y in the plain text form of a real number.
std::string OutsideDataText(const platform::geometry::Point& point);
/// Tells the user why a click makes nothing (titled) and fails the click's run with it.
void RefuseClick(const std::string& text, const std::string& title);
/// RefuseClick with the text that a clicked point is outside of the available data.
void RefuseOutsideData(const platform::geometry::Point& point, const std::string& title);

/// A number of grid cells read from the configuration: the text as a real, its fallback when
/// it is empty or not numeric.
double CellsOfConfiguration(const std::string& text, double fallback);
/// A number of cells as a 16-bit count (rounded to the nearest whole number, halves to the
/// even one), at least 1. Throws platform::Error naming what and the value when it rounds to
/// more than 32767.
std::int16_t CellCount(double cells, const std::string& what);

/// The analysis environments a run makes the default, each from a grid (with an extent), all
/// restored at the end of the run, whichever way it ends.
class AnalysisDefaults
{
  public:
    AnalysisDefaults() = default;
    ~AnalysisDefaults() { RestoreAll(); }
    AnalysisDefaults(const AnalysisDefaults&) = delete;
    AnalysisDefaults& operator=(const AnalysisDefaults&) = delete;

    /// SetAnalysisEnvironment of the framework's GIS helper: the grid's cells, its extent or the
    /// envelope given, made the default. Throws platform::Error naming the grid when it fails.
    void Set(framework::QvProgWorkMgr& manager, const platform::raster::RasterDataset& grid,
             const platform::geometry::Envelope* extent = nullptr);
    /// Makes the defaults the run found current again.
    void RestoreAll() noexcept;
    bool Any() const noexcept { return m_made > 0; }

  private:
    int m_made = 0;
};

/// The first feature of the class that the point intersects, or nothing.
std::shared_ptr<platform::gdb::Row> FeatureAt(platform::gdb::FeatureClass& featureClass,
                                              const platform::geometry::Point& point);
/// The geometry of a delineation's result under the key; nothing when missing or empty.
std::optional<platform::geometry::Geometry>
GeometryUnder(const framework::common::dCollection& result, const std::string& key);

/// The delineation of a point by the shell's procedures. With the catchment that holds it: the
/// grids are read inside the extent of the catchment that holds the pour point (which a snap
/// may move into another catchment), and the watershed is joined with the adjoint catchment.
/// Without one: the whole flow-direction grid, no snap. The environments stay set (the caller
/// restores them).
std::shared_ptr<framework::common::dCollection>
DelineatePoint(framework::QvProgWorkMgr& manager, AnalysisDefaults& environments,
               platform::host::Application& app, const platform::raster::RasterDataset& flowDir,
               const platform::raster::RasterDataset& streams,
               const platform::geometry::Point& point, platform::gdb::FeatureClass& catchments,
               platform::gdb::FeatureClass& adjoints, std::shared_ptr<platform::gdb::Row> catchment,
               const std::string& catchmentKey, const std::string& adjointKey, double snapDistance,
               std::int16_t& onStream);

/// The snap decision of a delineation from what the stream grid holds at the point: off the
/// grid no snap and not on a stream; on a stream cell no snap and on a stream; on a cell without
/// a stream the snap form decides, proposing the cells, which become its distance when the user
/// snaps. False when the form was cancelled (the flags stay as they were).
bool DecideSnap(const std::optional<std::string>& streamValue, frmSnapPoint& form,
                double& snapCells, bool& snap, std::int16_t& onStream);

/// The name a field definition of a layer definition carries, by its tag (the tag itself when
/// the definition has none).
std::string FieldName(const framework::QvLayer& layer, std::string_view tag);

/// The feature class a feature layer of the map shows, or nothing.
std::shared_ptr<platform::gdb::FeatureClass> ClassOfLayer(const platform::host::Layer* layer);

/// The edit session a run stores its features in, through the host's editor: it starts a
/// session on the workspace unless the editor already edits the same data (the user's session,
/// which the run only adds its operation to), and opens one edit operation. Commit stops the
/// operation under its name and saves the session the run started. Leaving without Commit
/// aborts the operation and stops the run's own session without saving, so nothing of the run
/// stays; a session the user had open stays open. Classes are opened through Workspace(), the
/// object the editor edits, so new features get their identifiers on first store.
class EditRun
{
  public:
    /// Throws the framework error 20003 from source when the host has no editor, or when it
    /// edits another workspace.
    EditRun(platform::host::Application& app, std::shared_ptr<platform::gdb::Workspace> workspace,
            const std::string& source);
    ~EditRun();
    EditRun(const EditRun&) = delete;
    EditRun& operator=(const EditRun&) = delete;

    const std::shared_ptr<platform::gdb::Workspace>& Workspace() const { return m_workspace; }
    std::shared_ptr<platform::gdb::FeatureClass> OpenClass(const std::string& name) const;
    void Commit(const std::string& operationName);
    /// Aborts the operation and discards the run's own session now.
    void Discard();
    bool StartedSession() const { return m_ownSession; }

  private:
    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    bool m_ownSession = false;
    bool m_open = false;
};

} // namespace tools::maptools::modMapTools
