/*
 * Computes length, elevations and slopes for the selected flow paths, or for all of them, and
 * stores them in the path rows together with two points per path, at 10 and 85 percent of the
 * length above the lower end. Request describes the layers and fields for either elevation source,
 * a grid or the Z values of the lines. Worker reads the paths, settles the units through UnitsOf,
 * adds missing columns and then writes all paths in one edit run, with ComputePathValues doing the
 * arithmetic. Errors and cancelling travel as exceptions to the end of Worker, before the commit,
 * so a stopped run stores no path.
 */
#include "tools/watershed/modFlowPathParams.h"

#include "basin/common/RasterCells.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <cmath>
#include <vector>

namespace tools::watershed::modFlowPathParams
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using shell::modConst::kErrGeneralFailure;

constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kNoReference =
    "Please specify the spatial reference for the Map or Datasets and try again!";
constexpr const char* kOperation = "Flow Path Parameters";

// The path fields in the order the values are written, with their decimals for each source
// (the two commands' requests differ in SlpFM and Slp1085).
struct PathField {
    // Serves as the definition's tag and also as the field's name and captions in Request.
    const char* tag;
    int gridDecimals;
    int lineDecimals;
};
constexpr PathField kPathFields[] = {{"LengthMi", 3, 3}, {"SlpFM", 5, 2},   {"Slp1085FM", 2, 2},
                                     {"Slp", 5, 5},      {"Slp1085", 2, 5}, {"ElevUP", 2, 2},
                                     {"ElevDS", 2, 2},   {"Elev10", 2, 2},  {"Elev85", 2, 2}};
// These values index kPathFields, the result of FieldValues and the columns list in Worker. A new
// field needs the same position in all three and an entry in kWriteOrder, or values land in the
// wrong column.
enum PathFieldIndex {
    kLengthMi,
    kSlpFM,
    kSlp1085FM,
    kSlp,
    kSlp1085,
    kElevUP,
    kElevDS,
    kElev10,
    kElev85
};
// The order of writing: LengthMi, Slp1085FM, SlpFM, Slp1085, Slp and the four elevations.
constexpr PathFieldIndex kWriteOrder[] = {kLengthMi, kSlp1085FM, kSlpFM,  kSlp1085, kSlp,
                                          kElevUP,   kElevDS,    kElev10, kElev85};

// A missing value becomes Null rather than 0, which would read as a real elevation or a flat
// slope.
Variant Optional(const std::optional<double>& value)
{
    return value ? Variant(*value) : Variant::Null();
}

// What a run writes into one path, by PathFieldIndex.
std::vector<Variant> FieldValues(const PathValues& v)
{
    // The positions must follow PathFieldIndex, since Worker picks values by that index.
    return {
        Variant(v.lengthMi),         Optional(v.slopeFeetPerMile), Optional(v.slope1085FeetPerMile),
        Optional(v.slope),           Optional(v.slope1085),        Optional(v.elevations.up),
        Optional(v.elevations.down), Optional(v.elevations.at10),  Optional(v.elevations.at85)};
}

// One path to process, read before anything is written.
struct PathRow {
    std::int64_t oid = 0;
    geo::Geometry shape;
    Variant drainId;
};

// The field of a tag of the definition in the class; nothing when the definition has no such
// tag or the class no such column.
std::optional<std::string> TaggedColumn(const framework::QvLayer& definition,
                                        const gdb::Table& table, std::string_view tag)
{
    // Both the definition and the table must know the field; a definition alone does not prove
    // that the column exists.
    if (const auto& fields = definition.Fields())
        if (const auto field = fields->GetQvFieldByTagName(tag))
            if (table.FindField(field->Name()) >= 0)
                return field->Name();
    return std::nullopt;
}

// The reference of the map; nothing when it has none.
std::optional<geo::SpatialReference> MapReference(platform::host::Application& app)
{
    const auto document = app.Document();
    const auto map = document ? document->FocusMap() : nullptr;
    // Unparsable text and a reference named "Unknown", in any letter case, count as none, like an
    // empty one, so UnitsOf needs a single test.
    if (!map || map->SpatialReferenceWkt().empty())
        return std::nullopt;
    try {
        auto reference = geo::SpatialReference::FromWkt(map->SpatialReferenceWkt());
        if (framework::modUtils::UCase(reference.Name()) == "UNKNOWN")
            return std::nullopt;
        return reference;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Metres per map unit and per Z unit of a run.
struct Units {
    double horizontal = 1.0;
    double z = 1.0;
};

// Takes the grid's own reference first and falls back to the map's; for line elevations there is
// no grid, so the map decides. Raises when no usable reference is found or the user declines a
// question about the Z unit. Worker calls it before it adds columns or opens the edits, so
// declining costs no stored data.
Units UnitsOf(platform::host::Application& app, const platform::raster::RasterDataset* grid,
              const std::string& gridAlias, const std::string& title, const std::string& source)
{
    std::optional<geo::SpatialReference> reference;
    bool fromMap = false;
    if (grid && !grid->GetSpatialReference().wkt.empty()) {
        try {
            // A grid reference that cannot be parsed is treated as absent, and the map's is tried
            // next.
            reference = geo::SpatialReference::FromWkt(grid->GetSpatialReference().wkt);
        } catch (const std::exception&) {
        }
    }
    if (!reference) {
        reference = MapReference(app);
        fromMap = true;
    }
    // Lengths in a geographic reference would be in degrees, which no single factor turns into
    // metres.
    if (!reference || !reference->IsProjected())
        shell::modWorker::Raise(kErrGeneralFailure, source, kNoReference);
    // Written as a negated comparison so that a factor that is not a number is refused as well as
    // zero or a negative one.
    if (!(reference->UnitFactor() > 0))
        shell::modWorker::Raise(kErrGeneralFailure, source,
                                "Spatial reference does not have linear unit.");
    Units units;
    units.horizontal = reference->MetresPerUnit();
    // Line elevations are not scaled by units.z, so no question about a Z unit arises; they enter
    // the computation as metres.
    if (!grid)
        return units;
    const std::string opening = "Z-unit is not defined for input raster " + gridAlias + ".\r\n";
    const auto zMetres = reference->ZMetresPerUnit();
    // Any answer but Yes ends the run through the same error number as the cancel check in
    // Worker's loop.
    const auto ask = [&](const std::string& question) {
        if (platform::ui::MsgBox(opening + question, platform::ui::kYesNo, title) !=
            platform::ui::kYes)
            shell::modWorker::Raise(20000, source,
                                    std::string(shell::modConst::kMsgCancelledByUser));
    };
    // Without a Z unit the heights are assumed to share the horizontal unit: in a grid in feet,
    // with 0.3048 metres per unit, a cell of 1000 counts as 304.8 metres.
    if (!zMetres) {
        ask("Do you want to proceed and use the linear unit as Z-unit?");
        units.z = units.horizontal;
    } else {
        // A Z unit from the grid's own reference is used without asking; one borrowed from the map
        // needs consent because it may not fit the raster. With 0.01 metres per Z unit, a cell of
        // 25000 becomes 250 metres.
        if (fromMap)
            ask("Do you want to proceed and use the Z-unit of the map instead?");
        units.z = *zMetres;
    }
    return units;
}

std::string PathName(const PathRow& path)
{
    // Falls back to the row's ObjectID so that messages can still name a path without a DrainID.
    return path.drainId.IsNull() || path.drainId.IsEmpty() ? "ObjectID " + std::to_string(path.oid)
                                                           : "DrainID " + path.drainId.ToString();
}

} // namespace

// Expects metres throughout and a length above 0, which Worker checks first, because the length is
// a divisor. Each slope pair is filled only when both of its elevations exist. Example: 2 miles
// (3218.688 m) falling from 130 to 100 m drops about 98.4 feet, giving 49.2 feet per mile and a
// slope of 0.0093. A path that rises downstream gives negative slopes.
PathValues ComputePathValues(double lengthMetres, const PathElevations& e)
{
    PathValues v;
    v.elevations = e;
    v.lengthMi = lengthMetres / kMetresPerMile;
    const double lengthFeet = lengthMetres * kFeetPerMetre;
    if (e.up && e.down) {
        const double dropFeet = (*e.up - *e.down) * kFeetPerMetre;
        v.slopeFeetPerMile = dropFeet / v.lengthMi;
        v.slope = dropFeet / lengthFeet;
    }
    if (e.at85 && e.at10) {
        const double dropFeet = (*e.at85 - *e.at10) * kFeetPerMetre;
        // The two points lie 85 - 10 = 75 percent of the length apart. In a 2 mile path with 120 m
        // and 105 m there, 49.2 feet over 1.5 miles make 32.8 feet per mile.
        v.slope1085FeetPerMile = dropFeet / (0.75 * v.lengthMi);
        v.slope1085 = dropFeet / (0.75 * lengthFeet);
    }
    return v;
}

shell::LayerRequest Request(ElevationSource source)
{
    const bool grid = source == ElevationSource::Grid;
    const std::string paths = grid ? "LongestFlowPath" : "LongestFlowPath3D";
    shell::LayerRequest request;
    if (grid) {
        // The comma lists are read by position: the second entry of each belongs to RawDEM. A
        // layer added here needs an entry in all of them.
        request.tags = request.names = request.aliases = "LongestFlowPath,RawDEM,Slp1085Point";
        request.descriptions = "LongestFlowPath,Raw DEM,Slp1085Point";
        request.inputs = "1,1,0";
        request.creation = "0,0,2";
        request.layerTypes = "0,1,0";
        request.shapeTypes = "3,7,1";
        request.featureTypes = "1,1,1";
    } else {
        request.tags = request.names = request.aliases = request.descriptions =
            "LongestFlowPath3D,Slp1085Point";
        request.inputs = "1,0";
        request.creation = "0,2";
        request.layerTypes = "0,0";
        request.shapeTypes = "3,1";
        request.featureTypes = "1,1";
    }
    // The definitions differ between the sources in layer tag and decimals: SlpFM becomes
    // "LongestFlowPath, SlpFM, 0, 3, 12, 5, 1, SlpFM, SlpFM, SlpFM" for the grid and has 2
    // decimals for the lines.
    for (const PathField& field : kPathFields) {
        const std::string tag = field.tag;
        request.fieldDefinitions.push_back(
            paths + ", " + tag + ", 0, 3, 12, " +
            std::to_string(grid ? field.gridDecimals : field.lineDecimals) + ", 1, " + tag + ", " +
            tag + ", " + tag);
    }
    for (const char* definition :
         {"Slp1085Point, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
          "Slp1085Point, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
          "Slp1085Point, Name, 0, 4, 25, 0, 1, Name, Name, Name",
          "Slp1085Point, Elev, 0, 3, 12, 2, 1, Elev, Elev, Elev"})
        request.fieldDefinitions.emplace_back(definition);
    return request;
}

// Returns 0 after a complete run, otherwise the status from ReportWorkerError; exceptions raised
// by the steps below do not leave it. The order matters: read the paths, settle units, change the
// schema, then edit.
std::int32_t Worker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                    const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                    ElevationSource elevationSource)
{
    const bool fromGrid = elevationSource == ElevationSource::Grid;
    const std::string source = fromGrid ? "FlowpathParametersWk" : "FlowpathParametersW3Dk";
    const std::string pathTag = fromGrid ? "LongestFlowPath" : "LongestFlowPath3D";
    std::int32_t status = 0;
    try {
        shell::modWorker::OpenVectorWorker(app, manager, layers, title, source);
        app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);

        // The elevation grid, read once for the whole run.
        std::optional<basin::common::RasterCellReader> cells;
        std::string gridAlias;
        if (fromGrid) {
            cells.emplace(shell::modWorker::InputRaster(*layers, "RawDEM", source, kBadLayers));
            gridAlias = shell::modWorker::LayerOf(*layers, "RawDEM")->Alias();
        }

        auto& pathLayer = modWatershed::DefinitionOf(*layers, pathTag, source, kBadLayers);
        const auto pathsRead = modWatershed::FeatureClassOf(pathLayer);
        // The identifier of a path: its DrainID definition, else a column "DRAINID"; without
        // either, the points of a path cannot be found again and are never replaced.
        std::optional<std::string> drainIdColumn = TaggedColumn(pathLayer, *pathsRead, "DrainID");
        if (!drainIdColumn && pathsRead->FindField("DRAINID") >= 0)
            drainIdColumn = "DRAINID";
        // Checked for the whole class up front, so that a class without Z stops with a clear
        // message instead of yielding empty elevations for its paths.
        if (!fromGrid && !pathsRead->HasZ())
            shell::modWorker::Raise(kErrGeneralFailure, source,
                                    "The layer " + pathLayer.Name() +
                                        " holds no Z values: its lines carry no elevations.");

        const auto points = shell::modWorker::LayerOf(*layers, "Slp1085Point");
        if (!points || !points->pLayer())
            shell::modWorker::Raise(
                kErrGeneralFailure, source,
                "Could not create the Slp1085Point feature class in the target dataset.");
        const auto pointsRead = modWatershed::FeatureClassOf(*points);
        const std::string nameColumn =
            modWatershed::FieldName(*points, *pointsRead, "Name", source);
        const std::string pointIdColumn =
            modWatershed::FieldName(*points, *pointsRead, "DrainID", source);
        const std::string elevColumn =
            modWatershed::FieldName(*points, *pointsRead, "Elev", source);

        // The paths are read first, so that no cursor stays open on a store the run writes.
        std::unique_ptr<gdb::Cursor> cursor;
        std::int32_t count = 0;
        std::vector<std::int64_t> selection;
        // The selection is also kept in a list, because it is set again on the layer after the
        // commit.
        if (shell::modQuellithFunctions::GetSelectionOrAllCursor(*pathLayer.pLayer(), cursor, count,
                                                                 selection) != 0)
            shell::modWorker::Raise(kErrGeneralFailure, source,
                                    "Could not get the selection set for " + pathLayer.Name() +
                                        ",Operation cancelled!");
        std::vector<PathRow> paths;
        // An index of -1 gives each path a Null DrainID, which PathName and the replacing of
        // points both treat as having none.
        const int drainIdIndex = drainIdColumn ? pathsRead->FindField(*drainIdColumn) : -1;
        while (const auto row = cursor->NextRow())
            paths.push_back({row->OID(), row->Shape(),
                             drainIdIndex >= 0 ? row->Value(drainIdIndex) : Variant::Null()});
        cursor.reset();

        // May ask the user, so it comes before the first change to the path table.
        const Units units =
            UnitsOf(app, cells ? &cells->Raster() : nullptr, gridAlias, title, source);

        shell::modWorker::Progress progress(app);
        if (paths.size() > 1)
            progress.Range(std::int64_t(paths.size()), "Computing flow path parameters.");
        app.GetStatusBar().SetMessage(0, "Computing flow path parameters..");

        // The value fields the request defines and the class lacks are added before the edits
        // (a schema change has no place inside an edit session).
        auto& utils = shell::Quellith9Context::Instance().Utils();
        if (pathLayer.Fields()) {
            utils.AddMissingFields(*pathsRead, *pathLayer.Fields());
            // The field index is refreshed after adding columns, so that the name lookups below
            // work on the extended table.
            pathLayer.Fields()->UpdateFieldsIndex(pathsRead.get());
        }
        // Filled in kPathFields order, which lets PathFieldIndex address it.
        std::vector<std::string> columns;
        for (const PathField& field : kPathFields)
            columns.push_back(modWatershed::FieldName(pathLayer, *pathsRead, field.tag, source));

        utils.Try2RegisterAsVersioned(pathsRead.get(), true);
        // One edit run covers all paths and both classes, so values and points are kept or dropped
        // together. Registration and the schema change stay ahead of it.
        modWatershed::RunEdits edits(app);
        const auto pathsWritten = edits.Writable(*pathLayer.pLayer());
        const auto pointsWritten = edits.Writable(*points->pLayer());

        auto& cancel = app.GetCancelTracker();
        cancel.Reset();
        std::vector<std::string> withoutElevation;
        std::int64_t done = 0;
        for (const PathRow& path : paths) {
            // Raising here also discards the paths already handled, since nothing is committed
            // until the loop has ended.
            if (!cancel.Continue())
                shell::modWorker::Raise(20000, source,
                                        std::string(shell::modConst::kMsgCancelledByUser));
            const geo::Geometry& line = path.shape;
            // Rows without a usable line are passed over silently: they keep their old values and
            // do not count as done.
            if (line.Type() != geo::GeometryType::Polyline || line.IsEmpty())
                continue;
            const double lengthMetres = line.Length() * units.horizontal;
            // A length of 0 would be a divisor in the slopes. It stops the whole run rather than
            // skipping the path, and the message names the path to look for.
            if (!(lengthMetres > 0))
                shell::modWorker::Raise(kErrGeneralFailure, source,
                                        "The flow path with " + PathName(path) +
                                            " has a length of 0: its slopes cannot be computed!");
            geo::Point at10 = line.PointAlong(0.9, true);
            geo::Point at85 = line.PointAlong(0.15, true);
            const geo::Point first = line.FirstPoint(), last = line.LastPoint();
            PathElevations elevations;
            if (cells) {
                const auto sample = [&](const geo::Point& p) -> std::optional<double> {
                    const auto answer = cells->At(p.x, p.y);
                    // A place without a cell value gives no elevation instead of 0, and the gap
                    // carries through to Null in the columns.
                    if (!answer.value)
                        return std::nullopt;
                    return *answer.value * units.z;
                };
                elevations = {sample(first), sample(last), sample(at10), sample(at85)};
                // The sampled height, already in metres, becomes the Z of the point stored below.
                if (elevations.at10)
                    at10.z = *elevations.at10;
                if (elevations.at85)
                    at85.z = *elevations.at85;
            } else {
                const auto z = [](const geo::Point& p) {
                    return p.HasZ() ? std::optional<double>(p.z) : std::nullopt;
                };
                elevations = {z(first), z(last), z(at10), z(at85)};
            }
            // Only noted for the closing message: the path is still written, and a slope whose own
            // two elevations exist is still computed. If just at10 is missing, SlpFM and Slp are
            // filled while the two 1085 slopes stay Null.
            if (!elevations.up || !elevations.down || !elevations.at10 || !elevations.at85)
                withoutElevation.push_back(PathName(path));

            // The row is fetched again by its ObjectID from the writable class, as the cursor that
            // read it is closed.
            const auto feature = pathsWritten->GetFeature(path.oid);
            const auto values = FieldValues(ComputePathValues(lengthMetres, elevations));
            for (const PathFieldIndex index : kWriteOrder)
                feature->SetValue(columns[std::size_t(index)], values[std::size_t(index)]);
            feature->Store();

            // Old points of the same DrainID go before the new ones are created; in the reverse
            // order the new pair would be deleted too. A path without an identifier deletes
            // nothing, so running it again adds another pair.
            if (drainIdColumn && !path.drainId.IsNull() && !path.drainId.IsEmpty()) {
                const auto filter =
                    gdb::QueryFilter::Where(gdb::Where::Equals(pointIdColumn, path.drainId));
                pointsWritten->DeleteRows(&filter);
            }
            for (const auto& [at, elevation, name] : {std::tuple{at10, elevations.at10, "10PNT"},
                                                      std::tuple{at85, elevations.at85, "85PNT"}}) {
                geo::Geometry shape = geo::Geometry::MakePoint(at);
                // Without an elevation the point is stored without Z, so that it does not pretend
                // to a height; its Elev column is then Null.
                shape.SetZAware(elevation.has_value());
                shape.SetSpatialReference(line.GetSpatialReference());
                auto point = pointsWritten->CreateFeature();
                point->SetShape(shape);
                if (drainIdColumn)
                    point->SetValue(pointIdColumn, path.drainId);
                point->SetValue(nameColumn, Variant(std::string(name)));
                point->SetValue(elevColumn, Optional(elevation));
                point->Store();
            }
            ++done;
            if (paths.size() > 1)
                progress.Step("Computing flow path parameters " + std::to_string(done));
        }
        // Reached only when the loop has ended without an exception; until here the edits can
        // still be dropped as a whole.
        edits.Commit(kOperation);
        pathLayer.pLayer()->SetSelection(selection);
        if (const auto document = app.Document())
            if (const auto map = document->FocusMap()) {
                map->SelectionChanged();
                map->Refresh();
            }
        // Shown after the commit, so the message reports on results that are already stored and
        // does not hold the edits open while it waits.
        if (!withoutElevation.empty()) {
            std::string text = "No elevation was found under a point of these flow paths; the "
                               "elevations and slopes that need it are left empty:";
            for (const auto& name : withoutElevation)
                text += "\r\n" + name;
            platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
        }
    } catch (...) {
        // A stopped run keeps nothing: the run's edits go with it.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed::modFlowPathParams
