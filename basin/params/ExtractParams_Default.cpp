/*
 * Works out the elevation, relief, slope and area values of a watershed polygon from an elevation
 * raster and puts them as text into field definitions. The polygon call does the calculation: it
 * clears the fields, turns the polygon into a one-value zone grid and takes zonal statistics over
 * it. The feature call wraps it and copies the texts into a row. The layer call uses the feature
 * call for elevations but computes slopes with one zone grid for the selected features. Slope,
 * steep and north-facing grids build on one another in that order, and a grid the caller already
 * holds is used instead of a new one.
 */
#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace basin::params
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;
using platform::raster::AnyGrid;

// An error with this number gets the hint about a read-only DEM in both catch blocks, in place of
// the general error text.
constexpr std::int32_t kGeneralFailure = -2147467259;
// Positions of the SUM and COUNT columns in a zonal statistics table ("VALUE", "COUNT", "AREA",
// "MIN", "MAX", "RANGE", "MEAN", "STD", "SUM"), as the debug texts name them.
constexpr int kCountColumn = 1;
// Counted from 0. The two positions appear in debug texts and nowhere in the arithmetic, which
// reads sum and count as members of the row.
constexpr int kSumColumn = 8;

// Level 1 shows the diagnostic texts, level 4 adds the factors and extremes to the message, and
// level 100 draws the analysis extent. These are tested for equality, so level 100 does not show
// the level 1 texts, while the tests for a level above 0 hold for all three.
std::int16_t DebugLevel(framework::QvProgWorkMgr& manager) { return manager.iProgDebug(); }

// The previous default environment comes back however the call ends.
class DefaultScope
{
  public:
    // The environment becomes the process-wide default until the object dies, so analysis calls
    // made without an environment of their own belong inside its lifetime.
    explicit DefaultScope(analysis::AnalysisEnvironment environment)
    {
        analysis::AnalysisContext::Instance().MakeDefault(std::move(environment));
    }
    ~DefaultScope()
    {
        // A destructor that lets an exception out ends the program, and this one may run while
        // another exception unwinds the stack, so a failed restore is swallowed here.
        try {
            analysis::AnalysisContext::Instance().RestorePreviousDefault();
        } catch (const std::exception&) {
        }
    }
    // A copy would restore the previous default a second time and so undo a scope that is still
    // open further out.
    DefaultScope(const DefaultScope&) = delete;
    DefaultScope& operator=(const DefaultScope&) = delete;
};

// Each part of the polygon becomes one ring. An outer ring with one hole gives two rings, or one
// ring when outerRingsOnly is set. The object id is left for the caller to fill in, as the layer
// call does.
analysis::VectorPolygon ToVector(const geometry::Geometry& polygon, bool outerRingsOnly)
{
    analysis::VectorPolygon vector;
    for (std::size_t i = 0; i < polygon.PartCount(); ++i) {
        if (outerRingsOnly && !polygon.IsOuterRing(i))
            continue;
        analysis::VectorRing ring;
        for (const auto& point : polygon.Part(i))
            ring.points.push_back({point.x, point.y});
        vector.rings.push_back(std::move(ring));
    }
    return vector;
}

// The required definition of a tag, or nothing.
std::shared_ptr<framework::QvField> Required(framework::QvFields& fields, const std::string& tag)
{
    // An unknown tag and a definition that is not required both give null, so callers need a
    // single test before they calculate and write.
    auto field = fields.GetQvFieldByTagName(tag);
    return field && field->Required() ? field : nullptr;
}

// The result points into the caller's vector and is valid as long as that vector lives unchanged.
// Null means that the zone has no row in the table.
const analysis::ZonalStatisticsRow* RowOf(const std::vector<analysis::ZonalStatisticsRow>& rows,
                                          std::int64_t zone)
{
    for (const auto& row : rows)
        if (row.zone == zone)
            return &row;
    return nullptr;
}

std::string Flag(bool value) { return framework::FlagText(value); }

// The host runs its pending window messages; a watershed takes long enough to need it.
void LetEventsRun()
{
    // Without a running host this does nothing, so the calculations also work outside the
    // application.
    if (const auto app = platform::host::Application::Running())
        app->DoEvents();
}

// A pause with the messages still running (it never blocks a headless test's clock).
void Pause(std::int32_t milliseconds)
{
    if (const auto app = platform::host::Application::Running())
        app->Pause(milliseconds);
}

std::vector<analysis::ZonalStatisticsRow> ZonalTable(const AnyGrid& zone, const AnyGrid& values,
                                                     bool ignoreNoData)
{
    // Messages run before and after the statistics because nothing is handled while the call
    // itself is busy.
    LetEventsRun();
    auto rows = analysis::ZonalStatisticsAsTable(zone, values, ignoreNoData);
    LetEventsRun();
    return rows;
}

// The text of the cell under the polygon's centroid, as an identify gives it.
std::optional<std::string> ValueAtCentroid(const AnyGrid& grid, const geometry::Geometry& polygon)
{
    // Used when the zonal statistics give no row. No value at all gives nullopt and the caller
    // leaves the field alone, while a cell without data gives the text "NoData", which does go
    // into the field.
    const geometry::Point centre = polygon.Centroid();
    const analysis::Point2 point{centre.x, centre.y};
    const auto values = analysis::ValuesAtPoints(grid, std::span(&point, 1));
    if (values.empty())
        return std::nullopt;
    return values[0] ? NumberText(*values[0]) : std::string("NoData");
}

} // namespace

// Returns false with the fields untouched if the polygon is null or empty or the DEM is null.
// After that point every field is cleared first, and an exception is turned into false plus a note
// at the end of strMsg. A true result does not mean that each field has a value: a statistic
// without cells leaves its field empty. Grids built here are handed back through the optional
// arguments, and they cover this polygon's cells because they derive from its extracted
// elevations.
bool ExtractParams::ExtParametersByPoly(
    framework::QvProgWorkMgr& pProgmgr, const geometry::Geometry* ppoly,
    const platform::raster::RasterDataset* pDemRaster, framework::QvFields& cQvFields,
    std::optional<AnyGrid>* pSlpRaster, std::int16_t nSlpPercent, std::int32_t SlopeType,
    double Unit2Miles, double zFactor, std::optional<AnyGrid>* pSlpGE30,
    std::optional<AnyGrid>* pSlopeGE30N, std::string* strMsg, std::int16_t iWholeLayerProcessing,
    const framework::common::dCollection* dOtherRasters)
{
    // Arguments left out still hold what this call builds, for its own use.
    std::string ownMsg;
    // The references bind either to the caller's objects or to the local ones, so the code below
    // can write to them without testing the pointers again.
    std::string& message = strMsg ? *strMsg : ownMsg;
    std::optional<AnyGrid> ownSlope, ownSteep, ownNorth;
    std::optional<AnyGrid>& slopeRaster = pSlpRaster ? *pSlpRaster : ownSlope;
    std::optional<AnyGrid>& steepRaster = pSlpGE30 ? *pSlpGE30 : ownSteep;
    std::optional<AnyGrid>& northRaster = pSlopeGE30N ? *pSlopeGE30N : ownNorth;
    if (!ppoly || ppoly->IsEmpty() || !pDemRaster) {
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, "ExtParametersByPoly: 0,\r\n" + message);
        return false;
    }
    try {
        // Unit2Miles is the number of miles in one map unit. With 0.5 a unit is 2640 feet and the
        // area factor is 0.25 square miles per square unit. Without a positive value lengths keep
        // their unit, as the factor for feet is then 1.
        const double feet = Unit2Miles > 0 ? Unit2Miles * 5280.0 : 1.0;
        const double areaFactor = Unit2Miles > 0 ? Unit2Miles * Unit2Miles : Unit2Miles;
        const geometry::Envelope envelope = ppoly->GetEnvelope();
        // The grid calls below pass no environment and so depend on this one, which takes cell
        // layout and reference from the DEM and its extent from the polygon's envelope. It is
        // declared inside the try block, so the former default is back before the catch block
        // runs.
        DefaultScope scope(analysis::AnalysisEnvironment::FromGrid(
            pDemRaster->Geometry(), pDemRaster->GetSpatialReference().wkt,
            platform::raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax}));
        if (DebugLevel(pProgmgr) == 100)
            if (const auto extent = analysis::DefaultEnvironment().extent)
                DrawEnvelope(
                    geometry::Envelope::Of(extent->xMin, extent->yMin, extent->xMax, extent->yMax),
                    pProgmgr.pMap().get(), true);
        // Old results must not survive from an earlier polygon, since the same definitions are
        // used for one feature after another. Fields that are not required are cleared as well.
        for (const auto& field : cQvFields)
            field->SetValue({});

        // The zone: the DEM's cells inside the polygon, its holes filled. The original removed
        // up to 401 trailing vertices to drop a hole, which cut longer rings and dropped whole
        // trailing parts; the holes are dropped as rings here, every outer part kept.
        const AnyGrid dem = pDemRaster->Read();
        const analysis::VectorPolygon whole = ToVector(*ppoly, false);
        AnyGrid zoneElevation = analysis::ExtractByPolygon(dem, std::span(&whole, 1));
        // Counts the vertices of the holes. The number decides whether a second extraction is
        // needed and is shown in the debug text.
        std::size_t removed = 0;
        for (std::size_t i = 0; i < ppoly->PartCount(); ++i)
            if (!ppoly->IsOuterRing(i))
                removed += ppoly->Part(i).size();
        if (removed > 0) {
            LetEventsRun();
            const analysis::VectorPolygon filled = ToVector(*ppoly, true);
            const AnyGrid second = analysis::ExtractByPolygon(dem, std::span(&filled, 1));
            // Cells that the first extraction left empty take their elevation from the filled
            // outline, and the others keep what they have. Where the DEM itself has no data both
            // grids are empty, so such cells stay out of the zone.
            zoneElevation = analysis::Con(analysis::IsNull(zoneElevation), second, zoneElevation);
        }
        // The zone grid holds 1 where there is an elevation and nothing elsewhere. With a single
        // zone value the statistics table has one row at most, which is why the code below reads
        // rows.front() without searching for a zone.
        const AnyGrid zone =
            analysis::SetNull(analysis::IsNull(zoneElevation), analysis::Constant(1.0, true));
        if (DebugLevel(pProgmgr) == 4)
            message += "<BR>" + NumberText(feet) + ", " + NumberText(zFactor);

        const double z = zFactor;
        if (FieldRequired(&cQvFields, "ELEVFT") || FieldRequired(&cQvFields, "RELIEFFT") ||
            FieldRequired(&cQvFields, "ELEVMAXFT") || FieldRequired(&cQvFields, "ELEVMINFT")) {
            double cellSize = 0;
            platform::raster::Extent extent;
            GridStatistics stats;
            // Both the call and its valid flag must hold. Otherwise the four elevation fields stay
            // empty and the work goes on with the slopes.
            if (GetGridProp(&zoneElevation, cellSize, extent, stats) && stats.valid) {
                const float maximum = float(stats.maximum);
                const float minimum = float(stats.minimum);
                if (DebugLevel(pProgmgr) == 4)
                    message +=
                        "<BR>Max,MinElev=" + NumberText(maximum) + ", " + NumberText(minimum);
                // Relief is the difference of the extremes, turned into feet and scaled by the z
                // factor. With a maximum of 120, a minimum of 100, 3.28 feet to the unit and a z
                // factor of 1 it is 65.6.
                if (auto field = Required(cQvFields, "RELIEFFT"))
                    field->SetValue(NumberText((double(maximum) - double(minimum)) * feet * z));
                if (auto field = Required(cQvFields, "ELEVMAXFT"))
                    field->SetValue(NumberText(double(maximum) * feet * z));
                if (auto field = Required(cQvFields, "ELEVMINFT"))
                    field->SetValue(NumberText(double(minimum) * feet * z));
                if (auto field = Required(cQvFields, "ELEVFT")) {
                    // The mean is used in double precision, while the extremes above were first
                    // narrowed to float.
                    field->SetValue(NumberText(stats.mean * feet * z));
                    if (DebugLevel(pProgmgr) == 1)
                        Diagnose(pProgmgr,
                                 "Mean=" + NumberText(stats.mean) +
                                     ", Unit2Ft=" + NumberText(feet) + ",zFactor=" + NumberText(z) +
                                     "\r\n" + field->Name() + "=" + field->Value() + "\r\n" +
                                     std::to_string(removed) + " points removed from polygon");
                }
            }
        }
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, cQvFields.toString(), "ZoneDataset/Statistics Set");

        // The limit must be in the unit of the slope raster that is handed in. Type 2 means
        // percent and takes the number as it is; otherwise the percentage becomes degrees, so 100
        // percent gives atan(1), or 45 degrees.
        float threshold = SlopeType == 2
                              ? float(nSlpPercent)
                              : float(std::atan(nSlpPercent / 100.0) * 180.0 / std::numbers::pi);
        const bool slopeWanted = FieldRequired(&cQvFields, "SLPPCT30") ||
                                 FieldRequired(&cQvFields, "SLPPCT") ||
                                 FieldRequired(&cQvFields, "SLPPCT30N");
        // The layer call passes 1 here because it computes the slope values itself for all
        // selected features together, so a per-feature slope would be wasted work.
        if (iWholeLayerProcessing == 0 && slopeWanted) {
            if (!slopeRaster) {
                slopeRaster =
                    AnyGrid(analysis::Slope(zoneElevation, analysis::SlopeUnit::PercentRise, z));
                // The slope just built is in percent whatever SlopeType says, so the limit goes
                // back to percent. With type 1 and 30 percent it would otherwise stay at about
                // 16.7 and count far too many cells as steep.
                threshold = float(nSlpPercent);
            }
            LetEventsRun();
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(pProgmgr, "BeforeSlope\r\nbIgnoreNoData=" + Flag(bIgnoreNoData),
                         "BeforeSlope");
            if (auto field = Required(cQvFields, "SLPPCT")) {
                const auto rows = ZonalTable(zone, *slopeRaster, bIgnoreNoData);
                // The table has no row when the zone and the raster share no usable cells, and the
                // field then stays empty.
                if (!rows.empty())
                    field->SetValue(NumberText(rows.front().mean));
            }
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(pProgmgr,
                         "AfterSlope\r\nslope30 is nothing=" + Flag(!steepRaster) +
                             "\r\nbIgn=" + Flag(bIgnoreNoData),
                         "AfterSlope");
            LetEventsRun();
            // The steep grid holds 1 where the slope reaches the limit, the limit itself included,
            // and 0 below it. It is needed for the north-facing share too, so either field causes
            // it to be built, and the dereferences below rely on that.
            if ((FieldRequired(&cQvFields, "SLPPCT30") || FieldRequired(&cQvFields, "SLPPCT30N")) &&
                !steepRaster)
                steepRaster = analysis::GreaterThanEqual(
                    *slopeRaster, analysis::Constant(double(threshold), true));
            if (auto field = Required(cQvFields, "SLPPCT30")) {
                const auto rows = ZonalTable(zone, *steepRaster, bIgnoreNoData);
                if (!rows.empty()) {
                    const auto& row = rows.front();
                    if (DebugLevel(pProgmgr) == 1)
                        Diagnose(pProgmgr, "iFld1/iFld2" + std::to_string(kSumColumn) + "/" +
                                               std::to_string(kCountColumn) + ", " +
                                               NumberText(row.sum) + ", " +
                                               std::to_string(row.count));
                    // The sum of a grid of ones and zeros is the number of steep cells. With 25
                    // steep cells out of 200 the field gets 12.5. The test keeps a zero count out
                    // of the division.
                    if (row.count > 0)
                        field->SetValue(NumberText(row.sum / double(row.count) * 100.0));
                }
            }
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(pProgmgr, "AfterSlope30", "AfterSlope30");
            if (auto field = Required(cQvFields, "SLPPCT30N")) {
                if (DebugLevel(pProgmgr) == 1)
                    message += "|pSlopeGE30NIsNothing=" + Flag(!northRaster);
                // North-facing means an aspect above 300 or between 0 and 60, both limits
                // excluded. An aspect of 350 passes the first test. An aspect of 30 fails it but
                // passes the second. An aspect of 0 or less is replaced by 10000, so it cannot
                // slip through as being below 60.
                if (!northRaster) {
                    const auto aspect = analysis::Aspect(zoneElevation);
                    const AnyGrid above300 = analysis::GreaterThan(aspect, 300);
                    const AnyGrid positive = analysis::Con(analysis::GreaterThan(aspect, 0), aspect,
                                                           analysis::Constant(10000, true));
                    const AnyGrid below60 = analysis::LessThan(positive, 60);
                    const AnyGrid north = analysis::Con(above300, above300, below60);
                    // Facing north keeps the steep flag, and other cells become 0 instead of
                    // empty. They still count in the divisor, so the share refers to the whole
                    // zone and not to its north-facing part.
                    northRaster = analysis::Con(north, *steepRaster, 0);
                }
                const auto rows = ZonalTable(zone, *northRaster, bIgnoreNoData);
                if (DebugLevel(pProgmgr) > 0)
                    message += "|pSlopeGE30NpRowIsNothing=" + Flag(rows.empty());
                if (rows.empty()) {
                    // With no row to divide, the field takes the text of the one cell at the
                    // centroid, which is not multiplied by 100.
                    if (const auto value = ValueAtCentroid(*northRaster, *ppoly)) {
                        field->SetValue(*value);
                        if (DebugLevel(pProgmgr) > 0)
                            message += "|SLP30RasterId.MapTip=" + *value;
                    }
                } else {
                    if (DebugLevel(pProgmgr) > 0)
                        message += "|iFld1iFld2=" + std::to_string(kSumColumn) + "," +
                                   std::to_string(kCountColumn);
                    if (rows.front().count > 0)
                        field->SetValue(
                            NumberText(rows.front().sum / double(rows.front().count) * 100.0));
                }
                // The statistics are kept in memory: there is never a table left to delete.
                if (DebugLevel(pProgmgr) > 0)
                    message += "|pDatasetIsNothing=False";
                Pause(200);
            }
        }
        // The area comes from the polygon's own geometry, not from the zone with its filled holes
        // or from a cell count. With metres and 1/1609.344 miles to the metre, 5,179,976 square
        // metres give about 2 square miles.
        if (auto field = Required(cQvFields, "AREA2MI"))
            field->SetValue(NumberText(ppoly->Area() * areaFactor));
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, cQvFields.toString(), "ExtParametersByPoly");

        // This step comes last, so a raster whose key matches one of the fields above replaces the
        // value computed there.
        if (dOtherRasters) {
            const auto& keys = dOtherRasters->ReturnKeys();
            const auto& values = dOtherRasters->ReturnValues();
            for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
                const std::string& key = keys[i];
                const platform::com::Variant& value = values[i];
                // An entry without a key cannot be looked up, so it hands no raster in.
                if (key.empty() || value.IsEmpty() || value.IsNull())
                    continue;
                // The variant's type is tested before the conversion to an object. A value of
                // another kind throws, even if its key matches no field, and the call ends with
                // false. Fields filled from earlier entries keep their values.
                const auto held = value.Type() == platform::com::VariantType::Object
                                      ? std::dynamic_pointer_cast<RasterValue>(value.ToObject())
                                      : nullptr;
                if (!held)
                    throw platform::Error(platform::errors::kTypeMismatch, "ExtParametersByPoly",
                                          "The value of " + key + " is not a raster.");
                // A tag match goes before a name match. Whether the field is required is not asked
                // here: handing in a raster for it is enough.
                auto field = cQvFields.GetQvFieldByTagName(key);
                if (!field)
                    field = cQvFields.GetQvFieldByName(key);
                // An entry that matches no field is passed over before its raster is read, and it
                // causes no pause.
                if (!field)
                    continue;
                const AnyGrid grid = held->raster.Read();
                const auto rows = ZonalTable(zone, grid, bIgnoreNoData);
                if (rows.empty()) {
                    if (DebugLevel(pProgmgr) > 0)
                        message += "|" + field->Name() + "=ZonalReturnsNothing.";
                    if (const auto cell = ValueAtCentroid(grid, *ppoly)) {
                        field->SetValue(*cell);
                        if (DebugLevel(pProgmgr) > 0)
                            message += "|ValueFrompRasterId.MapTip=" + *cell;
                    }
                } else if (rows.front().count > 0) {
                    const double mean = rows.front().sum / double(rows.front().count);
                    // AllowNull works as the switch for percentages: a mean of 0.25 is stored as
                    // 25 when it is 1 and as 0.25 otherwise.
                    field->SetValue(NumberText(field->AllowNull() == 1 ? mean * 100.0 : mean));
                    if (DebugLevel(pProgmgr) > 0)
                        Diagnose(pProgmgr, "MEAN=" + NumberText(rows.front().mean) +
                                               " FLd.Value=" + field->Value());
                }
                Pause(200);
            }
        }
        return true;
    } catch (const std::exception& e) {
        std::int32_t number = 0;
        std::string description = e.what();
        // Exceptions from the standard library have no number, so they are reported with 0 and
        // their what() text.
        if (const auto* error = dynamic_cast<const platform::Error*>(&e)) {
            number = error->Number();
            description = error->Description();
        }
        // The note is appended, so whatever the steps before the failure wrote to the message can
        // still be read in front of it.
        if (number == kGeneralFailure)
            message += "|err2147467259=Please make sure the elevation DEM is not read only.";
        else
            message += "|ExtParametersByPoly=" + std::to_string(number) + "," + description;
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, "ExtParametersByPoly: " + std::to_string(number) + "," +
                                   description + "\r\n" + message);
        return false;
    }
}

// Runs the polygon call on the row's shape and, when that succeeds, copies the texts of the
// required fields into the row. An empty shape or a null DEM gives false and leaves the row
// unchanged.
bool ExtractParams::ExtParametersByFeature(
    framework::QvProgWorkMgr& pProgmgr, platform::gdb::Row& pFeature,
    const platform::raster::RasterDataset* pDemRaster, framework::QvFields& cQvFields,
    std::optional<AnyGrid>* pSlpRaster, std::int16_t nSlpPercent, std::int32_t SlopeType,
    double Unit2Miles, double zFactor, std::optional<AnyGrid>* pSlpGE30,
    std::optional<AnyGrid>* pSlopeGE30N, std::string* strMsg, std::int16_t iWholeLayerProcessing,
    const framework::common::dCollection* dOtherRasters)
{
    const geometry::Geometry polygon = pFeature.Shape();
    if (polygon.IsEmpty() || !pDemRaster)
        return false;
    if (!ExtParametersByPoly(pProgmgr, &polygon, pDemRaster, cQvFields, pSlpRaster, nSlpPercent,
                             SlopeType, Unit2Miles, zFactor, pSlpGE30, pSlopeGE30N, strMsg,
                             iWholeLayerProcessing, dOtherRasters))
        return true;
    if (DebugLevel(pProgmgr) == 1)
        Diagnose(pProgmgr, cQvFields.toString(),
                 std::to_string(cQvFields.Count()) + " in ExtParametersByFeature");
    bool store = false;
    for (const auto& field : cQvFields) {
        if (!field->Required())
            continue;
        // The column position is looked up by name and kept in the definition, so later rows skip
        // the search. The same definitions must therefore not be carried over to a class with
        // another column order.
        if (field->index() < 0)
            field->Setindex(pFeature.GetFields().FindField(field->Name()));
        if (field->index() > 0) {
            store = true;
            // An empty result leaves the row's present value in place instead of blanking it.
            if (!Trim(field->Value()).empty())
                pFeature.SetValue(field->index(), platform::com::Variant(field->Value()));
        }
    }
    // The row is stored once after all its columns are set, not once per field.
    if (store)
        pFeature.Store();
    return true;
}

// Works in three passes: elevations, slopes, then area. The filter pQF limits the slope and area
// passes. A null DEM skips the first two and the area is still written. A null class gives false
// without touching StrErr or the rasters.
bool ExtractParams::ExtParametersByLaye(framework::QvProgWorkMgr& pProgmgr,
                                        platform::gdb::FeatureClass* pFeatureClass,
                                        const platform::raster::RasterDataset* pDemRaster,
                                        framework::QvFields& cQvFields, SlopeRasters& rasters,
                                        const platform::gdb::QueryFilter* pQF,
                                        const DemOptions& options, std::string& StrErr)
{
    if (!pFeatureClass)
        return false;
    bool result = true;
    try {
        if (pDemRaster) {
            // Elevations feature by feature, for every feature of the class.
            if (FieldRequired(&cQvFields, "ELEVFT") || FieldRequired(&cQvFields, "RELIEFFT") ||
                FieldRequired(&cQvFields, "ELEVMAXFT") || FieldRequired(&cQvFields, "ELEVMINFT")) {
                // The feature call stores the rows itself, so this loop makes no UpdateRow call.
                // The 1 at the end switches off the slope part, which follows below for the whole
                // class.
                auto cursor = pFeatureClass->Update(nullptr, false);
                while (auto feature = cursor->NextRow())
                    ExtParametersByFeature(pProgmgr, *feature, pDemRaster, cQvFields,
                                           &rasters.pSlpRaster, 30, 2, options.Unit2Miles,
                                           options.zFactor, &rasters.pSlpGE30, &rasters.pSlopeGE30N,
                                           &StrErr, 1);
            }
            // As in the polygon call, this limit fits a slope raster that the caller supplies and
            // is replaced by plain percent if the slope is built here.
            float threshold =
                options.SlopeType == 2
                    ? float(options.nSlpPercent)
                    : float(std::atan(options.nSlpPercent / 100.0) * 180.0 / std::numbers::pi);
            if (FieldRequired(&cQvFields, "SLPPCT30") || FieldRequired(&cQvFields, "SLPPCT") ||
                FieldRequired(&cQvFields, "SLPPCT30N")) {
                // The zone grid: each selected feature's cells hold its object id. It is kept
                // in memory, so no fixed name in a shared folder is ever replaced.
                DefaultScope scope(analysis::AnalysisEnvironment::FromGrid(
                    pDemRaster->Geometry(), pDemRaster->GetSpatialReference().wkt));
                // The inner block closes the reading cursor before the updates below open their
                // own on the same class. Holes are handed on as rings here, whereas the polygon
                // call fills them.
                std::vector<analysis::VectorPolygon> polygons;
                {
                    auto cursor = pFeatureClass->Search(pQF, false);
                    while (auto feature = cursor->NextRow()) {
                        auto vector = ToVector(feature->Shape(), false);
                        vector.objectId = feature->OID();
                        polygons.push_back(std::move(vector));
                    }
                }
                // With the object id as cell value, the table has a row per feature, and the
                // writing step finds it again through the feature's OID.
                const AnyGrid zones =
                    analysis::PolygonsToRaster(polygons, analysis::FeatureValue::ObjectId);
                if (!rasters.pSlpRaster) {
                    rasters.pSlpRaster = AnyGrid(analysis::Slope(
                        pDemRaster->Read(), analysis::SlopeUnit::PercentRise, options.zFactor));
                    threshold = float(options.nSlpPercent);
                }
                // Computes one table for the given grid and writes it to the selected features. It
                // does nothing if the field is not required or the class has no such column, so
                // callers need not check that first.
                const auto write = [&](const std::string& tag, const AnyGrid& values, bool ratio) {
                    auto field = Required(cQvFields, tag);
                    if (!field)
                        return;
                    const int index = pFeatureClass->FindField(field->Name());
                    if (index < 0)
                        return;
                    const auto rows =
                        analysis::ZonalStatisticsAsTable(zones, values, bIgnoreNoData);
                    auto cursor = pFeatureClass->Update(pQF, false);
                    while (auto feature = cursor->NextRow()) {
                        const auto* row = RowOf(rows, feature->OID());
                        // A feature without cells in the zone grid, for example one much smaller
                        // than a cell, has no row and keeps its stored value.
                        if (!row)
                            continue;
                        if (ratio) {
                            if (row->count <= 0)
                                continue;
                            // The share is written as a fraction: 30 steep cells out of 120 give
                            // 0.25, where the polygon call would give 25.
                            feature->SetValue(index, platform::com::Variant(
                                                         float(std::int32_t(row->sum) /
                                                               double(std::int32_t(row->count)))));
                        } else {
                            feature->SetValue(index, platform::com::Variant(row->mean));
                        }
                        cursor->UpdateRow(*feature);
                    }
                };
                write("SLPPCT", *rasters.pSlpRaster, false);
                if ((FieldRequired(&cQvFields, "SLPPCT30") ||
                     FieldRequired(&cQvFields, "SLPPCT30N")) &&
                    !rasters.pSlpGE30)
                    rasters.pSlpGE30 = analysis::GreaterThanEqual(
                        *rasters.pSlpRaster, analysis::Constant(double(threshold), true));
                // The steep grid may exist because the caller passed it in. Whether its column is
                // wanted is decided inside the writing step.
                if (rasters.pSlpGE30)
                    write("SLPPCT30", *rasters.pSlpGE30, true);
                if (Required(cQvFields, "SLPPCT30N")) {
                    // The same aspect rule as in the polygon call, applied to the full DEM. The
                    // steep grid exists at this point, since requiring this field has caused it to
                    // be built above.
                    if (!rasters.pSlopeGE30N) {
                        const auto aspect = analysis::Aspect(pDemRaster->Read());
                        const AnyGrid above300 = analysis::GreaterThan(aspect, 300);
                        const AnyGrid positive =
                            analysis::Con(analysis::GreaterThan(aspect, 0), aspect,
                                          analysis::Constant(10000, true));
                        const AnyGrid north =
                            analysis::Con(above300, above300, analysis::LessThan(positive, 60));
                        rasters.pSlopeGE30N = analysis::Con(north, *rasters.pSlpGE30, 0);
                    }
                    write("SLPPCT30N", *rasters.pSlopeGE30N, true);
                }
            }
        }
        // The drainage area from the features' own area field.
        if (auto field = Required(cQvFields, "AREA2MI")) {
            const int areaIndex = pFeatureClass->FindField("SHAPE_AREA");
            const int index = pFeatureClass->FindField(field->Name());
            // Both columns must exist, otherwise the area pass is skipped without an error.
            if (areaIndex >= 0 && index >= 0) {
                const double factor = options.Unit2Miles > 0
                                          ? options.Unit2Miles * options.Unit2Miles
                                          : options.Unit2Miles;
                auto cursor = pFeatureClass->Update(pQF, false);
                while (auto feature = cursor->NextRow()) {
                    const auto area = feature->Value(areaIndex);
                    // A null area is passed on as null, so an unknown area does not turn into 0.
                    feature->SetValue(
                        index,
                        area.IsNull() ? area : platform::com::Variant(area.ToDouble() * factor));
                    cursor->UpdateRow(*feature);
                }
            }
        }
    } catch (const std::exception& e) {
        std::int32_t number = 0;
        std::string description = e.what();
        if (const auto* error = dynamic_cast<const platform::Error*>(&e)) {
            number = error->Number();
            description = error->Description();
        }
        // Here the text replaces StrErr, unlike the polygon call, which appends to its message.
        if (number == kGeneralFailure)
            StrErr = "Please make sure the elevation DEM is not read only.\r\n" +
                     std::to_string(number) + "," + description;
        else
            StrErr = "From ExParametersByLayer: " + std::to_string(number) + ", " + description;
        result = false;
    }
    // The north-facing grid is dropped after success and failure alike, while the slope and steep
    // grids stay with the caller for a further call.
    rasters.pSlopeGE30N.reset();
    return result;
}

} // namespace basin::params
