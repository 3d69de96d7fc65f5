/*
 * Checks three browse filters, first by calling them directly and then through the browse dialog.
 * Direct calls use catalogue objects made by Object and, where the wrapped filter matters, an
 * AskedFilter handed to the constructor, whose counter shows whether a question was passed on. The
 * BrowseFilters fixture puts a HeadlessDriver in place of the active user interface, so a test
 * states the answer of a message box or dialog before the call that opens it.
 */
#include "framework/clsFilterDembrel.h"
#include "framework/clsFilterPGDB.h"
#include "framework/clsFilterShpWs.h"
#include "platform/com/Error.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <fstream>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

using platform::ui::CatalogKind;
using platform::ui::CatalogObject;

CatalogObject Object(std::string name, CatalogKind kind)
{
    CatalogObject object;
    // Built before name is moved from; the other way round the path could end as a bare "/data/".
    object.fullName = "/data/" + name;
    object.name = std::move(name);
    object.kind = kind;
    return object;
}

// A host filter that records what it was asked and answers as told.
class AskedFilter final : public platform::ui::IVgObjectFilter
{
  public:
    int asked = 0;
    bool answer = true;
    bool fail = false;
    std::string Name() const override { return "asked"; }
    std::string Description() const override { return "asked"; }
    bool CanDisplayObject(const CatalogObject&) override
    {
        // Counted before the throw, so a question that fails still counts as asked.
        ++asked;
        if (fail)
            throw platform::Error(5, "host", "The catalogue is not available");
        return answer;
    }
    bool CanChooseObject(const CatalogObject&, int& result) override
    {
        ++asked;
        result = 1;
        return answer;
    }
    bool CanSaveObject(const CatalogObject&, const std::string&, bool&) override
    {
        ++asked;
        return answer;
    }
};

class BrowseFilters : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        // Keeps the driver that was active, so that TearDown can put it back and tests outside
        // this fixture do not meet the headless one.
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override { platform::ui::SetActiveDriver(m_previous); }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(BrowseFilters, NamesAndDescriptions)
{
    EXPECT_EQ(clsFilterShpWs().Name(), "Shapefile/Raster Workspace Filter");
    EXPECT_EQ(clsFilterShpWs().Description(), "Shapefile/Raster Workspaces");
    EXPECT_EQ(clsFilterPGDB().Name(), "Personal Geodatabase Filter");
    EXPECT_EQ(clsFilterPGDB().Description(), "Personal Geodatabases (*.mdb)");
    EXPECT_EQ(clsFilterDembrel().Name(), "clsFilterDembrel");
    EXPECT_EQ(clsFilterDembrel().Description(), "DembrelDatabase");
}

TEST_F(BrowseFilters, PersonalGeodatabasesAreChosenByExtension)
{
    clsFilterPGDB filter;
    struct Case {
        std::string name;
        CatalogKind kind;
        bool chosen;
    };
    // Capitals do not matter. ExtensionOf cuts an extension to a given length, and ".mdbx" cut to
    // 4 characters is ".mdb". In "basin.mdb.shp" the text from the last "." is ".shp", so the
    // earlier ".mdb" does not help, and "streams" has no extension.
    for (const Case& c :
         {Case{"basin.mdb", CatalogKind::File, true}, Case{"basin.MDB", CatalogKind::File, true},
          Case{"basin.mdbx", CatalogKind::File, true},
          Case{"basin.gpkg", CatalogKind::PersonalGeodatabase, true},
          Case{"basin.mdb.shp", CatalogKind::FeatureClass, false},
          Case{"streams", CatalogKind::Folder, false}}) {
        SCOPED_TRACE(c.name);
        // Starts at 0 for each row, so the second check also shows that a refusal leaves no 1
        // behind.
        int result = 0;
        EXPECT_EQ(filter.CanChooseObject(Object(c.name, c.kind), result), c.chosen);
        EXPECT_EQ(result, c.chosen ? 1 : 0);
    }
    bool exists = false;
    EXPECT_TRUE(filter.CanSaveObject(Object("x", CatalogKind::Other), "any", exists));
}

TEST_F(BrowseFilters, DisplayErrorsAreReportedAndAnsweredNo)
{
    auto asked = std::make_unique<AskedFilter>();
    asked->fail = true;
    clsFilterPGDB filter(std::move(asked));
    ui().AnswerMessageBox(platform::ui::kOk);
    EXPECT_FALSE(filter.CanDisplayObject(Object("basin.gpkg", CatalogKind::PersonalGeodatabase)));
    // ASSERT ends the test here when no box was shown, since the next check reads element 0.
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "IVgObjectFilter_CanDisplayObject - The catalogue is not available");
}

TEST_F(BrowseFilters, ConnectionFilesAloneReachTheWrappedFilter)
{
    auto owned = std::make_unique<AskedFilter>();
    // The reference is taken before ownership moves into the filter. Moving a unique_ptr does not
    // move the object, so the counter can still be read while the filter keeps it.
    AskedFilter& asked = *owned;
    clsFilterDembrel filter(std::move(owned));
    int result = 0;
    EXPECT_TRUE(
        filter.CanChooseObject(Object("server.Dembrel", CatalogKind::ConnectionFile), result));
    EXPECT_EQ(asked.asked, 1);
    EXPECT_EQ(result, 1);
    result = 0;
    EXPECT_FALSE(
        filter.CanChooseObject(Object("basin.gpkg", CatalogKind::PersonalGeodatabase), result));
    // Still 1 from the first question: the geodatabase was refused without asking the wrapped
    // filter, which would have answered true.
    EXPECT_EQ(asked.asked, 1);
    EXPECT_EQ(result, 0);
}

TEST_F(BrowseFilters, TheBrowseDialogOffersWhatEachFilterAllows)
{
    platform::testkit::TempFolder folder("filters");
    std::ofstream(folder / "basin.gpkg") << "x";
    std::ofstream(folder / "server.dembrel") << "host=localhost";
    std::filesystem::create_directories(folder / "rasters");

    platform::ui::BrowseRequest request;
    request.title = "Set Workspace";
    request.startLocation = folder.Path().string();
    request.filters = {std::make_shared<clsFilterShpWs>(), std::make_shared<clsFilterPGDB>(),
                       std::make_shared<clsFilterDembrel>()};

    // The second argument is the position in request.filters of the filter in force: 0 is
    // clsFilterShpWs, 1 clsFilterPGDB and 2 clsFilterDembrel.
    ui().AnswerBrowse({(folder / "rasters").string()}, 0);
    auto chosen = platform::ui::ActiveDriver().Browse(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->objects.at(0).name, "rasters");

    ui().AnswerBrowse({(folder / "basin.gpkg").string()}, 1);
    chosen = platform::ui::ActiveDriver().Browse(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->objects.at(0).name, "basin.gpkg");

    ui().AnswerBrowse({(folder / "server.dembrel").string()}, 2);
    chosen = platform::ui::ActiveDriver().Browse(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->objects.at(0).name, "server.dembrel");

    // The personal geodatabase filter does not let a folder be chosen.
    ui().AnswerBrowse({(folder / "rasters").string()}, 1);
    EXPECT_THROW(platform::ui::ActiveDriver().Browse(request), platform::Error);
}

} // namespace
} // namespace framework
