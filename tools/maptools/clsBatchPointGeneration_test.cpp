// Batch point generation through the host: clicks on the map with the point dialog answered as
// a user answers it, the stored points read back as another program reads them.
#include "platform/host/Editor.h"
#include "platform/testkit/StoredReference.h"
#include "tools/maptools/MapToolsTestFixture.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace tools::maptools
{
namespace
{

namespace host = platform::host;

class BatchPointGeneration : public testing_support::MapToolTest
{
  protected:
    void SetUp() override
    {
        MapToolTest::SetUp();
        AddGrid("FlowDirGrid", platform::raster::Grid<std::uint8_t>(8, 6, 1, 255));
        ShowWholeGrid("FlowDirGrid");
        ChooseTool("clsBatchPointGeneration");
        ui().ClearRecord();
    }
    host::MapPoint At(double col, double row) const
    {
        return {500000.0 + 30.0 * col, 4000000.0 - 30.0 * row};
    }
    std::shared_ptr<host::Editor> Editor() { return host::FindEditor(app()); }
};

TEST_F(BatchPointGeneration, EachConfirmedClickStoresOnePointWithWhatTheDialogSays)
{
    const host::MapPoint first = At(1.3, 2.6), second = At(6.1, 4.9);
    ui().WhenFormShows("frmBatchPointGeneration")
        .Type("txtName", "Culvert under the old mill road")
        .Type("txtDescription", "upper reach")
        .Choose("cboBatchDone", "1")
        .Choose("cboSnapOn", "0")
        .Press("cmdOK");
    Input().ClickAt(first);
    // The second dialog starts from its defaults again: confirmed as it is.
    ui().WhenFormShows("frmBatchPointGeneration").Press("cmdOK");
    Input().ClickAt(second);
    // A right or middle click does nothing at all, not even the layer request.
    Input().ClickAt(first, host::kRightButton);
    Input().ClickAt(first, host::kMiddleButton);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_TRUE(ui().MessageBoxes().empty());
    std::size_t dialogs = 0;
    for (const auto& form : ui().FormsShown())
        dialogs += form.name == "frmBatchPointGeneration";
    EXPECT_EQ(dialogs, 2u);
    EXPECT_EQ(Graphics("DelineationPnt"), 0u);
    EXPECT_NE(Editor()->GetEditState(), host::EditState::Editing);

    // As another program reads the class: two points, the texts cut to their 25 characters, an
    // empty text left Null, the switches integers, the map's system.
    const auto layer = MapLayer("BatchPoint");
    ASSERT_TRUE(layer);
    GDALAllRegister();
    GDALDatasetUniquePtr store(
        GDALDataset::Open(layer->Source().workspace.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(store);
    OGRLayer* points = store->GetLayerByName(layer->Source().dataset.c_str());
    ASSERT_NE(points, nullptr);
    OGRFeatureDefn* definition = points->GetLayerDefn();
    for (const char* name : {"BatchDone", "SnapOn"}) {
        SCOPED_TRACE(name);
        const int index = definition->GetFieldIndex(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(definition->GetFieldDefn(index)->GetType(), OFTInteger);
    }
    EXPECT_LT(definition->GetFieldIndex("NerinID"), 0);
    struct Expected {
        host::MapPoint at;
        const char* name;
        const char* description;
        int batchDone, snapOn;
    };
    const std::vector<Expected> expected = {
        {first, "Culvert under the old mil", "upper reach", 1, 0},
        {second, nullptr, nullptr, 0, 1},
    };
    ASSERT_EQ(points->GetFeatureCount(), 2);
    points->ResetReading();
    for (const auto& e : expected) {
        const OGRFeatureUniquePtr feature(points->GetNextFeature());
        ASSERT_TRUE(feature);
        const auto* shape = feature->GetGeometryRef()->toPoint();
        EXPECT_NEAR(shape->getX(), e.at.x, 1e-9);
        EXPECT_NEAR(shape->getY(), e.at.y, 1e-9);
        for (const auto& [field, text] :
             {std::pair{"Name", e.name}, std::pair{"Descript", e.description}}) {
            if (text)
                EXPECT_STREQ(feature->GetFieldAsString(field), text);
            else
                EXPECT_TRUE(feature->IsFieldNull(feature->GetFieldIndex(field))) << field;
        }
        EXPECT_EQ(feature->GetFieldAsInteger("BatchDone"), e.batchDone);
        EXPECT_EQ(feature->GetFieldAsInteger("SnapOn"), e.snapOn);
    }
    const auto reference =
        platform::testkit::ReadStoredReference(layer->Source().workspace, layer->Source().dataset);
    EXPECT_EQ(reference.epsg, 32613);
}

TEST_F(BatchPointGeneration, ACancelLeavesNoPointNoSessionAndNoMarker)
{
    // Once with no session open, once inside the user's own session, which stays open.
    ui().WhenFormShows("frmBatchPointGeneration").Press("cmdOK");
    Input().ClickAt(At(2, 2));
    const auto editor = Editor();
    const auto workspace =
        platform::gdb::Workspace::Open(MapLayer("BatchPoint")->Source().workspace);
    for (const bool userSession : {false, true}) {
        SCOPED_TRACE(userSession);
        if (userSession)
            editor->StartEditing(workspace);
        ui().ClearRecord();
        ui().WhenFormShows("frmBatchPointGeneration").Type("txtName", "x").Press("cmdCancel");
        Input().ClickAt(At(4, 3));
        EXPECT_TRUE(ui().MessageBoxes().empty());
        EXPECT_EQ(Graphics("DelineationPnt"), 0u);
        EXPECT_FALSE(editor->IsInOperation());
        EXPECT_EQ(editor->GetEditState() == host::EditState::Editing, userSession);
        EXPECT_EQ(Rows(*OutputClass("BatchPoint")).size(), 1u);
    }
    // Confirmed inside the user's session: the point joins it, and the session stays open.
    ui().WhenFormShows("frmBatchPointGeneration").Press("cmdOK");
    Input().ClickAt(At(5, 1));
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    ASSERT_FALSE(editor->OperationNames().empty());
    EXPECT_EQ(editor->OperationNames().back(), "Batch Point");
    editor->StopEditing(true);
    EXPECT_EQ(Rows(*OutputClass("BatchPoint")).size(), 2u);
}

} // namespace
} // namespace tools::maptools
