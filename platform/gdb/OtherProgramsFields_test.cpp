// Fields other programs made, as the tools meet them in stores users bring.
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;
using testing_support::TestWorkspaces;

// Other programs store whole numbers in 64 bits (a GeoPackage's INTEGER, PostgreSQL's bigint):
// they are long integers, refused only where a value does not fit one.
TEST(OtherProgramsFields, SixtyFourBitWholeNumbersAreLongIntegers)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::PersonalGeodatabase, "other");
    {
        GDALAllRegister();
        GDALDatasetUniquePtr written(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
            path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayer* layer = written->CreateLayer("Areas", nullptr, wkbPolygon, nullptr);
        OGRFieldDefn drainId("DrainID", OFTInteger64);
        layer->CreateField(&drainId);
        for (const GIntBig value : {GIntBig(7), GIntBig(5000000000)}) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("DrainID", value);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    }
    auto areas = Workspace::Open(path)->OpenFeatureClass("Areas");
    const Field& field = areas->GetFields()[areas->FindField("DrainID")];
    EXPECT_EQ(field.type, FieldType::Integer);
    auto cursor = areas->Search();
    auto small = cursor->NextRow();
    EXPECT_EQ(small->Value("DrainID").ToLong(), 7);
    auto large = cursor->NextRow();
    EXPECT_EQ(large->Value("DrainID").ToDouble(), 5000000000.0);
    try {
        large->Value("DrainID").ToLong();
        FAIL() << "a value beyond a long integer was taken";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), errors::kOverflow);
    }
    EXPECT_THROW(small->SetValue("DrainID", Variant(5000000000.0)), platform::Error);
    small->SetValue("DrainID", Variant(std::int32_t(12)));
    small->Store();
    EXPECT_EQ(areas->GetRow(small->OID())->Value("DrainID").ToLong(), 12);
}

} // namespace
} // namespace platform::gdb
