#pragma once

#include <string>

namespace platform::testkit
{

/// GEOS's own verdict on a geometry given as WKT, as another program would judge it: "Valid
/// Geometry", or the reason and place ("Ring Self-intersection[3 4]").
std::string GeosValidity(const std::string& wkt);

/// The area GEOS measures for a geometry given as WKT.
double GeosArea(const std::string& wkt);

} // namespace platform::testkit
