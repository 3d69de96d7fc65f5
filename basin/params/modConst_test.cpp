/*
 * Exercises the registration of the library's classes, the request and reply parsers, the number
 * and text helpers, and the procedures that work on features, layers and cursors. The plain tests
 * come first; those on features use a fixture that puts a headless driver in place of the user
 * interface for the length of a test, and build a TestSurface in the fixture's folder. The active
 * driver, the component categories and Basinkit9Context are shared by the whole process, so what
 * one test leaves there is seen by the next.
 */
#include "basin/params/ParamsTestData.h"
#include "basin/params/frmSelection.h"
#include "basin/params/modConst.h"
#include "basin/params/modUtilsGeneral.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::params
{
namespace
{

using namespace testing_support;
using platform::com::Variant;
namespace host = platform::host;

TEST(Basinkit9Registration, EveryPublicClassIsCreatedByItsProgId)
{
    platform::com::ComponentRegistry registry;
    RegisterBasinkit9(registry);
    for (const char* name : {"WshParam", "IWshParamOp", "ExtractParams", "UnitConvertor", "AreaOp",
                             "CentroidYOp", "LineLengthOp", "PointExtractOp", "QRFPermeABOP",
                             "QRFPrep25YrOP", "QRFSnowOp", "WSHGetParams"}) {
        // Names the class in the failure text, since the expectation alone shows the same
        // expression for all of the names.
        SCOPED_TRACE(name);
        EXPECT_TRUE(registry.Create(std::string("Basinkit9.") + name));
    }
    // The categories are a process-wide instance that other tests hand to Application::Create, so
    // they are emptied here.
    host::ComponentCategories::Instance().Clear();
}

TEST(RequestParsers, TokensKeysAndTheEmbeddedDocument)
{
    struct Case {
        std::string text;
        // Counts the entries of the collection, not the tokens. In "CMD=A|k=v=w|e=|=x|k2=1|k2=2"
        // there are six tokens but 4 entries: k=v=w splits into three pieces and is skipped, =x
        // goes under the empty key, and the second k2 finds its key taken.
        std::int16_t count;
        std::string command;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const std::vector<Case> cases{
        {"CMD=Delineate|x=12.5|y=-3|NeedProjection=0",
         4,
         "Delineate",
         {{"CMD", "Delineate"}, {"x", "12.5"}, {"y", "-3"}, {"NeedProjection", "0"}}},
        {"CMD=GETPARAMS|xml=<?xml version=\"1.0\"?><a b=\"c\"/>",
         2,
         "GETPARAMS",
         {{"xml", "<?xml version=\"1.0\"?><a b=\"c\"/>"}}},
        {"CMD=A|k=v=w|e=|=x|k2=1|k2=2", 4, "A", {{"e", ""}, {"k2", "1"}, {"k", ""}}},
        {"no pairs here", 0, "unchanged", {}},
        {"", 0, "unchanged", {}},
        {"CMD=X|xml=<?xml a|b=1", 3, "X", {{"xml", "<?xml a"}, {"b", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The starting text shows whether the parser wrote the command: it must survive when the
        // first token is not a pair, as with "no pairs here".
        std::string command = "unchanged";
        std::shared_ptr<framework::common::dCollection> params;
        EXPECT_EQ(modUtilsGeneral::ParseSocketRequest(c.text, command, params), c.count);
        EXPECT_EQ(command, c.command);
        for (const auto& [key, value] : c.entries)
            EXPECT_EQ(params->GetValueString(key), value) << key;
    }
    std::string command;
    std::shared_ptr<framework::common::dCollection> params;
    // The reply parser has no XML rule, so the second token is split at its two "=" signs into
    // three pieces and skipped; R is the one entry left.
    EXPECT_EQ(modUtilsGeneral::ParseKeyValueReply("R=1|xml=<?xml v=1", command, params), 1);
}

TEST(GeneralUtilities, RoundingIntegersAndBreaks)
{
    using modQuellithFunctions::RoundToSignificantDigits;
    // The logarithm truncates to 3, so the scale is 10^-1: 123.45 + 0.5 truncates to 123, which
    // scales back to 1230.
    EXPECT_EQ(RoundToSignificantDigits(1234.5, 3), 1230.0f);
    EXPECT_EQ(RoundToSignificantDigits(0.012345, 3), 0.0123f);
    // Between 0.1 and 1 the logarithm truncates to 0 and the scale is 10^2, not 10^3: 12.345 + 0.5
    // gives 12, hence 0.12 with two decimals.
    EXPECT_EQ(RoundToSignificantDigits(0.12345, 3), 0.12f);
    EXPECT_EQ(RoundToSignificantDigits(-98.76, 2), -99.0f);
    EXPECT_EQ(RoundToSignificantDigits(0.0, 3), 0.0f);
    EXPECT_TRUE(modUtilsGeneral::IsIntegerValue(Variant("12")));
    EXPECT_FALSE(modUtilsGeneral::IsIntegerValue(Variant(12.5)));
    // A whole number is refused too when it is above 32767, the largest 16-bit integer.
    EXPECT_FALSE(modUtilsGeneral::IsIntegerValue(Variant(std::int32_t(40000))));
    EXPECT_FALSE(modUtilsGeneral::IsIntegerValue(Variant("twelve")));

    std::string text;
    modConst::AppendWithBreak(text, "T");
    EXPECT_EQ(text, "<BR>T");
    // The bound is the last index, not the size: five elements give 4, and a value that is no
    // array gives -1.
    EXPECT_EQ(modConst::GetUpperBound(Variant(std::vector<Variant>(5))), 4);
    EXPECT_EQ(modConst::GetUpperBound(Variant()), -1);
}

// Fixture for tests that may reach the user interface: a headless driver is active from SetUp to
// TearDown, so a message box is answered by the test instead of waiting for a person.
class FeatureProcedures : public ParamsTest
{
  protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // SetActiveDriver hands back the driver it replaces; it is kept so that TearDown can
        // restore it.
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the base class is torn down with its own driver
        // active again.
        platform::ui::SetActiveDriver(m_previous);
        ParamsTest::TearDown();
    }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver =
        std::make_shared<platform::ui::HeadlessDriver>();
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(FeatureProcedures, IntegerValuesAndIdentifiers)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({"VALUE"});
    auto feature = watersheds->GetFeature(1);
    struct Case {
        Variant value;
        std::int32_t expected;
    };
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. A null value gives -9.
    for (const Case& c :
         {Case{Variant(12.5), 12}, Case{Variant(13.5), 14}, Case{Variant::Null(), -9}}) {
        feature->SetValue("VALUE", c.value);
        std::string name = "VALUE";
        EXPECT_EQ(modConst::GetIntegerFieldValue(*feature, name), c.expected);
    }
    std::string missing = "NOSUCH";
    EXPECT_EQ(modConst::GetIntegerFieldValue(*feature, missing), -9);
    // An empty name is replaced by NERINID in the caller's own string, which is why the name is a
    // variable and not a literal; feature 1 reads 101 there.
    std::string empty;
    EXPECT_EQ(modConst::GetIntegerFieldValue(*feature, empty), 101);
    EXPECT_EQ(empty, "NERINID");

    // Without the identifier manager nothing is written.
    platform::com::ComponentRegistry registry;
    auto bare = host::Application::Create(registry, host::ComponentCategories::Instance());
    std::shared_ptr<gdb::Table> table = watersheds;
    std::string field = " ";
    EXPECT_EQ(modConst::AssignUniqueId(*feature, table, bare.get(), field, true), 0);
    EXPECT_EQ(field, "NERINID");

    // A generator that counts, standing in for the outside one.
    CountingIds ids;
    // With the last argument false the identifier already present, 101, is returned; with true a
    // new one is drawn from the generator and stored.
    EXPECT_EQ(modConst::AssignUniqueId(*feature, table, ids.app.get(), field, false), 101);
    const std::int32_t id = modConst::AssignUniqueId(*feature, table, ids.app.get(), field, true);
    EXPECT_EQ(id, 501);
    // The feature is fetched again from the class, so this checks the stored row and not just the
    // object in memory.
    EXPECT_EQ(watersheds->GetFeature(1)->Value("NERINID").ToLong(), id);
    EXPECT_NE(modConst::AssignUniqueId(*feature, table, ids.app.get(), field, true), id);
}

TEST_F(FeatureProcedures, SelectabilityCursorsAndBinding)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    const std::string gpkg = surface.workspace->PathName();
    host::Map map("Layers");
    auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Group");
    auto first = std::make_shared<host::Layer>(host::LayerKind::Feature, "Basins",
                                               host::DataSource{gpkg, "Watersheds", "GeoPackage"});
    first->SetSelectable(false);
    group->Add(first);
    group->Add(std::make_shared<host::Layer>(host::LayerKind::Feature, "Other"));
    group->Add(std::make_shared<host::Layer>(host::LayerKind::Raster, "DEM"));
    map.AddLayer(group);
    // A second layer with the name and source of the first, to show what happens when two layers
    // share one key.
    auto second = std::make_shared<host::Layer>(host::LayerKind::Feature, "Basins",
                                                host::DataSource{gpkg, "Watersheds", "GeoPackage"});
    second->SetSelectable(false);
    map.AddLayer(second);
    framework::common::dCollection selectable;
    EXPECT_TRUE(modConst::SaveLayerSelectability(map, selectable));
    // Three feature layers give two entries, because both "Basins" layers share a key; the group
    // and the raster add none.
    EXPECT_EQ(selectable.Count(), 2);
    EXPECT_TRUE(selectable.GetValue("Other").ToBoolean());
    EXPECT_FALSE(selectable.GetValue("Basins").ToBoolean());
    // Saving also switches the layers to selectable, inside the group as well as at the top of the
    // map.
    EXPECT_TRUE(first->Selectable() && second->Selectable());

    std::unique_ptr<gdb::Cursor> cursor;
    std::int32_t count = 0;
    // Starts as the opposite of the expected result, so the check fails if the call does not write
    // it.
    bool selectedOnly = true;
    modUtilsGeneral::GetRowCursor(*second, cursor, count, selectedOnly);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(selectedOnly);
    modConst::SelectFeature(second.get(), *watersheds->GetFeature(3), &map, true);
    modUtilsGeneral::GetRowCursor(*second, cursor, count, selectedOnly);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(selectedOnly);
    EXPECT_EQ(cursor->NextRow()->OID(), 3);
    EXPECT_EQ(modQuellithFunctions::GetSelectionOrAllCursor(*second, cursor, count), 0);
    EXPECT_EQ(count, 1);
    watersheds->DeleteRows();
    // The selection is cleared so that the call falls back to the whole class, which is now empty
    // and gives 20003.
    second->ClearSelection();
    EXPECT_EQ(modQuellithFunctions::GetSelectionOrAllCursor(*second, cursor, count), 20003);

    // Binding without the framework extension says so and leaves the library unbound.
    platform::com::ComponentRegistry registry;
    auto bare = host::Application::Create(registry, host::ComponentCategories::Instance());
    // The answer is set up before the call, since BindFramework shows its message while it runs.
    ui().AnswerMessageBox(platform::ui::kOk, "Corelane is not loaded.");
    EXPECT_FALSE(modConst::BindFramework(*bare, "QuellithTools.xml"));
    EXPECT_FALSE(Basinkit9Context::Instance().sDllPath.empty());
    EXPECT_EQ(Basinkit9Context::Instance().sDllPath.back(), '/');

    // The library's loaded forms.
    auto form = Basinkit9Context::Instance().forms.Default<frmSelection>();
    // The form object exists but is not loaded, so the answer is still no; the blanks and capitals
    // show that the name is trimmed and compared in any case.
    EXPECT_FALSE(modUtilsGeneral::IsFormLoaded(" FRMSELECTION "));
    form->Load();
    EXPECT_TRUE(modUtilsGeneral::IsFormLoaded(" FRMSELECTION "));
    // The forms belong to the process-wide context, so a form left loaded would be seen by later
    // tests.
    form->Unload();
}

} // namespace
} // namespace basin::params
