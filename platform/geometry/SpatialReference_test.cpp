/*
 * Checks SpatialReference against OGR's real EPSG database: kinds and units, refused input, the
 * storage domain, the area of use and compound systems. Several cases feed a reference's own text
 * back through FromWkt, because that text is what gets stored and must carry the same system.
 */
#include "platform/com/Error.h"
#include "platform/geometry/SpatialReference.h"

#include <gtest/gtest.h>

namespace platform::geometry
{
namespace
{

TEST(SpatialReference, ReadsKindAndUnitsOfKnownSystems)
{
    struct Case {
        int epsg;
        SpatialReferenceKind kind;
        std::string unit;
        double factor;
    };
    // The factor is metres per unit for projected systems and radians per unit for the geographic
    // one: a US survey foot is 1200 / 3937 m, a degree is pi / 180.
    const Case cases[] = {
        {32633, SpatialReferenceKind::Projected, "metre", 1.0},
        {2263, SpatialReferenceKind::Projected, "US survey foot", 0.3048006096012192},
        {4326, SpatialReferenceKind::Geographic, "degree", 0.0174532925199433},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epsg);
        const SpatialReference sr = SpatialReference::FromEpsg(c.epsg);
        EXPECT_EQ(sr.Kind(), c.kind);
        EXPECT_EQ(sr.UnitName(), c.unit);
        EXPECT_NEAR(sr.UnitFactor(), c.factor, 1e-12);
        EXPECT_EQ(sr.Epsg(), c.epsg);
        EXPECT_TRUE(SpatialReference::FromWkt(sr.Wkt()).IsSameSystem(sr));
    }
    // A degree has no fixed length in metres, so asking for one must throw rather than return the
    // radian factor.
    EXPECT_THROW(SpatialReference::FromEpsg(4326).MetresPerUnit(), platform::Error);
}

TEST(SpatialReference, UnknownAndBadInput)
{
    const SpatialReference unknown = SpatialReference::FromWkt("");
    EXPECT_EQ(unknown.Kind(), SpatialReferenceKind::Unknown);
    EXPECT_EQ(unknown.MetresPerUnit(), 1.0);
    EXPECT_EQ(unknown.Name(), "Unknown");
    // Caught by hand because the wording is checked too. The code is positive, so it passes the
    // range test in FromEpsg and is refused by the database lookup.
    try {
        SpatialReference::FromEpsg(999999);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "EPSG code 999999 is not a known coordinate system.");
    }
    EXPECT_THROW(SpatialReference::FromWkt("not a system"), platform::Error);
}

TEST(SpatialReference, DomainSetFromARectangleCoversIt)
{
    SpatialReference sr = SpatialReference::FromEpsg(32633);
    // The longer side, 4000, sets the step, so the X range is met on both ends while the Y range
    // of 1000 is covered with room to spare.
    sr.SetDomain(1000, 5000, 2000, 3000);
    const Envelope domain = sr.Domain();
    EXPECT_DOUBLE_EQ(domain.xMin, 1000);
    EXPECT_DOUBLE_EQ(domain.yMin, 2000);
    EXPECT_NEAR(domain.xMax, 5000, 1e-6);
    EXPECT_NEAR(sr.XYResolution(), 4000 / 2147483646.0, 1e-15);
    // The first call has its X minimum above its maximum; the next one passes zero units, which
    // would leave no resolution.
    EXPECT_THROW(sr.SetDomain(5, 1, 0, 1), platform::Error);
    EXPECT_THROW(sr.SetFalseOriginAndUnits(0, 0, 0), platform::Error);
}

TEST(SpatialReference, TheAreaOfUseIsInTheSystemsOwnCoordinates)
{
    // UTM zone 13 N is meant for 108 to 102 degrees west, from the equator to 84 north: on the
    // equator 3 degrees from the central meridian lie 333 978.56 m off the false easting, and
    // 84 north on the central meridian at 9 329 005.18 m.
    const auto utm = SpatialReference::FromEpsg(32613).AreaOfUse();
    ASSERT_TRUE(utm);
    EXPECT_NEAR(utm->xMin, 500000 - 333978.56, 1.0);
    EXPECT_NEAR(utm->xMax, 500000 + 333978.56, 1.0);
    EXPECT_NEAR(utm->yMin, 0, 1e-6);
    EXPECT_NEAR(utm->yMax, 9329005.18, 1.0);
    const auto world = SpatialReference::FromEpsg(4326).AreaOfUse();
    ASSERT_TRUE(world);
    EXPECT_EQ(*world, (Envelope{-180, -90, 180, 90}));
    EXPECT_FALSE(SpatialReference::Unknown().AreaOfUse());
}

TEST(SpatialReference, CompoundSystemsGiveTheUnitsOfBothParts)
{
    struct Case {
        const char* text;
        double metresPerUnit;
        std::optional<double> zMetresPerUnit;
    };
    // Metre and foot are paired in each combination, so a reader that took the vertical unit from
    // the horizontal part, or the reverse, would fail. The first case has no vertical part and
    // must report no Z unit.
    const Case cases[] = {
        {"EPSG:32613", 1.0, std::nullopt},
        {"EPSG:32613+5703", 1.0, 1.0},
        {"EPSG:2232+6360", 0.3048006096012192, 0.3048006096012192},
        {"EPSG:2232+5703", 0.3048006096012192, 1.0},
        {"EPSG:32613+6360", 1.0, 0.3048006096012192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reference = SpatialReference::FromWkt(c.text);
        EXPECT_TRUE(reference.IsProjected());
        EXPECT_NEAR(reference.MetresPerUnit(), c.metresPerUnit, 1e-12);
        // Asserted rather than expected, since the value is dereferenced below.
        ASSERT_EQ(reference.ZMetresPerUnit().has_value(), c.zMetresPerUnit.has_value());
        if (c.zMetresPerUnit) {
            EXPECT_NEAR(*reference.ZMetresPerUnit(), *c.zMetresPerUnit, 1e-12);
        }
        // Its own text gives the same units again.
        const auto again = SpatialReference::FromWkt(reference.Wkt());
        EXPECT_EQ(again.ZMetresPerUnit().has_value(), c.zMetresPerUnit.has_value());
        EXPECT_NEAR(again.MetresPerUnit(), c.metresPerUnit, 1e-12);
    }
}

} // namespace
} // namespace platform::geometry
