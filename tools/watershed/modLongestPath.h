#pragma once

#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"
#include "tools/watershed/modWatershed.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::gdb
{
class FeatureClass;
}
namespace platform::host
{
class Application;
}
namespace basin::common
{
struct TraceGrids;
class InletPoints;
} // namespace basin::common

/// The run the longest-flow-path commands share (and, for its questions and selection, the
/// centroids): the areas to process, the output they write with the areas' NerinID in DrainID,
/// the question about an output made from another drainage area, and the loop over the areas.
namespace tools::watershed::modLongestPath
{

/// One area to process, read before anything is written.
struct Area {
    std::int64_t oid = 0;
    platform::geometry::Geometry shape;
    platform::com::Variant nerinId;
};

/// What a run has resolved.
class AreaRun
{
  public:
    /// Resolves the area layer (its NERINID field), the output (its DRAINID field) and, when
    /// gridTag is given, the flow-direction grid, read once; checks that the classes are in the
    /// grid's reference; opens the output's edit session; reads the areas to process (the
    /// selected ones, or all): 20003 "Could not get the selection set for <Name>,Operation
    /// cancelled!" when there is none.
    AreaRun(platform::host::Application& app, const framework::QvLayers& layers,
            const std::string& source, const std::string& areaTag, const std::string& outputTag,
            const std::string& gridTag);
    ~AreaRun();
    AreaRun(const AreaRun&) = delete;
    AreaRun& operator=(const AreaRun&) = delete;

    framework::QvLayer& AreaLayer() const { return *m_areaLayer; }
    framework::QvLayer& OutputLayer() const { return *m_outputLayer; }
    platform::gdb::FeatureClass& Output() const { return *m_output; }
    const std::string& DrainIdField() const { return m_drainIdField; }
    const std::vector<Area>& Areas() const { return m_areas; }
    const platform::raster::RasterDataset& FlowDirections() const { return *m_flowDir; }
    const platform::raster::AnyGrid& Cells() const { return *m_cells; }
    /// The inlet points of the run's traces, in one temporary shapefile made at the first.
    basin::common::InletPoints& Inlets(framework::QvProgWorkMgr& manager);
    double CellArea() const;
    /// Whether the area covers one cell (its rounded area is the rounded cell area).
    bool IsOneCell(const platform::geometry::Geometry& area) const;

    /// Asks what to do with the features already in the output when the tag value
    /// "DrainageArea" of the output names another drainage area than this run's, or none
    /// (function: "Centroid", "Longest Flow Path"); clears the output when asked to, and
    /// raises the cancel (20000) when the user cancels.
    void AskAboutExistingOutput(const std::string& function);
    /// Deletes the output's features of the area's identifier.
    void DeleteEarlier(const platform::com::Variant& nerinId);
    /// Stores a new output feature of the identifier, with the shape when there is one.
    void Store(const platform::com::Variant& nerinId,
               const std::optional<platform::geometry::Geometry>& shape);
    /// Shows the grids of a trace as layers of the map (a debug level above 0 only).
    void ShowTraceGrids(framework::QvProgWorkMgr& manager,
                        const basin::common::TraceGrids& grids) const;
    /// The class of a definition's map layer for reading during the run (RunEdits::Readable).
    std::shared_ptr<platform::gdb::FeatureClass> Readable(const framework::QvLayer& definition);
    /// Saves the output's edits.
    void Commit(const std::string& operationName);
    /// Puts the area layer's selection back as it was and says the selection changed.
    void RestoreSelection() const;

  private:
    platform::host::Application& m_app;
    std::string m_source;
    framework::QvLayer* m_areaLayer = nullptr;
    framework::QvLayer* m_outputLayer = nullptr;
    std::shared_ptr<platform::gdb::FeatureClass> m_output;
    std::string m_drainIdField;
    std::vector<Area> m_areas;
    std::vector<std::int64_t> m_selection;
    std::optional<platform::raster::RasterDataset> m_flowDir;
    std::optional<platform::raster::AnyGrid> m_cells;
    std::unique_ptr<basin::common::InletPoints> m_inlets;
    std::unique_ptr<modWatershed::RunEdits> m_edits;
};

/// Runs fn for each area with the cancel tracker asked first (20000 on Esc), the NerinID
/// required (20003 "NerinID is not assigned to the drainage feature!"), the earlier features of
/// the area deleted and a one-cell area written without a shape; the progress bar counts the
/// areas with the texts given. fn returns the path to store.
void ForEachArea(platform::host::Application& app, AreaRun& run, const std::string& source,
                 const std::string& rangeText,
                 const std::function<platform::geometry::Geometry(const Area& area)>& fn);

/// What tells the longest-flow-path workers apart.
struct PathWork {
    std::string source;
    std::string areaTag;
    std::string rangeText;
    /// Drainage areas: the question about the output's earlier paths, the tag value
    /// "DrainageArea" written and the selection put back after a completed run.
    bool drainageArea = false;
    bool restoreSelection = false;
    /// Called once the run is set up; gives the path of an area.
    std::function<std::function<platform::geometry::Geometry(const Area&)>(AreaRun&)> prepare;
};

/// The worker of the longest-flow-path commands: the vector worker's opening, the run on the
/// flow-direction grid FlowDirGrid into LongestFlowPath (edit operation "Longest Flow Path"),
/// the areas' loop, and the end; a run that stops or is cancelled writes nothing.
std::int32_t PathWorker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title, const PathWork& work);

} // namespace tools::watershed::modLongestPath
