/*
 * Traces the downstream path over the flow-direction grid from a pressed point and draws it, with
 * a marker for its start, into the focus map. The left press only records the point; the release
 * sends the layer request, opens the grid and then traces, so where the button comes up does not
 * matter. The worker hands the open grid over in m_flowDir, and an empty m_flowDir tells the
 * release that the run failed. The activation, press and release handlers catch their own errors
 * and show them.
 */
#include "tools/maptools/clsFlowPathTracing.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/analysis/FlowPath.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modWorker.h"

namespace tools::maptools
{

namespace
{

namespace geo = platform::geometry;
namespace host = platform::host;

constexpr const char* kTitle = "Flow path tracing";
constexpr const char* kWrapperSource = "FlowPathTracingWp";
constexpr const char* kSource = "FlowPathTracingWk";

/// Adds the element to the map's graphics and draws it at once on the map's screen, in its
/// first cache, with the symbol given.
void AddAndDraw(host::Map& map, const std::shared_ptr<host::GraphicElement>& element,
                const std::shared_ptr<host::Symbol>& symbol)
{
    map.Graphics().AddElement(element, 0);
    auto& screen = map.Screen();
    screen.StartDrawing(0, 0);
    screen.SetSymbol(symbol);
    // An element that is no line is drawn by its first point alone, so it must hold at least one.
    if (element->kind == host::ElementKind::Line)
        screen.DrawPolyline(element->points);
    else
        screen.DrawPoint(element->points.front());
    screen.FinishDrawing();
}

} // namespace

// Constructor and destructor stand here because the header only declares RasterDataset, and the
// unique_ptr member needs the complete type to delete it.
clsFlowPathtracing::clsFlowPathtracing() = default;
clsFlowPathtracing::~clsFlowPathtracing() = default;

void clsFlowPathtracing::OnClick()
{
    try {
        const auto& app = Application();
        if (!app)
            return;
        if (shell::RefusedInLayoutView(*app, Caption()))
            return;
        FlowPathTracingWp();
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

void clsFlowPathtracing::OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    SetCursor(host::kCursorCrosshair);
}

void clsFlowPathtracing::OnMouseDown(std::int32_t button, std::int32_t, std::int32_t x,
                                     std::int32_t y)
{
    // Other buttons leave the point of the last left press untouched.
    if (button != 1)
        return;
    try {
        SetCursor(host::kCursorBusy);
        // The point may come back empty; OnMouseUp tests for that before it traces.
        m_point = DataPointAt(x, y, kTitle);
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

void clsFlowPathtracing::OnMouseUp(std::int32_t button, std::int32_t, std::int32_t, std::int32_t)
{
    if (button != 1)
        return;
    try {
        // The request is sent again at each left release. If it yields no layers, m_flowDir may
        // still hold the grid of an earlier run, so m_unresolved is tested as well.
        FlowPathTracingWp();
        if (m_unresolved || !m_flowDir || !m_point)
            return;
        SetCursor(host::kCursorBusy);
        TraceAndDraw();
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

void clsFlowPathtracing::TraceAndDraw()
{
    auto& context = shell::Quellith9Context::Instance();
    modMapTools::AnalysisDefaults environment;
    environment.Set(*context.pProgWorkMgr, *m_flowDir);
    // The path leaves the pressed cell and follows the codes cell by cell; it ends at the
    // grid's edge, at a cell without data or without a valid code, or where it would come back.
    // Only the blocks of the grid the path passes are read.
    const auto line = platform::analysis::FlowPathOfRaster(
        *m_flowDir, platform::analysis::Vertex{m_point->x, m_point->y});
    // Restored before the empty test, so that a press without a path also leaves the analysis
    // defaults as they were.
    environment.RestoreAll();
    if (line.empty())
        return;

    geo::Path path;
    for (const auto& vertex : line)
        path.push_back({vertex.x, vertex.y});
    const auto map = FocusMap();
    auto& utils = context.Utils();
    const auto red = utils.GetRGBColor(255, 0, 0);
    const auto element = utils.CreateLineElement(geo::Geometry::MakePolyline({path}), 0, red, 2);
    if (element)
        AddAndDraw(*map, element, utils.CreateSimpleLineSymbol(red, 0, 2.0));

    // The marker stands at the pressed point, the line begins at the cell's centre: in a cell 30
    // wide, a press 0.3 cells east of the centre puts the marker 9 units east of the line's first
    // vertex. Added second, it lies over the line.
    const auto black = utils.GetRGBColor(0, 0, 0);
    const auto start = utils.CreateMarkerElement2(geo::Geometry::MakePoint(*m_point), black, 3, 0);
    if (start)
        AddAndDraw(*map, start, utils.CreateSimpleMarkerSymbol(black, {}, 3.0, 0));
    map->Refresh();
}

void clsFlowPathtracing::FlowPathTracingWp()
{
    shell::LayerRequest request;
    request.tags = "FlowDirGrid";
    request.inputs = "1";
    request.creation = "0";
    request.layerTypes = "1";
    request.names = "FlowDirGrid";
    request.descriptions = "FlowDirGrid";
    request.aliases = "FlowDirGrid";
    const auto layers = modMapTools::RequestLayersWp(*Application(), request, kTitle,
                                                     kWrapperSource, sHelpTopic(), m_unresolved);
    // The worker's result is not needed here: it has reported its own error, and the cleared
    // m_flowDir stops the trace.
    if (layers)
        FlowPathTracingWk(*shell::Quellith9Context::Instance().pProgWorkMgr, layers, kTitle);
}

std::int32_t
clsFlowPathtracing::FlowPathTracingWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    std::int32_t result = 0;
    try {
        shell::modWorker::CheckLayers(layers, kSource,
                                      "Problem with the input layers,Operation cancelled!",
                                      "Problem with input layers,Operation cancelled!");
        shell::modWorker::ShowDebugListing(manager, *layers, title);
        m_flowDir = std::make_unique<platform::raster::RasterDataset>(shell::modWorker::InputRaster(
            *layers, "FlowDirGrid", kSource, "Problem with input layers,Operation cancelled!"));
    } catch (...) {
        // Without this the release would trace over the grid of an earlier run.
        m_flowDir.reset();
        result = modMapTools::ReportRunError(std::current_exception(), title);
    }
    // Reached after success and after a reported error alike.
    if (manager.pUtils())
        manager.pUtils()->try2RemoveTempRasters(nullptr, "");
    return result;
}

} // namespace tools::maptools
