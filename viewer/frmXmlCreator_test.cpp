/*
 * Drives the creator window through the main window on a headless driver, so no screen is needed.
 * A typical test writes a configuration to a temporary folder, opens it, picks Add or Edit from
 * the tree's popup menu, plays a script on the creator's controls and saves. The saved XML is then
 * parsed again and in places given to the framework's own reader, which holds writer and reader to
 * one format. Answers to menus, file dialogs and message boxes are queued before the step that
 * raises them. The conversions between codes and labels are tested first, without a window.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/SourceTree.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "viewer/DefinitionCodes.h"
#include "viewer/frmMain.h"
#include "viewer/modConst.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace leafscope
{
namespace
{

namespace fs = std::filesystem;
namespace ui = platform::ui;

TEST(DefinitionCodes, LabelsAndCodesConvertBothWaysAndUnknownsGiveMinusOne)
{
    // Plain function pointers let one table cover the four lists, each with its own pair of
    // conversions.
    struct Case {
        std::int16_t (*code)(std::string_view);
        std::string (*label)(std::int16_t);
        const char* text;
        std::int16_t value;
    };
    // Zero is a real code here (SmallInteger, Null), so a failed lookup has to be told by -1 and
    // not by 0.
    const Case cases[] = {
        {LayerTypeCode, LayerTypeLabel, "Tin", 4},
        {LayerTypeCode, LayerTypeLabel, "CoverageAnnotation", 3},
        {LayerTypeCode, LayerTypeLabel, "Table", 10},
        {LayerTypeCode, LayerTypeLabel, "AnyLayer", 13},
        {FeatureTypeCode, FeatureTypeLabel, "Coverage Annotation", 12},
        {FieldTypeCode, FieldTypeLabel, "Integer", 1},
        {FieldTypeCode, FieldTypeLabel, "SmallInteger", 0},
        {ShapeTypeCode, ShapeTypeLabel, "Null", 0},
        {ShapeTypeCode, ShapeTypeLabel, "Bezier3Curve", 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code(c.text), c.value) << c.text;
        EXPECT_EQ(c.label(c.value), c.text) << c.value;
    }
    // A label counts only in its own list and exactly as spelled: the annotation label has a space
    // among the feature types and none among the layer types, so each spelling fails in the other
    // list. Case matters too, as "Integer" is 1 but "integer" is unknown.
    EXPECT_EQ(FeatureTypeCode("CoverageAnnotation"), -1);
    EXPECT_EQ(LayerTypeCode("Coverage Annotation"), -1);
    EXPECT_EQ(FieldTypeCode("integer"), -1);
    EXPECT_EQ(FieldTypeCode(""), -1);
    // The other direction reports an unknown code as the text "-1", since a label is a string.
    for (std::int16_t unlabelled : {8, 10, 12})
        EXPECT_EQ(ShapeTypeLabel(unlabelled), "-1");
    // The lists show the labels in this order.
    EXPECT_STREQ(LayerTypes().entries[3].label, "Tin");
    // A position in a list is not the code: SmallInteger has code 0 but stands at index 4, and
    // Null, also 0, comes last. Code that takes a list index for a code would store the wrong
    // type.
    EXPECT_STREQ(FieldTypes().entries[4].label, "SmallInteger");
    EXPECT_STREQ(ShapeTypes().entries.back().label, "Null");
}

// Gives each test its own folder, driver and cleared change flag. The active driver, the system
// context and the flag are shared by the whole process, so whatever a test sets there would
// otherwise reach the next one.
class Creator : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto& context = platform::sys::SysContext::Instance();
        context.Reset();
        context.configHome = m_folder / "config";
        m_driver = std::make_shared<ui::HeadlessDriver>();
        // The call hands back the driver it replaces, which is kept so that TearDown can restore
        // it.
        m_previous = ui::SetActiveDriver(m_driver);
        modConst::bDocumentChanged = false;
    }
    void TearDown() override
    {
        // The windows are locals of the test bodies, so they are gone before their driver is
        // replaced here.
        ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
    }
    fs::path File(const std::string& name) const { return m_folder / name; }
    std::unique_ptr<frmMain> Open(const fs::path& file, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the window reads it. An earlier file of the same name is overwritten, which lets
        // a test open "config.xml" repeatedly.
        std::ofstream(file) << text;
        auto window = std::make_unique<frmMain>(file.string());
        window->Show(ui::kModeless);
        return window;
    }
    // Finds the entry by its exact caption, the first match winning, and chooses from its popup
    // menu. The caption has to include the bracketed names, as in "QvLayers (Layers)".
    void RightClickChoose(frmMain& window, const std::string& caption, const std::string& entry)
    {
        for (const auto& node : window.TreeView1.Nodes()) {
            if (node.text == caption) {
                // The answer has to be waiting before the click, because the menu opens while the
                // click is being handled.
                m_driver->AnswerPopupMenu(entry);
                ui::FormScript("frmMain").ClickEntry("TreeView1", node.key, 2).Apply(window);
                // Leaves at once, so the node list is not walked further after a choice that may
                // have changed the tree.
                return;
            }
        }
        // This ends only the helper, not the test: the body goes on after the call.
        FAIL() << "no entry " << caption;
    }
    // Saves through the toolbar as a user would and returns the text of the file, so the checks
    // see what reached the disk and not the document in memory.
    std::string Saved(frmMain& window)
    {
        // A file of its own for every save: one that is there already is asked about.
        const fs::path output = File("saved" + std::to_string(++m_saves) + ".xml");
        m_driver->AnswerFileDialog(output.string());
        window.Toolbar1.ButtonClick("save");
        std::ostringstream text;
        text << std::ifstream(output).rdbuf();
        return text.str();
    }
    ui::HeadlessDriver& driver() { return *m_driver; }

  private:
    // Declared first and therefore destroyed last, after the members below it.
    platform::testkit::TempFolder m_folder{"leafscope-creator"};
    int m_saves = 0;
    std::shared_ptr<ui::HeadlessDriver> m_driver;
    std::shared_ptr<ui::UiDriver> m_previous;
};

// Covers add mode from an empty creator to the framework's reading of the result. The existing DEM
// layer shows that new ones are added beside it.
TEST_F(Creator, NewLayersAreAppendedAndReadBackByTheFramework)
{
    auto window = Open(File("config.xml"),
                       "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers TagName=\"Layers\">"
                       "<QvLayer TagName=\"DEM\"/></QvLayers></FrameworkConfig>");
    RightClickChoose(*window, "QvLayers (Layers)", "Add");
    frmXmlCreator* creator = window->XmlCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->Caption(), "Add QvLayers");
    // With no layer yet there is nothing to write and nothing a field could belong to.
    EXPECT_FALSE(creator->cmdWrite.Enabled());
    EXPECT_FALSE(creator->cmdAddField.Enabled());
    ui::FormScript("frmXmlCreator")
        .Press("cmdAddLayer")
        .Type("txtLayerTagName", "Streams")
        .Type("txtLayerDesc", "drainage lines")
        .Choose("cboLayerType", "Table")
        .Choose("cboShapeType", "Polyline")
        .Choose("cboHasZ", "1")
        .Press("cmdAddField")
        .Type("txtFieldTagName", "NerinID")
        .Choose("cboFieldType", "Double")
        .Type("txtFieldWidth", "14")
        .Type("txtDecimals", "2")
        .Choose("cboNull", "No")
        .Press("cmdAddLayer")
        .Press("cmdWrite")
        .Apply(*creator);
    EXPECT_TRUE(creator->bOK);
    EXPECT_TRUE(modConst::bDocumentChanged);
    // The refreshed QvLayers entry shows its new layers.
    std::vector<std::string> captions;
    for (const auto& node : window->TreeView1.Nodes())
        captions.push_back(node.text);
    // A caption gives the tag name, then the name if it differs: Streams with the name Streams
    // appears once, while the second layer shows both NewLayer2 and Streams.
    EXPECT_NE(std::find(captions.begin(), captions.end(), "QvLayer (Streams)"), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "QvLayer (NewLayer2,Streams)"),
              captions.end());

    auto saved = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(saved->LoadXml(Saved(*window)));
    // Selected by tag name because the document now holds several layers.
    const auto element = saved->SelectSingleNode("//QvLayer[@TagName='Streams']");
    ASSERT_TRUE(element);
    // The whole text is compared, which also fixes the order of the attributes. Chosen labels are
    // stored as codes (Table as 10, Polyline as 3, Double as 3), but AllowNull keeps its label.
    // Boxes left empty still give an empty attribute, and HasM, never chosen, is written as 0.
    EXPECT_EQ(element.Xml(),
              "<QvLayer Name=\"Streams\" TagName=\"Streams\" Alias=\"Streams\" Desc=\"drainage "
              "lines\" FeatureType=\"1\" ShapeType=\"3\" CanCreate=\"\" LayerType=\"10\" "
              "TargetLocation=\"\" TargetDatasets=\"\" SubtypeName=\"\" HasM=\"0\" HasZ=\"1\">"
              "<QvFields><QvField Name=\"NerinID\" TagName=\"NerinID\" Alias=\"\" Desc=\"\" "
              "Type=\"3\" FieldWidth=\"14\" Decimals=\"2\" AllowNull=\"No\" DomainName=\"\"/>"
              "</QvFields></QvLayer>");
    const auto layer = framework::QvLayer::FromXml(element);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->LayerType(), 10);
    EXPECT_EQ(layer->ShapeType(), 3);
    const auto field = layer->Fields()->GetQvFieldByTagName("NerinID");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->FieldType(), 3);
    // The stored "No" arrives as the number 0.
    EXPECT_EQ(field->AllowNull(), 0);
}

// AllowNull is written as the list shows it; the digits the framework writes (and an earlier
// Creator wrote) are read as the same entries, and what is written is read back by the
// framework.
TEST_F(Creator, AllowNullIsWrittenAsTheListShowsItAndReadInBothForms)
{
    const struct {
        const char* stored;
        const char* shown;
        std::int16_t read;
    } cases[] = {{"1", "Yes", 1}, {"0", "No", 0}, {"Yes", "Yes", 1}, {"No", "No", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The field has a width and decimals because the write needs them. The script only presses
        // Write, so a changed AllowNull can come only from reading and writing it.
        auto window =
            Open(File("config.xml"),
                 std::string("<FrameworkConfig><QvLayers><QvLayer TagName=\"L\">"
                             "<QvFields><QvField TagName=\"F\" Type=\"1\" FieldWidth=\"10\" "
                             "Decimals=\"0\" AllowNull=\"") +
                     c.stored + "\"/></QvFields></QvLayer></QvLayers></FrameworkConfig>");
        RightClickChoose(*window, "QvLayer (L)", "Edit");
        frmXmlCreator* creator = window->XmlCreator();
        ASSERT_NE(creator, nullptr);
        EXPECT_EQ(creator->cboNull.Text(), c.shown);
        ui::FormScript("frmXmlCreator").Press("cmdWrite").Apply(*creator);
        auto saved = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(saved->LoadXml(Saved(*window)));
        const auto field = saved->SelectSingleNode("//QvField");
        // Compared with the shown text, not the stored one: a stored "1" is shown as Yes, saved as
        // "Yes" and read by the framework as 1.
        EXPECT_EQ(field.GetAttribute("AllowNull").value_or("(none)"), c.shown);
        EXPECT_EQ(framework::QvField::FromXml(field)->AllowNull(), c.read);
        // SetUp runs once per test, not once per case, so the flag is cleared here for the next
        // pass.
        modConst::bDocumentChanged = false;
    }
    // A new field allows nulls until the user says otherwise.
    auto window = Open(File("config.xml"), "<FrameworkConfig><QvLayers/></FrameworkConfig>");
    RightClickChoose(*window, "QvLayers", "Add");
    // The choice of No applies to the current field, the second one added, so the first must keep
    // the Yes it started with.
    ui::FormScript("frmXmlCreator")
        .Press("cmdAddLayer")
        .Press("cmdAddField")
        .Press("cmdAddField")
        .Choose("cboNull", "No")
        .Press("cmdWrite")
        .Apply(*window->XmlCreator());
    auto saved = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(saved->LoadXml(Saved(*window)));
    const auto fields = saved->SelectNodes("//QvField");
    ASSERT_EQ(fields.Length(), 2);
    EXPECT_EQ(fields.Item(0).GetAttribute("AllowNull"), "Yes");
    EXPECT_EQ(fields.Item(1).GetAttribute("AllowNull"), "No");
}

// A layer of the configuration as shipped, edited: the fields given an Allow Null carry it, the
// others stay without one, and the framework reads the layer back.
TEST_F(Creator, ALayerOfTheShippedConfigurationIsEditedAndReadBack)
{
    // The text is kept in memory because the last check compares the saved document with it.
    std::ostringstream shipped;
    shipped
        << std::ifstream(platform::testkit::SourceFile("tools/shell/QuellithTools.xml")).rdbuf();
    // A file that cannot be opened would leave this empty, and is reported here instead of as a
    // missing tree entry.
    ASSERT_FALSE(shipped.str().empty());
    auto window = Open(File("QuellithTools.xml"), shipped.str());
    RightClickChoose(*window, "QvLayer (WAMNode)", "Edit");
    frmXmlCreator* creator = window->XmlCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->cboNull.ListIndex(), -1); // the shipped fields name none
    // The shipped fields have no width either, which the write needs: the user gives each one.
    ui::FormScript("frmXmlCreator")
        .Type("txtFieldWidth", "10")
        .Type("txtDecimals", "0")
        .Choose("cboNull", "No")
        .Choose("cboFields", "FeatureID")
        .Type("txtFieldWidth", "10")
        .Type("txtDecimals", "0")
        .Choose("cboNull", "Yes")
        .Choose("cboFields", "SrcType")
        .Type("txtFieldWidth", "5")
        .Type("txtDecimals", "0")
        .Press("cmdWrite")
        .Apply(*creator);
    ASSERT_TRUE(creator->bOK);
    auto saved = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(saved->LoadXml(Saved(*window)));
    const auto element = saved->SelectSingleNode("//QvLayer[@TagName='WAMNode']");
    ASSERT_TRUE(element);
    const auto layer = framework::QvLayer::FromXml(element);
    ASSERT_TRUE(layer);
    // An empty optional stands for an absent attribute, which differs from one with an empty
    // value.
    const std::vector<std::pair<const char*, std::optional<std::string>>> expected = {
        {"NerinID", "No"}, {"FeatureID", "Yes"}, {"SrcType", std::nullopt}};
    for (const auto& [tag, allowNull] : expected) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(element.SelectSingleNode(std::string("QvFields/QvField[@TagName='") + tag + "']")
                      .GetAttribute("AllowNull"),
                  allowNull);
        const auto field = layer->Fields()->GetQvFieldByTagName(tag);
        ASSERT_TRUE(field);
        // An absent attribute reads as 1, so SrcType allows nulls just as FeatureID does with its
        // Yes.
        EXPECT_EQ(field->AllowNull(), allowNull == "No" ? 0 : 1);
    }
    // The rest of the configuration is as shipped: every other layer still reads.
    EXPECT_EQ(saved->SelectNodes("//QvLayer").Length(), [&] {
        auto original = platform::xml::XmlDocument::Create();
        original->LoadXml(shipped.str());
        return original->SelectNodes("//QvLayer").Length();
    }());
}

// The sample mixes in what the creator has no control for (ForInput, Required, a child of the
// field, nested layers), a field type outside the list, and leaves some attributes out.
TEST_F(Creator, EditingALayerKeepsWhatTheWindowDoesNotKnow)
{
    const std::string layer =
        "<QvLayer Name=\"Basins\" TagName=\"Catchment\" Alias=\"Basins alias\" Desc=\"d\" "
        "FeatureType=\"1\" CanCreate=\"True\" LayerType=\"11\" TargetLocation=\"/data/x.gpkg\" "
        "TargetDatasets=\"Hydro\" SubtypeName=\"\" ForInput=\"1\">"
        "<QvFields><QvField Name=\"A\" TagName=\"A\" Alias=\"\" Desc=\"\" Type=\"99\" "
        "FieldWidth=\"8\" Decimals=\"0\" AllowNull=\"No\" DomainName=\"\" Required=\"1\">"
        "<AdditionalParams K=\"v\"/></QvField></QvFields><QvLayers TagName=\"Nested\"/></QvLayer>";
    auto window = Open(File("config.xml"), "<FrameworkConfig TagName=\"FrameworkConfig\">"
                                           "<QvLayers TagName=\"Layers\">" +
                                               layer + "</QvLayers></FrameworkConfig>");
    RightClickChoose(*window, "QvLayer (Catchment,Basins)", "Edit");
    frmXmlCreator* creator = window->XmlCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->Caption(), "Edit QvLayer");
    // Edit mode works on a single layer, so there is no list to pick from.
    EXPECT_FALSE(creator->cboLayers.Visible());
    EXPECT_EQ(creator->cboLayerType.Text(), "FeatureLayerOrTable");
    // Unknown field type, absent shape type, HasZ and HasM: nothing is chosen for them.
    EXPECT_EQ(creator->cboFieldType.ListIndex(), -1);
    EXPECT_EQ(creator->cboShapeType.ListIndex(), -1);
    EXPECT_EQ(creator->cboNull.Text(), "No");
    ui::FormScript("frmXmlCreator").Press("cmdWrite").Apply(*creator);
    EXPECT_TRUE(creator->bOK);

    auto saved = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(saved->LoadXml(Saved(*window)));
    // Writing without a change must return the identical text: type 99 survives, the extra content
    // stays, and the absent ShapeType, HasZ and HasM are not added as empty attributes.
    EXPECT_EQ(saved->SelectSingleNode("//QvLayer").Xml(), layer);
}

TEST_F(Creator, FieldChecksAndLimitsSayWhatIsWrong)
{
    auto window = Open(File("config.xml"), "<FrameworkConfig><QvLayers/></FrameworkConfig>");
    RightClickChoose(*window, "QvLayers", "Add");
    frmXmlCreator* creator = window->XmlCreator();
    ASSERT_NE(creator, nullptr);
    ui::FormScript layers("frmXmlCreator");
    // Fills the creator exactly to its limit, so that the next press is the first one refused.
    for (int i = 0; i < frmXmlCreator::kMaxLayers; ++i)
        layers.Press("cmdAddLayer");
    layers.Apply(*creator);
    driver().AnswerMessageBox(ui::kOk, "This Program Cannot Create More Than 25 Layers");
    ui::FormScript("frmXmlCreator").Press("cmdAddLayer").Apply(*creator);
    EXPECT_EQ(creator->Layers().size(), 25u);
    // The refused press added nothing; the numbering starts at 1, so the last layer is NewLayer25.
    EXPECT_EQ(creator->Layers().back().TagName, "NewLayer25");

    // Queued in the order the messages must come: first for the width 1.5, which is a number but
    // no integer, then for the decimals. The script never presses Write, so these checks do not
    // wait for it.
    driver().AnswerMessageBox(ui::kOk, "Please input an integer for Length");
    driver().AnswerMessageBox(ui::kOk, "Please input a number for Precision");
    ui::FormScript("frmXmlCreator")
        .Press("cmdAddField")
        .Type("txtFieldWidth", "1.5")
        .Type("txtDecimals", "")
        .Type("txtFieldWidth", "12")
        .Type("txtDecimals", "x")
        .Press("cmdCancel")
        .Apply(*creator);
    EXPECT_FALSE(creator->bOK);
    EXPECT_FALSE(modConst::bDocumentChanged);
    // No answer left over proves that each expected message really appeared.
    EXPECT_EQ(driver().PendingAnswers(), 0u);
}

} // namespace
} // namespace leafscope
