#include "morphology/MorphologyTestFixture.h"
#include "morphology/clsDrainageBoundary.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/StoredDecimals.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>

namespace morphology
{
namespace
{

using platform::com::Variant;
using platform::geometry::Geometry;
using platform::geometry::GeometryType;
using platform::raster::Grid;
using platform::raster::GridGeometry;
using FieldType = platform::gdb::FieldType;
using testing_support::StoredRow;

constexpr double kX = 500000, kY = 4000000;

Geometry Rectangle(double x0, double y0, double x1, double y1, double shift = 0)
{
    x0 += kX + shift, x1 += kX + shift, y0 += kY + shift, y1 += kY + shift;
    return Geometry::MakePolygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

/// What ogrinfo, the command-line reader of another program, prints for a layer.
std::string OgrInfo(const std::string& flags, const std::string& source, const std::string& layer)
{
    const std::string command = "ogrinfo -ro " + flags + " '" + source + "' '" + layer + "' 2>&1";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

class DrainageBoundaryCommand : public testing_support::MorphologyTest
{
  protected:
    void SetUp() override
    {
        MorphologyTest::SetUp();
        app().GetCommand("Dralith9.clsDrainageBoundary");
        // Cells of 1 m; the valley runs along x, its floor at y = 5.5 (a row of centres), its
        // sides rising 2 m a metre: a boundary across it has the section of a V of side slope
        // 1/2 up to 8 m (the rows of centres end at y = 0.5 and 9.5).
        Grid<float> dem(GridGeometry(kX + shift - margin, kY + 10 + shift + margin, 1,
                                     30 + 2 * margin, 10 + 2 * margin),
                        0.0f, -9999.0f);
        for (std::int64_t r = 0; r < dem.Rows(); ++r)
            for (std::int64_t c = 0; c < dem.Cols(); ++c)
                dem(r, c) = float(100 + 2 * std::abs(dem.Geometry().CellCenterY(r) - kY - 5.5));
        AddDem("TerrainDEM", dem);
        // Three areas in a row, the first pitted.
        AddLayerOf("DrainageArea", GeometryType::Polygon,
                   {{"NerinID", FieldType::Integer}, {"IsPitted", FieldType::SmallInteger}},
                   {{Rectangle(0, 0, 10, 10, shift),
                     {{"NerinID", Variant(firstId)}, {"IsPitted", Variant(1)}}},
                    {Rectangle(10, 0, 20, 10, shift),
                     {{"NerinID", Variant(40)}, {"IsPitted", Variant(0)}}},
                    {Rectangle(20, 0, 30, 10, shift),
                     {{"NerinID", Variant(50)}, {"IsPitted", Variant(0)}}}});
    }

    void RunWithDialog(bool external)
    {
        auto& form = ui().WhenFormShows("frmDrainBoundary");
        form.Check("chkExternalBoundary", external ? 1 : 0)
            .Select("optSliceIncrement")
            .Type("txtSliceIncrement", "1")
            .Type("txtExtrusion", "0")
            .Press("cmdOK");
        RunMorphology("clsDrainageBoundary");
    }

    std::vector<StoredRow> Rows(const std::string& name)
    {
        return ReadRows(WorkspaceOf(name), name);
    }

    /// The areas and the DEM moved by this much along x and y, the DEM reaching this many cells
    /// beyond the areas; the first area's NerinID.
    double shift = 0;
    int margin = 0;
    std::int32_t firstId = 12;
};

TEST_F(DrainageBoundaryCommand, EachPairOnceWithItsVSection)
{
    RunWithDialog(true);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage Boundary Characterization successfully completed!"});

    // Two shared sides and three stretches of the outer edge, each pair once.
    const auto links = Rows("DrainConn");
    std::set<std::pair<int, int>> pairs;
    std::map<int, int> included;
    for (const auto& link : links) {
        const int one = int(link.at("FeatureID1")), two = int(link.at("FeatureID2"));
        EXPECT_TRUE(pairs.insert({std::min(one, two), std::max(one, two)}).second);
        included[int(link.at("FeatureID"))] = int(link.at("IsIncluded"));
        EXPECT_EQ(link.at("IsDone"), 0);
    }
    EXPECT_EQ(pairs,
              (std::set<std::pair<int, int>>{{-1, 12}, {-1, 40}, {-1, 50}, {12, 40}, {40, 50}}));
    // The boundaries got their identifiers as they were stored; the links name them.
    const auto boundaries = Rows("DrainageBoundary");
    ASSERT_EQ(boundaries.size(), 5u);
    std::set<int> boundaryIds;
    for (const auto& b : boundaries)
        boundaryIds.insert(int(b.at("NerinID")));
    EXPECT_EQ(boundaryIds.size(), 5u);
    for (const auto& [id, flag] : included)
        EXPECT_TRUE(boundaryIds.count(id));
    const auto externals = Rows("ExternalBoundary");
    ASSERT_EQ(externals.size(), 1u);
    EXPECT_EQ(externals[0].at("IsPitted"), 0);
    EXPECT_TRUE(externals[0].count("NerinID"));

    // The side shared by 12 and 40 crosses the valley: a V of side slope 1/2.
    const StoredRow* across = nullptr;
    for (const auto& link : links)
        if (link.at("FeatureID1") == 12 && link.at("FeatureID2") == 40)
            across = &link;
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->at("IsIncluded"), 1);
    const int acrossId = int(across->at("FeatureID"));
    for (const auto& b : boundaries)
        if (b.at("NerinID") == acrossId) {
            EXPECT_EQ(b.at("MinElev"), 100);
            EXPECT_EQ(b.at("MaxElev"), 110);
        }
    double cumulative = 0;
    int rows = 0;
    for (const auto& slice : Rows("BndEWA")) {
        if (slice.at("FeatureID") != acrossId)
            continue;
        ++rows;
        const double d = slice.at("TopElev") - 100;
        cumulative += slice.at("SlcArea");
        // Each area kept with its one decimal: the sum of the slices so far differs from the
        // cumulative area by no more than their roundings.
        EXPECT_NEAR(cumulative, slice.at("CumArea"), 0.05 * (rows + 1) + 1e-9);
        if (d > 8)
            continue;
        SCOPED_TRACE(d);
        EXPECT_EQ(platform::testkit::StoredWithDecimals(slice.at("CumArea"), 0.5 * d * d, 1), "");
        EXPECT_EQ(platform::testkit::StoredWithDecimals(slice.at("SlcWidth"), d, 1), "");
        EXPECT_EQ(
            platform::testkit::StoredWithDecimals(slice.at("SlcPerimeter"), d * std::sqrt(5.0), 1),
            "");
    }
    EXPECT_EQ(rows, 11);

    // Another program reads the lines as 3D lines and finds the five links.
    const std::string info = OgrInfo("-al -q", WorkspaceOf("DrainageBoundary"), "DrainageBoundary");
    EXPECT_NE(info.find("LINESTRING Z"), std::string::npos) << info;
    EXPECT_NE(OgrInfo("-so", WorkspaceOf("DrainConn"), "DrainConn").find("Feature Count: 5"),
              std::string::npos);

    // A second run finds every pair linked and adds nothing.
    RunWithDialog(true);
    EXPECT_EQ(Rows("DrainConn").size(), 5u);
    EXPECT_EQ(Rows("DrainageBoundary").size(), 5u);
}

// Overwriting the selected area's results: its two links, their lines and slices are built
// anew, nothing else is touched.
TEST_F(DrainageBoundaryCommand, OverwriteRebuildsTheSelectedAreasLinks)
{
    RunWithDialog(false);
    const auto before = Rows("DrainConn");
    ASSERT_EQ(before.size(), 2u);
    const auto slicesBefore = Rows("BndEWA").size();
    MapLayer("DrainageArea")->SetSelection({2});
    ui().WhenFormShows("frmDrainBoundary").Check("chkOverwrite").Press("cmdOK");
    RunMorphology("clsDrainageBoundary");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage Boundary Characterization successfully completed!"});
    const auto after = Rows("DrainConn");
    ASSERT_EQ(after.size(), 2u);
    std::set<double> oldIds, newIds;
    for (const auto& row : before)
        oldIds.insert(row.at("FeatureID"));
    for (const auto& row : after) {
        newIds.insert(row.at("FeatureID"));
        EXPECT_EQ(row.at("FeatureID1"), 40);
    }
    for (const double id : newIds)
        EXPECT_FALSE(oldIds.count(id));
    EXPECT_EQ(Rows("DrainageBoundary").size(), 2u);
    EXPECT_EQ(Rows("BndEWA").size(), slicesBefore);
    EXPECT_EQ(MapLayer("DrainageArea")->Selection(), std::vector<std::int64_t>{2});
}

// Areas without IsPitted: the processor's refusal ends the run as an error, not as a cancel of
// the dialog, and nothing is written.
TEST_F(DrainageBoundaryCommand, ALayerTheFieldCheckRefusesEndsTheRunAsAnError)
{
    ClassOf("DrainageArea")->DeleteField("IsPitted");
    RunWithDialog(true);
    const std::string refusal = "Required/MustExist Field: IsPitted is not found - DrainageArea.";
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              refusal, "GetQvLayersByCollection:20004:" + refusal +
                                           " Problem with input themes.  Operation cancelled!"}));
    EXPECT_FALSE(MapLayer("DrainConn"));
}

// Two external polygons and Cancel in the confirmation: the run stops naming the reason and
// writes nothing.
TEST_F(DrainageBoundaryCommand, TwoExternalPolygonsAndCancelWriteNothing)
{
    RunWithDialog(true);
    const auto links = Rows("DrainConn").size();
    {
        auto externals = ClassOf("ExternalBoundary");
        auto second = externals->CreateFeature();
        auto shape = Rectangle(40, 0, 50, 10);
        shape.SetSpatialReference(externals->GetSpatialReference());
        second->SetShape(shape);
        second->SetValue("NerinID", Variant(999));
        second->SetValue("IsPitted", Variant(0));
        second->Store();
    }
    ui().WhenFormShows("frmDrainBoundary").Check("chkOverwrite").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kCancel,
                          "The function will clear all existing records in the layer "
                          "ExternalBoundary.\nPlease click OK to confirm the deletion or Cancel "
                          "to exit the function without deleting the records.");
    RunMorphology("clsDrainageBoundary");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1], "CalcElevationVolumeWk:20001:Use a different feature class as "
                             "External Boundary.");
    EXPECT_EQ(Rows("ExternalBoundary").size(), 2u);
    EXPECT_EQ(Rows("DrainConn").size(), links);
}

// The links of the outer edge, whatever grid the output classes store on and whatever NerinIDs
// the areas carry: each area is linked once to each neighbour along the side they share and to
// the outside (-1) along its own outer sides, each boundary as long as that stretch.
void ExpectTheLinksOfThreeAreasInARow(const std::vector<StoredRow>& links,
                                      platform::gdb::FeatureClass& boundaries, int first)
{
    std::map<double, double> lengthOf; // by NerinID
    auto cursor = boundaries.Search(nullptr, false);
    while (const auto row = cursor->NextRow())
        lengthOf[row->Value("NerinID").ToDouble()] = row->Shape().Length();
    std::map<std::pair<int, int>, double> pairs;
    for (const auto& link : links)
        pairs[{int(link.at("FeatureID1")), int(link.at("FeatureID2"))}] =
            lengthOf.at(link.at("FeatureID"));
    const std::map<std::pair<int, int>, double> expected{
        {{first, 40}, 10}, {{first, -1}, 30}, {{40, 50}, 10}, {{40, -1}, 20}, {{50, -1}, 30}};
    ASSERT_EQ(pairs.size(), expected.size());
    for (const auto& [pair, length] : expected) {
        SCOPED_TRACE(testing::Message() << pair.first << " and " << pair.second);
        ASSERT_TRUE(pairs.count(pair));
        EXPECT_NEAR(pairs.at(pair), length, 0.05);
    }
    EXPECT_EQ(links.size(), 5u);
}

// The areas lie off their class's storage grid by a fraction of its coarse step, where the new
// ExternalBoundary class's finer grid keeps the polygon as it was made.
class DrainageBoundaryOffTheAreasGrid : public DrainageBoundaryCommand
{
  protected:
    DrainageBoundaryOffTheAreasGrid()
    {
        shift = 0.0137;
        // The lines are draped after their ends are snapped, which may take them off the areas.
        margin = 1;
    }
};

TEST_F(DrainageBoundaryOffTheAreasGrid, TheOuterSidesAreLinkedToTheOutside)
{
    RunWithDialog(true);
    ASSERT_EQ(Messages(), std::vector<std::string>{
                              "Drainage Boundary Characterization successfully completed!"});
    ExpectTheLinksOfThreeAreasInARow(Rows("DrainConn"), *ClassOf("DrainageBoundary"), firstId);
}

// The first area carries the NerinID that the identifier manager gives the external polygon.
class DrainageBoundaryAreaNumberedAsTheOutside : public DrainageBoundaryCommand
{
  protected:
    DrainageBoundaryAreaNumberedAsTheOutside() { firstId = 1; }
};

TEST_F(DrainageBoundaryAreaNumberedAsTheOutside, TheAreaIsAnAreaAndTheOutsideTheOutside)
{
    RunWithDialog(true);
    const auto externals = Rows("ExternalBoundary");
    ASSERT_EQ(externals.size(), 1u);
    ASSERT_EQ(externals[0].at("NerinID"), firstId);
    ExpectTheLinksOfThreeAreasInARow(Rows("DrainConn"), *ClassOf("DrainageBoundary"), firstId);
}

} // namespace
} // namespace morphology
