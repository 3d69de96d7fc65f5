#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

class FromDefinition : public testing_support::UtilsGenTest
{
  protected:
    std::shared_ptr<QvLayer> Definition(const std::string& name, int shapeType,
                                        const std::string& dataset = "")
    {
        auto definition = std::make_shared<QvLayer>();
        definition->SetName(name);
        definition->SetAlias(name + " layer");
        definition->SetTagName(name);
        definition->SetLayerType(framework::FeatureLayer);
        definition->SetShapeType(shapeType);
        definition->SetFeatureType(1);
        definition->SetTargetDatasets(dataset);
        definition->SetTargetLocation((Folder() / "out" / "target.mdb").string());
        auto fields = std::make_shared<QvFields>();
        auto id = std::make_shared<QvField>();
        id->SetName("NerinID");
        id->SetTagName("NerinID");
        id->SetFieldType(1);
        fields->Add(id, "NerinID");
        definition->SetFields(fields);
        return definition;
    }
};

TEST_F(FromDefinition, AMissingGeodatabaseDatasetAndClassAreCreatedAndBound)
{
    auto definition = Definition("Watershed", 4, "Hydro");
    QvUtilsGen::WorkspacePtr workspace;
    bool existed = true;
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(definition.get(), workspace, "OBJECTID", "SHAPE",
                                                  nullptr, nullptr, 0, &existed),
              0);
    EXPECT_FALSE(existed);
    ASSERT_TRUE(workspace);
    EXPECT_TRUE(fs::exists(Folder() / "out" / "target.gpkg"));
    ASSERT_TRUE(definition->pLayer());
    EXPECT_EQ(definition->pLayer()->Name(), "Watershed layer");
    auto created = workspace->OpenFeatureClass("Watershed");
    EXPECT_EQ(created->FeatureDatasetName(), "Hydro");
    EXPECT_EQ(created->ShapeType(), geometry::GeometryType::Polygon);
    EXPECT_GE(created->FindField("NerinID"), 0);
}

TEST_F(FromDefinition, AnExistingClassIsCheckedAndClearedByTheCreationRule)
{
    auto workspace = gdb::Workspace::Create((Folder() / "out" / "target.mdb").string());
    auto points = workspace->CreateFeatureClass(
        "Outlets",
        gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr)}));
    for (int i = 0; i < 3; ++i) {
        auto feature = points->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePoint({double(i), 0}));
        feature->Store();
    }
    bool existed = false;
    auto lines = Definition("Outlets", 3);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(lines.get(), workspace, "OBJECTID", "SHAPE",
                                                  nullptr, nullptr, 0, &existed),
              -1);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(lines->pLayer());

    auto any = Definition("Outlets", 7, "Hydro");
    any->SetCanCreate(E_CanCreateAndClearVerbose);
    ui().AnswerMessageBox(platform::ui::kCancel, "Clear all records in Outlets");
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(any.get(), workspace), -2);
    EXPECT_TRUE(any->pLayer());
    EXPECT_EQ(points->RowCount(), 3);

    auto silent = Definition("Outlets", 1);
    silent->SetCanCreate(E_CanCreateAndClearSilent);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(silent.get(), workspace), 0);
    EXPECT_EQ(points->RowCount(), 0);
    EXPECT_GE(points->FindField("NerinID"), 0);
}

TEST_F(FromDefinition, FailuresAreNeverReportedAsDone)
{
    QvUtilsGen::WorkspacePtr none;
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(nullptr, none), -10);
    auto nowhere = Definition("Watershed", 4);
    nowhere->SetTargetLocation("");
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(nowhere.get(), none), -20);

    // A name the store cannot hold: the class is not made and the call says so.
    auto shapes = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "shp"));
    auto bad = Definition("1_starts_with_digit_and_is_far_too_long_for_any_store", 4);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(bad.get(), shapes), -40);
    EXPECT_FALSE(bad->pLayer());

    auto raster = Definition("fdr", 4);
    raster->SetLayerType(RasterLayer);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(raster.get(), shapes), 0);

    auto table = Definition("Gages", 4);
    table->SetLayerType(TableLayer);
    bool existed = true;
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(table.get(), shapes, "OBJECTID", "SHAPE", nullptr,
                                                  nullptr, 0, &existed),
              0);
    EXPECT_FALSE(existed);
    auto created = std::dynamic_pointer_cast<gdb::Table>(table->pTable());
    ASSERT_TRUE(created);
    EXPECT_GE(created->FindField("NerinID"), 0);
}

} // namespace
} // namespace framework
