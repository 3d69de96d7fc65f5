#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/QvError.h"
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

constexpr std::int32_t kGeneralFailure = -2147467259;

std::int16_t DebugLevel(framework::QvProgWorkMgr& manager) { return manager.iProgDebug(); }

// The previous default environment comes back however the call ends.
class DefaultScope
{
  public:
    explicit DefaultScope(analysis::AnalysisEnvironment environment)
    {
        analysis::AnalysisContext::Instance().MakeDefault(std::move(environment));
    }
    ~DefaultScope()
    {
        try {
            analysis::AnalysisContext::Instance().RestorePreviousDefault();
        } catch (const std::exception&) {
        }
    }
    DefaultScope(const DefaultScope&) = delete;
    DefaultScope& operator=(const DefaultScope&) = delete;
};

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
    auto field = fields.GetQvFieldByTagName(tag);
    return field && field->Required() ? field : nullptr;
}

const analysis::ZonalStatisticsRow* RowOf(const std::vector<analysis::ZonalStatisticsRow>& rows,
                                          std::int64_t zone)
{
    for (const auto& row : rows)
        if (row.zone == zone)
            return &row;
    return nullptr;
}

std::string Flag(bool value) { return framework::FlagText(value); }

// The text of the cell under the polygon's centroid, as an identify gives it.
std::optional<std::string> ValueAtCentroid(const AnyGrid& grid, const geometry::Geometry& polygon)
{
    const geometry::Point centre = polygon.Centroid();
    const analysis::Point2 point{centre.x, centre.y};
    const auto values = analysis::ValuesAtPoints(grid, std::span(&point, 1));
    if (values.empty())
        return std::nullopt;
    return values[0] ? NumberText(*values[0]) : std::string("NoData");
}

} // namespace

bool ExtractParams::ExtParametersByPoly(
    framework::QvProgWorkMgr& pProgmgr, const geometry::Geometry* ppoly,
    const platform::raster::RasterDataset* pDemRaster, framework::QvFields& cQvFields,
    SlopeRasters& rasters, const DemOptions& options, std::string& strMsg,
    const std::vector<std::pair<std::string, platform::raster::RasterDataset>>* dOtherRasters)
{
    if (!ppoly || ppoly->IsEmpty() || !pDemRaster) {
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, "ExtParametersByPoly: 0,\r\n" + strMsg);
        return false;
    }
    try {
        const double unit2Miles = options.Unit2Miles;
        const double feet = unit2Miles > 0 ? unit2Miles * 5280.0 : 1.0;
        const double areaFactor = unit2Miles > 0 ? unit2Miles * unit2Miles : unit2Miles;
        const geometry::Envelope envelope = ppoly->GetEnvelope();
        DefaultScope scope(analysis::AnalysisEnvironment::FromGrid(
            pDemRaster->Geometry(), pDemRaster->GetSpatialReference().wkt,
            platform::raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax}));
        if (DebugLevel(pProgmgr) == 100)
            DrawPoly(geometry::Geometry::MakePolygon(envelope));
        for (const auto& field : cQvFields)
            field->SetValue({});

        // The zone: the DEM's cells inside the polygon, its holes filled. The original removed
        // up to 401 trailing vertices to drop a hole, which cut longer rings and dropped whole
        // trailing parts; the holes are dropped as rings here, every outer part kept.
        const AnyGrid dem = pDemRaster->Read();
        const analysis::VectorPolygon whole = ToVector(*ppoly, false);
        AnyGrid zoneElevation = analysis::ExtractByPolygon(dem, std::span(&whole, 1));
        std::size_t removed = 0;
        for (std::size_t i = 0; i < ppoly->PartCount(); ++i)
            if (!ppoly->IsOuterRing(i))
                removed += ppoly->Part(i).size();
        if (removed > 0) {
            const analysis::VectorPolygon filled = ToVector(*ppoly, true);
            const AnyGrid second = analysis::ExtractByPolygon(dem, std::span(&filled, 1));
            zoneElevation = analysis::Con(analysis::IsNull(zoneElevation), second, zoneElevation);
        }
        const AnyGrid zone =
            analysis::SetNull(analysis::IsNull(zoneElevation), analysis::Constant(1.0, true));
        if (DebugLevel(pProgmgr) == 4)
            strMsg += "<BR>" + NumberText(feet) + ", " + NumberText(options.zFactor);

        const double z = options.zFactor;
        if (FieldRequired(&cQvFields, "ELEVFT") || FieldRequired(&cQvFields, "RELIEFFT") ||
            FieldRequired(&cQvFields, "ELEVMAXFT") || FieldRequired(&cQvFields, "ELEVMINFT")) {
            double cellSize = 0;
            platform::raster::Extent extent;
            GridStatistics stats;
            if (GetGridProp(&zoneElevation, cellSize, extent, stats) && stats.valid) {
                const float maximum = float(stats.maximum);
                const float minimum = float(stats.minimum);
                if (DebugLevel(pProgmgr) == 4)
                    strMsg += "<BR>Max,MinElev=" + NumberText(maximum) + ", " + NumberText(minimum);
                if (auto field = Required(cQvFields, "RELIEFFT"))
                    field->SetValue(NumberText((double(maximum) - double(minimum)) * feet * z));
                if (auto field = Required(cQvFields, "ELEVMAXFT"))
                    field->SetValue(NumberText(double(maximum) * feet * z));
                if (auto field = Required(cQvFields, "ELEVMINFT"))
                    field->SetValue(NumberText(double(minimum) * feet * z));
                if (auto field = Required(cQvFields, "ELEVFT")) {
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

        float threshold =
            options.SlopeType == 2
                ? float(options.nSlpPercent)
                : float(std::atan(options.nSlpPercent / 100.0) * 180.0 / std::numbers::pi);
        const bool slopeWanted = FieldRequired(&cQvFields, "SLPPCT30") ||
                                 FieldRequired(&cQvFields, "SLPPCT") ||
                                 FieldRequired(&cQvFields, "SLPPCT30N");
        if (options.iWholeLayerProcessing == 0 && slopeWanted) {
            if (!rasters.pSlpRaster) {
                rasters.pSlpRaster =
                    AnyGrid(analysis::Slope(zoneElevation, analysis::SlopeUnit::PercentRise, z));
                threshold = float(options.nSlpPercent);
            }
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(pProgmgr, "BeforeSlope\r\nbIgnoreNoData=" + Flag(bIgnoreNoData),
                         "BeforeSlope");
            if (auto field = Required(cQvFields, "SLPPCT")) {
                const auto rows =
                    analysis::ZonalStatisticsAsTable(zone, *rasters.pSlpRaster, bIgnoreNoData);
                if (!rows.empty())
                    field->SetValue(NumberText(rows.front().mean));
            }
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(pProgmgr,
                         "AfterSlope\r\nslope30 is nothing=" + Flag(!rasters.pSlpGE30) +
                             "\r\nbIgn=" + Flag(bIgnoreNoData),
                         "AfterSlope");
            if ((FieldRequired(&cQvFields, "SLPPCT30") || FieldRequired(&cQvFields, "SLPPCT30N")) &&
                !rasters.pSlpGE30)
                rasters.pSlpGE30 = analysis::GreaterThanEqual(
                    *rasters.pSlpRaster, analysis::Constant(double(threshold), true));
            if (auto field = Required(cQvFields, "SLPPCT30")) {
                const auto rows =
                    analysis::ZonalStatisticsAsTable(zone, *rasters.pSlpGE30, bIgnoreNoData);
                if (!rows.empty() && rows.front().count > 0)
                    field->SetValue(
                        NumberText(rows.front().sum / double(rows.front().count) * 100.0));
            }
            if (auto field = Required(cQvFields, "SLPPCT30N")) {
                if (DebugLevel(pProgmgr) == 1)
                    strMsg += "|pSlopeGE30NIsNothing=" + Flag(!rasters.pSlopeGE30N);
                if (!rasters.pSlopeGE30N) {
                    const auto aspect = analysis::Aspect(zoneElevation);
                    const AnyGrid above300 = analysis::GreaterThan(aspect, 300);
                    const AnyGrid positive = analysis::Con(analysis::GreaterThan(aspect, 0), aspect,
                                                           analysis::Constant(10000, true));
                    const AnyGrid below60 = analysis::LessThan(positive, 60);
                    const AnyGrid north = analysis::Con(above300, above300, below60);
                    rasters.pSlopeGE30N = analysis::Con(north, *rasters.pSlpGE30, 0);
                }
                const auto rows =
                    analysis::ZonalStatisticsAsTable(zone, *rasters.pSlopeGE30N, bIgnoreNoData);
                if (DebugLevel(pProgmgr) > 0)
                    strMsg += "|pSlopeGE30NpRowIsNothing=" + Flag(rows.empty());
                if (rows.empty()) {
                    if (const auto value = ValueAtCentroid(*rasters.pSlopeGE30N, *ppoly)) {
                        field->SetValue(*value);
                        if (DebugLevel(pProgmgr) > 0)
                            strMsg += "|SLP30RasterId.MapTip=" + *value;
                    }
                } else if (rows.front().count > 0) {
                    field->SetValue(
                        NumberText(rows.front().sum / double(rows.front().count) * 100.0));
                }
            }
        }
        if (auto field = Required(cQvFields, "AREA2MI"))
            field->SetValue(NumberText(ppoly->Area() * areaFactor));
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, cQvFields.toString(), "ExtParametersByPoly");

        if (dOtherRasters)
            for (const auto& [key, raster] : *dOtherRasters) {
                auto field = cQvFields.GetQvFieldByTagName(key);
                if (!field)
                    field = cQvFields.GetQvFieldByName(key);
                if (!field)
                    continue;
                const AnyGrid values = raster.Read();
                const auto rows = analysis::ZonalStatisticsAsTable(zone, values, bIgnoreNoData);
                if (rows.empty()) {
                    if (DebugLevel(pProgmgr) > 0)
                        strMsg += "|" + field->Name() + "=ZonalReturnsNothing.";
                    if (const auto value = ValueAtCentroid(values, *ppoly))
                        field->SetValue(*value);
                } else if (rows.front().count > 0) {
                    const double mean = rows.front().sum / double(rows.front().count);
                    field->SetValue(NumberText(field->AllowNull() == 1 ? mean * 100.0 : mean));
                }
            }
        return true;
    } catch (const std::exception& e) {
        std::int32_t number = 0;
        std::string description = e.what();
        if (const auto* error = dynamic_cast<const platform::Error*>(&e)) {
            number = error->Number();
            description = error->Description();
        }
        if (number == kGeneralFailure)
            strMsg += "|err2147467259=Please make sure the elevation DEM is not read only.";
        else
            strMsg += "|ExtParametersByPoly=" + std::to_string(number) + "," + description;
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(pProgmgr, "ExtParametersByPoly: " + std::to_string(number) + "," +
                                   description + "\r\n" + strMsg);
        return false;
    }
}

bool ExtractParams::ExtParametersByFeature(
    framework::QvProgWorkMgr& pProgmgr, platform::gdb::Row& pFeature,
    const platform::raster::RasterDataset* pDemRaster, framework::QvFields& cQvFields,
    SlopeRasters& rasters, const DemOptions& options, std::string& strMsg,
    const std::vector<std::pair<std::string, platform::raster::RasterDataset>>* dOtherRasters)
{
    const geometry::Geometry polygon = pFeature.Shape();
    if (polygon.IsEmpty() || !pDemRaster)
        return false;
    if (!ExtParametersByPoly(pProgmgr, &polygon, pDemRaster, cQvFields, rasters, options, strMsg,
                             dOtherRasters))
        return true;
    if (DebugLevel(pProgmgr) == 1)
        Diagnose(pProgmgr, cQvFields.toString(),
                 std::to_string(cQvFields.Count()) + " in ExtParametersByFeature");
    bool store = false;
    for (const auto& field : cQvFields) {
        if (!field->Required())
            continue;
        if (field->index() < 0)
            field->Setindex(pFeature.GetFields().FindField(field->Name()));
        if (field->index() > 0) {
            store = true;
            if (!Trim(field->Value()).empty())
                pFeature.SetValue(field->index(), platform::com::Variant(field->Value()));
        }
    }
    if (store)
        pFeature.Store();
    return true;
}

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
                DemOptions perFeature = options;
                perFeature.nSlpPercent = 30;
                perFeature.SlopeType = 2;
                perFeature.iWholeLayerProcessing = 1;
                auto cursor = pFeatureClass->Update(nullptr, false);
                while (auto feature = cursor->NextRow())
                    ExtParametersByFeature(pProgmgr, *feature, pDemRaster, cQvFields, rasters,
                                           perFeature, StrErr);
            }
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
                std::vector<analysis::VectorPolygon> polygons;
                {
                    auto cursor = pFeatureClass->Search(pQF, false);
                    while (auto feature = cursor->NextRow()) {
                        auto vector = ToVector(feature->Shape(), false);
                        vector.objectId = feature->OID();
                        polygons.push_back(std::move(vector));
                    }
                }
                const AnyGrid zones =
                    analysis::PolygonsToRaster(polygons, analysis::FeatureValue::ObjectId);
                if (!rasters.pSlpRaster) {
                    rasters.pSlpRaster = AnyGrid(analysis::Slope(
                        pDemRaster->Read(), analysis::SlopeUnit::PercentRise, options.zFactor));
                    threshold = float(options.nSlpPercent);
                }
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
                        if (!row)
                            continue;
                        if (ratio) {
                            if (row->count <= 0)
                                continue;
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
                if (rasters.pSlpGE30)
                    write("SLPPCT30", *rasters.pSlpGE30, true);
                if (Required(cQvFields, "SLPPCT30N")) {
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
            if (areaIndex >= 0 && index >= 0) {
                const double factor = options.Unit2Miles > 0
                                          ? options.Unit2Miles * options.Unit2Miles
                                          : options.Unit2Miles;
                auto cursor = pFeatureClass->Update(pQF, false);
                while (auto feature = cursor->NextRow()) {
                    const auto area = feature->Value(areaIndex);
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
        if (number == kGeneralFailure)
            StrErr = "Please make sure the elevation DEM is not read only.\r\n" +
                     std::to_string(number) + "," + description;
        else
            StrErr = "From ExParametersByLayer: " + std::to_string(number) + ", " + description;
        result = false;
    }
    rasters.pSlopeGE30N.reset();
    return result;
}

} // namespace basin::params
