#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

/// Surface derivatives of an elevation grid.
///
/// All three use the gradient of Horn's 3x3 weighted finite differences:
/// Horn (1981), "Hill shading and the reflectance map", Proceedings of the IEEE 69(1), 14-47,
/// doi:10.1109/PROC.1981.11918.
/// A neighbour that is NoData or beyond the grid's edge takes the centre cell's value, so edge
/// cells and cells next to NoData keep a value (computed from the neighbours that exist). NoData
/// cells stay NoData. Elevations are multiplied by zFactor before the gradient is taken; the
/// cell width and height are in map units, or in metres on the ellipsoid for a geographic grid
/// (each row's, see CellMetrics). The input is read on the environment's lattice, and the
/// environment's mask makes cells NoData.
namespace platform::analysis
{

enum class SlopeUnit { Degrees, PercentRise };

/// Slope in degrees (0..90) or percent rise (100 x rise / run); Float32, NoData the lowest float.
raster::Grid<float> Slope(const GridRef& surface, SlopeUnit unit = SlopeUnit::Degrees,
                          double zFactor = 1.0,
                          const AnalysisEnvironment& env = DefaultEnvironment());

/// The direction the slope faces (of steepest descent) in degrees clockwise from north, in
/// [0, 360); -1 on flat cells. Float32, NoData the lowest float.
raster::Grid<float> Aspect(const GridRef& surface,
                           const AnalysisEnvironment& env = DefaultEnvironment());

/// Illumination of the surface by a light source at `azimuth` (degrees clockwise from north)
/// and `altitude` (degrees above the horizon), without cast shadows: 255 x the cosine of the
/// angle between the surface normal and the light, 0 where the surface faces away, rounded to
/// the nearest integer. Int32 cells in 0..255, NoData the lowest Int32.
raster::Grid<std::int32_t> Hillshade(const GridRef& surface, double azimuth = 315.0,
                                     double altitude = 45.0, double zFactor = 1.0,
                                     const AnalysisEnvironment& env = DefaultEnvironment());

/// Total curvature of the surface fitted to the 3x3 window, after Zevenbergen & Thorne (1987),
/// "Quantitative analysis of land surface topography", Earth Surface Processes and Landforms
/// 12, 47-56, doi:10.1002/esp.3290120107: -200 x (D + E) with D and E the second derivatives
/// along x and y, in hundredths of z-units per map unit squared. Positive where the surface is
/// convex (ridges), negative where concave (valleys). Float32; same edge and NoData rule as
/// above (a Horn gradient is not used here).
raster::Grid<float> Curvature(const GridRef& surface, double zFactor = 1.0,
                              const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
