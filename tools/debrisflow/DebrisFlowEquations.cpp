/*
 * Holds the arithmetic of two debris-flow methods as functions without state. ComputeStorm gives
 * discharge and probability from a burned basin and a rainfall intensity. The LA District method
 * is a chain: area to acres, acres to square miles, square miles to a class, class to an equation,
 * and the equation's V back to a result with the square miles.
 */
#include "tools/debrisflow/DebrisFlowEquations.h"

#include <cmath>

namespace tools::debrisflow
{
namespace
{

// The discharges' logarithm divides by 2.302585, the constant the method was fitted with, not by
// the exact natural logarithm of 10.
constexpr double kLn10AsFitted = 2.302585;

constexpr double kSquareFeetPerSquareMetre = 10.7639111056;
constexpr double kSquareFeetPerAcre = 43560;
constexpr double kFeetPerMile = 5280;
constexpr double kOutputFactor = 0.000600593;

// In the order of the terms in Evaluate: a for x1, b for the relief ratio, c for the acres, d for
// the fire factor, which is not put through a logarithm.
struct Coefficients {
    double a, b, c, d;
};

Coefficients CoefficientsOf(LaDistrictEquation equation)
{
    switch (equation) {
    case LaDistrictEquation::ByRainfall:
        return {0.65, 0.62, 0.18, 0.12};
    case LaDistrictEquation::ByPeakFlow10:
        return {0.85, 0.53, 0.04, 0.22};
    case LaDistrictEquation::ByPeakFlow25:
        return {0.88, 0.48, 0.06, 0.2};
    case LaDistrictEquation::ByPeakFlow50:
        return {0.94, 0.32, 0.14, 0.17};
    case LaDistrictEquation::ByPeakFlow200:
        return {1.02, 0.23, 0.16, 0.13};
    }
    return {0, 0, 0, 0};
}

} // namespace

double TotalBurnedArea(const BurnedBasin& basin)
{
    return basin.areaBurnedLow + basin.areaBurnedMod + basin.areaBurnedHigh;
}

StormResult ComputeStorm(const BurnedBasin& basin, double intensity)
{
    const double t = TotalBurnedArea(basin);
    // Dividing by t is why the basin needs burned area: with t = 0 this is 0 / 0 and the logarithm
    // below is infinite.
    const double r = (basin.areaBurnedHigh + basin.areaBurnedMod) / t;
    const double s = basin.slopePercent30 / 100;
    const double dischargeBase =
        0.55 * basin.slopePercent - 171 + 28.4 * std::log(t) / kLn10AsFitted;
    const double predictorBase =
        -29.693 + 10.697 * r - 9.875 * basin.sorting + 5.729 * basin.organicMatter -
        0.957 * basin.permeability + 9.351 * basin.drainage + 2.864 * s -
        8.335 * r * basin.organicMatter + 4.669 * basin.sorting * basin.drainage;

    StormResult result;
    result.discharge = 3.61111 * intensity + dischargeBase;
    // The steep share s weakens the effect of intensity: at s = 0.3 each mm/hour adds 0.208 -
    // 0.0522 = 0.1558.
    const double x = predictorBase + 0.208 * intensity - 0.174 * intensity * s;
    // The logistic function maps x to 0..1, with x = 0 giving 0.5.
    result.probability = std::exp(x) / (1 + std::exp(x));
    return result;
}

std::optional<double> Evaluate(LaDistrictEquation equation, double x1, double reliefRatio,
                               double acres, double fireFactor)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(x1 > 0) || !(reliefRatio > 0) || !(acres > 0) || !std::isfinite(fireFactor)) {
        return std::nullopt;
    }
    const Coefficients k = CoefficientsOf(equation);
    const double exponent = k.a * std::log10(x1) + k.b * std::log10(reliefRatio) +
                            k.c * std::log10(acres) + k.d * fireFactor;
    const double v = std::pow(10.0, exponent);
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<int> AreaClass(double squareMiles)
{
    // The lower bound is exclusive and the upper bounds inclusive: 0.1 has no class, 3 is class 1,
    // and 3.01 is class 2. NaN has none.
    if (!(squareMiles > 0.1) || squareMiles > 200) {
        return std::nullopt;
    }
    if (squareMiles <= 3) {
        return 1;
    }
    if (squareMiles <= 10) {
        return 2;
    }
    if (squareMiles <= 25) {
        return 3;
    }
    if (squareMiles <= 50) {
        return 4;
    }
    return 5;
}

LaDistrictEquation EquationOfClass(int areaClass, bool rainfallPresent)
{
    switch (areaClass) {
    case 1:
        return rainfallPresent ? LaDistrictEquation::ByRainfall : LaDistrictEquation::ByPeakFlow10;
    case 2:
        return LaDistrictEquation::ByPeakFlow10;
    case 3:
        return LaDistrictEquation::ByPeakFlow25;
    case 4:
        return LaDistrictEquation::ByPeakFlow50;
    // Takes class 5 and any number outside 1 to 5, so the range must be checked by AreaClass
    // first.
    default:
        return LaDistrictEquation::ByPeakFlow200;
    }
}

double AcresOfArea(double squareMapUnits, double metresPerUnit)
{
    return squareMapUnits * metresPerUnit * metresPerUnit * kSquareFeetPerSquareMetre /
           kSquareFeetPerAcre;
}

double SquareMilesOfAcres(double acres)
{
    // Amounts to dividing by 640: 988.4216 acres are 1.544409 square miles.
    return acres * kSquareFeetPerAcre / kFeetPerMile / kFeetPerMile;
}

double LaDistrictResult(double v, double squareMiles) { return v * squareMiles * kOutputFactor; }

} // namespace tools::debrisflow
