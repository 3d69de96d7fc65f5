/*
 * Turns a requested unit code and a spatial reference into multipliers for lengths, areas and
 * elevations, and checks that a DEM and a zone class have usable references. One factor takes map
 * units to the output unit; a second, the Z factor, takes Z units to map units, so elevations need
 * the product of both. The dataset overload and the Z-factor query first parse the raster's WKT,
 * and a geographic or absent reference gives no metres per map unit. Problems come back as text in
 * the optional message arguments, not as exceptions.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/UnitConvertor.h"
#include "framework/ProgWorkMgr.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/geometry/SpatialReference.h"

#include <cmath>

namespace basin::params
{

namespace
{

constexpr const char* kZUnitNotSet = "Z-unit is not set: XY coordinate is used as Z-unit ";

// Metres per map unit of a coordinate system whose unit is a length; nothing for a geographic
// system (its unit is an angle, which no constant turns into a distance) and for none.
std::optional<double> MetresPerMapUnit(const platform::geometry::SpatialReference* reference)
{
    if (!reference || !reference->IsProjected())
        return std::nullopt;
    return reference->MetresPerUnit();
}

// Metres into the requested unit, for the length, area and slope codes; nothing for others.
std::optional<double> OutputMultiplier(const std::string& unit, bool areasOnly)
{
    // Each factor is linear, even for area codes: an area needs it squared. HECTARE gives 0.01,
    // and 0.01 x 0.01 = 0.0001 hectares per square metre; ACRE takes a square root for the same
    // reason.
    const UnitConvertor convertor;
    const std::string code = Upper(Trim(unit));
    if (code == "KM2" || (!areasOnly && code == "KM"))
        return convertor.Meter2OtherUnit(KM);
    if (code == "M2" || (!areasOnly && code == "M"))
        return 1.0;
    if (code == "HECTARE")
        return 0.01;
    if (code == "MI2" || (!areasOnly && code == "MI"))
        return convertor.Meter2OtherUnit(Mile);
    if (code == "FT2" || (!areasOnly && code == "FT"))
        return convertor.Meter2OtherUnit(Foot);
    if (code == "ACRE")
        return std::pow(0.0002471, 0.5);
    if (!areasOnly && code == "FT/MI")
        return 5280.0;
    if (!areasOnly && code == "M/KM")
        return 1000.0;
    return std::nullopt;
}

void Note(std::string* text, const std::string& line)
{
    // A null target means the caller did not ask for the text.
    if (text)
        AppendLine(*text, line);
}

} // namespace

// An empty WKT and one that fails to parse give the same empty result, so callers have a single
// "no reference" case to handle.
std::optional<platform::geometry::SpatialReference>
ReferenceOf(const platform::raster::RasterDataset& raster)
{
    const std::string& wkt = raster.GetSpatialReference().wkt;
    if (wkt.empty())
        return std::nullopt;
    try {
        return platform::geometry::SpatialReference::FromWkt(wkt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ExtractParams::GetDatasetLinearUnitConv(const platform::geometry::SpatialReference* reference,
                                             const std::string& sOutUnit, double& dMapUnit2OutUnit,
                                             double* zFactor, std::string* sMsg,
                                             std::string* sZUnitMsg)
{
    // The outputs are reset before the first return, so no path leaves a caller with values or
    // messages from an earlier call.
    double z = 1.0;
    dMapUnit2OutUnit = 1.0;
    if (sMsg)
        sMsg->clear();
    if (sZUnitMsg)
        sZUnitMsg->clear();
    if (zFactor)
        *zFactor = 1.0;
    if (sOutUnit.empty())
        return true;

    const std::optional<double> metres = MetresPerMapUnit(reference);
    const std::optional<double> zMetres =
        reference ? reference->ZMetresPerUnit() : std::optional<double>();
    // With no reference at all this note stays empty; the XY message below covers that case.
    if (!zMetres && reference) {
        if (sZUnitMsg)
            *sZUnitMsg = kZUnitNotSet;
    }
    const std::optional<double> multiplier = OutputMultiplier(sOutUnit, false);
    if (!metres) {
        // The map unit is no length: lengths and areas stay as they are. Elevations with a
        // known Z unit are still converted, through the Z factor alone.
        Note(sMsg, "XY coordinate unit is not set ");
        if (zMetres && multiplier)
            z = *zMetres * *multiplier;
        if (zFactor)
            *zFactor = z;
        return false;
    }
    // The Z unit in map units, so that the map-unit factor times it converts a Z value: with
    // feet horizontally and metres vertically the product is metres per Z unit times the
    // output multiplier, never the horizontal factor applied to vertical values.
    if (zMetres)
        z = *zMetres / *metres;
    // Written before the unit code is checked, so an unknown code still yields the Z-to-map ratio
    // while the map factor stays 1.0.
    if (zFactor)
        *zFactor = z;
    if (!multiplier) {
        Note(sMsg, "Conversion to unit \"" + sOutUnit + "\" is not handled by the program.");
        return false;
    }
    // For US survey feet across, metres up and FT: 0.3048 x 3.281 is about 1.00005 here, the Z
    // factor is about 3.2808, and their product is 3.281 feet per metre of elevation.
    dMapUnit2OutUnit = *metres * *multiplier;
    return true;
}

bool ExtractParams::GetDatasetLinearUnitConv(const platform::raster::RasterDataset& pDataset,
                                             const std::string& sOutUnit, double& dMapUnit2OutUnit,
                                             double* zFactor, std::string* sMsg,
                                             std::string* sZUnitMsg)
{
    const auto reference = ReferenceOf(pDataset);
    // The pointer refers to the local optional and is valid only during this call.
    return GetDatasetLinearUnitConv(reference ? &*reference : nullptr, sOutUnit, dMapUnit2OutUnit,
                                    zFactor, sMsg, sZUnitMsg);
}

bool ExtractParams::GetLinearUnitConv(const platform::geometry::Geometry* pPolygon,
                                      const std::string& sOutUnit, double& dUnitConv)
{
    // Both early returns come before dUnitConv is written, so the caller's own starting value
    // survives them.
    if (sOutUnit.empty())
        return false;
    if (!pPolygon)
        return false;
    const std::optional<double> metres = MetresPerMapUnit(pPolygon->GetSpatialReference().get());
    // Only area codes count here: M2 yields a scale, whereas M yields none and leads to the 1.0
    // fallback.
    const std::optional<double> multiplier = OutputMultiplier(sOutUnit, true);
    dUnitConv = (metres && multiplier) ? *metres * *multiplier : 1.0;
    return false;
}

// Returns true on every path; a missing dataset, reference or Z unit shows only as a factor of
// 1.0, and just the missing Z unit sets the message.
bool ExtractParams::GetDatasetZFactor(const platform::raster::RasterDataset* pDataset,
                                      double& zFactor, std::string* sZUnitMsg)
{
    zFactor = 1.0;
    if (sZUnitMsg)
        sZUnitMsg->clear();
    if (!pDataset)
        return true;
    const auto reference = ReferenceOf(*pDataset);
    if (!reference)
        return true;
    const auto zMetres = reference->ZMetresPerUnit();
    if (!zMetres) {
        if (sZUnitMsg)
            *sZUnitMsg = kZUnitNotSet;
        return true;
    }
    const auto metres = MetresPerMapUnit(&*reference);
    // Metres over US survey feet give 3937/1200, about 3.2808 map units per Z unit. Without a map
    // length the factor is plain metres per Z unit.
    zFactor = metres ? *zMetres / *metres : *zMetres;
    return true;
}

bool ExtractParams::CheckSpatialReference(const platform::raster::RasterDataset* pDEMDataset,
                                          const platform::gdb::FeatureClass* pZoneDataset,
                                          double& zFactor, double& dUnit2Miles, std::string& StrErr,
                                          framework::QvProgWorkMgr* pProgmgr)
{
    zFactor = 1.0;
    bool result = true;
    const auto demReference = pDEMDataset ? ReferenceOf(*pDEMDataset)
                                          : std::optional<platform::geometry::SpatialReference>();
    // A null DEM is treated like one without a reference, with an empty name in the message.
    if (!demReference) {
        const std::string name = pDEMDataset ? pDEMDataset->Name() : std::string();
        StrErr = "Spatial Reference of the DEM: " + name + " is not found.";
        StrErr += "\r\nZUnits of DEM: " + name + " is not found.";
        result = false;
    } else {
        GetDatasetZFactor(pDEMDataset, zFactor);
        if (pProgmgr && pProgmgr->iProgDebug() == 1)
            Diagnose(*pProgmgr,
                     "zConvertUnit=" + NumberText(zFactor) + "\r\nSpatialReference for DEM:\r\n" +
                         demReference->Wkt(),
                     "CheckSpatialReference");
    }
    if (!pZoneDataset) {
        result = true;
    } else {
        // -1.0 marks "no length unit" and is tested below; a real factor is positive. Without a
        // zone class dUnit2Miles is not written.
        dUnit2Miles = -1.0;
        const auto reference = pZoneDataset->GetSpatialReference();
        // Miles per metre times metres per map unit: for US survey feet 0.0006214 x 0.3048, about
        // 0.000189.
        if (const auto metres = MetresPerMapUnit(reference.get()))
            dUnit2Miles = UnitConvertor().Meter2OtherUnit(Mile) * *metres;
        if (pProgmgr && pProgmgr->iProgDebug() == 1)
            Diagnose(*pProgmgr,
                     "dUnit2Miles=" + NumberText(dUnit2Miles) +
                         "\r\nSpatialReference for Polygon:\r\n" +
                         (reference ? reference->Wkt() : std::string()),
                     "CheckSpatialReference");
        if (dUnit2Miles == -1.0) {
            StrErr += "\r\nXY coordinate unit for " + pZoneDataset->Name() + " is not set.";
            result = false;
        }
    }
    // Added after both checks, so the advice appears once even when the DEM and the zones both
    // fail.
    if (!StrErr.empty())
        StrErr += "\r\nPlease set the spatial reference(s) before continuing.";
    return result;
}

} // namespace basin::params
