#include "tools/terrain/clsSlope.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/Surface.h"
#include "platform/com/Variant.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/terrain/modTerrain.h"

#include <optional>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;

constexpr const char* kSource = "SlopeWk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";
constexpr const char* kNoReference =
    "Please specify the spatial reference for the Map or Datasets and try again!";

// The coordinate system the slope is measured in: the grid's, else the focus map's; whether it
// came from the map; and the length on the ground of one unit of the grid's runs. A projected
// grid's runs are in its linear unit; a geographic grid's are the lengths of each row's cells on
// its ellipsoid, in metres, as the slope operator measures them.
struct SlopeReference {
    geometry::SpatialReference reference = geometry::SpatialReference::Unknown();
    bool fromMap = false;
    double metresPerRunUnit = 1.0;
};

SlopeReference ReferenceOfSurface(const platform::raster::RasterDataset& surface,
                                  const platform::host::Application& app)
{
    SlopeReference chosen;
    std::string wkt = surface.GetSpatialReference().wkt;
    if (wkt.empty()) {
        const auto document = app.Document();
        const auto map = document ? document->FocusMap() : nullptr;
        if (map)
            wkt = map->SpatialReferenceWkt();
        chosen.fromMap = true;
    }
    if (wkt.empty())
        modTerrain::Raise(20003, kSource, kNoReference);
    try {
        chosen.reference = geometry::SpatialReference::FromWkt(wkt);
    } catch (const std::exception&) {
        modTerrain::Raise(20003, kSource, kNoReference);
    }
    // A geographic grid is measured on its own ellipsoid; a grid without a system has no
    // ellipsoid to measure on, whatever the map's system.
    if (chosen.reference.IsGeographic() && !chosen.fromMap && surface.Geometry().IsGeographic())
        return chosen;
    if (!chosen.reference.IsProjected())
        modTerrain::Raise(20003, kSource, kNoReference);
    if (!(chosen.reference.UnitFactor() > 0))
        modTerrain::Raise(20003, kSource, "Spatial reference does not have linear unit.");
    chosen.metresPerRunUnit = chosen.reference.MetresPerUnit();
    return chosen;
}

// The z-factor: the units of the runs in one Z unit (metres per Z unit over metres per run
// unit, so that feet over feet give 1), or 1 when there is no Z unit and the user accepts it.
// The user answers No: a cancel.
double ZFactor(const SlopeReference& chosen, const std::string& alias, const std::string& title)
{
    const std::string opening = "Z-unit is not defined for input raster " + alias + ".\r\n";
    const std::optional<double> zMetres = chosen.reference.ZMetresPerUnit();
    if (!zMetres) {
        // A geographic grid's linear unit is a degree, and its runs are measured in metres: the
        // heights are taken as metres, and the question says so.
        const std::string question =
            opening + (chosen.reference.IsGeographic()
                           ? "Do you want to proceed and take the heights as metres "
                             "\r\n(1 Z-unit = 1 metre)?"
                           : "Do you want to proceed and use the linear unit as Z-unit "
                             "\r\n(1 Z-unit = 1 linear unit)?");
        if (platform::ui::MsgBox(question, platform::ui::kYesNo, title) != platform::ui::kYes)
            modTerrain::Raise(20000, kSource, "Operation cancelled by the user!");
        return 1.0;
    }
    const double factor = *zMetres / chosen.metresPerRunUnit;
    if (chosen.fromMap) {
        const std::string question =
            opening +
            "Do you want to proceed and use the Z-unit conversion factor of the map instead "
            "\r\n(1 Z-unit = " +
            platform::com::FormatDouble(factor) + " linear unit(s))?";
        if (platform::ui::MsgBox(question, platform::ui::kYesNo, title) != platform::ui::kYes)
            modTerrain::Raise(20000, kSource, "Operation cancelled by the user!");
    }
    return factor;
}

} // namespace

LayerRequest clsSlope::Request() const
{
    LayerRequest request;
    request.tags = "RawDEM,WshSlope";
    request.inputs = "1, 0";
    request.creation = "0, 1";
    request.layerTypes = "1,1";
    request.shapeTypes = "7,7";
    request.allowNull = "False, True";
    return request;
}

DriverTexts clsSlope::Texts() const
{
    return {"Slope", "Slope", "Slope operation successfully completed!",
            "Error occurred while computing Slope!"};
}

std::int32_t clsSlope::Worker(framework::QvProgWorkMgr& manager,
                              const std::shared_ptr<framework::QvLayers>& layers,
                              const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto surface = modTerrain::OpenInputRaster(*layers, "RawDEM", kSource, kBadLayers);
        const auto& environment = run.SetEnvironment(manager, surface);
        const SlopeReference chosen = ReferenceOfSurface(surface, *Application());
        const double zFactor =
            ZFactor(chosen, modTerrain::LayerOf(*layers, "RawDEM")->Alias(), title);

        run.Busy();
        const std::string layerName = modTerrain::LayerOf(*layers, "RawDEM")->pLayer()->Name();
        const auto cells = modTerrain::ReadInputCells(surface, layerName, kSource);
        const auto slope = analysis::Slope(analysis::GridRef(cells, surface.Name()),
                                           analysis::SlopeUnit::PercentRise, zFactor, environment);
        status =
            modTerrain::WriteOutputGrid(*Application(), *layers, "WshSlope", slope, environment,
                                        "slptemp", "FromSlope: pRasterIsNothing", "percent");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
