/*
 * Gives the map tools their shared steps: finding the focus map, turning a mouse position into a
 * map point, and running an activation with its checks. DataPointAt builds on MapPointAt, which in
 * turn asks FocusMap, so a missing map surfaces as an exception there and as null only from
 * FocusMap itself.
 */
#include "tools/maptools/MapTool.h"

#include "framework/QvUtilsGen.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/DataExtent.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::maptools
{

std::shared_ptr<platform::host::Map> MapTool::FocusMap() const
{
    const auto& app = Application();
    if (!app || !app->Document())
        return nullptr;
    return app->Document()->FocusMap();
}

// The position is in device units and the result in map units, so it depends on the extent shown
// at the time of the call.
platform::geometry::Point MapTool::MapPointAt(std::int32_t x, std::int32_t y) const
{
    const auto map = FocusMap();
    if (!map)
        throw platform::Error(platform::errors::kNotFound, "MapTool",
                              "The document has no focus map to take the point from.");
    const auto point = map->Display().ToMapPoint(x, y);
    return {point.x, point.y};
}

std::optional<platform::geometry::Point> MapTool::DataPointAt(std::int32_t x, std::int32_t y,
                                                              const std::string& title) const
{
    const auto point = MapPointAt(x, y);
    // The dereference holds because MapPointAt has already thrown if there is no focus map.
    const auto data = platform::host::DataExtentOf(*FocusMap());
    // Without any extent there is nothing to tell the point's place by.
    if (data.IsEmpty() || (point.x >= data.xMin && point.x <= data.xMax && point.y >= data.yMin &&
                           point.y <= data.yMax))
        return point;
    // The bounds are inclusive: a point exactly on xMin or yMax was accepted above.
    modMapTools::RefuseOutsideData(point, title);
    return std::nullopt;
}

void MapTool::SetCursor(int code) const
{
    if (const auto& app = Application())
        app->GetMouseCursor().SetCursor(code);
}

bool MapTool::DocumentSaved(const std::string& title) const
{
    // The tool's own application: the library-wide one may not be set yet.
    return shell::Quellith9Context::Instance().Utils().IsDocumentSaved(Application().get(), "",
                                                                       title, false);
}

void MapTool::ActivateWithSaveReminder(const std::string& title)
{
    try {
        const auto& app = Application();
        if (!app || shell::RefusedInLayoutView(*app, Caption()))
            return;
        // The answer is dropped on purpose: an unsaved document brings a reminder but does not
        // stop the activation.
        DocumentSaved(title);
    } catch (...) {
        modMapTools::ShowActivationError(std::current_exception());
    }
}

} // namespace tools::maptools
