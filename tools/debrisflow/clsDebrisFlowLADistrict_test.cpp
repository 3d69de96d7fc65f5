/*
 * Runs the LA District command from form to stored result on small made-up maps, then checks the
 * messages, the debris flows and the status texts. A test lists its basins as rows, AddBasins
 * turns the rows into three layers, and ChooseLayersAndFields scripts the answers to the form. The
 * script has to be in place before Run, because the form shows during the run. Results are looked
 * up by object id, which follows the order of the rows.
 */
#include "platform/geometry/Geometry.h"
#include "tools/debrisflow/DebrisFlowTestFixture.h"
#include "tools/debrisflow/clsDebrisFlowLADistrict.h"
#include "tools/debrisflow/frmDebrisFlowLADistrict.h"

#include <gtest/gtest.h>

namespace tools::debrisflow
{
namespace
{

using platform::com::Variant;
using platform::gdb::FieldType;
using platform::geometry::Geometry;
using platform::geometry::GeometryType;

// A square basin of that side (metres) with its west edge at x.
Geometry Square(double x, double side)
{
    // The north edge: the ring runs clockwise from the north-west corner, down to y - side, and
    // ends on its first point to close.
    const double y = 4000000;
    return Geometry::MakePolygon(
        {{{x, y}, {x + side, y}, {x + side, y - side}, {x, y - side}, {x, y}}});
}

// One row of a test. The rainfall, peak flow and fire factor go to the drainage area, while relief
// goes to the SlpFtMi field of the longest flow path. Without a drainId the basin gets neither
// path nor outlet, since both are tied to it by DrainID.
struct Basin {
    std::optional<int> drainId;
    double side;
    Variant rainfall, peakFlow, fireFactor;
    bool outlet = true;
    Variant relief = Variant(500.0);
};

class LaDistrictCommand : public testing_support::DebrisFlowTest
{
  protected:
    // The drainage areas, one longest flow path and one outlet per DrainID.
    // epsg 2229 is in US survey feet: the sides are given in metres and placed in feet.
    void AddBasins(const std::vector<Basin>& basins, int epsg = 32613)
    {
        // Metres per map unit. Dividing by it gives map units: in epsg 2229 a side of 2000 m
        // becomes 2000 * 3937 / 1200 = 6561.67 feet.
        const double unit = epsg == 2229 ? 1200.0 / 3937.0 : 1.0;
        std::vector<FeatureRow> areas, paths, outlets;
        double x = 500000;
        for (const Basin& b : basins) {
            const Variant id = b.drainId ? Variant(std::int32_t(*b.drainId)) : Variant::Null();
            areas.push_back({Square(x, b.side / unit),
                             {{"DrainID", id},
                              {"Rainfall", b.rainfall},
                              {"PeakFlow", b.peakFlow},
                              {"FireFactor", b.fireFactor}}});
            if (b.drainId) {
                // The path and the outlet lie within 20 map units of the basin's north-west
                // corner, so they fall inside even the smallest basin used here, 100 m wide.
                paths.push_back({Geometry::MakePolyline({{{x + 10, 3999990}, {x + 20, 3999980}}}),
                                 {{"DrainID", id}, {"SlpFtMi", b.relief}}});
                if (b.outlet)
                    outlets.push_back({Geometry::MakePoint({x + 20, 3999980}), {{"DrainID", id}}});
            }
            // Leaves a gap of 1000 m, so that basins never touch whatever their sides: after a
            // first basin of 2000 m at x = 500000, the second starts at 503000.
            x += (b.side + 1000) / unit;
        }
        AddLayerOf("DrainageArea", GeometryType::Polygon,
                   {{"DrainID", FieldType::Integer},
                    {"Rainfall", FieldType::Double},
                    {"PeakFlow", FieldType::Double},
                    {"FireFactor", FieldType::Double},
                    {"DebrisFlow", FieldType::Double}},
                   areas, epsg);
        AddLayerOf("LongestFlowPath", GeometryType::Polyline,
                   {{"DrainID", FieldType::Integer}, {"SlpFtMi", FieldType::Double}}, paths, epsg);
        AddLayerOf("BatchPoint", GeometryType::Point, {{"DrainID", FieldType::Integer}}, outlets,
                   epsg);
    }

    // Answers everything but the output field and the OK button. The caller goes on with the
    // returned script, either choosing an existing debris field or having one created.
    platform::ui::FormScript& ChooseLayersAndFields()
    {
        return ui()
            .WhenFormShows("frmDebrisFlowLADistrict")
            .Choose("cboinputs(0)", "DrainageArea")
            .Choose("cboinputs(1)", "LongestFlowPath")
            .Choose("cboinputs(2)", "BatchPoint")
            .Choose("cboPeakFlow", "DrainageArea.PeakFlow")
            .Choose("cboRainfall", "DrainageArea.Rainfall")
            .Choose("cboFireFactor", "DrainageArea.FireFactor");
    }
};

TEST_F(LaDistrictCommand, DebrisFlowsAndStatusesOfEachBasin)
{
    const Variant none = Variant::Null();
    // Basins 1 to 3 succeed and each later row breaks one condition, apart from row 9, which lacks
    // two values. Areas follow from the side: 2000 m gives 4 square km or 1.54 square miles, 4000
    // m gives 6.18. Row 3 passes without rainfall and row 8 fails without peak flow, so the larger
    // basins depend on the peak flow.
    AddBasins({
        {1, 2000, Variant(1.5), Variant(800.0), Variant(3.0)}, // class 1 by its rainfall
        {2, 2000, none, Variant(800.0), Variant(3.0)},         // class 1 by its peak flow
        {3, 4000, none, Variant(2500.0), Variant(4.0), true, Variant(300.0)}, // class 2
        {4, 100, Variant(1.5), Variant(800.0), Variant(3.0)},                 // 0.0039 square miles
        {5, 2000, Variant(1.5), Variant(800.0), Variant(3.0), false},         // no outlet
        {std::nullopt, 2000, Variant(1.5), Variant(800.0), Variant(3.0)},
        {7, 2000, Variant(1.5), Variant(800.0), Variant(3.0), true, Variant(0.0)}, // no log
        {8, 5000, Variant(1.5), none, Variant(3.0)}, // 9.65 square miles
        {9, 2000, none, none, Variant(3.0)},
        {10, 2000, Variant(1.5), Variant(800.0), none},
        {11, 2000, Variant(1.5), Variant(800.0), Variant(3.0), true, none},
    });
    ChooseLayersAndFields().Choose("cboDebrisField", "DrainageArea.DebrisFlow").Press("cmdOK");
    Run("clsDebrisFlowLADistrict");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Debris flow computation successfully completed!"});

    // Filled by ReadAreas with the text fields, by object id and field name; the numbers come back
    // as its result.
    std::map<std::int64_t, std::map<std::string, std::string>> texts;
    const auto stored = ReadAreas(&texts);
    struct Expected {
        std::int64_t oid;
        const char* comment;
        // Empty when the basin must end without a stored debris flow, not with a 0.
        std::optional<double> debrisFlow;
    };
    const Expected expected[] = {
        {1, "Pass", 0.451079},
        {2, "Pass", 44.1795},
        {3, "Pass", 622.882},
        {4, "Failed. Area outside 0.1 to 200 square miles.", std::nullopt},
        {5, "Failed. Basin outlet missing.", std::nullopt},
        {6, "Failed. DrainID missing.", std::nullopt},
        {7, "Failed", std::nullopt},
        {8, "Failed. PeakFlow missing.", std::nullopt},
        {9, "Failed. Rainfall and PeakFlow missing.", std::nullopt},
        {10, "Error with fire factor validation.", std::nullopt},
        {11, "Failed. Relief Ratio missing.", std::nullopt},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.oid);
        EXPECT_EQ(texts[e.oid]["Comment"], e.comment);
        if (e.debrisFlow) {
            // Stops the test here when the value is missing, before at() would throw.
            ASSERT_TRUE(stored.at(e.oid).count("DebrisFlow"));
            // The tolerance is relative because the results span three orders of magnitude: about
            // 0.0000045 for 0.451079 but 0.0062 for 622.882.
            EXPECT_NEAR(stored.at(e.oid).at("DebrisFlow"), *e.debrisFlow, *e.debrisFlow * 1e-5);
        } else {
            EXPECT_FALSE(stored.at(e.oid).count("DebrisFlow"));
        }
    }
    const auto& status = clsDebrisFlowLADistrict::Form()->lstStatus;
    std::vector<std::string> lines;
    for (int i = 0; i < status.ListCount(); ++i)
        lines.push_back(status.List(i));
    // Only two of the eight failing basins reach the list on the form. Basin 7 is named by its
    // object id, though its Comment says just "Failed"; the second line is the Comment text of
    // basin 11 and carries no id.
    EXPECT_EQ(lines, (std::vector<std::string>{"Debris flow computation failed for watershed OID 7",
                                               "Failed. Relief Ratio missing."}));
}

TEST_F(LaDistrictCommand, TheFormCreatesTheOutputFieldOnceItHasAName)
{
    // In US survey feet: the same basin of 2 km square.
    AddBasins({{1, 2000, Variant(1.5), Variant(800.0), Variant(3.0)}}, 2229);
    // The first OK comes while the name is still empty, so it brings the message and leaves the
    // form open for the name and the second OK. The result must equal that of basin 1 in the
    // metric test, which fails if feet are taken for metres.
    ChooseLayersAndFields()
        .Check("chkCreateDebrisField")
        .Press("cmdOK")
        .Type("txtDebrisField", "DFlow")
        .Press("cmdOK");
    Run("clsDebrisFlowLADistrict");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Debris field name is invalid.",
                                        "Debris flow computation successfully completed!"}));
    EXPECT_NEAR(ReadAreas().at(1).at("DFlow"), 0.451079, 1e-5);
}

} // namespace
} // namespace tools::debrisflow
