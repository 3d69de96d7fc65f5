#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Cancel.h"
#include "platform/host/Application.h"
#include "platform/host/StatusBar.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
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
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host
namespace platform::geometry
{
class SpatialReference;
}
namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb

/// The steps the workers of the library's commands share: the checks of their layers, the debug
/// listing, reading input grids, temporary grids and classes of the run, the error report that
/// turns an error into the worker's status, and the clean-up at the end of a raster run.
namespace tools::shell::modWorker
{

/// Raises a framework error of the library (it becomes the library's current error); never
/// returns.
[[noreturn]] void Raise(std::int32_t number, const std::string& source,
                        const std::string& description);

/// Raises a framework error where no library's current error is at hand (the steps of the
/// terrain chain, which both tool libraries run): the error travels as the raised form of a
/// framework error (number + kObjectErrorBase), which ReportWorkerError, and the batch's report,
/// show as the library's current error; never returns.
[[noreturn]] void Fail(std::int32_t number, const std::string& source,
                       const std::string& description);

/// The framework error (its own number, 20000 to 20004) an error in flight raised by Fail or
/// RaiseFrameworkError stands for; nothing for any other error.
std::shared_ptr<framework::common::QvError> FailureRaised(std::exception_ptr error);

/// The first two checks of every worker: no layers raises 20003 missingText, an empty result
/// 20003 emptyText.
void CheckLayers(const std::shared_ptr<framework::QvLayers>& layers, const std::string& source,
                 const std::string& missingText, const std::string& emptyText);

/// With the program parameter "Debug" above 0, one message box titled title listing the
/// resolved layers: "Layer<n>=<TagName>", then the definition's listing, each followed by CR LF.
void ShowDebugListing(framework::QvProgWorkMgr& manager, const framework::QvLayers& layers,
                      const std::string& title);

/// The definition of a tag in the result (letter case ignored), or nothing.
std::shared_ptr<framework::QvLayer> LayerOf(const framework::QvLayers& layers,
                                            std::string_view tag);

/// The raster dataset a raster layer of the map shows. Throws platform::Error naming the layer
/// when it is no raster layer or its data cannot be opened.
platform::raster::RasterDataset RasterOfLayer(const platform::host::Layer& layer);

/// The grid of a required input: 20003 with text when the definition or its map layer is
/// missing.
platform::raster::RasterDataset InputRaster(const framework::QvLayers& layers, std::string_view tag,
                                            const std::string& source, const std::string& text);

/// An operator's result written as a temporary grid into the environment's output workspace
/// (the private temporary folder) under a fresh name made from the stem, recorded so that the
/// run's clean-up removes it; with unitType as the band's unit text.
platform::raster::RasterDataset
TemporaryRaster(const platform::raster::AnyGrid& grid,
                const platform::analysis::AnalysisEnvironment& environment, std::string_view stem,
                const std::string& unitType = {});

/// Whether a run shows its intermediate grids, and where they go: with the program parameter
/// "Debug" above 0, into the folder of the run's raster outputs (the raster target location of
/// the configuration for the focus map, in the map's folder), so that the layers showing them
/// keep their data after the run, and a run that fails or is cancelled leaves none of them.
struct DebugGrids {
    bool on = false;
    std::string folder;

    static DebugGrids Of(framework::QvProgWorkMgr& manager);
};

/// An intermediate grid of the run, shown for debugging when debug.on: written into debug.folder
/// under a fresh name made from the stem, as one of the run's outputs, and added to the map under
/// layerName.
void ShowIntermediateGrid(const DebugGrids& debug, const platform::host::Application& app,
                          const platform::raster::AnyGrid& grid,
                          const platform::analysis::AnalysisEnvironment& environment,
                          std::string_view stem, const std::string& layerName);

/// The error handler of a worker: shows the error (the library's current error in its text
/// form, titled title, unless it is a cancel; else "<number>, <description>" of the error in
/// flight, unless the status is already 1), tells the host the run failed or was cancelled (so
/// that its outputs go), forgets the current error and returns the status.
std::int32_t ReportWorkerError(std::exception_ptr error, const std::string& title,
                               std::int32_t status);

/// Whether the host runs the outside unique-identifier manager "Tallyhold9.UniqueIdMgr".
bool UniqueIdManagerRuns(const platform::host::Application& app);

/// The opening of a vector worker: pending events handled, then 20003 with the "not found"
/// message when the unique-identifier manager does not run, the checks of CheckLayers, and the
/// debug listing of the layers.
void OpenVectorWorker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                      const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                      const std::string& source);

/// The personal geodatabase "QzTemp" of the system temporary folder, opened or created.
std::shared_ptr<platform::gdb::Workspace> TemporaryGeodatabase();

/// The name a temporary class of the run gets in a workspace: the stem itself, after a class
/// of that name left by an earlier run was deleted, else a free numbered name of that stem.
std::string FreeTemporaryClassName(const std::shared_ptr<platform::gdb::Workspace>& workspace,
                                   const std::string& stem);

/// Deletes a class of the workspace when it exists and can be deleted; never throws.
void DeleteClassQuietly(const std::shared_ptr<platform::gdb::Workspace>& workspace,
                        const std::string& name);

/// The spatial reference a WKT text describes; the unknown reference for an empty text.
std::shared_ptr<const platform::geometry::SpatialReference> ReferenceOfWkt(const std::string& wkt);

/// A feature layer on a class (not added to any map).
std::shared_ptr<platform::host::Layer>
FeatureLayerOn(const std::shared_ptr<platform::gdb::FeatureClass>& featureClass);

/// Deletes the first of the fields that the class has; never throws.
void DeleteFirstFieldOf(platform::gdb::Table& table, std::initializer_list<const char*> names);

/// The run of a raster worker from the moment it set its analysis environment: the busy cursor
/// while it works, Esc (Ctrl-C on the command line) heard by the operators' long loops (they stop
/// and the run ends as a cancel, 20000), and at the end (also after an error) the previous
/// default environment restored and the temporary grids of the run removed.
class RasterRun
{
  public:
    /// `cancelInterval`: how much of an operator's work passes between two looks at Esc.
    explicit RasterRun(
        platform::host::Application* app,
        std::chrono::nanoseconds cancelInterval = platform::analysis::CancelScope::kInterval);
    ~RasterRun();
    RasterRun(const RasterRun&) = delete;
    RasterRun& operator=(const RasterRun&) = delete;

    /// Sets the environment from the grid (the framework's shared GIS helper) and keeps it.
    const platform::analysis::AnalysisEnvironment&
    SetEnvironment(framework::QvProgWorkMgr& manager,
                   const platform::raster::RasterDataset& reference);
    const platform::analysis::AnalysisEnvironment& Environment() const;
    /// The busy cursor, shown right before a long operation.
    void Busy();

  private:
    platform::host::Application* m_app;
    std::optional<platform::analysis::CancelScope> m_cancel;
    std::optional<platform::analysis::AnalysisEnvironment> m_environment;
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
    int m_previousCursor = 0;
    bool m_busy = false;
};

/// The status bar's progress bar of a pass, hidden again whichever way the pass ends. A range
/// of 0 or fewer steps leaves the bar without a range.
class Progress
{
  public:
    explicit Progress(platform::host::Application& app) : m_app(app)
    {
        m_app.GetStatusBar().Progressor().Show();
    }
    ~Progress() { m_app.GetStatusBar().Progressor().Hide(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Range(std::int64_t count, const std::string& message)
    {
        auto& progressor = m_app.GetStatusBar().Progressor();
        if (count <= 0)
            return;
        progressor.SetMinRange(0);
        progressor.SetMaxRange(static_cast<int>(count));
        progressor.SetMessage(message);
        progressor.SetStepValue(1);
        progressor.SetPosition(0);
    }
    void Step(const std::string& message)
    {
        auto& progressor = m_app.GetStatusBar().Progressor();
        progressor.Step();
        progressor.SetMessage(message);
    }
    void Message(const std::string& message)
    {
        m_app.GetStatusBar().Progressor().SetMessage(message);
    }

  private:
    platform::host::Application& m_app;
};

} // namespace tools::shell::modWorker
