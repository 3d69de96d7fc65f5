#include "tools/terrain/modTerrain.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"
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

#include <cmath>
#include <filesystem>
#include <limits>

namespace tools::terrain::modTerrain
{

namespace
{

using shell::Quellith9Context;
namespace raster = platform::raster;

constexpr std::int32_t kGeneralFailure = 20003;

} // namespace

void Raise(std::int32_t number, const std::string& source, const std::string& description)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, source, description);
}

void CheckLayers(const std::shared_ptr<framework::QvLayers>& layers, const std::string& source,
                 const std::string& missingText, const std::string& emptyText)
{
    if (!layers)
        Raise(kGeneralFailure, source, missingText);
    if (layers->Count() == 0)
        Raise(kGeneralFailure, source, emptyText);
}

void ShowDebugListing(framework::QvProgWorkMgr& manager, const framework::QvLayers& layers,
                      const std::string& title)
{
    if (manager.iProgDebug() <= 0)
        return;
    std::string text;
    int number = 0;
    for (const auto& layer : layers) {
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
    return raster::RasterWorkspace::Open(source.workspace).OpenDataset(source.dataset);
}

raster::RasterDataset InputRaster(const framework::QvLayers& layers, std::string_view tag,
                                  const std::string& source, const std::string& text)
{
    const auto layer = LayerOf(layers, tag);
    if (!layer || !layer->pLayer())
        Raise(kGeneralFailure, source, text);
    return RasterOfLayer(*layer->pLayer());
}

raster::RasterDataset TemporaryRaster(const raster::AnyGrid& grid,
                                      const platform::analysis::AnalysisEnvironment& environment,
                                      std::string_view stem)
{
    std::string folder = environment.outputWorkspace;
    if (folder.empty())
        folder = framework::modUtils::ReturnTempPath();
    const auto workspace = raster::RasterWorkspace::Open(folder);
    // The record is made before the file exists, so that a write that fails halfway still
    // leaves nothing behind that the clean-up would not know of.
    std::string name;
    for (int number = 1;; ++number) {
        name = std::string(stem) + std::to_string(number);
        if (!workspace.Exists(name) && !std::filesystem::exists(workspace.DatasetPath(name)))
            break;
    }
    const std::string path = workspace.DatasetPath(name).string();
    platform::sys::RegisterTemporary(path);
    return workspace.Write(name, grid, environment.outputSpatialReference);
}

void ShowIntermediateGrid(const platform::host::Application& app, const raster::AnyGrid& grid,
                          const platform::analysis::AnalysisEnvironment& environment,
                          std::string_view stem, const std::string& layerName)
{
    const auto dataset = TemporaryRaster(grid, environment, stem);
    Quellith9Context::Instance().Utils().AddRasterLayer(app, dataset, layerName, true, true);
    // A grid the map could not take (the GIS helper said why) stays the run's and goes with it.
    const auto map = app.Document() ? app.Document()->FocusMap() : nullptr;
    if (!map)
        return;
    const std::string folder = dataset.Path().parent_path().string();
    for (const auto& layer : map->AllLayers())
        if (layer && layer->Kind() == platform::host::LayerKind::Raster &&
            layer->Source().dataset == dataset.Name() && layer->Source().workspace == folder) {
            platform::sys::ForgetTemporary(dataset.Path().string());
            return;
        }
}

std::int32_t WriteOutputGrid(const platform::host::Application& app,
                             const framework::QvLayers& layers, std::string_view tag,
                             const raster::RasterDataset& result,
                             const std::string& missingGridText)
{
    auto& utils = Quellith9Context::Instance().Utils();
    const auto output = LayerOf(layers, tag);
    if (!output) {
        utils.AddRasterLayer(app, result, "", true, true);
        return 0;
    }
    std::string path = output->TargetLocation();
    const std::string& datasets = output->TargetDatasets();
    if (!datasets.empty() && !path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += datasets;
    // A target folder the configuration names but nobody made yet is made here, as the
    // raster workspace of a new location would be.
    if (!path.empty()) {
        std::string folder = path;
        bool existed = false;
        utils.MakeSureDirectoryExist(folder, existed);
    }
    // A grid that is stored but cannot be read back is this run's broken copy (a grid of the
    // name stored before is never replaced): it is taken back, so that no unreadable dataset
    // stands under the output's name, and the run fails. The permanent-grid step takes back
    // its own copy when it fails; what is left here is a grid that opened there but not again.
    std::string folder = path;
    const auto workspace = utils.SetRasterWorkspace(folder);
    const std::string& name = output->Name();
    const bool existed = workspace && workspace->Exists(name);
    const auto takeBack = [&] {
        try {
            if (workspace && !existed && workspace->Exists(name))
                workspace->Delete(name);
        } catch (const std::exception&) {
            // what cannot be deleted stays; the failure has been reported
        }
    };
    const auto stored = utils.MakePermanentGrid(result, path, name);
    if (!stored)
        return 1;
    std::optional<raster::RasterDataset> grid;
    try {
        grid = raster::RasterDataset::Open(stored->Path());
    } catch (const std::exception&) {
        grid.reset();
    }
    if (!grid) {
        platform::ui::MsgBox(missingGridText, platform::ui::kOkOnly, "");
        takeBack();
        return 1;
    }
    utils.AddRasterLayer(app, *grid, name, true, true);
    return 0;
}

std::int32_t ReportWorkerError(std::exception_ptr error, const std::string& title,
                               std::int32_t status)
{
    auto& context = Quellith9Context::Instance();
    if (!context.lastFrameworkError) {
        const auto trapped = framework::common::ErrorHandling::TrappedError(error);
        if (status == 1)
            return 1;
        platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description(),
                             platform::ui::kOkOnly, title);
        return trapped.Number() == 0 ? kGeneralFailure : trapped.Number();
    }
    const auto current = context.lastFrameworkError;
    context.lastFrameworkError.reset();
    if (current->Number() != 20000)
        platform::ui::MsgBox(current->toString(), platform::ui::kOkOnly, title);
    return current->Number();
}

raster::AnyGrid IntegerWhenItFits(raster::AnyGrid result)
{
    bool valid = false;
    bool integral = true;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    std::visit(
        [&](const auto& grid) {
            for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
                if (grid.IsNoData(i))
                    continue;
                const double value = static_cast<double>(grid.Data()[i]);
                if (std::isnan(value))
                    continue;
                valid = true;
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
                if (value != std::floor(value))
                    integral = false;
            }
        },
        result);
    if (!valid || maximum > 2147483647.0 || minimum < -2147483648.0)
        return result;
    if (raster::IsIntegerType(raster::CellType(result.index())))
        return result;
    if (!integral)
        return result;
    return platform::analysis::Int(result);
}

std::int32_t AccumulationWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                                const std::shared_ptr<framework::QvLayers>& layers,
                                const std::string& title, const AccumulationWork& work)
{
    namespace analysis = platform::analysis;
    const std::string noLayers = "Problem with the input layers, Operation cancelled!";
    const std::string badLayers = "Problem with input layers, Operation cancelled!";
    std::int32_t status = 0;
    RasterRun run(app);
    try {
        CheckLayers(layers, work.source, noLayers, badLayers);
        ShowDebugListing(manager, *layers, title);
        const auto directions = InputRaster(*layers, "FlowDirGrid", work.source, badLayers);
        std::optional<raster::RasterDataset> weights;
        if (!work.weightTag.empty())
            weights = InputRaster(*layers, work.weightTag, work.source, badLayers);
        const auto& environment = run.SetEnvironment(manager, directions);

        run.Busy();
        const auto codes = analysis::AlignToEnvironment(
            analysis::GridRef(directions.Read(), directions.Name()), environment);
        std::optional<raster::AnyGrid> weightGrid;
        if (weights)
            weightGrid = analysis::AlignToEnvironment(
                analysis::GridRef(weights->Read(), weights->Name()), environment);
        std::optional<analysis::GridRef> weightRef;
        if (weightGrid)
            weightRef = analysis::GridRef(*weightGrid, weights->Name());
        raster::AnyGrid accumulation = IntegerWhenItFits(
            analysis::FlowAccumulation(analysis::GridRef(codes, directions.Name()), weightRef));

        const auto result = TemporaryRaster(accumulation, environment, "factemp");
        status = WriteOutputGrid(*app, *layers, work.outputTag, result, work.missingGridText);
    } catch (...) {
        status = ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

std::int32_t TwoGridWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                           const std::shared_ptr<framework::QvLayers>& layers,
                           const std::string& title, const TwoGridWork& work)
{
    namespace analysis = platform::analysis;
    const std::string badInputs = "Problem with input layers,Operation cancelled!";
    std::int32_t status = 0;
    RasterRun run(app);
    try {
        CheckLayers(layers, work.source, "Problem with the input layers. Operation cancelled!",
                    "Problem with input layers. Operation cancelled!");
        ShowDebugListing(manager, *layers, title);
        const auto first = InputRaster(*layers, work.firstTag, work.source, badInputs);
        const auto second = InputRaster(*layers, work.secondTag, work.source, badInputs);
        const auto& environment = run.SetEnvironment(manager, first);

        run.Busy();
        const auto firstGrid = analysis::AlignToEnvironment(
            analysis::GridRef(first.Read(), first.Name()), environment);
        const auto secondGrid = analysis::AlignToEnvironment(
            analysis::GridRef(second.Read(), second.Name()), environment);
        const auto computed = work.compute(firstGrid, secondGrid);

        const auto result = TemporaryRaster(computed, environment, "lnktemp");
        status = WriteOutputGrid(*app, *layers, work.outputTag, result, work.missingGridText);
        if (status == 1)
            return status;
        const auto from = LayerOf(*layers, work.secondTag);
        const auto to = LayerOf(*layers, work.outputTag);
        if (from && to)
            to->SetTagValue("Threshold", from->GetTagValue("Threshold"));
    } catch (...) {
        status = ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

RasterRun::RasterRun(platform::host::Application* app, std::chrono::nanoseconds cancelInterval)
    : m_app(app)
{
    if (!app)
        return;
    // An operator told to stop throws its own cancel error; the library's current error is then
    // the system's cancel, so that the worker's report ends the run as one, without a message.
    m_cancel.emplace(
        [app] {
            if (app->GetCancelTracker().Continue())
                return true;
            try {
                Raise(20000, "RasterRun", std::string(shell::modConst::kMsgCancelledByUser));
            } catch (const std::exception&) {
                // Raise records the error and throws it; the operator throws its own instead
            }
            return false;
        },
        cancelInterval);
}

RasterRun::~RasterRun()
{
    try {
        if (m_environment)
            platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
    } catch (const std::exception&) {
        // the previous default is gone already; nothing to restore
    }
    if (m_manager && m_manager->pUtils())
        m_manager->pUtils()->try2RemoveTempRasters(nullptr, "");
    if (m_busy && m_app)
        m_app->GetMouseCursor().SetCursor(m_previousCursor);
}

const platform::analysis::AnalysisEnvironment&
RasterRun::SetEnvironment(framework::QvProgWorkMgr& manager, const raster::RasterDataset& reference)
{
    m_manager = manager.shared_from_this();
    m_environment = m_manager->pUtils()->SetAnalysisEnvironment(&reference);
    if (!m_environment)
        throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                              "No analysis environment could be set from " + reference.Name() +
                                  ".");
    return *m_environment;
}

const platform::analysis::AnalysisEnvironment& RasterRun::Environment() const
{
    return *m_environment;
}

void RasterRun::Busy()
{
    if (!m_app)
        return;
    if (!m_busy)
        m_previousCursor = m_app->GetMouseCursor().Current();
    m_busy = true;
    m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
}

} // namespace tools::terrain::modTerrain
