// "Delete All" through the host: the layers confirmed, the question answered, the records
// counted and removed from both output classes, also when they lie in two databases.
#include "basin/server/ServerTestData.h"
#include "basin/server/WSHDeleteAll.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

// Fill and Count reach a package by its file name under the test's folder, so one fixture serves
// classes in server.gpkg and in a second package alike. ClickDeleteAll drives the command the way
// a host does, OnCreate with the application and then OnClick.
class DeleteAll : public ServerTest
{
  protected:
    /// Adds records to a class of a GeoPackage of the test's folder.
    void Fill(const std::string& file, const std::string& name, int count)
    {
        auto featureClass =
            gdb::Workspace::Open((Folder() / file).string())->OpenFeatureClass(name);
        for (int i = 0; i < count; ++i) {
            auto row = featureClass->CreateFeature();
            // The class name picks the geometry: GlobalWatershed gets squares of one by one unit,
            // another name gets points. With i = 2 the square runs from x 500002 to 500003 and the
            // point lies at x 500002.
            row->SetShape(name == "GlobalWatershed"
                              ? geometry::Geometry::MakePolygon(geometry::Envelope{
                                    500000.0 + i, 4200000.0, 500001.0 + i, 4200001.0})
                              : geometry::Geometry::MakePoint({500000.0 + i, 4200000.0}));
            row->Store();
        }
    }
    std::int64_t Count(const std::string& file, const std::string& name)
    {
        return gdb::Workspace::Open((Folder() / file).string())
            ->OpenFeatureClass(name)
            ->FeatureCount();
    }
    void ClickDeleteAll()
    {
        // A new command for each click, so nothing a command object holds carries over to the next
        // one.
        auto command = std::make_shared<WSHDeleteAll>();
        command->OnCreate(app);
        command->OnClick();
    }
    // Handed over with each scripted answer to the question, so the wording and the order of the
    // two class names matter here.
    const std::string kQuestion =
        "Remove All Records in GlobalWatershed and GlobalWatershedPoint ?";
};

TEST_F(DeleteAll, AnsweredYesBothClassesAreEmptiedAndCounted)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    Fill("server.gpkg", "GlobalWatershed", 3);
    Fill("server.gpkg", "GlobalWatershedPoint", 3);

    // Both ways of declining have to leave the three records of each class in place.
    for (const int answer : {platform::ui::kNo, platform::ui::kCancel}) {
        ui().AnswerMessageBox(answer, kQuestion);
        ClickDeleteAll();
        EXPECT_EQ(Count("server.gpkg", "GlobalWatershed"), 3);
        EXPECT_EQ(Count("server.gpkg", "GlobalWatershedPoint"), 3);
    }
    // Every default accepted (a command line's --accept-defaults): the question's is No.
    ui().SetAcceptDefaults(true);
    // No answer is queued for this click, so the question's default has to settle it. The flag is
    // switched off again before answers are queued for the next clicks.
    ClickDeleteAll();
    ui().SetAcceptDefaults(false);
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershed"), 3);
    EXPECT_EQ(ui().MessageBoxes().back().answer, platform::ui::kNo);
    // Taken as a base because the earlier clicks went through the same dialog; only the difference
    // made by the next click counts.
    const int shown = layerDialog->shown;
    // Two boxes follow each other, the question and then the report, and their answers are queued
    // in that order.
    ui().AnswerMessageBox(platform::ui::kYes, kQuestion);
    ui().AnswerMessageBox(platform::ui::kOk, "3 recs removed from GlobalWatershed\r\n3 recs "
                                             "removed from GlobalWatershedPoint");
    ClickDeleteAll();
    EXPECT_EQ(layerDialog->shown, shown + 1); // the layers are always confirmed
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershed"), 0);
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershedPoint"), 0);
    // Empty classes are asked for too.
    ui().AnswerMessageBox(platform::ui::kYes, kQuestion);
    ui().AnswerMessageBox(platform::ui::kOk, "0 recs removed from GlobalWatershed\r\n0 recs "
                                             "removed from GlobalWatershedPoint");
    ClickDeleteAll();
    // An answer still pending would mean that an expected box never came up.
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

TEST_F(DeleteAll, PointsInAnotherDatabaseAreEmptiedInTheirOwnEdit)
{
    Configure();
    MakeServerClasses();
    // The points in a database of their own.
    auto other = gdb::Workspace::Create((Folder() / "points.gpkg").string());
    other->CreateFeatureClass(
        "GlobalWatershedPoint",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Point, false, false,
                                           std::make_shared<const geometry::SpatialReference>(
                                               geometry::SpatialReference::FromWkt("EPSG:32611"))),
                     gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}));
    // The creating handle is let go before the map gets a layer on the same package.
    other.reset();
    ASSERT_NO_FATAL_FAILURE(Open({"GlobalWatershedPoint"}));
    // The point layer keeps its usual name but takes points.gpkg as its source, so the two output
    // layers of one map lie in two databases.
    app->Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "GlobalWatershedPoint",
        platform::host::DataSource{(Folder() / "points.gpkg").string(), "GlobalWatershedPoint",
                                   "GeoPackage"}));
    // Two watersheds against four points: counts swapped between the classes would show in the
    // report.
    Fill("server.gpkg", "GlobalWatershed", 2);
    Fill("points.gpkg", "GlobalWatershedPoint", 4);
    ui().AnswerMessageBox(platform::ui::kYes, kQuestion);
    ui().AnswerMessageBox(platform::ui::kOk, "2 recs removed from GlobalWatershed\r\n4 recs "
                                             "removed from GlobalWatershedPoint");
    ClickDeleteAll();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershed"), 0);
    EXPECT_EQ(Count("points.gpkg", "GlobalWatershedPoint"), 0);
}

TEST_F(DeleteAll, ARemovalTheDatabaseRefusesKeepsBothClassesAndFailsTheRun)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    Fill("server.gpkg", "GlobalWatershed", 2);
    Fill("server.gpkg", "GlobalWatershedPoint", 3);
    {
        // The inner block closes this handle before the command works on the same package.
        GDALDatasetUniquePtr store(GDALDataset::Open((Folder() / "server.gpkg").string().c_str(),
                                                     GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(store);
        // SQLite runs the trigger before a row of GlobalWatershedPoint is deleted; RAISE(ABORT)
        // makes the statement fail with the given text, which is looked for in the box below.
        store->ExecuteSQL("CREATE TRIGGER keep_points BEFORE DELETE ON GlobalWatershedPoint "
                          "BEGIN SELECT RAISE(ABORT, 'the points are kept'); END",
                          nullptr, nullptr);
    }
    ui().AnswerMessageBox(platform::ui::kYes, kQuestion);
    // Queued without a text; what the box said is checked after the click.
    ui().AnswerMessageBox(platform::ui::kOk); // the database's refusal
    // The run has to exist before the click, since the command's failure is recorded in it.
    platform::sys::OutputRun run;
    ClickDeleteAll();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_NE(ui().MessageBoxes().back().text.find("the points are kept"), std::string::npos)
        << ui().MessageBoxes().back().text;
    // A command line exits non-zero, with what the box said.
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
    // State and reason are read before the run is ended.
    EXPECT_EQ(run.Reason(), ui().MessageBoxes().back().text);
    run.End();
    // Only the points carry the trigger, so two watersheds left show that a refusal in one class
    // leaves the other whole.
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershed"), 2);
    EXPECT_EQ(Count("server.gpkg", "GlobalWatershedPoint"), 3);
}

} // namespace
} // namespace basin::server
