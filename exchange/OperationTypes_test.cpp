// What each operation type does to a target that already holds rows, through the Export
// command: the rows and their states before and after.
#include "exchange/ExchangeTestFixture.h"
#include "platform/ui/FormScript.h"

namespace exchange
{
namespace
{

using namespace testing_support;

// Runs the Export command twice on a target: PreparedTarget makes the first export and edits its
// rows, then the test exports again with the operation type in question and compares the rows.
class OperationTypes : public ExchangeTest
{
  protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Bind();
        m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
        MakeSource(m_source, ThreeCatchments());
    }

    // Writes the settings the command reads, then runs it. The attributes go inside the TrnLayer
    // tag and the children between its tags, so a test can set an operation type or give the layer
    // its own key field.
    void Export(const std::string& target, const std::string& layerAttributes,
                const std::string& layerChildren = {})
    {
        SetFunction("FCExport",
                    "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                    "<FromWorkspace>" +
                        m_source +
                        "</FromWorkspace>"
                        "<ToWorkspace>" +
                        target +
                        "</ToWorkspace>"
                        "<RemoveRecs>0</RemoveRecs><CopyUniqueID>1</CopyUniqueID>"
                        "<Add2Map>0</Add2Map>"
                        "<TrnField TagName=\"KeyField\" FromField=\"NERINID\" ToField=\"NERINID\"/>"
                        "<TrnLayers><TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" " +
                        layerAttributes + ">" + layerChildren +
                        "</TrnLayer></TrnLayers></QvFunction>");
        SetFunction("UniqueIDXRef",
                    "<QvFunction TagName=\"UniqueIDXRef\"><Workspace/></QvFunction>");
        // Clears the messages of an earlier export, so Messages() afterwards holds those of this
        // one alone.
        ui().ClearRecord();
        // The button press is arranged before the command runs, because the form shows while the
        // command is executing.
        ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
        app().ExecuteCommand("Shuttleway9.ExportFCR");
    }

    /// A target as an earlier exchange and later edits left it: 11 in a state of another run,
    /// 12 renamed and cross-referenced, 13 gone, 99 added by hand without a state.
    std::string PreparedTarget(const std::string& name)
    {
        const std::string target = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, name);
        Export(target, "");
        auto table = gdb::Workspace::Open(target)->OpenFeatureClass("Catchment");
        auto cursor = table->Update();
        while (auto row = cursor->NextRow()) {
            // Compared as text: 11 and 12 are edited, and a row with another identifier, or with
            // none, is deleted.
            const std::string id = row->ValueText(row->GetFields().FindField("NERINID"));
            if (id == "11") {
                row->SetValue("ISDONE", Variant(std::int16_t(16)));
            } else if (id == "12") {
                row->SetValue("NAME", Variant("old"));
                row->SetValue("ISDONE", Variant(std::int16_t(4)));
            } else {
                cursor->DeleteRow();
                // The row has just been deleted, so UpdateRow must be passed over.
                continue;
            }
            cursor->UpdateRow(*row);
        }
        // ISDONE is deliberately not set, which makes the row read as 99|Extra||199 with an empty
        // state.
        auto extra = table->CreateFeature();
        extra->SetValue("NERINID", Variant(99));
        extra->SetValue("DRAINID", Variant(199));
        extra->SetValue("NAME", Variant("Extra"));
        extra->SetShape(geometry::Geometry::FromWkt("POLYGON ((0 20, 5 20, 5 25, 0 20))"));
        extra->Store();
        return target;
    }

    // Gives a row as NERINID|NAME|ISDONE|DRAINID, for example 11|North|16|101. A multiset ignores
    // row order yet keeps duplicates, which type 0 can produce.
    static std::multiset<std::string> Rows(const std::string& target)
    {
        std::multiset<std::string> rows;
        auto cursor = gdb::Workspace::Open(target)->OpenTable("Catchment")->Search();
        while (auto row = cursor->NextRow()) {
            std::string text;
            // The bar is left out after a field starting with D; that works because DRAINID is the
            // last field and the one such name.
            for (const char* field : {"NERINID", "NAME", "ISDONE", "DRAINID"})
                text += row->ValueText(row->GetFields().FindField(field)) +
                        (field[0] == 'D' ? "" : "|");
            rows.insert(text);
        }
        return rows;
    }

    std::string m_source;
};

TEST_F(OperationTypes, EachTypeTreatsMatchingAndEarlierRowsAsItSays)
{
    struct Case {
        const char* attributes;
        std::multiset<std::string> rows;
    };
    // Type 0 appends, so 11 and 12 appear twice. Type 1 empties the target first, and 99 is gone.
    // Type 2 replaces matching rows and adds 13; type 3 adds 13 but leaves matching rows as they
    // are; type 4 deletes matching rows and adds none. Type 10 raises the counter of matching rows
    // and adds 13 without a state. Where the old rows survive, state 16 or none becomes 2, while
    // state 4 on row 12 stays.
    const Case cases[] = {
        {"OPERATIONTYPE=\"0\"",
         {"11|North|2|101", "12|old|4|102", "99|Extra|2|199", "11|North|1|101", "12|O'Brien|1|102",
          "13|South|1|103"}},
        {"OPERATIONTYPE=\"1\"", {"11|North|1|101", "12|O'Brien|1|102", "13|South|1|103"}},
        {"OPERATIONTYPE=\"2\"",
         {"11|North|1|101", "12|O'Brien|1|102", "99|Extra|2|199", "13|South|1|103"}},
        {"OPERATIONTYPE=\"3\"",
         {"11|North|2|101", "12|old|4|102", "99|Extra|2|199", "13|South|1|103"}},
        {"OPERATIONTYPE=\"4\"", {"99|Extra|2|199"}},
        // The counter is rounded halves to even: 101 + 1.5 gives 102, 102 + 1.5 gives 104; a
        // new row takes the source's values and the increment alone.
        {"OPERATIONTYPE=\"10\" ADDITIONALPARAMS=\"INCREMENTALFIELD=DRAINID;INCREMENTALVALUE=1.5\"",
         {"11|North|2|102", "12|old|4|104", "99|Extra|2|199", "13|South||2"}},
        // A counter that is not a number switches the increment off: nothing is written.
        {"OPERATIONTYPE=\"10\" ADDITIONALPARAMS=\"INCREMENTALFIELD=DRAINID;INCREMENTALVALUE=abc\"",
         {"11|North|2|101", "12|old|4|102", "99|Extra|2|199"}},
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.attributes);
        // A new target per case, target0, target1 and so on, since an export changes the rows the
        // next case would start from.
        const std::string target = PreparedTarget("target" + std::to_string(number++));
        // Confirms the starting states 16, 4 and none, so that a change seen below is the work of
        // the second export.
        EXPECT_EQ(Rows(target),
                  (std::multiset<std::string>{"11|North|16|101", "12|old|4|102", "99|Extra||199"}));
        Export(target, test.attributes);
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "Export Feature Classes operation successfully completed."});
        EXPECT_EQ(Rows(target), test.rows);
    }
}

TEST_F(OperationTypes, KeyBasedTypesSkipEmptyKeysAndNeedTheirKeyField)
{
    // A source row without identifier is left out and counted.
    auto source = gdb::Workspace::Open(m_source)->OpenFeatureClass("Catchment");
    // NERINID is left unset, which makes this the row with a null identifier.
    auto row = source->CreateFeature();
    row->SetValue("NAME", Variant("Nameless"));
    row->SetShape(geometry::Geometry::FromWkt("POLYGON ((0 30, 5 30, 5 35, 0 30))"));
    row->Store();
    // The first export runs with the nameless row already in the source; if it is copied,
    // PreparedTarget deletes it again, being neither 11 nor 12.
    const std::string target = PreparedTarget("target");
    Export(target, "OPERATIONTYPE=\"2\"");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Export Feature Classes operation successfully completed.\r\n"
                              "1 record(s) with a null identifier not exported."});

    // A key field the target lacks stops the run, and the target stays as it was.
    const std::string before = Dump(target);
    // The layer's own TrnField is used in place of the NERINID pair that Export writes for the
    // whole function, hence NOSUCH in the message.
    Export(target, "OPERATIONTYPE=\"2\"", "<TrnField FromField=\"NERINID\" ToField=\"NOSUCH\"/>");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Key field incorrectly set for layer "
                                                   "Catchment-Catchment.\r\nToField NOSUCH not "
                                                   "found.\r\nData was not transferred."});
    EXPECT_EQ(Dump(target), before);
}

} // namespace
} // namespace exchange
