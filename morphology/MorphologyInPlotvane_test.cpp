// The morphology commands run by the host executable as a user runs it: a TIN file and a
// GeoPackage added to a document, the dialogs answered on the command line, the rows read back
// through GDAL.
#ifdef QV_PLOTVANE

#include "morphology/modConst.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"
#include "platform/tin/Tin.h"
#include "platform/tin/TinDataset.h"

#include <fstream>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <sstream>
#include <sys/wait.h>

namespace morphology
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

// The outcome of one host run: its exit code, with -1 for no normal exit, and the text of both
// output streams.
struct Result {
    int status = -1;
    std::string out;
};

std::string Quote(const std::string& text)
{
    // The shell expands nothing inside single quotes. A quote in the text closes the string, adds
    // an escaped quote and opens it again, so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Each test gets a fresh temporary folder. SetUp writes the TIN and the drainage area into it,
// Plotvane runs the host on those files as a separate process, and Rows reads back what the host
// left there. Test and host share no memory, so everything passes through files and command lines.
class MorphologyInPlotvane : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The plane z = 2 + x / 2 in metres over 0..10 x 0..10, nodes every 2.5.
        std::vector<geo::Point> nodes;
        // x is 2.5 i, so x / 2 is 1.25 i: the 25 nodes rise from z = 2 at i = 0 to z = 7 at i = 4.
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j)
                nodes.push_back({2.5 * i, 2.5 * j, 2 + 1.25 * i});
        platform::tin::TinDataset::Write(
            platform::tin::Tin::FromPoints(nodes, {}, geo::SpatialReference::FromEpsg(32613).Wkt()),
            folder.Path() / "TerrainTin.tin");
        // The polygon takes the same EPSG code as the TIN. Its unit is the metre, so the
        // coordinates of both match directly and areas come out in square metres.
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        auto areas = gdb::Workspace::Create(gpkg)->CreateFeatureClass(
            "DrainageArea",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, reference),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer)}));
        auto area = areas->CreateFeature();
        // The ring repeats its first point to close. The area is 8 by 10, or 80, and since it
        // stops at x = 8 its highest ground is 6, below the TIN's top of 7.
        auto square = geo::Geometry::MakePolygon({{{0, 0}, {8, 0}, {8, 10}, {0, 10}, {0, 0}}});
        square.SetSpatialReference(reference);
        area->SetShape(square);
        area->SetValue("NerinID", platform::com::Variant(21));
        area->Store();
    }

    Result Plotvane(const std::vector<std::string>& arguments) const
    {
        // The assignment in front of the command sets the variable for this one process and leaves
        // the test's own environment alone.
        std::string command = "QV_HEADLESS=1 " + Quote(QV_PLOTVANE) + " --plugins " +
                              Quote(modConst::LibraryFolder());
        for (const auto& argument : arguments)
            command += " " + Quote(argument);
        const auto out = folder.Path() / "out.txt";
        // Standard error is redirected after standard output, so both land in the file. Input from
        // /dev/null gives a prompt an immediate end of file instead of leaving the test waiting.
        // Each run overwrites the file of the one before.
        command += " >" + Quote(out.string()) + " 2>&1 </dev/null";
        const int raw = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        // system returns a wait status, not the exit code: an exit with 1 arrives as 256 on Linux
        // and must be unpacked. A shell ended by a signal gives -1, which matches neither 0 nor 1
        // in the tests.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    /// The elevation-area-volume rows as GDAL reads them: "<top>:<area>:<volume>".
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            // Results are looked for in every other GeoPackage of the folder, so the test needs no
            // knowledge of the output's name. The input file is left out.
            if (entry.path().extension() != ".gpkg" || entry.path() == gpkg)
                continue;
            GDALDatasetH dataset =
                GDALOpenEx(entry.path().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            if (!dataset)
                continue;
            if (OGRLayerH layer = GDALDatasetGetLayerByName(dataset, "DrainEAV")) {
                while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
                    // A stream prints six significant digits by default and drops trailing zeros,
                    // so 40.00001 becomes "40". The expected strings rely on that.
                    std::ostringstream row;
                    row << OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "TopElev")) << ":"
                        << OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "CumArea")) << ":"
                        << OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "CumVolume"));
                    rows.push_back(row.str());
                    // The caller owns each feature it is handed, whereas the layer belongs to the
                    // dataset and goes with GDALClose.
                    OGR_F_Destroy(f);
                }
            }
            GDALClose(dataset);
        }
        return rows;
    }

    // Declared ahead of the two paths because members are initialised in this order and both are
    // built from the folder.
    platform::testkit::TempFolder folder{"qv_morphology_plotvane"};
    std::string gpkg = (folder.Path() / "areas.gpkg").string();
    std::string document = (folder.Path() / "terrain.qmd").string();
};

// The TIN chosen in Data Management, then the drainage area sliced on it by increment 2.
TEST_F(MorphologyInPlotvane, AreaOnATinChosenInDataManagement)
{
    // Rows opens GeoPackages in the test's own process, where GDAL needs its drivers registered
    // first.
    GDALAllRegister();
    for (const auto& source :
         {std::vector<std::string>{"add", document, (folder.Path() / "TerrainTin.tin").string()},
          std::vector<std::string>{"add", document, gpkg, "DrainageArea"}}) {
        const Result added = Plotvane(source);
        // A fatal check, as the later runs are pointless without both layers in the document.
        ASSERT_EQ(added.status, 0) << added.out;
    }
    // The setup and the area run are separate processes, so the choice of TIN has to outlast this
    // one to reach the next.
    const Result setup = Plotvane({"--document", document, "--save", "--answer",
                                   "form frmLayerSetup: select optTIN; press cmdOK", "run",
                                   "Dralith9.clsLayerSetup"});
    ASSERT_EQ(setup.status, 0) << setup.out;
    // The msgbox answer meets the closing message, which a click shows because it calls the
    // wrapper with 0. The volumes can be checked by hand: below 4 m lie 40 square metres with a
    // mean depth of 1, giving 40; below 6 m lie 80 with a mean depth of 2, giving 160.
    const Result run =
        Plotvane({"--document", document, "--save", "--answer",
                  "form frmElevAreaVol: choose cboinputs(1)=TerrainTin; select optSliceIncrement; "
                  "type txtSliceIncrement=2; press cmdOK",
                  "--answer", "msgbox: OK", "run", "Dralith9.clsDrainageArea"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Drainage Area Characterization successfully completed!"),
              std::string::npos)
        << run.out;
    // The area spans 2 to 6 m: planes at 2, 4 and 6; below h the plane covers 10 x 2 (h - 2)
    // (the first plane's area is measured a millionth above it, 2e-05, which the area's one
    // decimal keeps as 0).
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2:0:0", "4:40:40", "6:80:160"}));
}

// A damaged TIN file: the run says which layer's TIN cannot be read and exits with 1.
TEST_F(MorphologyInPlotvane, ADamagedTinIsRefusedNamingItsLayer)
{
    const auto tin = folder.Path() / "TerrainTin.tin";
    {
        // Opening for both reading and writing keeps the existing content, so a single byte is
        // overwritten and the file's length stays the same. The enclosing block closes the stream,
        // flushing the byte before the host opens the file.
        std::fstream file(tin, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(40);
        file.put('\x7f');
    }
    // Adding the damaged TIN is still expected to succeed; the refusal belongs to the run that
    // reads the surface.
    ASSERT_EQ(Plotvane({"add", document, tin.string()}).status, 0);
    ASSERT_EQ(Plotvane({"add", document, gpkg, "DrainageArea"}).status, 0);
    ASSERT_EQ(Plotvane({"--document", document, "--save", "--answer",
                        "form frmLayerSetup: select optTIN; press cmdOK", "run",
                        "Dralith9.clsLayerSetup"})
                  .status,
              0);
    const Result run =
        Plotvane({"--document", document, "--accept-defaults", "run", "Dralith9.clsDrainageArea"});
    EXPECT_EQ(run.status, 1) << run.out;
    // The path is spliced in because the temporary folder is not fixed. The text must name both
    // the layer and the file.
    EXPECT_NE(run.out.find("The TIN of the layer TerrainTin cannot be read: TIN " + tin.string() +
                           ": the file is damaged (its checksum does not match)."),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(Rows().empty());
}

} // namespace
} // namespace morphology

#endif
