/*
 * Checks what one resolver remembers between layers of the same GeoPackage. Real files are made in
 * a temporary folder and asked about through Valid, so each answer passes through the resolver's
 * kept answers and its listings. The order of the questions matters, since an earlier answer
 * decides what a later one returns.
 */
#include "apps/plotvane/DataSourceResolver.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/testkit/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace plotvane
{
namespace
{

// Called again with the same path, it has to add to the GeoPackage: the test expects "rivers" to
// be there after "basins" is made.
void CreatePointClass(const std::string& gpkg, const std::string& name)
{
    platform::gdb::Fields fields(
        {platform::gdb::Field::MakeOid(),
         platform::gdb::Field::MakeShape(platform::geometry::GeometryType::Point, false, false,
                                         nullptr)});
    platform::gdb::Workspace::Create(gpkg)->CreateFeatureClass(name, fields);
}

bool Valid(const platform::host::ValidityResolver& resolver, const std::string& workspace,
           const std::string& dataset, const std::string& format = "GeoPackage")
{
    const platform::host::Layer layer(platform::host::LayerKind::Feature, dataset,
                                      {workspace, dataset, format});
    return resolver(layer);
}

TEST(DataSourceResolver, LayersOfOneGeoPackageShareItsListingAndFindClassesMadeSince)
{
    platform::testkit::TempFolder folder("qv_resolver");
    const std::string gpkg = (folder / "hydro.gpkg").string();
    CreatePointClass(gpkg, "rivers");
    CreatePointClass(gpkg, "basins");
    const auto resolver = MakeDataSourceResolver();

    EXPECT_TRUE(Valid(resolver, gpkg, "rivers"));
    // "BASINS" is a new key, so no kept answer applies; the listing fetched for "rivers" already
    // holds a matching name.
    EXPECT_TRUE(Valid(resolver, gpkg, "BASINS"));           // names compare without case
    EXPECT_TRUE(Valid(resolver, gpkg, "GIS.OWNER.basins")); // nor owner qualification
    // This false is kept under the key of "outlets", which the later check of the same name
    // depends on.
    EXPECT_FALSE(Valid(resolver, gpkg, "outlets"));
    EXPECT_FALSE(Valid(resolver, (folder / "none.gpkg").string(), "rivers"));
    std::ofstream(folder / "broken.gpkg") << "not a database";
    // Opening this workspace fails with an error, which the resolver turns into a plain false.
    EXPECT_FALSE(Valid(resolver, (folder / "broken.gpkg").string(), "rivers"));
    EXPECT_FALSE(Valid(resolver, folder.Path().string(), "rivers", "Shapefile"));

    // A class made after the listing (by another workspace object, as a command's output) is
    // found when a layer first asks for it; an answer once given is kept.
    CreatePointClass(gpkg, "outlets");
    CreatePointClass(gpkg, "links");
    // "links" was never asked for, and its absence from the old listing causes a fresh one.
    EXPECT_TRUE(Valid(resolver, gpkg, "links"));
    EXPECT_FALSE(Valid(resolver, gpkg, "outlets"));
    // A new resolver starts with no answers and no listings.
    EXPECT_TRUE(Valid(MakeDataSourceResolver(), gpkg, "outlets"));
}

} // namespace
} // namespace plotvane
