/*
 * Runs the data management command against a geopackage with one line layer and three polygon
 * layers, and judges it by the layer entries left in the configuration. The fixture builds the
 * layers and reads the stored roles back as TagName=Name strings. The tests then click with chosen
 * layers, with a cancelled dialog, with every offered choice set to "Null" and with the framework
 * taken away.
 */
#include "framework/ConfigNodes.h"
#include "platform/ui/Form.h"
#include "tools/attributes/AttributeTestFixture.h"
#include "tools/shell/Quellith9Context.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

class DataManagement : public AttributeCommandTest
{
  protected:
    void SetUp() override
    {
        AttributeCommandTest::SetUp();
        const auto gpkg = Geopackage();
        AddLines(gpkg, "Streams", {}, {});
        // Three polygon layers let the polygon roles differ, while the first test gives Basins to
        // two roles to show that one layer may serve both.
        for (const char* polygons : {"Basins", "Units", "Sheds"}) {
            gdb::Fields fields(
                {gdb::Field::MakeOid(),
                 gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, Utm())});
            gpkg->CreateFeatureClass(polygons, fields);
            AddLayer(polygons, gpkg->PathName(), polygons);
        }
    }

    /// TagName=Name of every layer the configuration keeps for the focus map.
    std::vector<std::string> StoredRoles()
    {
        using framework::ConfigNodes::Child;
        std::vector<std::string> roles;
        const auto views =
            Manager()->GetMapViewsNode(shell::Quellith9Context::Instance().sConfigName);
        // Only elements count as layers; other node types among the children are skipped. A
        // missing attribute turns into an empty half, such as "Line=", so it shows up in a
        // comparison instead of throwing.
        for (const auto& layer : Child(Child(views, "Layers"), "QvLayers").ChildNodes())
            if (layer.NodeType() == platform::xml::XmlNodeType::Element)
                roles.push_back(layer.GetAttribute("TagName").value_or("") + "=" +
                                layer.GetAttribute("Name").value_or(""));
        return roles;
    }
};

TEST_F(DataManagement, TheNineRolesAreBoundAsChosenAndTheDialogShowsOnEveryClick)
{
    // The nine optional inputs, in request order; a role left on "Null" is not stored.
    ChooseLayers({{0, "Streams"}, {2, "Basins"}, {6, "Basins"}, {7, "Units"}, {8, "Sheds"}});
    Run("clsDataMgmtAttrib");
    ASSERT_EQ(ui().FormsShown().size(), 1u);
    EXPECT_EQ(ui().FormsShown()[0].caption, "Data Management");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(StoredRoles(),
              (std::vector<std::string>{"Line=Streams", "Area=Basins", "DrainageArea=Basins",
                                        "CUPolygon=Units", "GlobalWatershed=Sheds"}));

    // The bound roles come back chosen; the dialog is shown all the same, and cancelling it
    // says nothing and changes nothing.
    std::string lineChoice;
    // The reply has to be set up before the click, because the form is answered while the command
    // runs. Control index 0 is the first role of the request, Line.
    ui().WhenFormShows("frmInputs")
        .Run("read",
             [&](platform::ui::Form& form) { lineChoice = form.GetControl("CboInputs", 0).Text(); })
        .Press("cmdCancel");
    Run("clsDataMgmtAttrib");
    EXPECT_EQ(ui().FormsShown().size(), 1u);
    EXPECT_EQ(lineChoice, "Streams");
    EXPECT_TRUE(Messages().empty());
    const auto kept = StoredRoles();
    // Only presence is checked here, so a different order or further entries would pass, unlike
    // the exact list compared after the first click.
    for (const char* role : {"Line=Streams", "Area=Basins", "DrainageArea=Basins",
                             "CUPolygon=Units", "GlobalWatershed=Sheds"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), role), kept.end()) << role;

    // Every role left empty is accepted too.
    ChooseLayers({{0, "Null"}, {2, "Null"}, {6, "Null"}, {7, "Null"}, {8, "Null"}});
    Run("clsDataMgmtAttrib");
    EXPECT_TRUE(Messages().empty());
    const auto emptied = StoredRoles();
    // Choosing "Null" for a role that was bound removes its entry; Line stands for the others
    // here.
    EXPECT_EQ(std::find(emptied.begin(), emptied.end(), "Line=Streams"), emptied.end());
}

TEST_F(DataManagement, WithoutTheFrameworkTheClickSaysSo)
{
    // With the manager gone, the command returns before it builds a request, hence one message and
    // no form.
    shell::Quellith9Context::Instance().pProgWorkMgr.reset();
    Run("clsDataMgmtAttrib");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane is not loaded, load the framework "
                                                   "and try again!"});
    EXPECT_TRUE(ui().FormsShown().empty());
}

} // namespace
} // namespace tools::attributes
