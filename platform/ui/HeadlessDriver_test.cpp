#include "platform/com/Error.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/IVgObjectFilter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

// Lets through folders and GeoPackages, chooses GeoPackages only.
class GeoPackageFilter final : public IVgObjectFilter
{
  public:
    std::string Name() const override { return "GeoPackage Filter"; }
    std::string Description() const override { return "Personal Geodatabases (*.gpkg)"; }
    bool CanDisplayObject(const CatalogObject& object) override
    {
        return object.kind == CatalogKind::Folder ||
               object.kind == CatalogKind::PersonalGeodatabase;
    }
    bool CanChooseObject(const CatalogObject& object, int& doubleClickResult) override
    {
        if (object.kind != CatalogKind::PersonalGeodatabase) {
            return false;
        }
        doubleClickResult = kDoubleClickChooseOk;
        return true;
    }
    bool CanSaveObject(const CatalogObject&, const std::string&, bool&) override { return true; }
};

class HeadlessDriverTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("qv_ui_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "basin.gpkg") << "x";
        std::ofstream(folder / "dem.tif") << "x";
        SetActiveDriver(driver);
    }
    void TearDown() override
    {
        SetActiveDriver(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::shared_ptr<HeadlessDriver> driver = std::make_shared<HeadlessDriver>();
};

TEST_F(HeadlessDriverTest, BrowseChoosesOnlyWhatTheActiveFilterAdmits)
{
    BrowseRequest request;
    request.title = "Select a target location";
    request.filters = {std::make_shared<GeoPackageFilter>()};
    const std::string gpkg = (folder / "basin.gpkg").string();
    const std::string tif = (folder / "dem.tif").string();
    driver->AnswerBrowse({gpkg});
    driver->AnswerBrowse({tif});
    driver->AnswerBrowse({(folder / "none.gpkg").string()});
    const auto chosen = driver->Browse(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->objects.at(0).name, "basin.gpkg");
    EXPECT_EQ(chosen->objects.at(0).category, "Personal Geodatabase");
    EXPECT_EQ(chosen->activeFilter, request.filters[0]);
    try {
        driver->Browse(request);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The browse dialog \"Select a target location\" does not show \"" + tif +
                      "\" under the filter \"Personal Geodatabases (*.gpkg)\".");
    }
    try {
        driver->Browse(request);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The browse dialog \"Select a target location\" finds no object \"" +
                      (folder / "none.gpkg").string() + "\".");
    }
    EXPECT_EQ(HeadlessDriver::Describe(driver->Record().front()),
              "browse dialog \"Select a target location\" -> " + gpkg);
}

TEST_F(HeadlessDriverTest, CommonDialogCancelKeepsTheFileNameOrRaisesCancelError)
{
    Form owner("frmTimeSteps");
    CommonDialog dialog(owner, "CommonDialog1");
    dialog.FileName = "old.txt";
    driver->AnswerFileDialog(std::nullopt);
    driver->AnswerFileDialog(std::nullopt);
    driver->AnswerColorDialog(255 + 256 * 128);
    EXPECT_FALSE(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName, "old.txt");
    dialog.CancelError = true;
    try {
        dialog.ShowSave();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Number(), 32755);
        EXPECT_EQ(error.Description(), "Cancel was selected.");
    }
    EXPECT_TRUE(dialog.ShowColor());
    EXPECT_EQ(dialog.Color, 33023);
}

} // namespace
} // namespace platform::ui
