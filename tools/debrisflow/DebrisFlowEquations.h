#pragma once

#include <array>
#include <optional>

namespace tools::debrisflow
{

/// The nine parameters of a burned basin that Debris Flow Parameters writes: the burned areas by
/// severity (square metres), the soil means and the slope measures.
struct BurnedBasin {
    double areaBurnedLow = 0;  // L
    double areaBurnedMod = 0;  // M
    double areaBurnedHigh = 0; // H
    double sorting = 0;        // S
    double organicMatter = 0;  // OM
    double permeability = 0;   // PM
    double drainage = 0;       // D
    double slopePercent = 0;   // SP, the mean slope
    double slopePercent30 = 0; // S30, the share of the basin sloping 30 per cent or more
};

/// What one storm gives a basin: the peak discharge (cubic metres per second) and the
/// probability of a debris flow (0 to 1).
struct StormResult {
    double discharge = 0;
    double probability = 0;
};

/// The storms in the order their fields are written: 25, 10, 5 and 2 years.
inline constexpr std::array<int, 4> kStormYears = {25, 10, 5, 2};

/// Cubic feet per cubic metre as the discharges are converted (35.314, not 35.3147).
inline constexpr double kCubicFeetPerCubicMetre = 35.314;

/// The total burned area T = L + M + H.
double TotalBurnedArea(const BurnedBasin& basin);

/// The discharge and probability of the basin in a storm of the intensity (mm/hour). Defined for
/// a basin with T > 0; a basin without burned area gets zeros from its caller.
StormResult ComputeStorm(const BurnedBasin& basin, double intensity);

/// The five equations of the LA District method: V = 10^(a log10 x1 + b log10 x2 + c log10 x3 +
/// d FF), x1 the rainfall or the peak flow, x2 the relief ratio, x3 the area in acres, FF the
/// fire factor. No value when a logarithm is not defined or V overflows.
enum class LaDistrictEquation {
    ByRainfall,
    ByPeakFlow10,
    ByPeakFlow25,
    ByPeakFlow50,
    ByPeakFlow200,
};

std::optional<double> Evaluate(LaDistrictEquation equation, double x1, double reliefRatio,
                               double acres, double fireFactor);

/// The area class of a basin of A square miles (1 to 5), or none outside 0.1 < A <= 200.
std::optional<int> AreaClass(double squareMiles);

/// The equation of a class: the rainfall one in class 1 when the rainfall is present.
LaDistrictEquation EquationOfClass(int areaClass, bool rainfallPresent);

/// Square map units to acres and acres to square miles, with f metres per map unit.
double AcresOfArea(double squareMapUnits, double metresPerUnit);
double SquareMilesOfAcres(double acres);

/// The debris flow of a basin from V and its area: V x A x 0.000600593.
double LaDistrictResult(double v, double squareMiles);

} // namespace tools::debrisflow
