/*
 * Finds which regions of a grid a watershed lies in and with what area, then which state and
 * regression parameters belong to those regions. FindRegionAreas comes first: it measures the
 * local part, adds the upstream units' areas from a table, folds minor regions into the biggest
 * one and leaves the remaining ids in FlowRegions. FindStateAndParameters reads those ids from the
 * same FlowRegions, queries the regression database with them and turns the parameters into tags
 * through the schema database. Refusals and errors end the work by exception, while a parameter
 * without a tag or definition is logged and clears bRunRegression.
 */
#include "basin/server/WatershedRegions.h"

#include "basin/server/ParamTexts.h"
#include "basin/server/RegressionDatabase.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/modUtils.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/outside/QrfProject.h"
#include "platform/raster/RasterDataset.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace basin::server
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
namespace texts = ParamTexts;
using framework::modUtils::Trim;
using framework::modUtils::UCase;
using platform::com::Variant;

// Each part of the shape becomes one ring, in the shape's order. Nothing here marks a ring as
// outer or as a hole.
analysis::VectorPolygon ToVector(const platform::geometry::Geometry& polygon)
{
    analysis::VectorPolygon vector;
    for (std::size_t i = 0; i < polygon.PartCount(); ++i) {
        analysis::VectorRing ring;
        for (const auto& point : polygon.Part(i))
            ring.points.push_back({point.x, point.y});
        vector.rings.push_back(std::move(ring));
    }
    return vector;
}

// A value whose text is not a number counts as 0, so an empty or odd entry in the collection adds
// nothing to a sum.
double AreaOf(const Variant& value)
{
    return texts::IsNumber(value.ToString()) ? value.ToDouble() : 0;
}

/// The values bound for an IN list of region identifiers: numbers as numbers.
std::vector<Variant> Bound(const std::vector<std::string>& ids, std::string& marks)
{
    // Marks and values must stay in step, one "?" per id in the same order. The ids "12" and "7a"
    // give "?, ?" with the integer 12 and the text "7a". An empty list gives empty marks, which
    // would make "IN ()", so the caller returns before that.
    std::vector<Variant> values;
    marks.clear();
    for (const auto& id : ids) {
        marks += marks.empty() ? "?" : ", ?";
        // Only whole numbers are bound as integers; an id such as "3.5" stays text.
        if (texts::IsNumber(id) && std::floor(texts::Number(id)) == texts::Number(id))
            values.emplace_back(std::int32_t(texts::Number(id)));
        else
            values.emplace_back(id);
    }
    return values;
}

// Blanks around the id and its case don't matter, on either side of the comparison.
bool IsUndefined(const std::string& id, const ServerState& state)
{
    return UCase(Trim(id)) == UCase(Trim(state.settings.undefinedRegionId));
}

/// The upstream units' areas per region from the units' region table, added to the areas.
void AddUpstreamAreas(ServerState& state, StoredWatershed& watershed, const std::string& table,
                      framework::common::dCollection& areas)
{
    // The statement as the desktop database would have run it; the ids were checked to be
    // integers, so the text is safe to show.
    const std::string query = "SELECT REGIONID, sum(AREAINREGION) AS SumOfAreaInRegion FROM " +
                              table + " WHERE HUCOID in (" + watershed.relatedOids +
                              ") group by REGIONID";
    // This map does the grouping of the statement above: rows of several units with the same
    // trimmed region id add up in one entry.
    std::map<std::string, double> sums;
    // The statement text is not run, it only goes into the refusal. Every standard exception in
    // this block, a missing column included, ends as that refusal.
    try {
        const auto rows = state.unitClass->GetWorkspace()->OpenTable(table);
        const auto filter =
            gdb::QueryFilter::Where(gdb::Where::InIntegerList("HUCOID", watershed.relatedOids));
        auto cursor = rows->Search(&filter, false);
        const int region = rows->FindField("REGIONID");
        const int area = rows->FindField("AREAINREGION");
        if (region < 0 || area < 0)
            throw platform::Error(platform::errors::kNotFound, "DoGetParametersG",
                                  "The region table has no REGIONID or AREAINREGION.");
        while (auto row = cursor->NextRow()) {
            const Variant id = row->Value(region);
            const Variant value = row->Value(area);
            // A row with a Null area adds nothing, as in an SQL sum; one with a Null region has no
            // key to be added under.
            if (id.IsNull() || value.IsNull())
                continue;
            sums[Trim(id.ToString())] += value.ToDouble();
        }
    } catch (const std::exception&) {
        throw ParamsRefusal("From DoGetParametersG: The following sql statement failed: " + query);
    }
    // The areas are touched only after the whole table was read, so a failed read leaves them as
    // the local part set them.
    for (const auto& [id, sum] : sums) {
        const Variant old = areas.GetValue(id);
        // A region that the local part doesn't reach is new here and gets the upstream sum alone.
        // One that is there already gets both: 2000 local and 500 upstream are stored as the Total
        // of 2500.
        if (old.IsNothing() || old.IsEmpty())
            areas.Add(Variant(texts::Total(sum)), id);
        else
            areas.SetValue(Variant(texts::Total(AreaOf(old) + sum)), id);
    }
}

} // namespace

// Counts the grid's cells inside the polygon per region and stores count times cellArea under the
// region's number as text. Returns how many regions were stored. A failure returns 0 just like a
// polygon without a region, so the caller can't tell the two apart.
std::int32_t GetRegionAreasInPolygon(const gdb::Row& feature,
                                     const platform::raster::RasterDataset& regionGrid,
                                     framework::common::dCollection& areas, double cellArea)
{
    try {
        const auto& shape = feature.Shape();
        const auto& lattice = regionGrid.Geometry();
        const auto envelope = shape.GetEnvelope();
        // The polygon's envelope is cut to the grid, so only that window is read. Rows count from
        // the top, hence yMax gives the first row and yMin the last.
        const auto col0 = std::max<std::int64_t>(0, std::int64_t(lattice.ColumnAt(envelope.xMin)));
        const auto col1 =
            std::min<std::int64_t>(lattice.cols - 1, std::int64_t(lattice.ColumnAt(envelope.xMax)));
        const auto row0 = std::max<std::int64_t>(0, std::int64_t(lattice.RowAt(envelope.yMax)));
        const auto row1 =
            std::min<std::int64_t>(lattice.rows - 1, std::int64_t(lattice.RowAt(envelope.yMin)));
        std::int32_t count = 0;
        // An envelope beside the grid leaves an empty range: with 100 columns and a polygon over
        // columns 120 to 130, col0 is 120 and col1 is 99. Both ends are included, so rows 4 to 6
        // need a height of 3.
        if (col0 <= col1 && row0 <= row1) {
            const auto window = regionGrid.ReadWindow(row0, col0, row1 - row0 + 1, col1 - col0 + 1);
            // The environment takes its geometry from the window, not from the whole grid, so that
            // the cells marked as inside line up with the cells read.
            const auto environment = analysis::AnalysisEnvironment::FromGrid(
                platform::raster::GeometryOf(window), regionGrid.GetSpatialReference().wkt);
            const analysis::VectorPolygon polygon[] = {ToVector(shape)};
            const auto inside = analysis::CellsInsidePolygons(polygon, environment);
            for (const auto& row :
                 analysis::ZonalStatisticsAsTable(window, inside, true, environment)) {
                // With a cellArea of 900, a region with 250 cells is stored as the Total of
                // 225000.
                areas.SetValue(Variant(texts::Total(cellArea * double(row.count))),
                               std::to_string(row.zone));
                ++count;
            }
        }
        if (count > 0)
            return count;
        // A polygon smaller than a cell: all of it in the region under its centroid.
        const auto centre = shape.Centroid();
        const auto cell = lattice.CellAt(centre.x, centre.y);
        // No cell means the centroid is outside the grid; no pixel value below means the cell has
        // no region. Both count as no region found.
        if (!cell)
            return 0;
        const auto value = regionGrid.ReadPixel(cell->row, cell->col);
        if (!value)
            return 0;
        // The polygon's own area is used here, since no cell was counted. The pixel value is cut
        // to an integer so that its key has the same form as the zone keys above.
        areas.SetValue(Variant(texts::Total(shape.Area())), std::to_string(std::int64_t(*value)));
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// Fills regions.areas and, from it, regionIds and regionList. When no region is found or the only
// one left is undefined, regionIds gets no entry, and FindStateAndParameters then has nothing to
// do.
void FindRegionAreas(ServerState& state, StoredWatershed& watershed,
                     const platform::raster::RasterDataset& regionGrid, const std::string& table,
                     const std::string& flowType, FlowRegions& regions, ParamsRequest& request)
{
    auto& areas = *regions.areas;
    // Cell areas are in the grid's units, while the centroid case and the check against the shape
    // use the shape's area. The figures agree only when both are in the same linear unit.
    const double cellArea = regionGrid.CellSizeX() * regionGrid.CellSizeY();
    if (request.iDebug > 0)
        Log(request, "Computing zonal mean for the value grid Start:");
    const std::int32_t found =
        GetRegionAreasInPolygon(*watershed.local, regionGrid, areas, cellArea);
    if (request.iDebug > 0)
        Log(request, std::to_string(found) + " areas inst. proc. End:");
    if (found == 0)
        return;
    // Upstream areas are added only when the watershed's moid differs from its oid and there are
    // related units to look up.
    if (watershed.moid != watershed.oid && !watershed.relatedOids.empty())
        AddUpstreamAreas(state, watershed, table, areas);

    // Total and biggest region, in the collection's order.
    const std::vector<std::string> keys = areas.ReturnKeys();
    double total = 0, biggestArea = 0;
    std::string biggest;
    for (const auto& key : keys) {
        const double area = AreaOf(areas.GetValue(key));
        total += area;
        // On a tie the earlier region stays the biggest: of 40, 60 and 60 it is the second. A
        // biggest area of 0 is replaced by whatever comes next.
        if (biggest.empty() || biggestArea == 0 || area > biggestArea) {
            biggest = key;
            biggestArea = area;
        }
    }
    // The total covers the local part and the upstream units, so it is held against the global
    // shape, not the local one. A difference in the three-digit texts is only logged and the work
    // goes on.
    const auto& shape = watershed.global->Shape();
    const double shapeArea =
        shape.Type() == platform::geometry::GeometryType::Polygon ? shape.Area() : 0.0;
    if (texts::ThreeDigits(total) != texts::ThreeDigits(shapeArea))
        Log(request, "HUC regions areas incorrectly preprocessed. Shape area = " +
                         texts::ThreeDigits(shapeArea) +
                         ", Sum of regions area = " + texts::ThreeDigits(total));

    // Folding, over the keys as they were before it: moving the biggest region to the end
    // must not make the walk see a region twice or skip one.
    const double regionThreshold = texts::Number(state.settings.regionThresholdPct);
    const double undefinedThreshold = texts::Number(state.settings.undefinedRegionThresholdPct);
    // This has to come before the walk, which divides by the total.
    if (total == 0)
        throw platform::Error(platform::errors::kGeneric, "DoGetParametersG",
                              "Division by zero: the regions' areas are all 0.");
    // The total stays as it was before folding, so the percentages don't depend on the order. With
    // areas 900, 60 and 40 and a threshold of 5, the 40 (4 percent) is folded and makes the
    // biggest 940, while the 60 (6 percent) stays. The biggest region is the target and is itself
    // skipped, even when it is the undefined one.
    for (const auto& key : keys) {
        if (key == biggest)
            continue;
        const double area = AreaOf(areas.GetValue(key));
        const double pct = area / total * 100.0;
        // The comparison is strict: a region at exactly the threshold is kept.
        const bool small = regionThreshold > pct;
        if (!small && !(undefinedThreshold > pct && IsUndefined(key, state)))
            continue;
        // The warning is for an undefined region folded by its own threshold alone; one under the
        // general threshold is folded without it.
        if (!small)
            regions.foldWarning = texts::ThreeDigits(pct) +
                                  " percent of the selected watershed is partly in an area for "
                                  "which flow equations were not defined. This area was added to "
                                  "the area of the biggest region.";
        // The running sum carries the earlier folds, so each write stores the biggest region's
        // full area so far.
        biggestArea += area;
        areas.SetValue(Variant(biggestArea), biggest);
        areas.RemoveByKey(key);
    }

    const auto& left = areas.ReturnKeys();
    if (left.size() == 1 && IsUndefined(left[0], state)) {
        regions.wholeUndefined = true;
        Log(request, "The watershed is located in an undefined " + flowType + " region.");
        return;
    }
    // An undefined region beside defined ones keeps its area in the collection but stays out of
    // regionIds, so no state or parameter is looked up for it.
    for (const auto& key : left) {
        if (IsUndefined(key, state)) {
            Log(request, "one of the region is undefined");
            regions.regionUndefined = true;
            continue;
        }
        regions.regionIds.push_back(key);
        regions.regionList += (regions.regionList.empty() ? "" : ", ") + key;
    }
}

// Needs the regionIds that FindRegionAreas left. They must lead to exactly one state, which the
// regression library must know; then their parameters are collected and each is looked up as a tag
// in the schema database.
void FindStateAndParameters(ServerState& state, FlowRegions& regions, ParamsRequest& request)
{
    if (regions.wholeUndefined || regions.regionIds.empty())
        return;
    const auto database = GetAdoConnection(AccessConnectionText(state.settings.databasePath),
                                           state.settings.databasePassword);
    if (!database)
        throw platform::Error(platform::errors::kIo, "DoGetParametersG",
                              "The regression database " + state.settings.databasePath +
                                  " could not be opened.");
    // Declared after the connection whose bare pointer it gets, so it is destroyed first.
    const StatementTrace databaseTrace(database.get(), request.statementTrace);
    std::string marks;
    const auto ids = Bound(regions.regionIds, marks);
    std::int32_t states = 0;
    for (auto rows = database->Query(
             "SELECT DISTINCT(STATECODE) FROM REGIONS WHERE ID IN (" + marks + ")", ids);
         !rows->IsEOF(); rows->MoveNext()) {
        // Rows are counted apart from the text, because a Null code still is a row: it passes the
        // checks for several and for none and is caught by the one for blank text. Each code is
        // put after a blank, hence the Trim calls below.
        ++states;
        const Variant code = rows->Value(0);
        regions.stateText += " " + (code.IsNull() ? std::string() : code.ToString());
    }
    if (states > 1)
        throw ParamsRefusal("More than one state was returned for regions " + regions.regionList +
                            ".");
    if (states == 0)
        throw ParamsRefusal("Region(s) " + regions.regionList +
                            "  not defined in the QRF database.");
    if (Trim(regions.stateText).empty())
        throw ParamsRefusal("No state defined in QRF for region(s) " + regions.regionList + ".");
    // Without a regression project the state counts as not found, the same as an unknown one.
    const auto libraryState =
        state.qrfProject ? state.qrfProject->State(Trim(regions.stateText)) : nullptr;
    if (!libraryState)
        throw platform::Error(platform::errors::kNotFound, "DoGetParametersG",
                              "The state " + Trim(regions.stateText) +
                                  " is not in the regression library.");
    regions.stateName = libraryState->name;

    for (auto rows = database->Query(
             "SELECT ID, PARAMETER FROM [PARAMETERS ] WHERE REGIONID IN (" + marks + ")", ids);
         !rows->IsEOF(); rows->MoveNext()) {
        const std::string id = rows->Value(0).ToString();
        const Variant name = rows->Value(1);
        // Several regions can list the same parameter. It is kept once, under the first name read,
        // in the order of the rows.
        if (std::none_of(regions.regressionParameters.begin(), regions.regressionParameters.end(),
                         [&](const auto& kept) { return kept.first == id; }))
            regions.regressionParameters.emplace_back(id, name.IsNull() ? std::string()
                                                                        : name.ToString());
    }

    std::string config = state.configName;
    const std::string schemaName = state.progMgr->GetSchemaDatabaseLocation(config);
    if (schemaName.empty())
        throw ParamsRefusal("NerinMDBName is not defined.");
    const auto schema = platform::db::Connection::Open(AccessConnectionText(
        framework::modUtils::PathInFolder(frmSocket::GetAppFolder(), schemaName)));
    const StatementTrace schemaTrace(schema.get(), request.statementTrace);
    std::string tags;
    for (const auto& [id, name] : regions.regressionParameters) {
        std::string tag;
        auto rows = schema->Query("SELECT * FROM GISParameters WHERE ID = ?",
                                  {Variant(std::int32_t(texts::Number(id)))},
                                  platform::db::CursorKind::Static);
        if (!rows->IsEOF()) {
            const Variant value = rows->Value("GISParameter");
            tag = value.IsNull() ? std::string() : value.ToString();
        }
        // No row, a Null and an empty text all end here. The loop goes on, so one request logs
        // every parameter without a tag.
        if (tag.empty()) {
            Log(request, "There is no GIS parameter corresponding to parameter " + id + "(" + name +
                             ") in the GeoDatabase. ");
            request.bRunRegression = false;
            continue;
        }
        // Two parameters with the same tag need it only once, and the first id stays with it: if 5
        // and 9 share a tag, needed holds that tag with 5. The comparison is by exact case.
        if (std::any_of(regions.needed.begin(), regions.needed.end(),
                        [&](const auto& kept) { return kept.first == tag; }))
            continue;
        regions.needed.emplace_back(tag, id);
        tags += " " + tag;
        // A tag without a definition stays in needed, but the regression is switched off for the
        // request.
        if (!state.watershedFields->GetQvFieldByTagName(tag)) {
            Log(request,
                "Parameter " + tag + " not defined in XML. This parameter will not be computed.");
            request.bRunRegression = false;
        }
    }
    if (request.iDebug != 0)
        Log(request, "sxmlpara" + tags);
}

} // namespace basin::server
