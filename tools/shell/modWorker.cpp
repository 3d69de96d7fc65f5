/*
 * Carries the steps that workers share, from checking their input layers to turning an error into
 * a status. A worker opens with the checks, reads its grids, writes temporary or debug results
 * under fresh names, and hands any error it catches to ReportWorkerError. Errors meet in
 * lastFrameworkError of the shared Quellith9Context: Raise goes through the context, Fail only
 * throws, and the report takes the error from either route and clears it. RasterRun spans a raster
 * worker's work and undoes the environment, temporary grids and cursor in its destructor.
 */
#include "tools/shell/modWorker.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

#include <filesystem>

namespace tools::shell::modWorker
{

namespace
{

namespace gdb = platform::gdb;
namespace raster = platform::raster;

// Stands for a missing or empty input, and is also the status returned for a trapped error whose
// own number is 0.
constexpr std::int32_t kGeneralFailure = 20003;

// Finds a table or feature class by name; the result is null when nothing is found or the dataset
// found is no table.
std::shared_ptr<gdb::Table> ClassOf(const std::shared_ptr<gdb::Workspace>& workspace,
                                    const std::string& container, const std::string& name)
{
    auto& utils = Quellith9Context::Instance().Utils();
    // The lookup gets a copy of the pointer, so the caller's own pointer stays as it is whatever
    // the call does with its argument.
    std::shared_ptr<gdb::Workspace> scratch = workspace;
    return std::dynamic_pointer_cast<gdb::Table>(
        utils.GetDatasetByName(0, "", container, name, 5, scratch));
}

} // namespace

void Raise(std::int32_t number, const std::string& source, const std::string& description)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, source, description);
}

// Leaves the shared context untouched. The number travels with the base added, and FailureRaised
// takes the base off again: 20003 leaves here as 20003 + kObjectErrorBase and is reported as
// 20003.
void Fail(std::int32_t number, const std::string& source, const std::string& description)
{
    throw framework::common::QvError(number + framework::common::kObjectErrorBase, source,
                                     description);
}

std::shared_ptr<framework::common::QvError> FailureRaised(std::exception_ptr error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr; the pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const framework::common::QvError& raised) {
        // The difference is taken in 64 bits because a number far from the base could overflow 32.
        // Once the range check has passed, narrowing it back loses nothing.
        const std::int64_t number =
            std::int64_t(raised.Number()) - std::int64_t(framework::common::kObjectErrorBase);
        if (number >= 20000 && number <= 20004)
            return std::make_shared<framework::common::QvError>(
                std::int32_t(number), raised.Source(), raised.Description());
    } catch (...) {
        // any other error is no framework error
    }
    return nullptr;
}

void CheckLayers(const std::shared_ptr<framework::QvLayers>& layers, const std::string& source,
                 const std::string& missingText, const std::string& emptyText)
{
    // Raise does not return, so the count below is never asked of a null pointer.
    if (!layers)
        Raise(kGeneralFailure, source, missingText);
    if (layers->Count() == 0)
        Raise(kGeneralFailure, source, emptyText);
}

void ShowDebugListing(framework::QvProgWorkMgr& manager, const framework::QvLayers& layers,
                      const std::string& title)
{
    // Leaves before any text is built, so a run without debugging pays nothing for the listing.
    if (manager.iProgDebug() <= 0)
        return;
    std::string text;
    int number = 0;
    for (const auto& layer : layers) {
        // A null entry is skipped before the counter moves, so the numbers have no gaps: a layer,
        // a null and another layer are listed as Layer1 and Layer2.
        if (!layer)
            continue;
        ++number;
        text += "Layer" + std::to_string(number) + "=" + layer->TagName() + "\r\n" +
                layer->toString("  ") + "\r\n";
    }
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

std::shared_ptr<framework::QvLayer> LayerOf(const framework::QvLayers& layers, std::string_view tag)
{
    return layers.GetQvLayerByTagName(tag);
}

raster::RasterDataset RasterOfLayer(const platform::host::Layer& layer)
{
    if (layer.Kind() != platform::host::LayerKind::Raster)
        throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                              "The layer " + layer.Name() + " is not a raster layer.");
    const auto& source = layer.Source();
    // The dataset is opened again from the workspace and name in the layer's source, not taken
    // from the layer itself.
    return raster::RasterWorkspace::Open(source.workspace).OpenDataset(source.dataset);
}

raster::RasterDataset InputRaster(const framework::QvLayers& layers, std::string_view tag,
                                  const std::string& source, const std::string& text)
{
    const auto layer = LayerOf(layers, tag);
    // A missing definition and a definition without a map layer end in the same error, and past
    // this point both pointers can be followed.
    if (!layer || !layer->pLayer())
        Raise(kGeneralFailure, source, text);
    return RasterOfLayer(*layer->pLayer());
}

namespace
{

// The stem numbered from 1 on, the first name the workspace has no grid or file of.
std::string FreshName(const raster::RasterWorkspace& workspace, std::string_view stem)
{
    // Both the workspace and the disk are asked, so a stray file blocks a name too: with stem1 and
    // stem2 taken the result is stem3. The name is not reserved, so a second call before anything
    // is written gives the same one.
    for (int number = 1;; ++number) {
        std::string name = std::string(stem) + std::to_string(number);
        if (!workspace.Exists(name) && !std::filesystem::exists(workspace.DatasetPath(name)))
            return name;
    }
}

} // namespace

raster::RasterDataset TemporaryRaster(const raster::AnyGrid& grid,
                                      const platform::analysis::AnalysisEnvironment& environment,
                                      std::string_view stem, const std::string& unitType)
{
    std::string folder = environment.outputWorkspace;
    // An environment without an output workspace falls back to the temporary folder.
    if (folder.empty())
        folder = framework::modUtils::ReturnTempPath();
    const auto workspace = raster::RasterWorkspace::Open(folder);
    // The record is made before the file exists, so that a write that fails halfway still
    // leaves nothing behind that the clean-up would not know of.
    const std::string name = FreshName(workspace, stem);
    const std::string path = workspace.DatasetPath(name).string();
    platform::sys::RegisterTemporary(path);
    return workspace.Write(name, grid, environment.outputSpatialReference, unitType);
}

DebugGrids DebugGrids::Of(framework::QvProgWorkMgr& manager)
{
    DebugGrids debug;
    debug.on = manager.iProgDebug() > 0;
    if (!debug.on)
        return debug;
    // Where a raster output of this request goes: the target location, then the map's folder.
    const std::string mapName = manager.GetElementName(manager.pMap().get());
    std::string folder = manager.GetRasterLocation(manager.strConfigNodeName(), mapName);
    // The map's key is built only for a named map; without a name the target location itself is
    // used.
    const std::string datasets =
        mapName.empty() ? std::string() : framework::QvProgWorkMgr::MapViewKey(mapName);
    // Both parts are needed for a subfolder: location "out" and key "m" give "out/m". An empty
    // location stays empty, which ShowIntermediateGrid takes as the sign to write a temporary grid
    // instead.
    if (!folder.empty() && !datasets.empty())
        folder = (std::filesystem::path(folder) / datasets).string();
    debug.folder = std::move(folder);
    return debug;
}

void ShowIntermediateGrid(const DebugGrids& debug, const platform::host::Application& app,
                          const raster::AnyGrid& grid,
                          const platform::analysis::AnalysisEnvironment& environment,
                          std::string_view stem, const std::string& layerName)
{
    if (!debug.on)
        return;
    auto& utils = Quellith9Context::Instance().Utils();
    // Without a raster target (a configuration whose locations were never set) the grid stays
    // the run's, as a temporary grid.
    if (debug.folder.empty()) {
        utils.AddRasterLayer(app, TemporaryRaster(grid, environment, stem), layerName, true, true);
        return;
    }
    // A copy, because debug is const and the helper below takes the folder as a variable. The
    // folder has to exist before the workspace is opened on it.
    std::string folder = debug.folder;
    bool existed = false;
    utils.MakeSureDirectoryExist(folder, existed);
    const auto workspace = raster::RasterWorkspace::Open(folder);
    const std::string name = FreshName(workspace, stem);
    // Unlike TemporaryRaster, this write registers nothing as temporary, so the layer added below
    // keeps its data after the run's clean-up.
    const auto dataset = workspace.Write(name, grid, environment.outputSpatialReference);
    utils.AddRasterLayer(app, dataset, layerName, true, true);
}

std::int32_t ReportWorkerError(std::exception_ptr error, const std::string& title,
                               std::int32_t status)
{
    using platform::host::Application;
    auto& context = Quellith9Context::Instance();
    // An error already recorded wins over the one in flight. This matters for a cancel: the
    // operator throws an error of its own, while the recorded one says that the user stopped the
    // run.
    if (!context.lastFrameworkError)
        context.lastFrameworkError = FailureRaised(error);
    if (!context.lastFrameworkError) {
        const auto trapped = framework::common::ErrorHandling::TrappedError(error);
        // Status 1 ends here without a message box and without telling the host of a failure.
        if (status == 1)
            return 1;
        const std::string text = std::to_string(trapped.Number()) + ", " + trapped.Description();
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
        Application::ReportFailure(text);
        // A trapped number of 0 is replaced by 20003, so that a failed worker does not return 0.
        return trapped.Number() == 0 ? kGeneralFailure : trapped.Number();
    }
    const auto current = context.lastFrameworkError;
    // Cleared before anything is shown, while the local pointer keeps the error alive; left in
    // place, it would be taken for the error of the next run.
    context.lastFrameworkError.reset();
    // The run's outputs go with it: a failed or cancelled step leaves the data as they were.
    if (current->IsCancel()) {
        Application::ReportCancel(current->Description());
    } else {
        platform::ui::MsgBox(current->toString(), platform::ui::kOkOnly, title);
        Application::ReportFailure(current->toString());
    }
    return current->Number();
}

RasterRun::RasterRun(platform::host::Application* app, std::chrono::nanoseconds cancelInterval)
    : m_app(app)
{
    // Without a host there is no tracker to ask, so the run cannot be cancelled this way and Busy
    // does nothing. The pointer is not owned: the host has to outlive the run, since the cancel
    // check and the destructor both use it.
    if (!app)
        return;
    // An operator told to stop throws its own cancel error; the library's current error is then
    // the system's cancel, so that the worker's report ends the run as one, without a message.
    m_cancel.emplace(
        [app] {
            if (app->GetCancelTracker().Continue())
                return true;
            try {
                // Called for its side effect of recording the cancel; the throw is swallowed at
                // once, and the false below is what stops the operator.
                Raise(20000, "RasterRun", std::string(modConst::kMsgCancelledByUser));
            } catch (const std::exception&) {
                // Raise records the error and throws it; the operator throws its own instead
            }
            return false;
        },
        cancelInterval);
}

RasterRun::~RasterRun()
{
    // An exception leaving a destructor would end the program, so a failed restore is dropped and
    // the clean-up goes on with the grids and the cursor.
    try {
        // Restored only if SetEnvironment succeeded; otherwise this run has no environment of its
        // own to take back.
        if (m_environment)
            platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
    } catch (const std::exception&) {
        // the previous default is gone already; nothing to restore
    }
    // Depends on the manager alone, so temporary grids are removed even when setting the
    // environment failed.
    if (m_manager && m_manager->pUtils())
        m_manager->pUtils()->try2RemoveTempRasters(nullptr, "");
    if (m_busy && m_app)
        m_app->GetMouseCursor().SetCursor(m_previousCursor);
}

const platform::analysis::AnalysisEnvironment&
RasterRun::SetEnvironment(framework::QvProgWorkMgr& manager, const raster::RasterDataset& reference)
{
    // Keeps the manager alive until the destructor has used it. The manager must already be owned
    // by a shared_ptr, or shared_from_this throws.
    m_manager = manager.shared_from_this();
    m_environment =
        m_manager->pUtils()->SetAnalysisEnvironment(&reference, nullptr, m_manager->pMap().get());
    if (!m_environment)
        throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                              "No analysis environment could be set from " + reference.Name() +
                                  ".");
    // The reference points into this object: it ends with the run, and another call to
    // SetEnvironment changes what it refers to.
    return *m_environment;
}

const platform::analysis::AnalysisEnvironment& RasterRun::Environment() const
{
    // Valid only after SetEnvironment has returned; reading the empty optional before that is
    // undefined.
    return *m_environment;
}

void RasterRun::Busy()
{
    if (!m_app)
        return;
    // Only the first call saves the cursor. A second one would save the busy cursor as the
    // previous one, and the destructor would then leave it showing.
    if (!m_busy)
        m_previousCursor = m_app->GetMouseCursor().Current();
    m_busy = true;
    m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
}

bool UniqueIdManagerRuns(const platform::host::Application& app)
{
    return app.FindExtensionByCLSID(
               platform::com::ClassId::FromProgId(modConst::kUniqueIdMgrProgId)) != nullptr;
}

void OpenVectorWorker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                      const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                      const std::string& source)
{
    app.DoEvents();
    if (!UniqueIdManagerRuns(app))
        Raise(20003, source, std::string(modConst::kMsgTallyholdNotFound));
    CheckLayers(layers, source, "Problem with the input layers,Operation cancelled!",
                "Problem with input layers,Operation cancelled!");
    // Following the pointer relies on CheckLayers having refused a null result just above.
    ShowDebugListing(manager, *layers, title);
}

std::shared_ptr<gdb::Workspace> TemporaryGeodatabase()
{
    // The lookup fills this in, but it is not read: a geodatabase left by an earlier run is used
    // like a new one, which is why FreeTemporaryClassName has to deal with leftover classes.
    bool existed = false;
    std::string folder = framework::modUtils::ReturnTempPath();
    return Quellith9Context::Instance().Utils().CreateMDBWorkSpace("QzTemp", existed, folder);
}

std::string FreeTemporaryClassName(const std::shared_ptr<gdb::Workspace>& workspace,
                                   const std::string& stem)
{
    auto& utils = Quellith9Context::Instance().Utils();
    if (const auto leftover = ClassOf(workspace, "", stem)) {
        // Deleting is tried only when the class allows it. If it is refused or fails, the leftover
        // stays and the run gets another name made from the stem.
        if (leftover->CanDelete() && utils.DeleteDataset(leftover))
            return stem;
        return utils.GetUniqueFeatureClassName(workspace, stem);
    }
    return stem;
}

void DeleteClassQuietly(const std::shared_ptr<gdb::Workspace>& workspace, const std::string& name)
{
    try {
        // Lets a caller clean up without knowing how far it got: a workspace never opened or a
        // name never chosen is simply passed over.
        if (!workspace || name.empty())
            return;
        if (const auto table = ClassOf(workspace, "", name); table && table->CanDelete())
            Quellith9Context::Instance().Utils().DeleteDataset(table);
    } catch (const std::exception&) {
        // a temporary class that stays is replaced by the next run
    }
}

std::shared_ptr<const platform::geometry::SpatialReference> ReferenceOfWkt(const std::string& wkt)
{
    // The result is never null, so callers can follow it even for data without a reference.
    return std::make_shared<const platform::geometry::SpatialReference>(
        wkt.empty() ? platform::geometry::SpatialReference::Unknown()
                    : platform::geometry::SpatialReference::FromWkt(wkt));
}

std::shared_ptr<platform::host::Layer>
FeatureLayerOn(const std::shared_ptr<gdb::FeatureClass>& featureClass)
{
    // The class must belong to a workspace, whose path and format go into the data source. The
    // alias is just the layer's title; the data is found by the class name.
    const auto workspace = featureClass->GetWorkspace();
    return std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, featureClass->AliasName(),
        platform::host::DataSource{workspace->PathName(), featureClass->Name(),
                                   gdb::FormatName(workspace->Kind())});
}

void DeleteFirstFieldOf(gdb::Table& table, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        try {
            // A negative index means that the table lacks the field, and the next name is tried.
            // The order of the names matters: if the table has the first two, the first is deleted
            // and the second stays.
            if (table.FindField(name) >= 0) {
                table.DeleteField(name);
                return;
            }
        } catch (const std::exception&) {
            // An error ends the search as well, so the later names are not tried after a failed
            // deletion.
            return;
        }
    }
}

} // namespace tools::shell::modWorker
