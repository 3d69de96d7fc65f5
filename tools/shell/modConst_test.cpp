#include "platform/xml/XmlDocument.h"
#include "tools/shell/QuellithCommand.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modConst.h"

namespace tools::shell
{
namespace
{

using testing_support::QuellithHostTest;

// Commands of a test library that follow the library's creation protocol.
class clsProbe : public QuellithCommand
{
  public:
    std::string Caption() override { return "Probe Command"; }
    std::string Name() override { return "ProbeCommand"; }
    void Run() override { ++runs; }
    int runs = 0;
};

class clsLoudProbe final : public clsProbe
{
  public:
    std::string Name() override { return "LoudProbe"; }

  protected:
    bool ReportsMissingFrameworkOnCreate() override { return true; }
};

void RegisterProbes(platform::com::ComponentRegistry& registry)
{
    platform::host::AddCommand<clsProbe>(registry, "QvShellTest", "clsProbe");
    platform::host::AddCommand<clsProbe>(registry, "QvShellTest", "clsProbe2");
    platform::host::AddCommand<clsLoudProbe>(registry, "QvShellTest", "clsLoudProbe");
}

class FrameworkBinding : public QuellithHostTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        RegisterProbes(registry);
    }
    std::shared_ptr<clsProbe> Probe(const std::string& progId)
    {
        return std::dynamic_pointer_cast<clsProbe>(app().GetCommand(progId));
    }
};

TEST_F(FrameworkBinding, FirstCreationLoadsTheLibraryConfigurationOnce)
{
    auto& context = Quellith9Context::Instance();
    Probe("QvShellTest.clsProbe");
    EXPECT_TRUE(context.bFrameworkBound);
    EXPECT_EQ(context.pProgWorkMgr, Manager());
    EXPECT_EQ(context.sConfigName, "NerinConfig");
    EXPECT_EQ(context.sHelpFile, "QuellithHelp.html");
    EXPECT_EQ(context.sLibraryPath, modConst::LibraryFolder());
    EXPECT_EQ(context.sLibraryPath.back(), '/');
    EXPECT_EQ(context.sLibraryPath.find("//"), std::string::npos);

    // A second creation only reads its help topic: what the first binding kept stays.
    context.sHelpFile = "kept.html";
    Probe("QvShellTest.clsProbe2");
    EXPECT_EQ(context.sHelpFile, "kept.html");
    EXPECT_FALSE(modConst::BindFramework(appPtr(), modConst::kConfigFileName));
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(FrameworkBinding, HelpTopicComesFromTheFunctionNodeElseTheCaption)
{
    EXPECT_EQ(Probe("QvShellTest.clsProbe")->sHelpTopic(), "Probe Command");

    auto document = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"LoudProbe\" Name=\"LoudProbe\">"
                                  "<HelpTopic>Probing the terrain</HelpTopic></QvFunction>"));
    ASSERT_TRUE(
        Manager()->SetFunctionNode("NerinConfig", "LoudProbe", document->DocumentElement()));
    EXPECT_EQ(Probe("QvShellTest.clsLoudProbe")->sHelpTopic(), "Probing the terrain");
}

TEST_F(FrameworkBinding, ClickRefusesThePageLayout)
{
    auto probe = Probe("QvShellTest.clsProbe");
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    app().ExecuteCommand("QvShellTest.clsProbe");
    EXPECT_EQ(probe->runs, 0);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Quellith will not run in Layout View. Please switch "
                                           "back to Map View and try again!");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Quellith Tools");

    app().Document()->SetActiveView(platform::host::ViewKind::Map);
    app().ExecuteCommand("QvShellTest.clsProbe");
    EXPECT_EQ(probe->runs, 1);
}

TEST(TagVocabulary, TagsCompareWithoutCaseAndSurroundingBlanks)
{
    EXPECT_TRUE(modConst::SameTag("SubWatershed", " Subwatershed "));
    EXPECT_TRUE(modConst::SameTag("NERINID", "NerinID"));
    EXPECT_FALSE(modConst::SameTag("Catchment", "AdjointCatchment"));
    EXPECT_EQ(modConst::CreationRuleOf("flowdirgrid"), framework::E_CreatedByBIF);
    EXPECT_EQ(modConst::CreationRuleOf("DrainagePoint"), framework::E_CanCreateAndClear);
    EXPECT_EQ(modConst::CreationRuleOf("SubWatershed"), framework::E_CanCreateAndClearVerbose);
    EXPECT_EQ(modConst::CreationRuleOf("Watershed"), framework::E_CanCreateOrAppend);
    EXPECT_EQ(modConst::kDataMgmtTerrainTags.front(), "RawDEM");
    EXPECT_EQ(modConst::kDataMgmtTerrainTags.back(), "WeightedFac");
    EXPECT_EQ(modConst::kDataMgmtWshedTags.back(), "Slp1085Point");
}

class WithoutFramework : public FrameworkBinding
{
  protected:
    bool WithFramework() const override { return false; }
    void SetUp() override
    {
        FrameworkBinding::SetUp();
        // The host's start made the toolbar's commands; Assign NerinID said at its creation
        // that the framework is missing.
        ui().ClearRecord();
    }
};

TEST_F(WithoutFramework, CreationStaysQuietAndClickSaysTheFrameworkIsMissing)
{
    auto probe = Probe("QvShellTest.clsProbe");
    auto& context = Quellith9Context::Instance();
    EXPECT_FALSE(context.bFrameworkBound);
    EXPECT_EQ(context.pProgWorkMgr, nullptr);
    EXPECT_TRUE(ui().MessageBoxes().empty());

    app().ExecuteCommand("QvShellTest.clsProbe");
    EXPECT_EQ(probe->runs, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Corelane is not loaded, load the framework and try again!"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Quellith Tools");

    // The two commands that say so at creation.
    ui().ClearRecord();
    Probe("QvShellTest.clsLoudProbe");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Corelane is not loaded, load the framework and try again!"});
}

TEST_F(WithoutFramework, ALaterCreationBindsOnceTheFrameworkRuns)
{
    Probe("QvShellTest.clsProbe");
    EXPECT_FALSE(Quellith9Context::Instance().bFrameworkBound);

    auto& registry = platform::com::ComponentRegistry::Instance();
    framework::RegisterComponents(registry);
    if (!registry.Find("Corelane9.QvProgWorkMgr"))
        platform::host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9",
                                                               "QvProgWorkMgr");
    auto later = platform::host::Application::Create();
    later->Start();
    later->GetCommand("QvShellTest.clsProbe2");
    EXPECT_TRUE(Quellith9Context::Instance().bFrameworkBound);
    EXPECT_EQ(Quellith9Context::Instance().sConfigName, "NerinConfig");
    later->Shutdown();
}

} // namespace
} // namespace tools::shell
