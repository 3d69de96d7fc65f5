// The utility menu as a user runs it: a document made by plotvane, the shipped plugin folder and
// configuration, the dialogs answered on the command line, the results read back from the files
// and from `plotvane show` in other processes.
#include "platform/testkit/acceptance/CaseTable.h"

#include <fstream>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

std::string Text(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

void DemInTheMap(CaseContext& c)
{
    c.session.Add({EastwardPlane(c.session, "dem", 20, 10).string()}, "DEM");
}

const std::vector<Case> kCases = {
    {
        .name = "XmlToFileWritesTheDocumentsConfiguration",
        .prepare = DemInTheMap,
        .check =
            [](CaseContext& c) {
                const auto file = c.session / "exported.xml";
                const auto run = c.session.Run("Toolgrove9.XML2File", {"file: " + file.string()});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                const std::string xml = Text(file);
                EXPECT_NE(xml.find("<NerinConfig"), std::string::npos) << xml.substr(0, 400);
                EXPECT_NE(xml.find("QuellithTools.xml"), std::string::npos);
            },
    },
    {
        .name = "AddNewMapAddsAMapToTheDocument",
        .prepare = DemInTheMap,
        .steps = {{"Toolgrove9.AddNewMap", {"input: Basins"}}},
        .check =
            [](CaseContext& c) {
                const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
                ASSERT_EQ(shown.exitCode, 0) << shown.err;
                EXPECT_NE(shown.out.find("Basins"), std::string::npos) << shown.out;
                EXPECT_NE(shown.out.find("DEM"), std::string::npos) << shown.out;
            },
    },
    {
        // The user's shapefile folder made the vector target through the dialog.
        .name = "SetTargetLocationsStoresTheChosenWorkspace",
        .store = StoreKind::ShapefileFolder,
        .prepare = DemInTheMap,
        .check =
            [](CaseContext& c) {
                const auto run = c.session.Run("Toolgrove9.SetTargetLocations",
                                               {"form frmBrowseLocation: type txtVectorLocation=" +
                                                c.store.Workspace() + "; press cmdOK"});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                EXPECT_NE(run.out.find("form frmBrowseLocation"), std::string::npos) << run.out;
                EXPECT_NE(Text(c.session.Document()).find(c.store.Workspace()), std::string::npos);
            },
    },
};

} // namespace

QV_ACCEPTANCE_TABLE(Toolgrove9Acceptance, kCases);
