#include "tools/terrain/clsBuildWalls.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Walls.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "tools/terrain/modTerrain.h"

#include <cmath>
#include <limits>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
using platform::geometry::GeometryType;

constexpr const char* kSource = "BuildWallsWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The features of a wall layer, or nothing when the layer is not given; a layer without
// features, or of a kind the wall cannot take, is refused with the wall's text.
std::optional<modTerrain::LayerFeatures>
WallFeatures(const std::shared_ptr<framework::QvLayer>& definition, const std::string& gridWkt,
             bool ringsAsLines, std::initializer_list<GeometryType> kinds, const std::string& wall)
{
    if (!definition || !definition->pLayer())
        return std::nullopt;
    auto features =
        modTerrain::ReadLayerFeatures(*definition->pLayer(), gridWkt, ringsAsLines, kSource);
    if (features.count == 0 || std::find(kinds.begin(), kinds.end(), features.type) == kinds.end())
        modTerrain::Raise(20003, kSource,
                          "Problem with input layer for " + wall + ": " + definition->Name() + ".");
    return features;
}

// The extent of the cells of the outer wall, widened by three cells on every side.
raster::Extent WidenedWallExtent(const raster::Grid<std::uint8_t>& wallCells,
                                 const std::string& layerName)
{
    const auto& g = wallCells.Geometry();
    auto taken = [&](std::int64_t r, std::int64_t c) { return !wallCells.IsNoData(r, c); };
    auto rowTaken = [&](std::int64_t r) {
        for (std::int64_t c = 0; c < g.cols; ++c)
            if (taken(r, c))
                return true;
        return false;
    };
    std::int64_t firstRow = 0, lastRow = g.rows - 1;
    while (firstRow < g.rows && !rowTaken(firstRow))
        ++firstRow;
    if (firstRow == g.rows)
        modTerrain::Raise(20003, kSource,
                          "The outer wall polygons of the layer " + layerName +
                              " hold the centre of no cell of the grid.");
    while (!rowTaken(lastRow))
        --lastRow;
    // Between them each row is searched from its two ends only, up to the columns found so far,
    // so that a wall around most of the grid costs little more than its edges.
    std::int64_t firstCol = g.cols, lastCol = -1;
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        for (std::int64_t c = 0; c < firstCol; ++c)
            if (taken(r, c)) {
                firstCol = c;
                break;
            }
        for (std::int64_t c = g.cols - 1; c > lastCol; --c)
            if (taken(r, c)) {
                lastCol = c;
                break;
            }
    }
    return raster::Extent{g.EdgeX(firstCol - 3), g.EdgeY(lastRow + 1 + 3), g.EdgeX(lastCol + 1 + 3),
                          g.EdgeY(firstRow - 3)};
}

} // namespace

LayerRequest clsBuildWalls::Request() const
{
    LayerRequest request;
    request.tags = "DEM,ExtWallPoly,IntWallFeature,BreachLine,WalledDEM";
    request.inputs = "1,1,1,1,0";
    request.creation = "0,0,0,0,1";
    request.layerTypes = "1,0,0,0,1";
    request.shapeTypes = "7,4,7,3,7";
    request.allowNull = "False, True ,True, True, True";
    return request;
}

DriverTexts clsBuildWalls::Texts() const
{
    return {"Build Walls", "BuildWalls", "Build Walls operation successfully completed!",
            "Error occurred while building walls!"};
}

void clsBuildWalls::Run()
{
    m_wallBuffer = ParameterNumber(FunctionParam("WallBufferNumCells")).value_or(0);
    m_breachBuffer = ParameterNumber(FunctionParam("BreachLineBufferNumCells")).value_or(0);
    m_wallHeight = ParameterNumber(FunctionParam("WallHeight")).value_or(10000);
    auto& form = LoadedForm();
    form.txtWallHeight.SetText(platform::com::FormatDouble(m_wallHeight));
    form.txtWallBuffer.SetText(platform::com::FormatDouble(m_wallBuffer));
    form.txtBreachLineBuffer.SetText(platform::com::FormatDouble(m_breachBuffer));
    Driver(false);
}

std::int32_t clsBuildWalls::Worker(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto dem = modTerrain::OpenInputRaster(*layers, "DEM", kSource, kBadLayers);
        const auto outer = modTerrain::LayerOf(*layers, "ExtWallPoly");
        const auto inner = modTerrain::LayerOf(*layers, "IntWallFeature");
        if (!(outer && outer->pLayer()) && !(inner && inner->pLayer()))
            modTerrain::Raise(20003, kSource,
                              "Problem with internal/external wall layers,Operation cancelled!");
        const auto& environment = run.SetEnvironment(manager, dem);
        const auto breach = modTerrain::LayerOf(*layers, "BreachLine");
        run.Busy();
        const auto height = ParameterNumber(Form().txtWallHeight.Text());
        if (!height)
            modTerrain::Raise(20003, kSource, "Please enter a numeric value for the wall height.");
        const double cell = dem.CellSizeX();
        const double wallBuffer =
            std::abs(ParameterNumber(Form().txtWallBuffer.Text()).value_or(0) * cell);
        const double breachBuffer =
            std::abs(ParameterNumber(Form().txtBreachLineBuffer.Text()).value_or(0) * cell);

        // Every layer is read, and refused, before anything is computed.
        const std::string wkt = dem.GetSpatialReference().wkt;
        const auto innerFeatures = WallFeatures(
            inner, wkt, true, {GeometryType::Point, GeometryType::Polyline, GeometryType::Polygon},
            "Inner Wall");
        const auto outerFeatures =
            WallFeatures(outer, wkt, false, {GeometryType::Polygon}, "Outer Wall");
        const auto breachFeatures =
            WallFeatures(breach, wkt, false, {GeometryType::Polyline}, "Breach Line");
        const std::string demLayer = modTerrain::LayerOf(*layers, "DEM")->pLayer()->Name();
        auto cells = modTerrain::ReadInputCells(dem, demLayer, kSource);
        const double top = modTerrain::RangeOfCells(cells).maximum;

        // With an outer wall the output covers the wall's cells and three cells around them;
        // the grid is brought onto that lattice once, so that it is held only once.
        auto wallEnvironment = environment;
        std::optional<raster::Grid<std::uint8_t>> outerCells;
        if (outerFeatures) {
            outerCells = analysis::CellsInsidePolygons(outerFeatures->polygons, environment);
            wallEnvironment.extent = WidenedWallExtent(*outerCells, outer->pLayer()->Name());
            if (!(wallEnvironment.Lattice() == raster::GeometryOf(cells)))
                cells = analysis::AlignToEnvironment(analysis::GridRef(cells), wallEnvironment);
        }
        std::optional<raster::Grid<std::uint8_t>> innerCells, breachCells;
        if (innerFeatures)
            innerCells = analysis::CellsNearFeatures(
                innerFeatures->polylines, innerFeatures->points, wallBuffer, wallEnvironment);
        if (breachFeatures)
            breachCells = analysis::CellsNearFeatures(
                breachFeatures->polylines, breachFeatures->points, breachBuffer, wallEnvironment);
        analysis::WallCells walls;
        if (innerCells)
            walls.inner = analysis::GridRef(*innerCells);
        if (outerCells)
            walls.outer = analysis::GridRef(*outerCells);
        if (breachCells)
            walls.breach = analysis::GridRef(*breachCells);
        const auto walled = analysis::BuildWalls(analysis::GridRef(cells, dem.Name()), walls,
                                                 *height, top, wallEnvironment);
        // What the walls were built from goes before the result is written.
        walls = {};
        cells = raster::AnyGrid();
        innerCells.reset();
        outerCells.reset();
        breachCells.reset();

        status = modTerrain::WriteOutputGrid(*Application(), *layers, "WalledDEM", walled,
                                             wallEnvironment, "walltemp",
                                             "FromBuildWalls: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
