/*
 * Drapes 2D lines on an elevation grid by way of the shared line-copy driver. Request declares the
 * layers and fields, and Worker fills a LineCopyWork whose two callbacks hold what is particular
 * to this tool: prepare opens the grid and finds its Z unit, and shape turns one line into a 3D
 * curve and marks its bridged vertices. Both callbacks work on locals of Worker (the cell reader,
 * the Z factor and the unit note), so prepare has to run before the first line is shaped. A line
 * without a usable curve comes back as nullopt with a note giving the reason.
 */
#include "tools/watershed/clsConstruct3DLine.h"

#include "basin/common/Curve3D.h"
#include "basin/common/ErrorParts.h"
#include "basin/common/RasterCells.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modLineCopy.h"

#include <optional>

namespace tools::watershed
{

namespace
{

namespace common = basin::common;
namespace geo = platform::geometry;

constexpr const char* kSource = "Construct3DLineWk";
constexpr const char* kNoZUnit = "Z-unit is not set: XY coordinate is used as Z-unit ";
constexpr const char* kFromBridged = "Null elevation value found for the From Point (blue). "
                                     "Elevation from the next downstream point was used (green).";
constexpr const char* kOutletBridged = "Null elevation value found for the To Point (blue). "
                                       "Elevation from the next upstream point was used (green).";
constexpr const char* kAlongBridged =
    "Null elevation value found along the line. Elevation from the nearest valid point along "
    "the line was used at the corresponding red point.";
constexpr const char* kNoElevation = "No valid elevation was found along the line.";

// Metres per Z unit of the grid: its Z unit's, else 1 with the note that the grid has none.
double ZMetres(const platform::raster::RasterDataset& grid, std::string& note)
{
    note.clear();
    std::optional<double> metres;
    if (const std::string& wkt = grid.GetSpatialReference().wkt; !wkt.empty()) {
        // A reference text that cannot be read counts the same as a missing one: the exception
        // ends here, metres stays empty and the fallback below applies.
        try {
            metres = geo::SpatialReference::FromWkt(wkt).ZMetresPerUnit();
        } catch (const std::exception&) {
        }
    }
    // A factor of 0.3048 makes an elevation of 100 come out as 30.48 m; the fallback of 1.0 leaves
    // the grid's numbers as they are.
    if (!metres)
        note = kNoZUnit;
    return metres.value_or(1.0);
}

// The markers of the bridged vertices on the map: the source sample green and the end blue for
// the line's two ends, a red point for any other vertex; the note of the last one.
void MarkBridged(const std::vector<common::BridgedPoint>& bridged, platform::host::Map* map,
                 std::string& note)
{
    const auto& utils = shell::Quellith9Context::Instance().Utils();
    const auto mark = [&](const geo::Point& at, std::optional<platform::host::Color> colour) {
        // Without a map nothing is drawn, but the loop below still sets the note, so bridging is
        // reported either way.
        if (!map)
            return;
        geo::Point flat{at.x, at.y};
        const geo::Geometry point = geo::Geometry::MakePoint(flat);
        utils.AddGraphicPoint(&point, *map, 6, &colour, 0, "pnt", false, 0, false);
    };
    const auto green = utils.GetRGBColor(0, 255, 0), blue = utils.GetRGBColor(0, 0, 255);
    // An empty list leaves note untouched, so a Z-unit note put there by the caller survives; the
    // first bridged vertex replaces it.
    for (const auto& point : bridged) {
        if (point.role == common::BridgedPoint::Role::Other) {
            mark(point.point, std::nullopt);
            note = kAlongBridged;
            continue;
        }
        mark(point.source, green);
        mark(point.point, blue);
        note = point.role == common::BridgedPoint::Role::From ? kFromBridged : kOutletBridged;
    }
}

} // namespace

bool clsConstruct3DLine::CheckSameCell(double dXMin, double dYMax, const geo::Point& pPoint1,
                                       const geo::Point& pPoint2, double dCellSize) const
{
    return common::CheckSameCell(dXMin, dYMax, pPoint1, pPoint2, dCellSize);
}

shell::LayerRequest clsConstruct3DLine::Request() const
{
    shell::LayerRequest request;
    // The comma lists below are matched to these tags by position, so a new tag needs an entry at
    // the same place in each of them.
    request.tags = request.names = request.descriptions = request.aliases = "Line2D,RawDEM,Line3D";
    request.inputs = "1,1,0";
    request.creation = "0,0,2";
    request.layerTypes = "0,1,0";
    request.shapeTypes = "3,7,3";
    request.featureTypes = "1,1,1";
    // Line2DID is also the linkTag set in Worker; the two spellings have to stay the same for the
    // link back to the source line to be found.
    request.fieldDefinitions = {"Line2D, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "Line3D, Line2DID, 0, 1, 8, 0, 1, Line2DID, Line2DID, Line2DID"};
    return request;
}

shell::DriverTexts clsConstruct3DLine::Texts() const
{
    return {"Construct 3D Line", "Construct3DLineWp",
            "Constructing 3D Line successfully completed!",
            "Error occurred while Constructing 3D Lines!"};
}

std::int32_t clsConstruct3DLine::Worker(framework::QvProgWorkMgr& manager,
                                        const std::shared_ptr<framework::QvLayers>& layers,
                                        const std::string& title)
{
    // The grid is read once for the run; every line samples the same cells.
    std::optional<common::RasterCellReader> cells;
    double zMetres = 1.0;
    std::string zNote;
    const auto map = manager.pMap();
    modLineCopy::LineCopyWork work;
    work.source = kSource;
    work.inputTag = "Line2D";
    work.outputTag = "Line3D";
    work.linkTag = "Line2DID";
    work.rangeText = "Constructing 3D lines.";
    work.statusText = "Constructing 3D lines..";
    work.stepText = "Constructing 3D Line";
    work.operationName = "ConstructLine3D";
    // The callbacks capture locals by reference and so must not be kept beyond this call. This one
    // fills cells, which shape dereferences without a check.
    work.prepare = [&](const framework::QvLayers& resolved) {
        cells.emplace(shell::modWorker::InputRaster(
            resolved, "RawDEM", kSource, "Problem with input layers,Operation cancelled!"));
        // Needs the reader created just above, since the Z unit is taken from that reader's
        // raster.
        zMetres = ZMetres(cells->Raster(), zNote);
    };
    work.shape = [&](const geo::Geometry& line, std::string& note) -> std::optional<geo::Geometry> {
        // Each line starts with the unit note; a missing elevation, a bridged vertex or an error
        // then overwrites it, so one note remains per line.
        note = zNote;
        try {
            auto curve = common::Create3DCurve(line, *cells, zMetres);
            if (!curve) {
                note = kNoElevation;
                return std::nullopt;
            }
            MarkBridged(curve->bridged, map.get(), note);
            // The line is a member of curve, so without the move it would be copied.
            return std::move(curve->line);
        } catch (const std::exception& e) {
            // A standard exception stays with the line that caused it: it becomes that line's note
            // and does not leave the callback.
            note = "CreateZCurve4 error " + common::ErrorDescriptionOf(e);
            return std::nullopt;
        }
    };
    return modLineCopy::Worker(*Application(), manager, layers, title, work);
}

} // namespace tools::watershed
