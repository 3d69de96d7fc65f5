#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

/// The flow path parameters of longest flow paths, from an elevation grid sampled under a 2D
/// line or from the Z values of a 3D line: the length in miles, the overall and the 10-85 slopes
/// in feet per mile and feet per foot, the four elevations in metres, and the 10 % and 85 %
/// points of each path.
namespace tools::watershed::modFlowPathParams
{

/// The elevations a path's values come from, in metres (nothing where there is none).
struct PathElevations {
    std::optional<double> up, down, at10, at85;
};

/// The nine values of a path; nothing where an elevation they use is missing.
struct PathValues {
    double lengthMi = 0.0;
    std::optional<double> slopeFeetPerMile, slope1085FeetPerMile, slope, slope1085;
    PathElevations elevations;
};

inline constexpr double kFeetPerMetre = 3.281;
inline constexpr double kMetresPerMile = 1609.0;

/// The values of a path of that length in metres (above 0).
PathValues ComputePathValues(double lengthMetres, const PathElevations& elevations);

/// Where a run takes the elevations.
enum class ElevationSource {
    Grid, ///< the grid RawDEM under a 2D line (LongestFlowPath)
    Line  ///< the Z values of a 3D line (LongestFlowPath3D)
};

/// The layer request of a run: the path layer, the grid for ElevationSource::Grid, the points;
/// the path fields with the decimals of their source, then the four point fields.
shell::LayerRequest Request(ElevationSource source);

/// The worker of both commands: 0 after the last path, 20000 on a cancel, 20003 on a failed
/// check, else the number of the error that stopped the run. A failed or cancelled run keeps
/// nothing of what it wrote.
std::int32_t Worker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                    const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                    ElevationSource source);

} // namespace tools::watershed::modFlowPathParams
