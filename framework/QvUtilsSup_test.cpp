#include "framework/Corelane9Context.h"
#include "framework/QvUtilsSup.h"
#include "framework/SysInfo32.h"
#include "framework/modUtils.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;

// A fresh folder inside the system's temporary folder, the area NukeDir may work in.
class OwnedFolder
{
  public:
    OwnedFolder()
    {
        static int counter = 0;
        m_path = fs::path(platform::sys::TempPath()) /
                 ("utils-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(m_path);
    }
    ~OwnedFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

  private:
    fs::path m_path;
};

void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

TEST(QvUtilsSupTest, TextHelpers)
{
    QvUtilsSup utils;
    EXPECT_FALSE(utils.FileNameOk("River-1"));
    EXPECT_TRUE(utils.FileNameOk("River_1.shp"));
    EXPECT_FALSE(utils.FileNameOk("abc", "B"));
    EXPECT_FALSE(utils.ContainChar("abc", "B", true));
    EXPECT_TRUE(utils.ContainChar("abc", "B"));
    EXPECT_FALSE(utils.ContainChar("abc", ""));

    std::vector<std::string> items;
    EXPECT_EQ(utils.StringParser(",a,,b,", ",", items), 5);
    EXPECT_EQ(items, (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_EQ(utils.StringParser("", ",", items), 1);
    EXPECT_EQ(utils.StringCharCnt("a,b,c", ","), 2);
    EXPECT_EQ(utils.StringCharCnt("a,b,c", ""), -1);
    EXPECT_EQ(utils.StringReplaceChars("a--b", "-", "+"), "a++b");
    EXPECT_EQ(utils.StringReplaceCharsIndiv("a-b.c", "-.", "_"), "a_b_c");

    EXPECT_EQ(utils.SortDelimitedString("b,c,a"), "c,b,a");
    EXPECT_EQ(utils.SortDelimitedString("b,c,a", ",", true), "a,b,c");
    EXPECT_EQ(utils.SortDelimitedString("b,,a", ",", true), "a,b");
    EXPECT_EQ(utils.SortDelimitedString("b,,a"), "b,a,");
    std::vector<std::string> list{"z", "b", "a", "c"};
    utils.SelectionsortString(list, 1, 3);
    EXPECT_EQ(list, (std::vector<std::string>{"z", "a", "b", "c"}));

    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    EXPECT_TRUE(utils.GetEnvelopXYs(xMin, yMin, xMax, yMax, "1,2,3,4"));
    EXPECT_EQ(std::vector<double>({xMin, yMin, xMax, yMax}), std::vector<double>({1, 2, 3, 4}));
    xMin = yMin = xMax = yMax = 0;
    EXPECT_FALSE(utils.GetEnvelopXYs(xMin, yMin, xMax, yMax, "1,2,x,4"));
    EXPECT_EQ(std::vector<double>({xMin, yMin, xMax}), std::vector<double>({1, 2, 0}));
    xMin = 0;
    EXPECT_FALSE(utils.GetEnvelopXYs(xMin, yMin, xMax, yMax, "7,2,3"));
    EXPECT_EQ(xMin, 0);
}

TEST(QvUtilsSupTest, NamesAndPaths)
{
    QvUtilsSup utils;
    struct Case {
        std::string in, withSlash, withoutSlash, path, file;
    };
    for (const Case& c : {Case{"C:\\data", "C:\\data/", "C:\\data", "C:", "data"},
                          Case{"C:\\data\\dem.tif", "C:\\data\\dem.tif/", "C:\\data\\dem.tif",
                               "C:\\data", "dem.tif"},
                          Case{"/data/ws/", "/data/ws/", "/data/ws", "/data/ws", ""},
                          Case{"D:dem.tif", "D:dem.tif/", "D:dem.tif", "", "dem.tif"},
                          Case{"dem.tif", "dem.tif/", "dem.tif", "", "dem.tif"},
                          Case{"", "/", "", "", ""}, Case{"a\\\\", "a\\\\", "a\\", "a\\", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(utils.GetPathNameWithBackSlash(c.in), c.withSlash);
        EXPECT_EQ(utils.GetPathNameWithoutBackSlash(c.in), c.withoutSlash);
        EXPECT_EQ(utils.ReturnPath(c.in), c.path);
        EXPECT_EQ(utils.GetFileName(c.in), c.file);
    }
    EXPECT_EQ(utils.GetXMLMapName("1"), "Z1");
    EXPECT_EQ(utils.GetXMLMapName(" 7 "), "Z7");
    EXPECT_EQ(utils.GetXMLMapName("Layers"), "Layers");
    std::string owner = "kept";
    EXPECT_EQ(utils.GetDatasetBaseName("GIS.OWNER.Catchment", ".", owner), "Catchment");
    EXPECT_EQ(owner, "GIS.OWNER");
    EXPECT_EQ(utils.GetDatasetBaseName("Catchment", ".", owner), "Catchment");
    EXPECT_EQ(owner, "");
    owner = "kept";
    EXPECT_EQ(utils.GetDatasetBaseName("", ".", owner), "");
    EXPECT_EQ(owner, "kept");
    EXPECT_TRUE(utils.HasSameBaseName("owner.Catchment", "CATCHMENT"));
    EXPECT_FALSE(utils.HasSameBaseName("a.Catchment", "b.Catchment"));
    EXPECT_TRUE(utils.HasSameBaseName("A.Catchment", "a.catchment"));
}

TEST(QvUtilsSupTest, DateStampsPadAllButTheSecond)
{
    QvUtilsSup::DateTimeParts parts{2026, 1, 5, 9, 3, 7};
    EXPECT_EQ(QvUtilsSup::FormatDateTimeStamp(parts, true), "2026010509037");
    EXPECT_EQ(QvUtilsSup::FormatDateTimeStamp(parts, false), "202615937");
    QvUtilsSup::DateTimeParts late{2026, 11, 28, 17, 45, 30};
    EXPECT_EQ(QvUtilsSup::FormatDateTimeStamp(late, true), "20261128174530");
    EXPECT_EQ(QvUtilsSup::FormatDateTimeStamp(late, false), "20261128174530");

    QvUtilsSup utils;
    QvUtilsSup::DateTimeParts read;
    const std::string stamp = utils.getDateTimeAsString(true, &read);
    EXPECT_EQ(stamp, QvUtilsSup::FormatDateTimeStamp(read, true));
    EXPECT_GE(read.iYr, 2024);
}

TEST(QvUtilsSupTest, FilesAndFolders)
{
    QvUtilsSup utils;
    OwnedFolder folder;
    const fs::path file = folder / "dem.tif";
    Touch(file);
    fs::create_directories(folder / "sub");
    Touch(folder / ".hidden");

    EXPECT_TRUE(utils.DirExists(file.string()));
    EXPECT_TRUE(utils.DoesFileExist((folder / "sub").string()));
    EXPECT_EQ(utils.ReturnLength(file.string()), 1);
    EXPECT_EQ(utils.ReturnLength((folder / "none").string()), 0);
    EXPECT_EQ(utils.GetAllFiles(folder.Path().string(), 16), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(utils.GetAllFiles(folder.Path().string(), 0), (std::vector<std::string>{"dem.tif"}));
    EXPECT_EQ(utils.GetAllFiles(folder.Path().string(), 2), (std::vector<std::string>{".hidden"}));

    EXPECT_TRUE(utils.DelFile((folder / "d*").string()));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(utils.DelFile((folder / "none").string()));
    EXPECT_TRUE(utils.DelDir((folder / "missing").string()));

    // A folder that holds a subfolder: its plain files go, the folder stays.
    EXPECT_FALSE(utils.DelDir(folder.Path().string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(folder / "sub"));
    Touch(folder / "sub" / "a.txt");
    EXPECT_TRUE(utils.DelDir((folder / "sub").string()));
    EXPECT_FALSE(fs::exists(folder / "sub"));
}

TEST(QvUtilsSupTest, ClearingFilesRefusesRootsAndHome)
{
    QvUtilsSup utils;
    EXPECT_FALSE(utils.DelDirFiles("/"));
    EXPECT_FALSE(utils.DelDirFiles(platform::sys::HomeFolder().string()));
    EXPECT_FALSE(utils.DelDirFiles("."));
}

TEST(QvUtilsSupTest, NukeDirStaysInsideTheOwnedFolderAndKeepsTheCurrentFolder)
{
    QvUtilsSup utils;
    OwnedFolder owned;
    OwnedFolder outsideHolder; // not the root the caller names below
    fs::create_directories(owned / "tree" / "deep");
    Touch(owned / "tree" / "deep" / "f.txt");
    Touch(owned / "tree" / ".hidden");
    fs::create_directories(outsideHolder / "keep");
    const std::string before = platform::sys::CurrentFolder();

    struct Case {
        std::string name, target;
    };
    for (const Case& c :
         {Case{"root", "/"}, Case{"home", platform::sys::HomeFolder().string()},
          Case{"relative", "tree"}, Case{"outside", (outsideHolder / "keep").string()},
          Case{"dot-dot escape", (owned / ".." / outsideHolder.Path().filename()).string()}}) {
        SCOPED_TRACE(c.name);
        utils.NukeDir(c.target, owned.Path().string());
        EXPECT_TRUE(fs::exists(outsideHolder / "keep"));
        EXPECT_TRUE(fs::exists(owned / "tree" / "deep" / "f.txt"));
    }

    utils.NukeDir((owned / "tree").string(), owned.Path().string());
    EXPECT_FALSE(fs::exists(owned / "tree"));
    EXPECT_EQ(platform::sys::CurrentFolder(), before);

    // Without an owner's folder, only the system's temporary folder is open to it.
    fs::create_directories(owned / "tmpchild" / "x");
    utils.NukeDir((owned / "tmpchild").string());
    EXPECT_FALSE(fs::exists(owned / "tmpchild"));
}

TEST(QvUtilsSupTest, ListsAndForms)
{
    platform::ui::Form form("frmTest");
    platform::ui::ComboBox cboLayers(form, "cboLayers");
    cboLayers.AddItem("Streams");
    cboLayers.AddItem("Layers");
    QvUtilsSup utils;
    EXPECT_EQ(utils.GetFormControl(form, "CBOLAYERS"), &cboLayers);
    EXPECT_EQ(utils.GetFormControl(form, "nothing"), nullptr);
    utils.cboSetText(cboLayers, "layers");
    EXPECT_EQ(cboLayers.ListIndex(), 1);
    utils.cboSetText(cboLayers, "no such entry");
    EXPECT_EQ(cboLayers.ListIndex(), 0);
    platform::ui::ComboBox empty(form, "empty");
    utils.cboSetText(empty, "x");
    EXPECT_EQ(empty.ListIndex(), -1);
}

TEST(QvUtilsSupTest, MessagesAndLog)
{
    auto driver = std::make_shared<platform::ui::HeadlessDriver>();
    auto previous = platform::ui::SetActiveDriver(driver);
    driver->AnswerMessageBox(platform::ui::kOk);
    try {
        throw common::QvError(5, "x", "Invalid procedure call");
    } catch (...) {
        QvUtilsSup().ShowErrorMsg("X");
    }
    ASSERT_EQ(driver->MessageBoxes().size(), 1u);
    EXPECT_EQ(driver->MessageBoxes()[0].text, "From X: Err.num=5, Invalid procedure call");
    EXPECT_EQ(driver->MessageBoxes()[0].title, "Corelane");
    platform::ui::SetActiveDriver(previous);

    auto& context = Corelane9Context::Instance();
    context.Reset();
    auto log = std::make_shared<std::ostringstream>();
    context.logFiles[3] = log;
    context.logFileNumber = 3;
    QvUtilsSup().WriteToLog("quiet");
    EXPECT_EQ(log->str(), "");
    context.debugLevel = 1;
    QvUtilsSup().WriteToLog("loud");
    QvUtilsSup().WriteToLog("closed", 9);
    QvUtilsSup().WriteToLog("negative", -1);
    EXPECT_EQ(log->str(), "loud\n");
    context.Reset();
}

TEST(SysInfo32Test, FactsOfAQueryAndOfAFailedOne)
{
    platform::sys::OsVersionInfo facts;
    facts.platformId = 2;
    facts.version = "5.01";
    facts.build = 2600;
    SysInfo32 known(facts);
    EXPECT_EQ(known.OSName(), "2 Version 5.01 Build 2600");
    EXPECT_EQ(known.OSBuild(), 2600);

    SysInfo32 failed{platform::sys::OsVersionInfo{}};
    EXPECT_EQ(failed.OSVersion(), "");
    EXPECT_EQ(failed.OSBuild(), -1);
    EXPECT_EQ(failed.OSName(), "-1 Version  Build -1");

    SysInfo32 here;
    EXPECT_EQ(here.ComputerName(), platform::sys::ComputerName());
    EXPECT_EQ(here.ComputerName().find('\0'), std::string::npos);
    EXPECT_EQ(QvUtilsSup().GetUserName(), platform::sys::UserName());
    EXPECT_FALSE(here.OSVersion().empty());
}

} // namespace
} // namespace framework
