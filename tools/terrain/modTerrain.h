#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Features.h"
#include "platform/analysis/FlowLine.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"
#include "tools/shell/modWorker.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host
namespace platform::geometry
{
enum class GeometryType;
class SpatialReference;
} // namespace platform::geometry
namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb

/// The steps the terrain workers share: the checks of their layers, the debug listing, reading
/// input grids, writing results as the permanent output (or as temporary grids), the error
/// report that turns an error into the worker's status and tells the host how the run ended,
/// and the clean-up at the end of a run.
namespace tools::terrain::modTerrain
{

// The steps every worker of the library shares live in the shell (modWorker); the terrain
// workers keep calling them by these names.
using shell::modWorker::CheckLayers;
using shell::modWorker::DebugGrids;
using shell::modWorker::DeleteClassQuietly;
using shell::modWorker::DeleteFirstFieldOf;
using shell::modWorker::Fail;
using shell::modWorker::FeatureLayerOn;
using shell::modWorker::FreeTemporaryClassName;
using shell::modWorker::InputRaster;
using shell::modWorker::LayerOf;
using shell::modWorker::OpenVectorWorker;
using shell::modWorker::Raise;
using shell::modWorker::RasterOfLayer;
using shell::modWorker::RasterRun;
using shell::modWorker::ReferenceOfWkt;
using shell::modWorker::ReportWorkerError;
using shell::modWorker::ShowDebugListing;
using shell::modWorker::ShowIntermediateGrid;
using shell::modWorker::TemporaryGeodatabase;
using shell::modWorker::TemporaryRaster;
using shell::modWorker::UniqueIdManagerRuns;

/// The cells of a raster, read once in its own cell type, on the lattice of the environment: the
/// grid as read where it lies on that lattice already and no mask applies (no copy of it is
/// made), else resampled onto it (see AlignToEnvironment).
platform::raster::AnyGrid ReadAligned(const platform::raster::RasterDataset& dataset,
                                      const platform::analysis::AnalysisEnvironment& environment);

/// The largest data value of a grid, 0 when it has none.
double MaximumOf(const platform::raster::AnyGrid& grid);

/// Writes the operator's result as the output of tag, unless the cancel tracker says Esc was
/// pressed meanwhile (then the run is cancelled, 20000). Without that definition the grid is
/// written as a temporary grid (TemporaryRaster of the stem) and added to the map under its own
/// name; otherwise it is made permanent straight from memory at the definition's target location
/// under its Name (one write, put in place when the run ends well) and added to the map under
/// that name. Returns 0 when it is stored and shown, 1 when it was not made permanent (the GIS
/// helper has said why) or the stored dataset cannot be read back (missingGridText without a
/// title); the run then fails and leaves nothing under the name. unitType, when given, is the
/// band's unit text of the grid written, temporary or permanent.
std::int32_t WriteOutputGrid(platform::host::Application& app, const framework::QvLayers& layers,
                             std::string_view tag, const platform::raster::AnyGrid& grid,
                             const platform::analysis::AnalysisEnvironment& environment,
                             std::string_view stem, const std::string& missingGridText,
                             const std::string& unitType = {});

/// The grid overload: writes the grid as the output of that definition (made permanent straight
/// from memory at its target location under its Name, put in place when the run ends well) with
/// the GIS helper given, and adds it to the map under that name when show is set. 0 when it is
/// stored, 1 when it was not made permanent (the GIS helper has said why) or cannot be read back
/// (missingGridText without a title); the run then fails and leaves nothing under the name.
/// unitType, when given, is the band's unit text.
std::int32_t WriteOutputGrid(platform::host::Application& app, framework::QvUtilsGen& utils,
                             const framework::QvLayer& output,
                             const platform::raster::AnyGrid& grid,
                             const platform::analysis::AnalysisEnvironment& environment,
                             const std::string& missingGridText, bool show,
                             const std::string& unitType = {});

/// An accumulation as integers when the statistics of the result are valid and lie within the
/// signed 32-bit range; when the result holds fractions they are kept, so a weighted sum is
/// never truncated.
platform::raster::AnyGrid IntegerWhenItFits(platform::raster::AnyGrid result);

/// What tells one accumulation worker from the other.
struct AccumulationWork {
    std::string source;
    std::string weightTag; ///< empty: counts of cells
    std::string outputTag;
    std::string missingGridText;
};

/// The worker of Flow Accumulation and Weighted Flow Accumulation: the accumulation of the
/// flow-direction grid FlowDirGrid (with the weight grid when a weight tag is given), as
/// integers when it fits (IntegerWhenItFits), written as the output.
std::int32_t AccumulationWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                                const std::shared_ptr<framework::QvLayers>& layers,
                                const std::string& title, const AccumulationWork& work);

/// What tells the link and catchment workers apart: the two input grids (the first sets the
/// environment), the operation on them, and the output. The tag value "Threshold" of the second
/// input travels on to the output. The operation is given the grids as read, to use up.
struct TwoGridWork {
    std::string source;
    std::string firstTag;
    std::string secondTag;
    std::string outputTag;
    std::string missingGridText;
    std::function<platform::raster::AnyGrid(platform::raster::AnyGrid&& first,
                                            platform::raster::AnyGrid&& second)>
        compute;
};

/// The worker of Stream Segmentation and Catchment Grid Delineation.
std::int32_t TwoGridWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                           const std::shared_ptr<framework::QvLayers>& layers,
                           const std::string& title, const TwoGridWork& work);

// ---- The vector workers (modTerrain_Features.cpp) ------------------------------------------

/// A new class of the temporary geodatabase for the features a grid converts to: an object id,
/// a shape of the type in the reference, and integer fields of the names.
std::shared_ptr<platform::gdb::FeatureClass>
CreateScratchClass(const std::shared_ptr<platform::gdb::Workspace>& scratch,
                   const std::string& name, platform::geometry::GeometryType type,
                   const std::shared_ptr<const platform::geometry::SpatialReference>& reference,
                   std::initializer_list<const char*> integerFields);

/// The output class of a definition created in its target feature dataset (made with the
/// spatial reference of the framework's map when missing, the grid's while the map has none),
/// named by its Name; nothing when it could not be created (the GIS helper said why).
std::shared_ptr<platform::gdb::FeatureClass>
CreateTargetClass(framework::QvProgWorkMgr& manager, framework::QvLayer& output,
                  const std::shared_ptr<platform::gdb::Workspace>& workspace,
                  const std::string& gridWkt);

/// A class just made for an output becomes the output's layer and gets the output's fields; a
/// layer on it named layerName joins the map.
void SetUpTargetClass(const platform::host::Application& app, framework::QvUtilsGen& utils,
                      framework::QvLayer& output,
                      const std::shared_ptr<platform::gdb::FeatureClass>& created,
                      const std::string& layerName);

/// The class of the definition's target, looked up by its Name in its feature dataset.
std::shared_ptr<platform::gdb::FeatureClass>
TargetClass(framework::QvUtilsGen& utils, framework::QvLayer& output,
            const std::shared_ptr<platform::gdb::Workspace>& workspace);

/// Adds a layer on the class of an output to the focus map unless a layer there shows it.
void ShowOutputInMap(const platform::host::Application& app, framework::QvLayer& output,
                     const std::shared_ptr<platform::gdb::FeatureClass>& featureClass);

// ---- The workers that prepare the elevation grid (modTerrain_Preparation.cpp) ---------------

/// The grid of a required input raster layer: 20003 with missingText when the definition or its
/// map layer is missing, 20003 naming the layer and the reason when its data cannot be opened.
platform::raster::RasterDataset OpenInputRaster(const framework::QvLayers& layers,
                                                std::string_view tag, const std::string& source,
                                                const std::string& missingText);

/// The cells of an input grid, read whole: 20003 naming the layer and the reason when they
/// cannot be read, or when no cell has data.
platform::raster::AnyGrid ReadInputCells(const platform::raster::RasterDataset& dataset,
                                         const std::string& layerName, const std::string& source);

/// The features of a feature layer as the conversions take them: its selected features when it
/// has any, else all, in that order, projected into the system of the grid (WKT; nothing is
/// projected when either system is unknown). Polygons come as polygons, or with ringsAsLines
/// as one polyline per polygon holding its rings (SplitPolygonRings); lines and points as they
/// are, multipoints as their points. 20003 naming the layer and the reason when its features
/// cannot be read or projected.
struct LayerFeatures {
    platform::geometry::GeometryType type{};
    std::vector<platform::analysis::VectorPolygon> polygons;
    std::vector<platform::analysis::VectorPolyline> polylines;
    std::vector<platform::analysis::VectorPoint> points;
    std::int32_t count = 0; ///< the features read
};
LayerFeatures ReadLayerFeatures(const platform::host::Layer& layer, const std::string& gridWkt,
                                bool ringsAsLines, const std::string& source);

/// Takes shapes from one system into another (WKT): a shape without a reference is taken to be
/// in the source system; nothing is projected when either system is unknown or both are the
/// same. Throws platform::Error naming the feature when a projection fails.
class ShapeProjection
{
  public:
    ShapeProjection(std::shared_ptr<const platform::geometry::SpatialReference> source,
                    const std::string& targetWkt);
    platform::geometry::Geometry operator()(platform::geometry::Geometry shape,
                                            std::int64_t objectId) const;

  private:
    std::shared_ptr<const platform::geometry::SpatialReference> m_source;
    std::shared_ptr<const platform::geometry::SpatialReference> m_target;
    bool m_sameSystem;
};

/// A polygon feature read for work on a grid: its object id, the value of one of its fields
/// (Empty without one) and its shape in the grid's system.
struct PolygonFeature {
    std::int64_t objectId = 0;
    platform::com::Variant value;
    platform::geometry::Geometry shape;
};

/// Every polygon feature of a feature layer's class, its selection ignored, in search order,
/// with the value of the field named valueField (none when empty) and the shape in the system
/// of the grid (WKT). Features without a polygon shape are left out. 20002 when the class has no
/// such field; 20003 naming the layer and the reason when its features cannot be read or
/// projected.
std::vector<PolygonFeature> ReadAllPolygons(const platform::host::Layer& layer,
                                            const std::string& valueField,
                                            const std::string& gridWkt, const std::string& source);

// ---- The longest flow paths (modTerrain_FlowPaths.cpp) -------------------------------------

/// The field name of a layer definition's field definition of that tag; 20002 "Problem with the
/// field definition,Operation cancelled!" when it has none.
std::string DefinitionFieldName(const framework::QvLayer& layer, const char* tag,
                                const std::string& source);

/// A traced flow line as a one-path polyline in the system given.
platform::geometry::Geometry
FlowLineShape(const std::vector<platform::analysis::Vertex>& vertices,
              const std::shared_ptr<const platform::geometry::SpatialReference>& reference);

/// The beginning of a traced flow line that can meet a polygon within the envelope: the
/// vertices up to the end of the last step whose box touches the envelope (the first vertex
/// alone when none does). Every step left out lies wholly outside the envelope, so the pieces of
/// the beginning inside the polygon are those of the whole line, at the same distances along
/// it; clipping a trace that runs on to the end of the drainage then costs what its stretch
/// near the polygon costs.
std::vector<platform::analysis::Vertex>
TraceNear(const std::vector<platform::analysis::Vertex>& vertices,
          const platform::geometry::Envelope& envelope);

/// Calls work(i) for every i below count, on `threads` threads (this one among them, no more than
/// count; analysis::ThreadsForWork sizes them); work must touch nothing another i touches. Once
/// every call has ended, the first exception one threw is thrown again.
void ForEachInParallel(std::size_t count, int threads,
                       const std::function<void(std::size_t)>& work);

/// The smallest and the largest value of the cells with data (infinities when none has data).
struct CellRange {
    double minimum = 0, maximum = 0;
};
CellRange RangeOfCells(const platform::raster::AnyGrid& cells);

/// The text of the host's status bar (pane 0), as a step begins.
void ShowStatus(platform::host::Application* app, const std::string& text);

} // namespace tools::terrain::modTerrain
