/*
 * Tests the program manager as an extension of its host: the log it writes, the master XML
 * configuration it builds, merges and stores in map documents, its debug level, and the map it
 * keeps. Tool configurations are written to files, read with LoadXml and merged under one root,
 * which the XML manager shares. Debug level and log file number also live in Corelane9Context, one
 * instance for the whole process, so the last load decides the level there. The registration test
 * runs without the fixture and therefore resets the process-wide state itself.
 */
#include "framework/ProgWorkMgrTestHost.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvXmlMgr.h"
#include "platform/host/StatusBar.h"
#include "platform/host/VariantStream.h"
#include "platform/sys/SystemFolders.h"

#include <sys/stat.h>

namespace framework
{
namespace
{

using platform::com::Variant;
using testing_support::ManagerHostTest;
namespace fs = std::filesystem;

// Reads to the end without the line breaks. A file that cannot be opened gives an empty list, so a
// caller that uses back() relies on the log having at least one line.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ManagerHostTest, TheHostStartsTheExtensionWhichLogsToAPrivateFolder)
{
    EXPECT_EQ(manager->Name(), "Corelane9.QvProgWorkMgr");
    EXPECT_EQ(manager->ID(), "Corelane9.QvProgWorkMgr");
    EXPECT_EQ(manager->pApp(), app);
    EXPECT_EQ(manager->pQmDoc(), app->Document());
    EXPECT_EQ(manager->pStatusBar(), &app->GetStatusBar());
    EXPECT_EQ(manager->pUtils()->pStatusBar(), &app->GetStatusBar());
    EXPECT_EQ(manager->pUtilsSup(), manager->pUtils()->pUtilsSup());
    EXPECT_EQ(manager->pMap(), app->Document()->FocusMap());
    EXPECT_EQ(manager->DefaultConfigPath(), "FrameworkConfig/DefaultConfig/ProgParams/");

    const std::string log = manager->LogFilePath();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(fs::path(log).parent_path().string() + "/", platform::sys::LogPath());
    struct stat info {
    };
    ASSERT_EQ(::stat(fs::path(log).parent_path().c_str(), &info), 0);
    // The folder must have exactly the owner's rights. For the file below only the group and other
    // bits are tested: 0600 & 0077 is 0, while 0644 & 0077 is 044 and would fail.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    const std::string name = fs::path(log).filename().string();
    // A search with rfind from position 0 can match only at the start, so this is a prefix test;
    // the log lines below are checked the same way.
    EXPECT_EQ(name.rfind("Qv", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".log");

    // The second argument adds a part that begins with " @" to the line; the third, in the next
    // call, adds one that begins with ", ds=".
    EXPECT_EQ(manager->Write2LogFile("x", true), 0);
    EXPECT_EQ(manager->Write2LogFile("y", false, 1.0), 0);
    // Shutdown writes the last line, so the file is read only after it. The four lines are the
    // start, "x", "y" and the shutdown.
    app->Shutdown();
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" started: "), std::string::npos);
    EXPECT_EQ(lines[1].rfind("x @", 0), 0u);
    EXPECT_EQ(lines[2].rfind("y, ds=", 0), 0u);
    EXPECT_EQ(lines[3].rfind("IExtension_Shutdown: ", 0), 0u);
    // After the shutdown the manager no longer refers to the application.
    EXPECT_FALSE(manager->pApp());
    app.reset();
}

TEST_F(ManagerHostTest, AFurtherInstanceWritesItsOwnFileAndTheHostsLogStaysTheLibrarys)
{
    // The shared number is that of the manager the host started; library code that logs through
    // the context has to keep writing to that file.
    const auto hostNumber = Corelane9Context::Instance().logFileNumber;
    EXPECT_EQ(hostNumber, manager->iFileHd());
    {
        // The block ends this instance before the last checks, so its destruction as well as its
        // construction is shown to leave the shared number alone.
        QvProgWorkMgr further;
        EXPECT_NE(further.iFileHd(), manager->iFileHd());
        EXPECT_EQ(Corelane9Context::Instance().logFileNumber, hostNumber);
        EXPECT_EQ(further.Write2LogFile("further"), 0);
    }
    EXPECT_EQ(Corelane9Context::Instance().logFileNumber, hostNumber);
    EXPECT_EQ(manager->Write2LogFile("host"), 0);
    EXPECT_EQ(Lines(manager->LogFilePath()).back(), "host");
}

// No tool configuration has been loaded here, so what is found is what the manager itself puts in.
// The child names are compared in order, so moving an element breaks the test too.
TEST_F(ManagerHostTest, TheDefaultSkeletonIsBuiltAtConstruction)
{
    auto root = manager->MasterDocument()->DocumentElement();
    EXPECT_EQ(root.NodeName(), "FrameworkConfig");
    for (const char* attribute : {"TagName", "Name", "Alias"})
        EXPECT_EQ(root.GetAttribute(attribute).value_or(""), "FrameworkConfig");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"DefaultConfig"}));
    EXPECT_EQ(ChildNames(Element({"DefaultConfig"})),
              (std::vector<std::string>{"TemplateView", "ProgParams"}));
    EXPECT_EQ(ChildNames(Element({"DefaultConfig", "TemplateView"})),
              (std::vector<std::string>{"QvLayers"}));
    EXPECT_EQ(
        ChildNames(Element({"DefaultConfig", "ProgParams"})),
        (std::vector<std::string>{"RasterLocation", "VectorLocation", "TimeSeriesLocation",
                                  "SchemaDatabaseLocation", "DllPath", "HelpFileName", "Debug"}));
    const std::string dllPath = Element({"DefaultConfig", "ProgParams", "DllPath"}).Text();
    EXPECT_EQ(dllPath, manager->sDllPath());
    // The path ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(dllPath.back(), '/');
    // Both hold the same document and not two copies; a change made through one is seen through
    // the other.
    EXPECT_EQ(manager->pXMLMgr()->DOMDoc(), manager->MasterDocument());
}

TEST_F(ManagerHostTest, KeyNamesAndProgramConstants)
{
    // Keys with no text, such as 153 here and 7 for the constants below, answer with an empty
    // string and not with a failure.
    EXPECT_EQ(manager->GetResString(148), "FormIcon");
    EXPECT_EQ(manager->GetResString(105), "iVerify");
    EXPECT_EQ(manager->GetResString(153), "");
    EXPECT_EQ(manager->GetResString(20000), "OperationCancelled.");
    const std::vector<std::string> constants{"NERINIDTABLE", "LAYERKEYTABLE", "'",
                                             "OTHERS",       "DATAPATH",      ""};
    // The key is the position in the list above, so 4 gives "DATAPATH"; key 5 exists and is itself
    // empty.
    for (std::int32_t key = 0; key < 6; ++key)
        EXPECT_EQ(manager->GetAppConst(key), constants[static_cast<std::size_t>(key)]);
    EXPECT_EQ(manager->GetAppConst(7), "");
}

// LoadXml returns the root name of the file, which becomes the configuration's name and the
// current one.
TEST_F(ManagerHostTest, AToolConfigurationIsMergedOnceAndTheFirstOfANameWins)
{
    const std::string first = WriteConfiguration("lib1", testing_support::ToolConfiguration());
    EXPECT_EQ(manager->LoadXml(first), "QuellithTools");
    EXPECT_TRUE(manager->bXmlLoadedOK());
    EXPECT_EQ(manager->strConfigNodeName(), "QuellithTools");
    EXPECT_EQ(manager->iReload(), 1);
    EXPECT_EQ(manager->iMerge(), 2);
    auto config = Element({"QuellithTools"});
    ASSERT_TRUE(config);
    EXPECT_EQ(config.GetAttribute("TagName").value_or(""), "QuellithTools");
    EXPECT_NE(config.GetAttribute("XmlLocation").value_or("").find("lib1"), std::string::npos);
    // DllPath is set from the folder the file was read from, with a slash added.
    EXPECT_EQ(Element({"QuellithTools", "ProgParams", "DllPath"}).Text(),
              (Folder() / "lib1").string() + "/");
    EXPECT_EQ(manager->GetHelpFileName("QuellithTools"), "QuellithTools.pdf");
    EXPECT_EQ(manager->pXMLMgr()->DOMDoc(), manager->MasterDocument());

    // Another library's file of the same root adds nothing but where it came from.
    const std::string second = WriteConfiguration(
        "lib2", testing_support::ToolConfiguration("QuellithTools", "0", "Other topic"));
    EXPECT_EQ(manager->LoadXml(second), "QuellithTools");
    EXPECT_EQ(ChildNames(manager->MasterDocument()->DocumentElement()),
              (std::vector<std::string>{"DefaultConfig", "QuellithTools"}));
    // The second file says "Other topic", but the content merged first stays. Only XmlLocation and
    // DllPath move on to lib2.
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "HelpTopic"),
              "Flow Direction");
    EXPECT_NE(Element({"QuellithTools"}).GetAttribute("XmlLocation").value_or("").find("lib2"),
              std::string::npos);
    EXPECT_EQ(Element({"QuellithTools", "ProgParams", "DllPath"}).Text(),
              (Folder() / "lib2").string() + "/");

    // Root names compare with their case: TOOLS and Tools are two configurations.
    manager->LoadXml(WriteConfiguration("lib3", "<Tools><ProgParams/></Tools>"));
    manager->LoadXml(WriteConfiguration("lib4", "<TOOLS><ProgParams/></TOOLS>"));
    EXPECT_EQ(ChildNames(manager->MasterDocument()->DocumentElement()),
              (std::vector<std::string>{"DefaultConfig", "QuellithTools", "Tools", "TOOLS"}));
}

// What matters is whether the master already holds the configuration the unreadable file names. If
// so, it stands in and nothing is reported; if not, UnreadConfiguration gives the reason, kept by
// file path.
TEST_F(ManagerHostTest, AFileThatDoesNotLoadChangesNoConfigurationAndIsNamedWhenItIsNeeded)
{
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration()));
    // Taken after the good load, so the later comparison shows that none of the three bad files
    // left a trace.
    const std::string before = MasterXml();
    // A file cut short still names the configuration it began: the one of that name in force
    // (as a document stored it) stands in for it.
    const std::string cut =
        WriteConfiguration("cut", "<QuellithTools>\n  <ProgParams>\n    <A b=\"");
    EXPECT_EQ(manager->LoadXml(cut), "QuellithTools");
    EXPECT_EQ(manager->UnreadConfiguration(cut), "");
    // One whose configuration the master does not hold: its commands cannot run, and say why
    // and where the reading stopped.
    const std::string broken = WriteConfiguration("broken", "<Broken>\n<ProgParams>");
    EXPECT_EQ(manager->LoadXml(broken), "Broken");
    EXPECT_EQ(manager->UnreadConfiguration(broken),
              "The configuration file " + broken +
                  " cannot be read: an end tag does not match its start tag, or an element is "
                  "not closed (line 2, position 12).");
    // A file that is not there names no configuration: the one in force comes back.
    const std::string missing = (Folder() / "missing" / "QuellithTools.xml").string();
    EXPECT_EQ(manager->LoadXml(missing), "QuellithTools");
    EXPECT_EQ(manager->UnreadConfiguration(missing).rfind(
                  "The configuration file " + missing + " cannot be read: ", 0),
              0u);
    EXPECT_EQ(MasterXml(), before); // the DllPath of QuellithTools still names lib1

    // A file read well later is no longer unread.
    std::ofstream(broken) << "<Broken><ProgParams/></Broken>";
    EXPECT_EQ(manager->LoadXml(broken), "Broken");
    EXPECT_EQ(manager->UnreadConfiguration(broken), "");
}

// Two levels are kept apart: the shared one, set by each load, and the instance's one, read from
// the Debug element of the configuration named as current.
TEST_F(ManagerHostTest, TheDebugLevelFollowsTheLastLoadedConfiguration)
{
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration("A", "3")));
    EXPECT_EQ(Corelane9Context::Instance().debugLevel, 3);
    manager->LoadXml(WriteConfiguration("lib2", "<B><ProgParams/></B>"));
    // B has no Debug element, so its load sets the shared level back to 0 and does not keep A's 3.
    EXPECT_EQ(Corelane9Context::Instance().debugLevel, 0);

    // The instance's level reads the current configuration's Debug element.
    manager->SetstrConfigNodeName("A");
    EXPECT_EQ(manager->iProgDebug(), 3);
    // With A current the value is written into A's element, so it becomes part of the
    // configuration.
    manager->SetiProgDebug(1);
    EXPECT_EQ(Element({"A", "ProgParams", "Debug"}).Text(), "1");
    EXPECT_EQ(manager->iProgDebug(), 1);
    // Without any Debug element the stored value answers.
    manager->SetstrConfigNodeName("B");
    // B has no Debug element of its own; with the default one removed too, nothing in the XML can
    // answer, and the 5 must come from the stored value.
    Element({"DefaultConfig", "ProgParams"})
        .RemoveChild(Element({"DefaultConfig", "ProgParams", "Debug"}));
    manager->SetiProgDebug(5);
    EXPECT_EQ(manager->iProgDebug(), 5);
    // Asked for by name, A still has the 1 written above; the 5 did not reach it.
    EXPECT_EQ(manager->GetProgDebug("A"), 1);
}

TEST_F(ManagerHostTest, TheConfigurationTravelsInTheMapDocument)
{
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration()));
    // Sets the parameter for the map "Layers", so the saved text differs from what the tool's file
    // alone would give.
    ASSERT_TRUE(manager->SetProgramParam("QuellithTools", "HelpFileName", "saved.pdf", "Layers"));
    const std::string saved = MasterXml();
    app->SaveDocument();

    // Stands for a new run of the program: whatever equals the saved text afterwards has come
    // through the document.
    StartHost();
    EXPECT_NE(MasterXml(), saved); // a new run starts with the skeleton
    app->OpenDocument(DocumentPath());
    EXPECT_EQ(MasterXml(), saved);
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName", "Layers"), "saved.pdf");
    EXPECT_TRUE(app->LoadErrors().empty());
}

// A tool's configuration merged on its first use, and the parameters a map starts with copied
// from it, are no change of the user's: the document, saved or not, reads them again. What the
// user sets marks the document changed, and nothing of the check shows the configuration, as a
// save with debugging on does.
TEST_F(ManagerHostTest, OnlyWhatTheUserChangesOfTheConfigurationMarksTheDocument)
{
    const std::string file =
        WriteConfiguration("lib", testing_support::ToolConfiguration("QuellithTools", "1"));
    struct Case {
        const char* what;
        std::function<void()> click;
        bool marked;
    };
    // The cases run in this order and build on each other. The last one leaves the document
    // unmarked only because the third has already set "mine.pdf".
    const Case cases[] = {
        {"the tool's configuration merged and its map's parameters read",
         [&] {
             manager->LoadXml(file);
             EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName", "Layers"),
                       "QuellithTools.pdf");
         },
         false},
        {"the same merged again", [&] { manager->LoadXml(file); }, false},
        {"a parameter of the map set after the merge",
         [&] {
             manager->LoadXml(file);
             // A failing ASSERT leaves only this lambda, not the test, so the loop still makes its
             // checks for the case.
             ASSERT_TRUE(
                 manager->SetProgramParam("QuellithTools", "HelpFileName", "mine.pdf", "Layers"));
         },
         true},
        {"the parameter set to what it is now",
         [&] {
             ASSERT_TRUE(
                 manager->SetProgramParam("QuellithTools", "HelpFileName", "mine.pdf", "Layers"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the flag read below shows this click alone.
        app->Document()->SetDirty(false);
        RunAsCommand(c.click);
        EXPECT_EQ(app->Document()->IsDirty(), c.marked);
        EXPECT_EQ(ui().FormsShown().size(), 0u);
    }
}

TEST_F(ManagerHostTest, AStoredConfigurationIsPutInForceOnlyWhenItIsSound)
{
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration()));
    const std::string inForce = MasterXml();
    struct Case {
        const char* what;
        std::vector<Variant> stream;
        bool keeps;       // the configuration in force stays
        bool showsWindow; // the stored text is shown in the message window
    };
    // A stream holds a version number and then the XML text. Versions 1 and 2 are read; 3 is
    // refused even with sound XML, and a number with no text after it counts as truncated. The
    // bare root has to come last, because it replaces the configuration the other cases are
    // compared with.
    const Case cases[] = {
        {"unparsable text",
         {Variant(std::int16_t{2}), Variant("<FrameworkConfig><x>")},
         true,
         true},
        {"blank text", {Variant(std::int16_t{2}), Variant("  ")}, true, false},
        {"other version", {Variant(std::int16_t{3}), Variant("<a/>")}, true, false},
        {"truncated stream", {Variant(std::int16_t{1})}, true, false},
        {"root alone", {Variant(std::int16_t{1}), Variant("<FrameworkConfig/>")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the unparsable text opens a window; an answer queued for another case would stay
        // pending and fail the last check of the loop.
        if (c.showsWindow)
            ui().WhenFormShows("frmMessage").CloseBox();
        platform::host::VariantStream stream("Corelane9.QvProgWorkMgr", c.stream);
        manager->Load(stream);
        if (c.keeps) {
            EXPECT_EQ(MasterXml(), inForce);
        } else {
            // The stored root takes the place of the whole configuration, so QuellithTools is
            // gone, and DefaultConfig is filled in again.
            EXPECT_EQ(ChildNames(manager->MasterDocument()->DocumentElement()),
                      (std::vector<std::string>{"DefaultConfig"}));
        }
        // Checked for kept and replaced configurations alike: the XML manager must never be left
        // with a document the master no longer uses.
        EXPECT_EQ(manager->pXMLMgr()->DOMDoc(), manager->MasterDocument());
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }
}

// The stored root has no DefaultConfig. It is put in front of what was restored, with its DllPath,
// and the newly loaded tool follows at the end.
TEST_F(ManagerHostTest, AMasterWithoutDefaultConfigKeepsWhatItHasAtTheNextLoad)
{
    platform::host::VariantStream stream(
        "Corelane9.QvProgWorkMgr",
        {Variant(std::int16_t{1}),
         Variant("<FrameworkConfig><Restored><ProgParams><HelpFileName>r.pdf</HelpFileName>"
                 "</ProgParams></Restored></FrameworkConfig>")});
    manager->Load(stream);
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration()));
    EXPECT_EQ(ChildNames(manager->MasterDocument()->DocumentElement()),
              (std::vector<std::string>{"DefaultConfig", "Restored", "QuellithTools"}));
    EXPECT_EQ(manager->GetHelpFileName("Restored"), "r.pdf");
    EXPECT_TRUE(Element({"DefaultConfig", "ProgParams", "DllPath"}));
}

TEST_F(ManagerHostTest, MessagesGoToTheStatusBarAndTheMessageWindow)
{
    // Without a status bar of its own, the manager uses the application's and makes it visible if
    // it was hidden.
    manager->SetpStatusBar(nullptr);
    app->GetStatusBar().SetVisible(false);
    manager->SetMsg("Working");
    EXPECT_EQ(app->GetStatusBar().Message(0), "Working");
    EXPECT_TRUE(app->GetStatusBar().Visible());

    // The window waits for an answer, so its closing is queued before ShowMsgBox is called.
    ui().WhenFormShows("frmMessage").CloseBox();
    manager->ShowMsgBox("long text", "Listing");
    const auto forms = ui().FormsShown();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].caption, "Listing");
}

TEST_F(ManagerHostTest, TheFocusMapFollowsTheActiveView)
{
    auto document = app->Document();
    auto second = document->AddMap("Second");
    // Setting the application makes its current focus map the kept one; from then on the kept map
    // follows changes of focus.
    manager->SetpApp(app);
    auto first = manager->KeptMap();
    ASSERT_TRUE(first);
    document->SetFocusMap(second);
    EXPECT_EQ(manager->KeptMap(), second);
    // A focus map of the kept map's name leaves the kept map as it is.
    auto namesake = document->AddMap("Second", "Second copy");
    document->SetFocusMap(namesake);
    EXPECT_EQ(manager->KeptMap(), second);
    EXPECT_EQ(manager->GetElementName(second.get()), "Second");
    // Upper and lower case do not matter here, and with two maps of this name the earlier one is
    // returned. An unknown name gives null.
    EXPECT_EQ(manager->GetpMapView("second", false), second);
    EXPECT_EQ(manager->GetpMapView("Third", false), nullptr);
}

TEST_F(ManagerHostTest, WithDebugOnSavingShowsTheConfigurationAndTheXmlManagerOutlivesUs)
{
    manager->LoadXml(WriteConfiguration("lib1", testing_support::ToolConfiguration("A", "1")));
    // No answer is queued, because this window is not modal and the save does not wait for it.
    app->SaveDocument();
    const auto forms = ui().FormsShown();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].caption, "XML being saved to QMD " + DocumentPath().string());
    EXPECT_FALSE(forms[0].modal);

    // This reference keeps the XML manager alive after application and manager are gone; a later
    // load must cope with having nobody left to tell.
    auto xmlMgr = manager->pXMLMgr();
    app->Shutdown();
    app.reset();
    manager.reset();
    // A load through a manager kept by a caller reaches nobody now.
    EXPECT_EQ(xmlMgr->LoadXml(WriteConfiguration("lib2", "<B/>")), 0);
}

TEST_F(ManagerHostTest, DetailedLogLinesFollowTheDebugLevel)
{
    manager->LoadXml(WriteConfiguration("quiet", testing_support::ToolConfiguration("Quiet", "0")));
    manager->LoadXml(WriteConfiguration("loud", testing_support::ToolConfiguration("Loud", "1")));
    std::vector<std::string> detailed;
    // The start line is written whatever the level and is left out. The rest of each line from "
    // Start: " on is cut off; where that text is missing, find gives npos and substr keeps the
    // whole line.
    for (const auto& line : Lines(manager->LogFilePath()))
        if (line.rfind("Corelane9 started", 0) != 0)
            detailed.push_back(line.substr(0, line.find(" Start: ")));
    ASSERT_EQ(detailed.size(), 4u); // none of the quiet configuration
    // The very first line already belongs to Loud, so a configuration's level takes effect before
    // its own load is logged.
    EXPECT_EQ(detailed[0], "strConfigNodeName=Loud");
    EXPECT_EQ(detailed[1], "oXMLMgr.GetNodeByName(Loud/ProgParams/Reload) is nothing=False");
    EXPECT_EQ(detailed[2], "sReload=1,iMerge=2, Corelane9 oXMLMgr.DomReadyEvent");
    EXPECT_EQ(detailed[3], "pConfigNode AreadyExist=False");
}

TEST(ManagerRegistration, TheExtensionAndTheHelperAreCreatedByProgIdAndFiledAsExtension)
{
    platform::testkit::TempFolder folder("qvmanager");
    platform::sys::SysContext::Instance().stateHome = folder.Path() / "state";
    // The categories are shared by the whole process; entries left by other tests would show up in
    // the member list below.
    platform::host::ComponentCategories::Instance().Clear();
    platform::com::ComponentRegistry registry;
    qv_register_components(&registry);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<QvProgWorkMgr>(registry.Create("Corelane9.QvProgWorkMgr")));
    EXPECT_TRUE(std::dynamic_pointer_cast<QvUtilsGen>(registry.Create("Corelane9.QvUtilsGen")));
    // Both components can be created by their ProgID, but only the manager is filed as an
    // extension.
    EXPECT_EQ(platform::host::ComponentCategories::Instance().Members(
                  platform::host::ComponentCategories::kExtensions),
              (std::vector<std::string>{"Corelane9.QvProgWorkMgr"}));
    // Puts the shared state back by hand, since this test has no fixture to do it.
    platform::host::ComponentCategories::Instance().Clear();
    platform::sys::SysContext::Instance().Reset();
    Corelane9Context::Instance().Reset();
}

} // namespace
} // namespace framework
