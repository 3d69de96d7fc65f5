/*
 * Drives the form, list and help utilities through a simulated user interface and a host
 * application created in the test. Dialog answers are scripted before the call that opens the
 * dialog, and the help service's request log shows which documents got through.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListDialog.h"

#include <fstream>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace host = platform::host;

// The blanks around the name are deliberate test data: the lookup by "FRMPROBE" must succeed
// despite them and despite the different case.
class frmProbe : public platform::ui::Form
{
  public:
    frmProbe() : Form(" frmProbe ") {}
};

class FormsAndHelp : public testing_support::UtilsGenTest
{
};

TEST_F(FormsAndHelp, LayerKindsHaveTheirCodes)
{
    struct Case {
        host::LayerKind kind;
        int code;
    };
    for (const Case& c : {Case{host::LayerKind::Raster, 1}, Case{host::LayerKind::Feature, 0},
                          Case{host::LayerKind::RasterCatalog, 2}, Case{host::LayerKind::Tin, 4},
                          Case{host::LayerKind::Group, -1}, Case{host::LayerKind::Graphics, -1}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(utils.GetLayerType(host::Layer(c.kind, "x")), c.code);
    }
}

TEST_F(FormsAndHelp, FormsAreFoundByIdentityOrName)
{
    platform::ui::Forms forms;
    auto probe = forms.Default<frmProbe>();
    probe->Load();
    // Same class as the loaded probe but another object, so the search by identity must miss it.
    frmProbe other;
    EXPECT_TRUE(utils.IsFormLoaded(probe.get(), forms));
    EXPECT_FALSE(utils.IsFormLoaded(&other, forms));
    EXPECT_TRUE(utils.IsFormLoadedByName("FRMPROBE", forms));
    EXPECT_FALSE(utils.IsFormLoadedByName("frmOther", forms));
}

TEST_F(FormsAndHelp, ThePickedEntryOfTheListComesBack)
{
    EXPECT_EQ(utils.GetInputList({}), "");
    // An empty list returns before any dialog is opened.
    EXPECT_TRUE(ui().FormsShown().empty());
    // The answer has to be in place first, because GetInputList returns only once the dialog has
    // closed.
    ui().WhenFormShows(platform::ui::kListDialogName).Choose("lstItems", "second").Press("cmdOK");
    EXPECT_EQ(utils.GetInputList({"first", "second"}), "second");
    ui().WhenFormShows(platform::ui::kListDialogName).Press("cmdCancel");
    EXPECT_EQ(utils.GetInputList({"first", "second"}), "");
}

TEST_F(FormsAndHelp, HelpShowsDocumentsAndNeverRunsAnything)
{
    auto app = host::Application::Create();
    app->Help().SetHelpFolders({Folder().string()});
    app->Start();
    const auto help = Folder() / "QuellithHelp.html";
    std::ofstream(help) << "<html></html>";
    EXPECT_TRUE(utils.OpenHelpFile(0, help.string(), "FlowDirection"));
    EXPECT_FALSE(utils.OpenHelpFile(0, (Folder() / "Quellith.HLP").string(), "FlowDirection"));
    // This path passes the check for old help files and reaches the help service, so the false
    // result comes from the exception caught in OpenHelpFile. It leaves no entry in the request
    // log, which holds just the HTML document.
    EXPECT_FALSE(utils.OpenHelpFile(0, "/bin/sh", ""));
    ASSERT_EQ(app->Help().Requests().size(), 1u);
    EXPECT_EQ(app->Help().Requests()[0].topic, "FlowDirection");
    app->Shutdown();
}

} // namespace
} // namespace framework
