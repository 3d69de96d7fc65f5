#pragma once

#include "basin/common/Curve3D.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"

#include <string>

namespace framework
{
class QvLayer;
}
namespace platform::gdb
{
class Row;
}
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host

/// The 3D longest-flow-path procedures the two traced 10-85 operations share: draping a path on
/// the elevation model, levelling its uphill steps, the 10 and 85 percent points and slopes, and
/// storing the path and its two points. None shows a message; each returns a flag (and, where it
/// has one, a message for its caller).
namespace basin::params::modQuellithFunctions
{

/// The names of the two slope points.
inline constexpr const char* k10PointName = "10PNT";
inline constexpr const char* k85PointName = "85PNT";

/// Samples the elevation model along a 2D line from its from-point to its to-point: the
/// from-point, one point per cell the line crosses (half a cell, then a whole cell apart, left
/// out in the cells of a part's ends) and each part's to-point, with Z = cell value x the Z
/// factor. A point off the model is left out. A point on a NoData cell takes the elevation of
/// the nearest valid sample along the line and sMsg says so (a profile never drops to 0); with
/// no valid cell along the whole line the result is false. sMsg holds the last note (the Z-unit
/// note when nothing else happened).
bool Create3DCurve(const platform::geometry::Geometry& pLine,
                   const platform::host::Layer& pDEMLayer, platform::geometry::Geometry& pLine3D,
                   std::string& sMsg);

// The cell test of the sampling, in the library the tool library links too.
using basin::common::CheckSameCell;

/// The profile with its uphill steps removed: a rise that comes down below its start again is
/// replaced by a linear descent (by planar distance) to the first lower point, a rise that never
/// does is levelled at its start. One path, in the input's vertex order. False with
/// " \r\nSmoothZCurve error <description>" appended to sMsg on failure.
bool SmoothZCurve(const platform::geometry::Geometry& pLine3D, platform::geometry::Geometry& pOut,
                  std::string& sMsg);

/// The 10 percent point (0.9 of the length from the upstream end, that is 10 % from the outlet)
/// and the 85 percent point (0.15 from the upstream end) with their elevations, the elevations
/// of both ends, the slope (Elev85 - Elev10) / L and the 10-85 slope, that difference over 75 %
/// of L. False, with only elevations and points set, for a line of length 0.
bool Compute1085Slope(const platform::geometry::Geometry& pLine3D, double& Elev10, double& Elev85,
                      double& ElevDS, double& ElevUP, double& Slp, double& Slp1085,
                      platform::geometry::Point& Pnt10, platform::geometry::Point& Pnt85);

/// Replaces the watershed's feature in the flow-path class of the layer definition (fields by
/// the tags DRAINID, Slp1085, Slp, ElevUP, ElevDS, Elev10, Elev85): the old features of the
/// watershed's NERINID go, a new one gets the path as its shape (nothing without a path), the
/// identifier, a unique identifier of its own and the values, all in one transaction.
/// vDrainID receives the identifier. False on failure, also for a watershed without the field
/// NERINID or a class without the DRAINID field (its features could never be replaced); sMsg
/// "Set Shape: <description>" when the path cannot be the shape, the failure's description
/// otherwise.
bool StoreLFPathFeature(const platform::geometry::Geometry* pLine3D, framework::QvLayer& pLayer,
                        const platform::gdb::Row& pWshFeature, double Elev10, double Elev85,
                        double ElevDS, double ElevUP, double Slp, double Slp1085,
                        platform::com::Variant& vDrainID, std::string& sMsg,
                        const platform::host::Application* pApp = nullptr);

/// Replaces the watershed's two slope points in the class of the layer definition (fields by
/// the tags Name, DrainID, Elev): "10PNT" at Pnt10 with Elev10 and "85PNT" at Pnt85 with
/// Elev85, each with a unique identifier of its own, in one transaction. Earlier points are
/// removed only for an identifier that is not null; points without coordinates (NaN, a
/// watershed without a path) only remove them. False on failure, also for a class without the
/// DrainID field; why, when given, receives the failure's description.
bool Store1085Points(framework::QvLayer& pLayer, const platform::com::Variant& vDrainID,
                     double Elev10, double Elev85, const platform::geometry::Point& Pnt10,
                     const platform::geometry::Point& Pnt85,
                     const platform::host::Application* pApp = nullptr, std::string* why = nullptr);

/// Gives an output definition of the tag "LongestFlowPath3D" or "Slp1085Point" the fields
/// StoreLFPathFeature or Store1085Points write into its class, each it does not define yet
/// (created when missing), so that a class made for it can take what they store. Other
/// definitions are left as they are.
void AddWrittenFields(framework::QvLayer& definition);

/// Sets the feature's shape; false with sMsg "Set Shape: <description>" on failure.
bool SetFeatureShape(platform::gdb::Row& pFeature, const platform::geometry::Geometry& pGeometry,
                     std::string& sMsg);

} // namespace basin::params::modQuellithFunctions
