#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/MsgBox.h"
#include "utilities/ToolgroveTestFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace utilities
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;

class AssignUniqueId : public testing_support::ToolgroveTest
{
  protected:
    // A point class of that many features without identifier field, as a layer of the focus map.
    void AddPoints(const std::string& name, int count)
    {
        workspace = gdb::Workspace::Create((Folder() / "hydro.gpkg").string());
        gdb::Fields definition(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Point, false, false,
                                   std::make_shared<const geo::SpatialReference>(
                                       geo::SpatialReference::FromEpsg(32613)))});
        auto featureClass = workspace->CreateFeatureClass(name, definition);
        gdb::EditSession session(workspace);
        for (int i = 0; i < count; ++i) {
            auto row = featureClass->CreateFeature();
            row->SetShape(geo::Geometry::MakePoint({500000.0 + i, 4000000.0}));
            row->Store();
        }
        session.Save();
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, name,
            platform::host::DataSource{workspace->PathName(), name, "GeoPackage"}));
    }
    // The field's values by object id, read through a workspace opened afresh.
    std::vector<std::optional<std::int64_t>> Values(const std::string& name,
                                                    const std::string& field)
    {
        std::vector<std::optional<std::int64_t>> values;
        auto featureClass = gdb::Workspace::Open(workspace->PathName())->OpenFeatureClass(name);
        const int index = featureClass->FindField(field);
        EXPECT_GE(index, 0) << field;
        gdb::QueryFilter byOid;
        byOid.orderByField = featureClass->OIDFieldName();
        auto cursor = featureClass->Search(&byOid);
        while (const auto row = cursor->NextRow())
            values.push_back(row->Value(index).IsNull()
                                 ? std::nullopt
                                 : std::optional<std::int64_t>(row->Value(index).ToLong()));
        return values;
    }

    std::shared_ptr<gdb::Workspace> workspace;
};

TEST_F(AssignUniqueId, TheTypedFieldGetsOneAscendingBlockAndTheManagerIsLeftEnabled)
{
    AddPoints("Gages", 4);
    const auto manager = platform::outside::FindUniqueIdMgr(app());
    ASSERT_TRUE(manager);
    manager->SetDisabled(true); // left enabled at the end, whatever it was before
    ui().WhenFormShows("frmAssignNerinID")
        .Type("txtNerinID", "GageID")
        .CheckEntry("lboLayers", "Gages")
        .Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk);
    Click("clsAssignNerinID");
    const auto ids = Values("Gages", "GageID");
    ASSERT_EQ(ids.size(), 4u);
    ASSERT_TRUE(ids[0]);
    const std::int64_t first = *ids[0];
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], first + static_cast<std::int64_t>(i));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "GageIDs were successfully assigned to the selected\r\nlayers. The "
                             "GageIDs ranged from " +
                                 std::to_string(first) + " to " + std::to_string(first + 3) + ".");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Assign UniqueID");
    EXPECT_FALSE(manager->Disabled());

    // Nothing left to number; an empty field name is refused before anything is written.
    ui().ClearRecord();
    ui().WhenFormShows("frmAssignNerinID")
        .Type("txtNerinID", "")
        .CheckEntry("lboLayers", "Gages")
        .Press("cmdOK")
        .Type("txtNerinID", "GageID")
        .Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk);
    Click("clsAssignNerinID");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"No identifier entered by user.",
                                        "There were no features with null GageID, GageIDs were not "
                                        "assigned to the selected layers."}));
    EXPECT_EQ(Values("Gages", "GageID"), ids);
}

class AssignWithoutEditor : public testing_support::ToolgroveTest
{
    bool WithEditor() const override { return false; }
};

TEST_F(AssignWithoutEditor, SaysTheEditorIsMissing)
{
    ui().AnswerMessageBox(platform::ui::kOk);
    Click("clsAssignNerinID");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not find the editor."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Assign UniqueID");
}

} // namespace
} // namespace utilities
