// Names and clauses of the configuration that are not what they should be: each is looked up in
// the schema, must be a plain name where the run creates something under it, or must parse as a
// where clause; otherwise the run says which element and name before it writes anything.
#include "exchange/ExchangeTestFixture.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{
namespace
{

using namespace testing_support;

// Gives each test a source with three catchments and a newly created target, both personal
// geodatabases, and runs the real export command against them with a scripted dialog.
class HostileConfiguration : public ExchangeTest
{
  protected:
    void SetUp() override
    {
        // The base class comes first, because the paths, the source and the workspaces below are
        // made with its helpers.
        ExchangeTest::SetUp();
        Bind();
        m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
        MakeSource(m_source, ThreeCatchments());
        m_target = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "target");
        gdb::Workspace::Create(m_target);
    }

    // Places one text beside the function's parameters and the other inside TrnLayers. Both go
    // into the XML as they are, so callers must escape for themselves, as the where clause with
    // &lt; does.
    void Export(const std::string& more, const std::string& layer)
    {
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                "<FromWorkspace>" +
                                    m_source +
                                    "</FromWorkspace>"
                                    "<ToWorkspace>" +
                                    m_target +
                                    "</ToWorkspace>"
                                    "<CopyUniqueID>1</CopyUniqueID><Add2Map>0</Add2Map>" +
                                    more + "<TrnLayers>" + layer + "</TrnLayers></QvFunction>");
        SetFunction("UniqueIDXRef",
                    "<QvFunction TagName=\"UniqueIDXRef\"><Workspace/></QvFunction>");
        // Clearing the record makes Messages() start with this run's own text. The dialog's answer
        // has to be set up before the command runs, since the command waits in the modal form.
        ui().ClearRecord();
        ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
        app().ExecuteCommand("Shuttleway9.ExportFCR");
    }

    std::string m_source, m_target;
};

TEST_F(HostileConfiguration, EveryNameIsCheckedBeforeAnythingIsWritten)
{
    // A quote, a statement separator, a comment mark, a path and a name that is merely too long:
    // each is put into every kind of element below.
    const std::vector<std::string> names = {"a'b", "a;b", "a--b", "../x", std::string(200, 'N')};
    // Taken from the opened workspace, because the message about a missing source layer quotes the
    // path in the workspace's own form.
    const std::string path = gdb::Workspace::Open(m_source)->PathName();
    for (const auto& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        struct Case {
            const char* element;
            std::string more, layer, message;
            // Zero means that no message box needs a scripted answer. Only the missing source
            // layer asks a question, and No makes the run abort.
            int answer = 0;
        };
        const Case cases[] = {
            {"target layer", "", "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"" + name + "\"/>",
             "GetIEParams: 5, The target layer \"" + name + "\" is not a valid name."},
            {"field mapping", "",
             "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"><TrnFieldS><TrnField "
             "FromField=\"NAME\" ToField=\"" +
                 name + "\"/></TrnFieldS></TrnLayer>",
             "GetIEParams: 5, The field mapping \"" + name + "\" is not a valid name."},
            {"UniqueIDField", "<UniqueIDField>" + name + "</UniqueIDField>",
             "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>",
             "GetIEParams: 5, The UniqueIDField \"" + name + "\" is not a valid name."},
            {"INCREMENTALFIELD", "",
             "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" OPERATIONTYPE=\"10\" "
             "ADDITIONALPARAMS=\"INCREMENTALFIELD=" +
                 name + ";INCREMENTALVALUE=1\"/>",
             "GetIEParams: 5, The INCREMENTALFIELD \"" + name + "\" is not a valid name."},
            {"source layer", "", "<TrnLayer FromLayer=\"" + name + "\" ToLayer=\"Catchment\"/>",
             name + " does not exist in " + path +
                 "\r\nWould you like to skip this layer? \r\nYes to skip this layer and No to "
                 "abort the process.",
             platform::ui::kNo},
            {"KeyField",
             "<TrnField TagName=\"KeyField\" FromField=\"" + name + "\" ToField=\"" + name + "\"/>",
             "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" OPERATIONTYPE=\"2\"/>",
             "Key field incorrectly set for layer Catchment-Catchment.\r\nFromField " + name +
                 " not found.\r\nToField " + name + " not found.\r\nData was not transferred."},
            {"Where", "",
             "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" WHERE=\"NAME = " + name +
                 "\"/>",
             "GetIEParams: 5, The Where of Catchment-Catchment \"NAME = " + name +
                 "\" is not a valid where clause: "},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.element);
            // The parameters' own separator cuts such a counter name short: what is left is
            // looked up in the schema like any other name.
            if (name.find(';') != std::string::npos &&
                std::string(test.element) == "INCREMENTALFIELD")
                continue;
            // Taken anew for each case, so a difference afterwards can only come from the export
            // that follows.
            const std::string before = Dump(m_target);
            if (test.answer)
                ui().AnswerMessageBox(test.answer);
            Export(test.more, test.layer);
            // An assertion, not an expectation, because front() on an empty vector is undefined.
            ASSERT_FALSE(Messages().empty());
            // Only the beginning is compared, as the where clause message goes on with the reason
            // it was rejected. A message shorter than expected simply compares unequal; substr
            // does not throw here.
            EXPECT_EQ(Messages().front().substr(0, test.message.size()), test.message);
            EXPECT_EQ(Dump(m_target), before);
        }
    }
}

TEST_F(HostileConfiguration, AKeyValueIsALiteralOnly)
{
    // The source's names are the keys: "x' OR '1'='1" finds no target row, so nothing but its
    // own new row comes of it.
    auto source = gdb::Workspace::Open(m_source)->OpenFeatureClass("Catchment");
    auto row = source->CreateFeature();
    row->SetValue("NAME", Variant("x' OR '1'='1"));
    row->SetValue("NERINID", Variant(14));
    row->SetShape(geometry::Geometry::FromWkt("POLYGON ((0 30, 5 30, 5 35, 0 30))"));
    row->Store();
    const std::string key = "<TrnField TagName=\"KeyField\" FromField=\"NAME\" ToField=\"NAME\"/>";
    // The first export leaves out the new row with identifier 14, so the target starts with the
    // three catchments only. The second uses operation 2 (Overwrite) with NAME as key and covers
    // all four source rows.
    Export("",
           "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" WHERE=\"NERINID &lt; 14\"/>");
    Export(key, "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\" OPERATIONTYPE=\"2\"/>");
    // One message only, since Export cleared the record of the first run.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Export Feature Classes operation successfully completed."});
    const auto rows = RowsBy(m_target, "Catchment", "NAME");
    // Three rows from the first export plus one. Had the quote in the key ended the literal, the
    // OR term would have matched every row: the new row would have overwritten existing ones
    // instead of being added, and North might no longer carry 11.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at("North").at("NERINID"), "11");
    EXPECT_EQ(rows.at("x' OR '1'='1").at("NERINID"), "14");
}

} // namespace
} // namespace exchange
