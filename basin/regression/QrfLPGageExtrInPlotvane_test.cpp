// "LP Gage Extrapolation" run by the host executable as a user runs it: a saved document of the
// three layers of a GeoPackage the test makes, the framework's layer dialog and the message
// boxes answered on the command line, the values read back by GDAL. The watersheds lack the
// fields the run writes: the layer request adds them.
#include "basin/params/ParamsTestData.h"
#include "basin/params/modConst.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/testkit/OgrTable.h"
#include "platform/testkit/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace basin::regression
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using params::testing_support::AddFeature;
using params::testing_support::ClassFields;
using platform::com::Variant;

// Wraps one argument in single quotes, inside which a POSIX shell expands nothing, so the
// semicolons, parentheses and spaces of the answers reach the host intact. An embedded quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Result {
    // Stays -1 when there is no normal exit code to report, so a check for 0 fails in that case
    // too.
    int status = -1;
    std::string out;
};

class GageExtrapolationInPlotvane : public testing::Test
{
  protected:
    /// The plugin folder this library was loaded from, with the host executable beside it in
    /// "bin".
    static fs::path Plugins()
    {
        // The address of a function linked into the library identifies the loaded file, so the
        // test does not depend on the working directory.
        return platform::sys::LibraryFile(
                   reinterpret_cast<const void*>(&params::modConst::BindFramework))
            .parent_path();
    }

    Result Plotvane(const std::vector<std::string>& arguments) const
    {
        // The assignment in front of the command sets the variable for this one process and leaves
        // the test's own environment alone.
        std::string command = "QV_HEADLESS=1 " +
                              Quote((Plugins().parent_path() / "bin" / "plotvane").string()) +
                              " --plugins " + Quote(Plugins().string());
        for (const auto& argument : arguments)
            command += " " + Quote(argument);
        const auto out = folder.Path() / "out.txt";
        // Standard error is pointed at the file after standard output, so both end up in one text.
        // The empty standard input gives a host that tries to read from it an end of file rather
        // than a wait. Each call overwrites the file, hence the read before returning.
        command += " >" + Quote(out.string()) + " 2>&1 </dev/null";
        // The value is a wait status, not the exit code, and has to be unpacked by the macros
        // below.
        const int raw = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    std::string Gpkg() const { return (folder.Path() / "gages.gpkg").string(); }

    /// Two watersheds of 100 (the second without a flow), a control area of 80 over each and
    /// the gage "0101" (R2 1.5) that both lead to.
    void MakeData() const
    {
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        // Every box is 10 high, so its area is ten times its width: box(0, 10) has 100 and box(0,
        // 8) has 80.
        const auto box = [&](double x0, double x1) {
            auto shape = geometry::Geometry::MakePolygon(
                geometry::Envelope{500000.0 + x0, 4200000.0, 500000.0 + x1, 4200010.0});
            shape.SetSpatialReference(sr);
            return shape;
        };
        auto store = gdb::Workspace::Create(Gpkg());
        std::vector<gdb::Field> watershedFields,
            gageFields = {gdb::Field::Make("STA_NUM", gdb::FieldType::String, 12),
                          gdb::Field::Make("STA_NAME", gdb::FieldType::String, 40)};
        for (const char* suffix : {"2", "5", "10", "25", "50", "100"}) {
            watershedFields.push_back(
                gdb::Field::Make(std::string("Q") + suffix, gdb::FieldType::Double));
            // All six R fields are made although only R2 gets a value, because the command refuses
            // a gage class that lacks one, such as R50.
            gageFields.push_back(
                gdb::Field::Make(std::string("R") + suffix, gdb::FieldType::Double));
        }
        auto watersheds = store->CreateFeatureClass(
            "Watersheds", ClassFields(geometry::GeometryType::Polygon, sr, watershedFields));
        AddFeature(*watersheds, box(0, 10), {{"Q2", Variant(200.0)}});
        // Lies 90 away from the first watershed, so each control area intersects just one of them.
        AddFeature(*watersheds, box(100, 110));
        auto controls = store->CreateFeatureClass(
            "ControlAreas", ClassFields(geometry::GeometryType::Polygon, sr,
                                        {gdb::Field::Make("WSHID", gdb::FieldType::String, 12)}));
        AddFeature(*controls, box(0, 8), {{"WSHID", Variant(std::string("0101"))}});
        AddFeature(*controls, box(100, 108), {{"WSHID", Variant(std::string("0101"))}});
        auto gages = store->CreateFeatureClass(
            "Gages", ClassFields(geometry::GeometryType::Point, sr, gageFields));
        // The point lies inside the first watershed, yet the second gets its values too: the gage
        // is found by key, not by position.
        auto point = geometry::Geometry::MakePoint({500001.0, 4200001.0});
        point.SetSpatialReference(sr);
        AddFeature(*gages, point,
                   {{"STA_NUM", Variant(std::string("0101"))},
                    {"STA_NAME", Variant(std::string("Little Creek"))},
                    {"R2", Variant(1.5)}});
    }

    platform::testkit::TempFolder folder{"qv_gage_extrapolation_plotvane"};
};

TEST_F(GageExtrapolationInPlotvane, TheHostRunsItOnAGeoPackage)
{
    // The handles on the GeoPackage are locals of MakeData and are released before the host
    // process opens the file.
    MakeData();
    const std::string document = (folder.Path() / "gages.qmd").string();
    // Each pass is a host process of its own, and the layers accumulate in the saved document. The
    // run below picks them by these names.
    for (const char* layer : {"Watersheds", "ControlAreas", "Gages"}) {
        const Result added = Plotvane({"add", document, Gpkg(), layer});
        ASSERT_EQ(added.status, 0) << added.out;
    }
    // The answers follow the order of the run: the layer form, the question whether to process all
    // features as none is selected, the question whether to show the report, then the report
    // window.
    const Result run = Plotvane(
        {"--document", document, "--answer",
         "form frmInputs: choose CboInputs(0)=Watersheds; choose CboInputs(1)=ControlAreas; "
         "choose CboInputs(2)=Gages; press cmdOK",
         "--answer", "msgbox: OK", "--answer", "msgbox: OK", "--answer", "form frmMessage: close",
         "run", "Basinkit9.QRFLPGageExtr"});
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line :
         {"form frmInputs \"Choose layers to perform LP gage extrapolation\" (modal)\n",
          "status: Processing 2 of 2 [oid=2] Layer=Watersheds\n",
          "form frmMessage \"Operation: LP Gage Extrapolation is completed.\" (modal)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_NE(run.out.find("Operation: LP Gage Extrapolation is completed.\r\n\r\nWould you like "
                           "to see the report ? "),
              std::string::npos)
        << run.out;

    std::vector<std::string> fields;
    for (const char* suffix : {"2", "5"}) {
        fields.push_back(std::string("R") + suffix + "_mod");
        fields.push_back(std::string("Q") + suffix + "_mod");
    }
    const auto written = platform::testkit::OgrFieldTexts(Gpkg(), "Watersheds", fields);
    using Values = std::vector<std::optional<std::string>>;
    // Stops here on a wrong count, since at() below would throw for an absent feature id.
    ASSERT_EQ(written.size(), 2u);
    // With areas of 100 and 80, R2_mod is 1.5 - (20 x 2 / 80) x (1.5 - 1) = 1.25 and Q2_mod is 200
    // x 1.25 = 250. The gage has no R5, so both fields for 5 stay null.
    EXPECT_EQ(written.at(1), (Values{"1.25", "250", std::nullopt, std::nullopt}));
    // R2_mod needs no flow and is written all the same; without a Q2 only Q2_mod stays null.
    EXPECT_EQ(written.at(2), (Values{"1.25", std::nullopt, std::nullopt, std::nullopt}));
}

} // namespace
} // namespace basin::regression
