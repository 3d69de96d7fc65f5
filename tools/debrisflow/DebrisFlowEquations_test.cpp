// The debris-flow equations against values computed by hand.
#include "tools/debrisflow/DebrisFlowEquations.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tools::debrisflow
{
namespace
{

// Chosen for round terms: the total is 1e6, whose decimal logarithm is 6, the moderate and high
// share is 0.8, and the steep share is 0.3.
BurnedBasin SampleBasin()
{
    BurnedBasin basin;
    basin.areaBurnedLow = 200'000;
    basin.areaBurnedMod = 300'000;
    basin.areaBurnedHigh = 500'000;
    basin.sorting = 1.0;
    basin.organicMatter = 3.0;
    basin.permeability = 2.0;
    basin.drainage = 2.0;
    basin.slopePercent = 40;
    basin.slopePercent30 = 30;
    return basin;
}

TEST(DebrisFlowStorm, DischargeAndProbabilityOfTheTwentyFiveAndTwoYearStorms)
{
    const BurnedBasin basin = SampleBasin();
    EXPECT_DOUBLE_EQ(TotalBurnedArea(basin), 1e6);

    const StormResult q25 = ComputeStorm(basin, 40);
    // 0.55 x 40 - 171 + 28.4 x 6 = 21.4, and 3.61111 x 40 adds 144.4444.
    EXPECT_NEAR(q25.discharge, 165.8444, 1e-4);
    // The predictor is -6.8422 before the intensity terms and -0.6102 with them.
    EXPECT_NEAR(q25.probability, 0.352014, 1e-6);
    // Tight enough to tell the factors apart: 35.3147 would give about 0.116 more.
    EXPECT_NEAR(q25.discharge * kCubicFeetPerCubicMetre, 5856.629, 1e-3);

    const StormResult q2 = ComputeStorm(basin, 5);
    EXPECT_NEAR(q2.discharge, 39.4556, 1e-4);
    EXPECT_NEAR(q2.probability, 0.0023215, 1e-7);
}

TEST(DebrisFlowStorm, ABasinBurnedOnlyAtLowSeverityWithoutSoilTakesTheConstantAlone)
{
    BurnedBasin basin;
    // Some burned area is needed to keep the ratio and the logarithm defined; being all low
    // severity, it makes the ratio 0.
    basin.areaBurnedLow = 1000;
    const StormResult result = ComputeStorm(basin, 0);
    // 28.4 x ln(1000) / 2.302585 - 171: the discharge is negative, and the predictor is the
    // constant -29.693.
    EXPECT_NEAR(result.discharge, -85.8, 1e-3);
    EXPECT_NEAR(result.probability, 1.27e-13, 0.005e-13);
}

TEST(LaDistrict, AreasEquationsAndResultsOfSquareBasins)
{
    struct Case {
        double side; // metres
        double x1;
        bool rainfall;
        double relief, fireFactor;
        double acres, squareMiles, v, result;
    };
    // The first two cases are one basin of class 1 with and without rainfall, which switches the
    // equation. The third, at 6.18 square miles, is class 2 and uses the ten-year peak flow
    // equation again.
    const Case cases[] = {
        {2000, 1.5, true, 500, 3, 988.4216, 1.544409, 486.3068, 0.451079},
        {2000, 800, false, 500, 3, 988.4216, 1.544409, 47'629.75, 44.1795},
        {4000, 2500, false, 300, 4, 3953.686, 6.177635, 167'881.7, 622.882},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1);
        const double acres = AcresOfArea(c.side * c.side, 1.0);
        const double miles = SquareMilesOfAcres(acres);
        EXPECT_NEAR(acres, c.acres, 1e-3);
        EXPECT_NEAR(miles, c.squareMiles, 1e-6);
        const auto areaClass = AreaClass(miles);
        ASSERT_TRUE(areaClass);
        const auto v =
            Evaluate(EquationOfClass(*areaClass, c.rainfall), c.x1, c.relief, acres, c.fireFactor);
        ASSERT_TRUE(v);
        // The tolerance is relative because v runs from about 486 to 167,882.
        EXPECT_NEAR(*v, c.v, c.v * 1e-6);
        EXPECT_NEAR(LaDistrictResult(*v, miles), c.result, c.result * 1e-5);
    }
    // A basin of 2 km square in feet: f = 0.3048 metres per foot.
    EXPECT_NEAR(AcresOfArea(2000 / 0.3048 * 2000 / 0.3048, 0.3048), 988.4216, 1e-3);
}

TEST(LaDistrict, PeakFlowEquationOfTenYearsWithoutFireFactor)
{
    const auto v = Evaluate(LaDistrictEquation::ByPeakFlow10, 100, 100, 1000, 0);
    ASSERT_TRUE(v);
    // 0.85 x 2 + 0.53 x 2 + 0.04 x 3 = 2.88.
    EXPECT_NEAR(*v, std::pow(10.0, 2.88), 1e-9);
}

TEST(LaDistrict, ClassesAndTheirBounds)
{
    struct Case {
        double squareMiles;
        std::optional<int> areaClass;
    };
    // Each upper bound belongs to the class it closes, and 0.1 itself lies outside while a value
    // just above it is class 1.
    const Case cases[] = {
        {0.1, std::nullopt}, {0.1000001, 1}, {3, 1}, {10, 2}, {25, 3}, {50, 4}, {200, 5},
        {250, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(AreaClass(c.squareMiles), c.areaClass) << c.squareMiles;
    }
    EXPECT_EQ(EquationOfClass(1, true), LaDistrictEquation::ByRainfall);
    EXPECT_EQ(EquationOfClass(1, false), LaDistrictEquation::ByPeakFlow10);
    // Rainfall is present here and in class 5, yet it changes the equation in class 1 alone.
    EXPECT_EQ(EquationOfClass(3, true), LaDistrictEquation::ByPeakFlow25);
    EXPECT_EQ(EquationOfClass(5, true), LaDistrictEquation::ByPeakFlow200);
}

TEST(LaDistrict, EquationsFailOnValuesWithoutALogarithmButNotOnAZeroFireFactor)
{
    EXPECT_FALSE(Evaluate(LaDistrictEquation::ByPeakFlow10, 0, 100, 1000, 1));
    EXPECT_FALSE(Evaluate(LaDistrictEquation::ByPeakFlow10, 100, -1, 1000, 1));
    EXPECT_FALSE(Evaluate(LaDistrictEquation::ByRainfall, 1, 1, 0, 1));
    // All inputs pass the checks, but the exponent is 306 + 69 + 48 + 130 = 553, beyond the range
    // of a double, so V overflows.
    EXPECT_FALSE(Evaluate(LaDistrictEquation::ByPeakFlow200, 1e300, 1e300, 1e300, 1e3));
    // A negative fire factor just lowers the exponent, here from 2.88 to 2.44.
    EXPECT_TRUE(Evaluate(LaDistrictEquation::ByPeakFlow10, 100, 100, 1000, -2));
}

} // namespace
} // namespace tools::debrisflow
