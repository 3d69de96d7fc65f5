// Switching the active exchange set-up: its functions replace the configuration's, all or none,
// and the workspaces of export, import and cross-reference are aligned.
#include "exchange/ExchangeTestFixture.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{
namespace
{

using namespace testing_support;

class ConfigurationSelection : public ExchangeTest
{
  protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Bind();
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\"><FromWorkspace>a.gpkg"
                                "</FromWorkspace><ToWorkspace>b.gpkg</ToWorkspace></QvFunction>");
        SetFunction("FCImport", "<QvFunction TagName=\"FCImport\"><FromWorkspace>b.gpkg"
                                "</FromWorkspace><ToWorkspace>a.gpkg</ToWorkspace></QvFunction>");
        SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\"><Workspace>b.gpkg"
                                    "</Workspace></QvFunction>");
    }

    void SetSetUps(const std::string& extraFunction)
    {
        SetFunction(
            "Shuttleway",
            "<QvFunction TagName=\"Shuttleway\"><CurrentQvDataSet>first</CurrentQvDataSet>"
            "<QvDatasets><Dataset TagName=\"first\" Name=\"The first\"/>"
            "<Dataset Name=\"untagged\"/>"
            "<Dataset TagName=\"second\" Name=\"The second\">"
            "<QvFunction TagName=\"FCExport\"><FromWorkspace>x.gpkg</FromWorkspace>"
            "<ToWorkspace>y.gpkg</ToWorkspace><Where>NERINID &gt; 5</Where></QvFunction>"
            "<QvFunction TagName=\"FCImport\"><FromWorkspace>q.gpkg</FromWorkspace>"
            "<ToWorkspace>r.gpkg</ToWorkspace></QvFunction>"
            "<QvFunction TagName=\"UniqueIDXRef\"><Workspace>w.gpkg</Workspace></QvFunction>" +
                extraFunction + "</Dataset></QvDatasets></QvFunction>");
    }

    std::string Param(const char* function, const char* name)
    {
        return modConst::FunctionParam(function, name);
    }

    void Switch(int answer)
    {
        ui().ClearRecord();
        ui().AnswerMessageBox(answer);
        ui().WhenFormShows("frmShuttlewayR").Choose("cboQvDatasets", "second").Press("cmdOK");
        app().ExecuteCommand("Shuttleway9.ShuttlewayR");
    }
};

TEST_F(ConfigurationSelection, ASwitchReplacesTheFunctionsAndAlignsTheWorkspaces)
{
    SetSetUps("");
    Switch(platform::ui::kYes);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Do you really want to switch to the second "
                                                   "configuration\r\nand update the current "
                                                   "configuration nodes accordingly?"});
    EXPECT_EQ(Param("Shuttleway", "CurrentQvDataSet"), "second");
    EXPECT_EQ(Param("FCExport", "Where"), "NERINID > 5");
    EXPECT_EQ(Param("FCExport", "FromWorkspace"), "x.gpkg");
    EXPECT_EQ(Param("UniqueIDXRef", "Workspace"), "y.gpkg");
    // The import goes back from the export's target to its source, whatever the set-up said.
    EXPECT_EQ(Param("FCImport", "FromWorkspace"), "y.gpkg");
    EXPECT_EQ(Param("FCImport", "ToWorkspace"), "x.gpkg");
}

TEST_F(ConfigurationSelection, ASwitchIsWholeOrNotAtAll)
{
    // No, and a set-up naming a function the configuration lacks, change nothing.
    SetSetUps("<QvFunction TagName=\"Elsewhere\"/>");
    const std::string before = Manager()->MasterDocument()->DocumentElement().Xml();
    Switch(platform::ui::kNo);
    EXPECT_EQ(Manager()->MasterDocument()->DocumentElement().Xml(), before);
    Switch(platform::ui::kYes);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1], "UpdateXMLNode: 91, The function Elsewhere of the set-up second is "
                             "not in the configuration. lnumber=6");
    EXPECT_EQ(Manager()->MasterDocument()->DocumentElement().Xml(), before);
}

} // namespace
} // namespace exchange
