/*
 * Runs the debris flow computation on square basins and compares what it stores with values worked
 * out by hand. AddBasins makes the areas with empty parameters, SetValues fills them, and RunWith
 * scripts the form and starts the command. The inputs are the parameter fields and four rainfall
 * intensities; the results are a discharge, its value in cubic feet and a probability for each
 * storm. The other tests cover selection, bad input, cancelling and a missing field, where the
 * absence of Q25Yr shows that a basin was not written.
 */
#include "platform/geometry/Geometry.h"
#include "platform/testkit/StoredDecimals.h"
#include "tools/debrisflow/DebrisFlowTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tools::debrisflow
{
namespace
{

using platform::geometry::Geometry;
using Values = std::map<std::string, double>;

// Stands for Null in a Values map, whose plain doubles have no other way to say that a field is
// empty.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The parameter fields AddBasins creates. The test of a missing field spells out its own list,
// without SLPPCT30.
const std::vector<std::string> kParameters = {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh",
                                              "Sorting",       "OrganicMatter", "Permeability",
                                              "Drainage",      "SLPPCT",        "SLPPCT30"};

// The sample basin: L 200,000, M 300,000, H 500,000 square metres, S 1, OM 3, PM 2, D 2, SP 40,
// S30 30.
const Values kSample = {{"AreaBurnedLow", 200'000},
                        {"AreaBurnedMod", 300'000},
                        {"AreaBurnedHigh", 500'000},
                        {"Sorting", 1.0},
                        {"OrganicMatter", 3.0},
                        {"Permeability", 2.0},
                        {"Drainage", 2.0},
                        {"SLPPCT", 40},
                        {"SLPPCT30", 30}};

// The burned areas come from the fields and not from the shapes: the sample has 1,000,000 square
// metres burned in a basin whose square covers 10,000.
class DebrisFlowComputation : public testing_support::DebrisFlowTest
{
  protected:
    // n square basins side by side, every parameter field Null.
    std::shared_ptr<platform::host::Layer> AddBasins(int n, int epsg = 32613)
    {
        std::vector<Geometry> shapes;
        for (int k = 0; k < n; ++k) {
            // Neighbours share an edge: the first square runs from 500000 to 500100 and the second
            // starts there.
            const double x = 500000 + 100.0 * k, y = 4000000;
            shapes.push_back(Geometry::MakePolygon(
                {{{x, y}, {x + 100, y}, {x + 100, y - 100}, {x, y - 100}, {x, y}}}));
        }
        return AddDrainageAreas(shapes, kParameters, epsg);
    }

    // The form answered with the intensities of the 25-, 10-, 5- and 2-year storms.
    void RunWith(const std::vector<std::string>& intensities)
    {
        // The intensities are taken by position, so the list needs four texts in the order 25, 10,
        // 5 and 2 years. They stay texts so that a test can also pass what is not a number.
        ui().WhenFormShows("frmDebrisFlowDischarge")
            .Type("txtI25Yr", intensities[0])
            .Type("txtI10Yr", intensities[1])
            .Type("txtI5Yr", intensities[2])
            .Type("txtI2Yr", intensities[3])
            .Press("cmdOK");
        Run("clsDebrisFlow");
    }
};

TEST_F(DebrisFlowComputation, DischargesAndProbabilitiesOfEachStormAgainstValuesComputedByHand)
{
    AddBasins(3);
    SetValues(1, kSample);
    // Burned at low severity only, no soil: the discharges fall below 0 and are written as 0.
    SetValues(2, {{"AreaBurnedLow", 1000},
                  {"AreaBurnedMod", 0},
                  {"AreaBurnedHigh", 0},
                  {"Sorting", 0},
                  {"OrganicMatter", 0},
                  {"Permeability", 0},
                  {"Drainage", 0},
                  {"SLPPCT", 0},
                  {"SLPPCT30", 0}});
    // Not burned: Null burned areas become 0 and every output 0, whatever the soil.
    SetValues(3, {{"Sorting", kNull}});
    // Basin 2 falls below 0 for three storms: 3.61111 * 20 - 85.8 = -13.58 for the 10-year storm,
    // then -49.69 and -67.74. These are the 3 of the message; the zeros of the unburned basin 3
    // are not counted in it.
    RunWith({"40", "20", "10", "5"});
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Debris flow computation successfully completed!\r\n3 peak "
                                       "discharges below 0 were written as 0."});

    const auto stored = ReadAreas();
    const auto& sample = stored.at(1);
    EXPECT_NEAR(sample.at("Q25Yr"), 165.8444, 1e-4);
    EXPECT_NEAR(sample.at("p25Yr"), 0.352014, 1e-6);
    // Each value as its field's decimals keep it: 4 for discharges, 6 for probabilities, 2 for
    // discharges in cubic feet.
    EXPECT_EQ(platform::testkit::StoredWithDecimals(sample.at("Q25Yr_cfs"), 5856.629, 2), "");
    // Only the intensity differs between storms, so this follows from the 25-year value: 165.8444
    // - 3.61111 * (40 - 5) = 39.4556.
    EXPECT_NEAR(sample.at("Q2Yr"), 39.4556, 1e-4);
    EXPECT_EQ(platform::testkit::StoredWithDecimals(sample.at("p2Yr"), 0.0023215, 6), "");
    for (const char* storm : {"25", "10", "5", "2"}) {
        // From the discharge before its rounding to 4 decimals, rounded to 2 itself.
        const double cfs = sample.at(std::string("Q") + storm + "Yr_cfs");
        // Both sides are rounded, so the tolerance adds half a unit of each last decimal: 0.005
        // for the cubic feet, and 0.00005 * 35.314 = 0.0018 for the discharge. The last term
        // absorbs floating point noise.
        EXPECT_NEAR(cfs, sample.at(std::string("Q") + storm + "Yr") * 35.314,
                    0.005 + 0.00005 * 35.314 + 1e-9)
            << storm;
        EXPECT_EQ(platform::testkit::StoredWithDecimals(cfs, cfs, 2), "") << storm;
    }

    // 3.61111 I - 85.8: above 0 for the 25-year storm only.
    const auto& small = stored.at(2);
    // Dividing by 2.302585 turns the natural logarithm into a decimal one: 28.4 * 3 - 171 = -85.8,
    // and with 3.61111 * 40 the discharge is 58.6444.
    EXPECT_EQ(platform::testkit::StoredWithDecimals(
                  small.at("Q25Yr"), 3.61111 * 40 + 28.4 * std::log(1000.0) / 2.302585 - 171, 4),
              "");
    for (const char* storm : {"10", "5", "2"}) {
        EXPECT_EQ(small.at(std::string("Q") + storm + "Yr"), 0.0) << storm;
        EXPECT_EQ(small.at(std::string("Q") + storm + "Yr_cfs"), 0.0) << storm;
    }
    // With no soil or slope only the constant and the intensity remain: the exponent is -28.653,
    // so the probability is about 4e-13 and rounds to 0 at 6 decimals.
    EXPECT_EQ(platform::testkit::StoredWithDecimals(
                  small.at("p2Yr"),
                  std::exp(-29.693 + 0.208 * 5) / (1 + std::exp(-29.693 + 0.208 * 5)), 6),
              "");

    const auto& unburned = stored.at(3);
    for (const char* name : {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh"})
        EXPECT_EQ(unburned.at(name), 0.0);
    int zeros = 0;
    // The match is case sensitive, which keeps Permeability out of the count: four discharges,
    // four in cubic feet and four probabilities make 12.
    for (const auto& [name, value] : unburned)
        zeros += name.starts_with("Q") || name.starts_with("p") ? (value == 0.0) : 0;
    EXPECT_EQ(zeros, 12);
}

TEST_F(DebrisFlowComputation, OnlyTheSelectedBasinsChange)
{
    const auto layer = AddBasins(3);
    for (std::int64_t oid = 1; oid <= 3; ++oid)
        SetValues(oid, kSample);
    // The three basins hold the same values, so a difference in the results can come only from the
    // selection.
    layer->SetSelection({2});
    RunWith({"40", "20", "10", "5"});
    const auto stored = ReadAreas();
    EXPECT_EQ(stored.at(1).count("Q25Yr"), 0u);
    EXPECT_NEAR(stored.at(2).at("Q25Yr"), 165.8444, 1e-4);
    EXPECT_EQ(stored.at(3).count("Q25Yr"), 0u);
}

TEST_F(DebrisFlowComputation, BadInputStopsTheRunAndWritesNothing)
{
    // The set-up is a function because the layers must be built anew for each case, after the map
    // has been cleared.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> intensities;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"a burned basin without sorting",
         [&] {
             AddBasins(4);
             for (std::int64_t oid = 1; oid <= 4; ++oid)
                 SetValues(oid, kSample);
             // Basins 1 and 2 come before the bad one and are complete, so their empty outputs
             // show that the check covers the whole input before anything is written. An unburned
             // basin may lack its sorting, as the first test shows; a burned one may not.
             SetValues(3, {{"Sorting", kNull}});
         },
         {"40", "20", "10", "5"},
         {"DebriFlowWk:20003:The drainage area of object id 3 has no value in Sorting: nothing "
          "was written.",
          "Error occurred while debris flow computation!"}},
        {"drainage areas in degrees",
         [&] {
             AddBasins(2, 4326);
             SetValues(1, kSample);
         },
         {"40", "20", "10", "5"},
         {"Please specify the spatial reference in projected coordinate system and try again!",
          "DebriFlowWk:20003:Problem with DrainageArea layer's spatial reference!",
          "Error occurred while debris flow computation!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().Document()->FocusMap()->ClearLayers();
        c.setUp();
        RunWith(c.intensities);
        EXPECT_EQ(Messages(), c.messages);
        for (const auto& [oid, values] : ReadAreas())
            EXPECT_EQ(values.count("Q25Yr"), 0u) << oid;
    }
}

TEST_F(DebrisFlowComputation, TheFormTakesFourIntensitiesOfZeroOrMore)
{
    AddBasins(1);
    SetValues(1, kSample);
    // A negative intensity, then an empty box: the form says which and stays open, and Cancel
    // leaves it.
    ui().WhenFormShows("frmDebrisFlowDischarge")
        .Type("txtI25Yr", "40")
        .Type("txtI10Yr", "-1")
        .Type("txtI5Yr", "10")
        .Type("txtI2Yr", "")
        .Press("cmdOK")
        .Type("txtI10Yr", "12.5")
        .Press("cmdOK")
        .Press("cmdCancel");
    // The boxes are checked in the order 25, 10, 5, 2 and one message is given per OK, so the
    // empty 2-year box is reported only after the 10-year one is corrected.
    Run("clsDebrisFlow");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Please enter the 10 year rainfall intensity, a number of 0 or more (mm/hour).",
                  "Please enter the 2 year rainfall intensity, a number of 0 or more (mm/hour)."}));
    EXPECT_EQ(ReadAreas().at(1).count("Q25Yr"), 0u);
}

// Esc ends the run as every cancelled run ends: the basins done before it are not kept either.
TEST_F(DebrisFlowComputation, EscKeepsNothing)
{
    AddBasins(5);
    for (std::int64_t oid = 1; oid <= 5; ++oid)
        SetValues(oid, kSample);
    app().GetCancelTracker().ScheduleEscape(4);
    RunWith({"40", "20", "10", "5"});
    // A cancelled run is silent: neither the success message nor the error message appears.
    EXPECT_TRUE(Messages().empty());
    for (const auto& [oid, values] : ReadAreas())
        EXPECT_EQ(values.count("Q25Yr"), 0u) << oid;
}

// Debris Flow Parameters writes what the computation reads: one missing field is the
// framework's refusal of the request.
TEST_F(DebrisFlowComputation, ARequiredParameterFieldThatIsMissingRefusesTheRequest)
{
    AddDrainageAreas(
        {Geometry::MakePolygon(
            {{{500000, 4000000}, {500100, 4000000}, {500100, 3999900}, {500000, 4000000}}})},
        {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh", "Sorting", "OrganicMatter",
         "Permeability", "Drainage", "SLPPCT"});
    RunWith({"40", "20", "10", "5"});
    const auto messages = Messages();
    // back() on an empty vector is undefined, so the test has to stop here when there is no
    // message.
    ASSERT_FALSE(messages.empty());
    // Looks for parts of the last message, so that the framework's wording around them may change.
    EXPECT_NE(messages.back().find("Required/MustExist Field: "), std::string::npos)
        << messages.back();
    EXPECT_NE(messages.back().find("SLPPCT30"), std::string::npos) << messages.back();
}

} // namespace
} // namespace tools::debrisflow
