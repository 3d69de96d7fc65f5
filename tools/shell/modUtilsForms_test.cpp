/*
 * Checks the combo box fillers and the parameter selection form against small hand-built data. The
 * field test needs just a form with a combo box, while the layer and parameter tests run on the
 * host fixture, which supplies the application, a folder, the scripted user interface and the
 * recorded messages. Parameters reach the selection form through Init, and the choices made there
 * come back in their Required flags.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/frmSelection.h"
#include "tools/shell/modUtilsForms.h"

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace ui = platform::ui;

class frmCombo final : public ui::Form
{
  public:
    frmCombo() : ui::Form("frmCombo") {}
    ui::ComboBox cboFields{*this, "cboFields"};
};

TEST(FieldCombo, TypesExclusionsAndTheEarliestPreference)
{
    const gdb::Fields fields({gdb::Field::MakeOid(),
                              gdb::Field::Make("NEXTDOWNID", gdb::FieldType::Integer),
                              gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                              gdb::Field::Make("Name", gdb::FieldType::String, 20),
                              gdb::Field::Make("drainid", gdb::FieldType::Double)});
    frmCombo form;
    // No field is called JunctionID, so the second preference decides: NEXTDOWNID is entry 0 and
    // matches at index 1, which cuts the search to the first two preferences and leaves DRAINID
    // and drainid without a match.
    const std::vector<std::string> preferences = {"JunctionID", "NextDownID", "DrainID"};
    modUtilsForms::FillFieldCombo(fields, form.cboFields, {1, 3}, std::nullopt, preferences);
    ASSERT_EQ(form.cboFields.ListCount(), 3);
    EXPECT_EQ(form.cboFields.List(form.cboFields.ListIndex()), "NEXTDOWNID");

    // Exclusions compare exactly: "drainid" stays when "DRAINID" is excluded.
    modUtilsForms::FillFieldCombo(fields, form.cboFields, {1, 3},
                                  std::vector<std::string>{"DRAINID", "NEXTDOWNID"},
                                  std::vector<std::string>{"DrainID"});
    ASSERT_EQ(form.cboFields.ListCount(), 1);
    EXPECT_EQ(form.cboFields.List(form.cboFields.ListIndex()), "drainid");

    // The box still holds an entry selected by the fill above, so the -1 shows that refilling
    // drops the old selection as well as the old entries.
    modUtilsForms::FillFieldCombo(fields, form.cboFields, {5});
    EXPECT_EQ(form.cboFields.ListCount(), 0);
    EXPECT_EQ(form.cboFields.ListIndex(), -1);
}

class LayerCombo : public testing_support::QuellithHostTest
{
};

TEST_F(LayerCombo, EmptyLayersAreTypedByTheirClass)
{
    auto workspace = gdb::Workspace::Create((Folder() / "points.gpkg").string());
    auto sr = std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
    // No rows are written to either class, so the geometry filter below has just the declared
    // shape type to work from.
    workspace->CreateFeatureClass(
        "Outlets",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Point, false, false, sr)}));
    workspace->CreateFeatureClass(
        "Rivers",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, sr)}));
    auto map = app().Document()->FocusMap();
    for (const char* name : {"Outlets", "Rivers"})
        map->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, name,
            platform::host::DataSource{workspace->PathName(), name, "GeoPackage"}));
    // The workspace was given no class of this name, so opening it fails and both fills must leave
    // the layer out.
    map->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "Gone",
        platform::host::DataSource{workspace->PathName(), "Gone", "GeoPackage"}));
    // FillLayerCombo finds the map through this pointer, so it has to be set before the first
    // fill.
    Quellith9Context::Instance().pHostApp = appPtr();
    frmCombo form;
    modUtilsForms::FillLayerCombo(form.cboFields, {"FeatureLayer"}, {1},
                                  std::vector<std::int32_t>{1});
    ASSERT_EQ(form.cboFields.ListCount(), 1);
    EXPECT_EQ(form.cboFields.List(0), "Outlets");
    // Without geometry types both classes pass, and the raster kind adds nothing because this test
    // adds no raster layer.
    modUtilsForms::FillLayerCombo(form.cboFields, {"FeatureLayer", "RasterLayer"}, {1});
    EXPECT_EQ(form.cboFields.ListCount(), 2);
}

class ParameterSelection : public testing_support::QuellithHostTest
{
  protected:
    std::shared_ptr<framework::QvFields> Parameters()
    {
        auto fields = std::make_shared<framework::QvFields>();
        auto add = [&](const std::string& tag, const std::string& desc, bool required) {
            auto field = framework::QvFields::Create(tag, 0, 3, tag, desc);
            field->SetRequired(required);
            fields->Add(field, tag);
        };
        // Added in another order than the form shows, with tags of 25 and 26 characters on either
        // side of the padding width and one description equal to its tag.
        add("AREA2MI", "Drainage area", true);
        add(std::string(25, 'T'), "twenty-five", false);
        add(std::string(26, 'S'), "twenty-six", true);
        add("SLOPE", "SLOPE", true);
        return fields;
    }
};

TEST_F(ParameterSelection, ItemsShowPaddedTagsAndTheirChecks)
{
    frmSelection form;
    auto fields = Parameters();
    EXPECT_EQ(form.Init(fields, 0), 0);
    ASSERT_EQ(form.lstFields.ListCount(), 4);
    // AREA2MI has 7 characters and gets 18 spaces, 25 in all, before the blank and the bracket;
    // the 25-character tag needs no padding, and a description equal to its tag is not shown.
    EXPECT_EQ(form.lstFields.List(0), "AREA2MI" + std::string(18, ' ') + " [Drainage area]");
    EXPECT_EQ(form.lstFields.List(1), "SLOPE");
    EXPECT_EQ(form.lstFields.List(2), std::string(26, 'S') + "      [twenty-six]");
    EXPECT_EQ(form.lstFields.List(3), std::string(25, 'T') + " [twenty-five]");
    EXPECT_FALSE(form.lstFields.Selected(3));
    EXPECT_TRUE(form.lstFields.Selected(2));
    EXPECT_EQ(form.chkSelectAll.Value(), 0);
}

TEST_F(ParameterSelection, OkWritesTheChecksBackAndNeedsOne)
{
    auto fields = Parameters();
    frmSelection form;
    form.Init(fields, 0);
    // The script has to be in place before the modal Show. It unchecks the three required entries,
    // and the 25-character one starts unchecked, so the first cmdOK finds nothing selected, gives
    // the message and leaves the form open for the second.
    ui().WhenFormShows("frmSelection")
        .CheckEntry("lstFields", "AREA2MI" + std::string(18, ' ') + " [Drainage area]", false)
        .CheckEntry("lstFields", "SLOPE", false)
        .CheckEntry("lstFields", std::string(26, 'S') + "      [twenty-six]", false)
        .Press("cmdOK")
        .CheckEntry("lstFields", "SLOPE", true)
        .Press("cmdOK");
    form.Show(ui::kModal);
    EXPECT_EQ(Messages(), std::vector<std::string>{"You need to select at least one parameter."});
    EXPECT_FALSE(form.bCancelled);
    EXPECT_TRUE(fields->GetQvFieldByTagName("SLOPE")->Required());
    EXPECT_FALSE(fields->GetQvFieldByTagName("AREA2MI")->Required());
}

} // namespace
} // namespace tools::shell
