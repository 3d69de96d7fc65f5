// A shapefile folder's feature datasets: its subfolders, as the tools meet them in folders users
// bring.
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/StoredReference.h"

#include <filesystem>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

namespace fs = std::filesystem;
using geometry::GeometryType;
using geometry::SpatialReference;
using platform::com::Variant;
using testing_support::TestWorkspaces;

Fields PolygonFields(std::shared_ptr<const SpatialReference> sr = nullptr)
{
    return Fields({Field::MakeOid(), Field::MakeShape(GeometryType::Polygon, false, false, sr),
                   Field::Make("GridID", FieldType::Integer)});
}

std::vector<std::string> FeatureDatasets(const Workspace& ws)
{
    std::vector<std::string> names;
    for (const DatasetName& d : ws.Datasets(DatasetType::FeatureDataset))
        names.push_back(d.name);
    return names;
}

TEST(ShapefileFolderFeatureDatasets, AreSubfoldersHoldingTheirClassesInTheDatasetsSystem)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::ShapefileFolder, "shapes");
    auto ws = Workspace::Create(path);
    // A folder another program made stands for a dataset too; hidden ones and files do not.
    fs::create_directories(fs::path(path) / "Old");
    fs::create_directories(fs::path(path) / ".hidden");
    ws->CreateFeatureDataset("Layers", SpatialReference::FromEpsg(32613));
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "Layers"));
    EXPECT_EQ(FeatureDatasets(*ws), (std::vector<std::string>{"Layers", "Old"}));
    EXPECT_EQ(ws->FeatureDatasetSpatialReference("layers")->Epsg(), 32613);

    // A class made in it without a system of its own takes the dataset's, in the subfolder.
    const auto created =
        ws->CreateFeatureClass("Catchment", PolygonFields(), FeatureType::Simple, "Layers");
    EXPECT_EQ(fs::path(created->GetWorkspace()->PathName()), fs::path(path) / "Layers");
    EXPECT_EQ(testkit::ReadStoredReference((fs::path(path) / "Layers").string(), "Catchment").epsg,
              32613);
    // Names stay one folder inside, and a dataset is made once.
    for (const char* name : {"..", "a/b", ".staged", "Layers"})
        EXPECT_THROW(ws->CreateFeatureDataset(name, SpatialReference::Unknown()), platform::Error)
            << name;
    EXPECT_THROW(ws->CreateFeatureClass("Lines", PolygonFields(), FeatureType::Simple, "Missing"),
                 platform::Error);
    // Deleting a dataset would delete a folder the user may keep other files in.
    EXPECT_THROW(ws->DeleteDataset("Layers"), platform::Error);
    EXPECT_TRUE(fs::exists(fs::path(path) / "Layers" / "Catchment.shp"));

    // Opened again, the dataset's system is its classes'.
    ws.reset();
    EXPECT_EQ(Workspace::Open(path)->FeatureDatasetSpatialReference("Layers")->Epsg(), 32613);
    EXPECT_EQ(Workspace::Open(path)->FeatureDatasetSpatialReference("Old")->Wkt(), "");
}

TEST(ShapefileFolderFeatureDatasets, AFolderAFailedRunMadeGoesWithTheRun)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::ShapefileFolder, "shapes");
    Workspace::Create(path);
    fs::create_directories(fs::path(path) / "Kept");
    for (const bool endsWell : {false, true}) {
        SCOPED_TRACE(endsWell ? "ends well" : "fails");
        {
            sys::OutputRun run;
            auto ws = Workspace::Open(path);
            ws->CreateFeatureDataset("Layers", SpatialReference::FromEpsg(32613));
            ws->CreateFeatureClass("Catchment", PolygonFields(), FeatureType::Simple, "Layers");
            // A class in a folder that was there before the run.
            ws->CreateFeatureClass("Lines", PolygonFields(), FeatureType::Simple, "Kept");
            if (!endsWell)
                run.Fail("the step failed");
            run.End();
        }
        EXPECT_EQ(fs::exists(fs::path(path) / "Layers"), endsWell);
        EXPECT_EQ(fs::exists(fs::path(path) / "Layers" / "Catchment.shp"), endsWell);
        EXPECT_EQ(fs::exists(fs::path(path) / "Kept" / "Lines.shp"), endsWell);
        EXPECT_TRUE(fs::is_directory(fs::path(path) / "Kept"));
    }
}

} // namespace
} // namespace platform::gdb
