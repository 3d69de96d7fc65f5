/*
 * Checks ZFactor against worked ratios for projected and geographic references, with and without a
 * Z unit, by running one table of cases through a single loop.
 */
#include "batch/engine/BatchSteps.h"
#include "platform/geometry/SpatialReference.h"

#include <gtest/gtest.h>

namespace batch::engine
{
namespace
{

using platform::geometry::SpatialReference;

TEST(ReliefZFactor, IsMetresPerZUnitOverMetresPerXYUnit)
{
    struct Case {
        const char* name;
        int epsg;
        std::optional<double> zMetres;
        double latitude;
        double expected;
    };
    // A degree of latitude and longitude averaged: (110574.3 + 111319.5) / 2 at the equator,
    // (111132.0 + 78846.8) / 2 at 45 degrees (the WGS 84 ellipsoid).
    const std::vector<Case> cases = {
        {"metres on metres", 32613, 1.0, 0, 1.0},
        {"feet on metres", 32613, 0.3048, 0, 0.3048},
        {"feet on US feet", 2229, 0.3048, 0, 0.3048 / (1200.0 / 3937.0)},
        {"no Z unit on US feet: feet too", 2229, std::nullopt, 0, 1.0},
        {"metres on degrees at the equator", 4326, 1.0, 0, 1.0 / 110946.9},
        {"no Z unit on degrees at 45 N: metres", 4326, std::nullopt, 45, 1.0 / 94989.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = SpatialReference::FromEpsg(c.epsg);
        // An empty zMetres leaves the reference without a Z unit, which the two "no Z unit" cases
        // need.
        reference.SetZMetresPerUnit(c.zMetres);
        // The tolerance is relative because expected values run from 1 down to about 9e-6; a fixed
        // 2e-5 would accept even 0 for the degree cases.
        EXPECT_NEAR(ZFactor(reference, c.latitude), c.expected, c.expected * 2e-5);
    }
}

} // namespace
} // namespace batch::engine
