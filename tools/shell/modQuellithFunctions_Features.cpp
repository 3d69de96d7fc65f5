// Feature-class, field and geometry procedures, and the array look-up.
#include "basin/common/PathCandidates.h"
#include "framework/common/ErrorHandling.h"
#include "platform/com/Error.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

namespace
{

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string DescriptionOf(std::exception_ptr error)
{
    return framework::common::ErrorHandling::TrappedError(error).Description();
}

geo::GeometryType GeometryTypeOf(std::int32_t code)
{
    switch (code) {
    case 3:
    case 13:
        return geo::GeometryType::Polyline;
    case 4:
        return geo::GeometryType::Polygon;
    case 2:
        return geo::GeometryType::Multipoint;
    default:
        return geo::GeometryType::Point;
    }
}

} // namespace

std::shared_ptr<gdb::FeatureClass>
CreateFeatureClass(const std::shared_ptr<gdb::Workspace>& pWorkspace, const std::string& sName,
                   std::int32_t& lFeatureType, std::int32_t& lGeometryType,
                   std::optional<gdb::Fields>& pFields, std::optional<std::string>& sClassId,
                   const std::string& sOIDName, const std::string& sShapeName,
                   std::shared_ptr<const geo::SpatialReference> pSpatialReference, bool bHasM,
                   bool bHasZ, double dGridSize)
{
    try {
        if (!pWorkspace)
            return nullptr;
        if (lGeometryType == 7)
            lGeometryType = 1;
        if (!sClassId) {
            if (lFeatureType == 0)
                lFeatureType = 1;
            switch (lFeatureType) {
            case 1:
                sClassId = "korvaneGeoDatabase.Feature";
                if (lGeometryType == 13)
                    lGeometryType = 3;
                break;
            case 7:
                sClassId = "korvaneGeoDatabase.SimpleJunctionFeature";
                lGeometryType = 1;
                break;
            case 8:
                sClassId = "korvaneGeoDatabase.SimpleEdgeFeature";
                lGeometryType = 3;
                break;
            case 9:
                sClassId = "korvaneGeoDatabase.ComplexJunctionFeature";
                break;
            case 10:
                sClassId = "korvaneGeoDatabase.ComplexEdgeFeature";
                lGeometryType = 3;
                break;
            case 11:
                return nullptr;
            default:
                sClassId = std::string();
                break;
            }
        }
        auto geometryField = [&] {
            gdb::Field field = gdb::Field::MakeShape(GeometryTypeOf(lGeometryType), bHasZ, bHasM,
                                                     pSpatialReference, sShapeName);
            if (field.geometryDef)
                field.geometryDef->gridSize = dGridSize;
            return field;
        };
        auto oidField = [&] {
            gdb::Field field = gdb::Field::MakeOid(sOIDName);
            field.aliasName = "object identifer";
            field.nullable = true;
            return field;
        };
        if (!pFields) {
            pFields = gdb::Fields();
            pFields->Add(geometryField());
            pFields->Add(oidField());
        }
        bool hasOid = false;
        bool hasGeometry = false;
        for (const auto& field : *pFields) {
            hasOid = hasOid || field.type == gdb::FieldType::OID;
            hasGeometry = hasGeometry || field.type == gdb::FieldType::Geometry;
        }
        if (!hasOid)
            pFields->Add(oidField());
        if (!hasGeometry)
            pFields->Add(geometryField());
        // The host takes the last geometry field as the shape field; the class keeps one.
        gdb::Fields fields;
        int lastGeometry = -1;
        for (int i = 0; i < pFields->Count(); ++i)
            if ((*pFields)[i].type == gdb::FieldType::Geometry)
                lastGeometry = i;
        for (int i = 0; i < pFields->Count(); ++i)
            if ((*pFields)[i].type != gdb::FieldType::Geometry || i == lastGeometry)
                fields.Add((*pFields)[i]);
        gdb::FeatureType featureType = gdb::FeatureType::Simple;
        if (lFeatureType == 7 || lFeatureType == 8 || lFeatureType == 9 || lFeatureType == 10)
            featureType = static_cast<gdb::FeatureType>(lFeatureType);
        return pWorkspace->CreateFeatureClass(sName, fields, featureType);
    } catch (...) {
        platform::ui::MsgBox(DescriptionOf(std::current_exception()),
                             platform::ui::kOkOnly + platform::ui::kInformation,
                             "CreateFeatureClass");
        return nullptr;
    }
}

void AddField(gdb::Table& pTable, const std::string& sName, bool bNullable, std::int32_t lType,
              std::int16_t iLength, std::int16_t iPrecision, std::int16_t iScale)
{
    try {
        gdb::Field field;
        field.name = sName;
        field.nullable = bNullable;
        field.type = static_cast<gdb::FieldType>(lType);
        field.length = iLength;
        if (iPrecision > 0)
            field.precision = iPrecision;
        if (iScale > 0)
            field.scale = iScale;
        pTable.AddField(field);
    } catch (...) {
        platform::ui::MsgBox("dbUtil.AddField: " + DescriptionOf(std::current_exception()));
    }
}

bool AddMissingAttributeFields(gdb::Table& pTarget, const gdb::Fields& pFields)
{
    try {
        std::string area = "SHAPE_AREA";
        std::string length = "SHAPE_LENGTH";
        const auto* featureClass = dynamic_cast<const gdb::FeatureClass*>(&pTarget);
        if (featureClass) {
            if (!featureClass->AreaFieldName().empty())
                area = Upper(featureClass->AreaFieldName());
            if (!featureClass->LengthFieldName().empty())
                length = Upper(featureClass->LengthFieldName());
        }
        for (const auto& field : pFields) {
            if (field.type == gdb::FieldType::OID || field.type == gdb::FieldType::Geometry)
                continue;
            if (featureClass && (Upper(field.name) == area || Upper(field.name) == length))
                continue;
            if (pTarget.FindField(field.name) < 0)
                pTarget.AddField(field);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SetFeatureShape(gdb::Row& pFeature, const geo::Geometry& pGeometry, std::string& sMsg)
{
    try {
        pFeature.SetShape(pGeometry);
        return true;
    } catch (...) {
        sMsg = "Set Shape: " + DescriptionOf(std::current_exception());
        return false;
    }
}

namespace
{

/// The smoothing of one run of vertices.
geo::Path SmoothPath(const geo::Path& points)
{
    geo::Path out;
    const std::size_t n = points.size();
    std::size_t i = 0;
    while (i < n) {
        out.push_back(points[i]);
        if (i == n - 1)
            break;
        const double zi = points[i].z;
        if (points[i + 1].z <= zi) {
            ++i;
            continue;
        }
        std::size_t h = n;
        geo::Point s = points[n - 1];
        for (std::size_t k = i + 2; k < n; ++k) {
            if (points[k].z < zi) {
                h = k;
                s = points[k];
                break;
            }
        }
        if (s.z > zi) {
            for (std::size_t k = i + 1; k < h; ++k) {
                geo::Point p = points[k];
                p.z = zi;
                out.push_back(p);
            }
        } else {
            std::vector<double> distance(h, 0.0);
            double d = 0.0;
            for (std::size_t k = i + 1; k < h; ++k) {
                d += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
                distance[k] = d;
            }
            const double total = distance[h - 1];
            for (std::size_t k = i + 1; k < h; ++k) {
                if (distance[k] == 0.0)
                    continue;
                geo::Point p = points[k];
                p.z = zi - distance[k] * (zi - s.z) / total;
                out.push_back(p);
            }
        }
        i = h;
    }
    return out;
}

} // namespace

bool SmoothZCurve(const geo::Geometry& p3DLine, geo::Geometry& pOutCurve, std::string& sMsg)
{
    try {
        std::vector<geo::Path> paths;
        for (const auto& part : p3DLine.Parts())
            paths.push_back(SmoothPath(part));
        geo::Geometry curve = geo::Geometry::MakePolyline(paths);
        curve.SetZAware(true);
        curve.SetSpatialReference(p3DLine.GetSpatialReference());
        pOutCurve = std::move(curve);
        return true;
    } catch (...) {
        sMsg += " \r\nSmoothZCurve error " + DescriptionOf(std::current_exception());
        return false;
    }
}

std::optional<geo::Geometry> PolygonToPolyline(const geo::Geometry& pPolygon)
{
    try {
        if (pPolygon.Type() != geo::GeometryType::Polygon)
            return std::nullopt;
        geo::Geometry line = geo::Geometry::MakePolyline(pPolygon.Parts());
        line.SetZAware(pPolygon.HasZ());
        line.SetSpatialReference(pPolygon.GetSpatialReference());
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<geo::Geometry> SplitPolygonRings(const geo::Geometry& pPolygon)
{
    return PolygonToPolyline(pPolygon);
}

std::optional<geo::Geometry> GetLongestPart(const geo::Geometry& pGeometry)
{
    try {
        if (pGeometry.PartCount() == 0)
            return std::nullopt;
        std::size_t best = 0;
        double bestLength = std::nearbyint(pGeometry.PartLength(0));
        for (std::size_t i = 1; i < pGeometry.PartCount(); ++i) {
            const double length = pGeometry.PartLength(i);
            if (length > bestLength) {
                best = i;
                bestLength = std::nearbyint(length);
            }
        }
        geo::Geometry part = geo::Geometry::MakePolyline({pGeometry.Part(best)});
        part.SetZAware(pGeometry.HasZ());
        part.SetSpatialReference(pGeometry.GetSpatialReference());
        return part;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

geo::Geometry SimplifyAtCoarseResolution(const geo::Geometry& pGeometry)
{
    return basin::common::SimplifyAtCoarseResolution(pGeometry);
}

std::optional<std::vector<std::int32_t>>
FindArrayRowsByValue(const std::vector<std::vector<Variant>>& vArray, const Variant& vValue,
                     std::int32_t lFirst, std::int32_t lLast)
{
    try {
        std::vector<std::int32_t> rows;
        for (std::int32_t i = lFirst; i <= lLast; ++i) {
            const auto& row = vArray.at(static_cast<std::size_t>(i));
            if (row.empty())
                continue;
            if (row[0].ToString() == vValue.ToString())
                rows.push_back(i);
        }
        return rows;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tools::shell::modQuellithFunctions
