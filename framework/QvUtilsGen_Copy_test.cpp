/*
 * Runs the copy and delete methods on workspaces created for the tests and checks what was stored,
 * in many places by opening the workspace again from its path. The first fixture supplies a source
 * class with nulls and a code that is no number; its tests cover the overwrite choices, excluded
 * fields, refused rows, a user's open session, the schema copy and tables. A separate test repeats
 * copying and deleting on a multi-user database. The last suite makes classes in several ways in
 * each kind of workspace and compares the spatial reference that was stored. Database runs are
 * skipped when no path for one is available.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/testkit/StoredReference.h"
#include "platform/ui/MsgBox.h"

#include <functional>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace ui = platform::ui;
using platform::com::Variant;

// Gives each test a fresh workspace whose class Outlets, four points in the dataset Hydro, is the
// source of the copies. Tests that need another source replace m_source before calling CopyInto.
class Copy : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        m_ws =
            gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "src"));
        m_ws->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(26915));
        m_source = Points("Outlets", 4, "Hydro");
        m_app = platform::host::Application::Create();
    }
    std::shared_ptr<gdb::FeatureClass> Points(const std::string& name, int count,
                                              const std::string& dataset = "")
    {
        auto points = m_ws->CreateFeatureClass(
            name,
            gdb::Fields(
                {gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr),
                 gdb::Field::Make("Code", gdb::FieldType::String, 10),
                 gdb::Field::Make("AREA", gdb::FieldType::Double),
                 gdb::Field::Make("Secret", gdb::FieldType::Integer)}),
            gdb::FeatureType::Simple, dataset, name);
        // The values differ by row on purpose. Row 0 leaves Code and AREA null, rows 1 and 2 hold
        // the codes "1" and "2", and row 3 holds "x", which cannot become a number. AREA is 1.5,
        // 3.0 and 4.5 in rows 1 to 3, and Secret is 7 throughout.
        for (int i = 0; i < count; ++i) {
            auto feature = points->CreateFeature();
            feature->SetShape(geometry::Geometry::MakePoint({double(i), double(i)}));
            if (i > 0)
                feature->SetValue("Code", Variant(i == 3 ? std::string("x") : std::to_string(i)));
            if (i > 0)
                feature->SetValue("AREA", Variant(i * 1.5));
            feature->SetValue("Secret", Variant(7));
            feature->Store();
        }
        return points;
    }
    std::int64_t Count(const std::string& name)
    {
        // Opens the workspace again from its path instead of asking m_ws, so the count comes from
        // what was stored.
        return gdb::Workspace::Open(m_ws->PathName())->OpenTable(name)->RowCount();
    }
    std::int32_t CopyInto(const std::string& dataset, std::string name, int useExisting,
                          QvFields* excluded = nullptr)
    {
        // The copy takes the workspace and the class name by reference and may write to both; the
        // local variable and the by-value name keep the fixture and the caller's text unchanged.
        WorkspacePtr target = m_ws;
        return utils.CopyFeatureClassWithData(m_app.get(), m_source, dataset, name, target,
                                              useExisting, excluded);
    }
    using WorkspacePtr = QvUtilsGen::WorkspacePtr;
    std::shared_ptr<gdb::Workspace> m_ws;
    std::shared_ptr<gdb::FeatureClass> m_source;
    std::shared_ptr<platform::host::Application> m_app;
};

TEST_F(Copy, AnExistingTargetIsReplacedOnlyWhenTheUserSaysSo)
{
    // Ten rows against the four of the source, so that the counts below tell keeping, appending
    // and replacing apart.
    Points("Target", 10, "Hydro");
    ui().AnswerMessageBox(ui::kNo,
                          "Target already exist.\r\nWould you like to remove the layer ? ");
    EXPECT_EQ(CopyInto("Hydro", "Target", 0), 0);
    EXPECT_EQ(Messages().back(), "Can't overwrite the layer. Operation Cancelled.");
    ui().AnswerMessageBox(ui::kCancel);
    EXPECT_EQ(CopyInto("Hydro", "Target", 0), 0);
    // Two messages come from the first attempt, the question and the refusal, and one from the
    // second, because Cancel ends the copy without a notice.
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Count("Target"), 10);

    // Mode 1 appends, 10 + 4 = 14. Mode 2 empties the class first and mode 0 with Yes deletes and
    // remakes it, so both end at 4.
    EXPECT_EQ(CopyInto("Hydro", "Target", 1), 4);
    EXPECT_EQ(Count("Target"), 14);
    EXPECT_EQ(CopyInto("Hydro", "Target", 2), 4);
    EXPECT_EQ(Count("Target"), 4);
    ui().AnswerMessageBox(ui::kYes);
    EXPECT_EQ(CopyInto("Hydro", "Target", 0), 4);
    EXPECT_EQ(Count("Target"), 4);
    // The session the copy opened for itself has to be closed on every path taken above, the
    // refused ones included.
    EXPECT_FALSE(m_ws->IsBeingEdited());
}

TEST_F(Copy, FeaturesArriveWithTheirValuesAndExcludedFieldsStayOutEverywhere)
{
    QvFields excluded;
    auto secret = std::make_shared<QvField>();
    secret->SetName("Secret");
    excluded.Add(secret, "Secret");
    // The two rounds take the two creation branches: a feature dataset that does not exist yet,
    // and the workspace root, where the field list is shortened separately.
    for (const std::string dataset : {"NewData", ""}) {
        SCOPED_TRACE(dataset);
        const std::string name = dataset.empty() ? "AtRoot" : "InData";
        EXPECT_EQ(CopyInto(dataset, name, 1, &excluded), 4);
        auto copy = gdb::Workspace::Open(m_ws->PathName())->OpenFeatureClass(name);
        EXPECT_LT(copy->FindField("Secret"), 0);
        // The exclusion writes into the caller's definition the position at which the field was
        // found; a negative value would mean it had not been matched.
        EXPECT_GE(secret->index(), 0);
        EXPECT_EQ(copy->FeatureDatasetName(), dataset);
        auto rows = copy->Search();
        auto first = rows->NextRow();
        EXPECT_EQ(first->Value("Code").ToString(), ""); // a null text arrives empty
        EXPECT_TRUE(first->Value("AREA").IsNull());     // a null number stays null
        // This is the second row of the source, i = 1, with 1 * 1.5 = 1.5.
        EXPECT_EQ(rows->NextRow()->Value("AREA").ToDouble(), 1.5);
    }
    // No reference was passed for NewData, so it has to come from the source class.
    EXPECT_TRUE(m_ws->FeatureDatasetSpatialReference("NewData")->IsSameSystem(
        *m_source->GetSpatialReference()));
}

TEST_F(Copy, FeaturesTheTargetRefusesAreNotCountedAndAreReported)
{
    // Only Code has a partner here, and its type is Integer instead of String. The null of row 0
    // therefore stays null and is accepted, "1" and "2" convert, and "x" is refused: three stored
    // out of four.
    auto target = m_ws->CreateFeatureClass(
        "Numbers",
        gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr),
                     gdb::Field::Make("Code", gdb::FieldType::Integer)}));
    EXPECT_EQ(CopyInto("", "Numbers", 1), 3); // "x" is no number
    EXPECT_EQ(Messages().back(), "1 of 4 features of Outlets could not be copied to Numbers.");
    EXPECT_EQ(Count("Numbers"), 3);
}

TEST_F(Copy, AnEmptySourceStillGivesTheTargetClass)
{
    m_source = Points("Nothing", 0);
    // Mode 0 would ask about an existing class, but there is none, so the notice about the empty
    // source is the only message. The result 0 does not mean that the class is missing, as the
    // last check shows.
    EXPECT_EQ(CopyInto("", "Empty", 0), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Nothing has no records to copy."});
    EXPECT_TRUE(gdb::Workspace::Open(m_ws->PathName())->Exists("Empty"));
}

TEST_F(Copy, TheUsersOpenSessionStaysOpenAroundTheCopy)
{
    auto other = Points("Other", 2);
    // With a session already open the copy adds just an operation inside it. Had it opened and
    // saved a session of its own, discarding below could not take the copy back.
    m_ws->StartEditing();
    other->DeleteRows();
    EXPECT_EQ(CopyInto("", "Copied", 1), 4);
    EXPECT_TRUE(m_ws->IsBeingEdited());
    m_ws->StopEditing(false); // the user discards: the copy was part of the session
    // Both changes go together: the two deleted rows of Other return and the copied class
    // disappears.
    EXPECT_EQ(Count("Other"), 2);
    EXPECT_FALSE(gdb::Workspace::Open(m_ws->PathName())->Exists("Copied"));
}

TEST_F(Copy, TheSchemaCopyRenamesRemovesAndCreatesTheFeatureDatasetAskedFor)
{
    auto params = std::make_shared<common::dCollection>();
    auto renames = std::make_shared<TrnFields>();
    auto area = std::make_shared<TrnField>();
    area->FromField = "AREA";
    area->ToField = "AREA_KM2";
    auto first = std::make_shared<TrnField>();
    // A mapping for the field at index 0, which the schema copy leaves under its own name; the
    // check for "Renamed" further down relies on that.
    first->FromField = m_source->GetFields()[0].name;
    first->ToField = "Renamed";
    renames->Add(area);
    renames->Add(first);
    params->Add(Variant(platform::com::ObjectPtr(renames)), "TRNFIELDS");
    params->Add(Variant("Basins"), "FDNAME");
    params->Add(Variant("Schema"), "TONAME");
    // Starts with the opposite of the expected answer, so the check fails if the method does not
    // set it. The later call then has to turn it back to true.
    bool existed = true;
    auto copy = utils.CopyFeatureClass(*m_source, m_ws, existed, params.get());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(existed);
    // Basins did not exist and the source lies in Hydro, so FDNAME takes precedence over the
    // source's own dataset and the dataset is created on the way.
    EXPECT_EQ(copy->FeatureDatasetName(), "Basins");
    EXPECT_GE(copy->FindField("AREA_KM2"), 0);
    EXPECT_EQ(copy->GetFields()[copy->FindField("AREA_KM2")].Alias(), "AREA_KM2");
    EXPECT_LT(copy->FindField("Renamed"), 0);
    // The source has four rows; this copy takes over the fields alone.
    EXPECT_EQ(copy->RowCount(), 0);
    // The same parameters again find the class made above, which is opened and not made a second
    // time.
    auto again = utils.CopyFeatureClass(*m_source, m_ws, existed, params.get());
    EXPECT_TRUE(existed);
    EXPECT_EQ(again->Name(), "Schema");

    bool plainExisted = true;
    // Without parameters the target name falls back to the source's alias, and in the same
    // workspace that finds the source itself.
    auto plain = utils.CopyFeatureClass(*Points("Loose", 1), m_ws, plainExisted);
    ASSERT_TRUE(plain); // "Loose" exists under its own name and is returned as it is
    EXPECT_EQ(plain->Name(), "Loose");
    EXPECT_TRUE(plainExisted);

    EXPECT_TRUE(utils.GetpFeatureClassByPath("Basins/Schema", m_ws));
    EXPECT_TRUE(utils.GetpFeatureClassByPath("Basins\\Schema", m_ws));
    // Two separators of one kind prevent splitting, so the whole text is looked up as a class name
    // and nothing is found.
    EXPECT_FALSE(utils.GetpFeatureClassByPath("a/Basins/Schema", m_ws));
}

TEST_F(Copy, TablesAreCopiedWithTheirRowsAndRowsAreRemovedByFilter)
{
    auto source = m_ws->CreateTable(
        "Gages", gdb::Fields({gdb::Field::Make("Name", gdb::FieldType::String, 10),
                              gdb::Field::Make("Flow", gdb::FieldType::Double),
                              gdb::Field::Make("Secret", gdb::FieldType::Integer)}));
    // Rows 0 to 3 have a name and the flows 0, 10, 20 and 30. Row 4 has only Secret, the field
    // excluded below, so nothing of it is left to copy.
    for (int i = 0; i < 5; ++i) {
        auto row = source->CreateRow();
        if (i < 4)
            row->SetValue("Name", Variant("g" + std::to_string(i)));
        if (i < 4)
            row->SetValue("Flow", Variant(i * 10.0));
        row->SetValue("Secret", Variant(i));
        row->Store();
    }
    QvFields excluded;
    auto secret = std::make_shared<QvField>();
    secret->SetName("Secret");
    excluded.Add(secret, "Secret");
    // The target is a shapefile folder, where CopyEditing opens neither session nor operation; the
    // deletions below have to work without one.
    auto target = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "out"));
    // Left empty so that the copy has to fill in the source's name and hand it back.
    std::string name;
    bool existed = true;
    auto copy = utils.CopyTable(source, target, true, name, "", false, existed, &excluded);
    ASSERT_TRUE(copy);
    EXPECT_EQ(name, "Gages");
    EXPECT_FALSE(existed);
    EXPECT_EQ(copy->RowCount(), 4); // the row holding only the excluded value is not copied
    EXPECT_LT(copy->FindField("Secret"), 0);
    EXPECT_EQ(m_app->GetStatusBar().History().size(), 0u); // no running application

    // The flows 20 and 30 match, which leaves two rows. The next two calls separate "nothing
    // matched", 0, from "the filter failed", -1, and the row count confirms that neither removed
    // anything.
    EXPECT_EQ(utils.Try2RemoveRecords(copy, "Flow >= 20"), 2);
    EXPECT_EQ(utils.Try2RemoveRecords(copy, "Flow > 1000"), 0);
    EXPECT_EQ(utils.Try2RemoveRecords(copy, "Missing = 1"), -1);
    EXPECT_EQ(copy->RowCount(), 2);
    // Called without a filter, which removes the remaining two rows. The table itself stays until
    // DeleteDataset.
    EXPECT_EQ(utils.Try2RemoveRecords(copy), 2);
    EXPECT_TRUE(utils.DeleteDataset(copy));
    EXPECT_FALSE(utils.DeleteDataset(nullptr));
}

} // namespace
} // namespace framework

namespace framework
{
namespace
{

// Derives from the shared fixture without additions, because the test needs one local and one
// database workspace instead of the source that Copy sets up.
class CopyToRemote : public testing_support::UtilsGenTest
{
};

TEST_F(CopyToRemote, AClassArrivesInARegisteredFeatureDatasetOfTheDatabase)
{
    const std::string path = WorkspacePath(platform::gdb::WorkspaceKind::MultiUserDatabase, "pg");
    // An empty path means that no database is configured, and the test is then skipped, not
    // failed.
    if (path.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    auto remote = platform::gdb::Workspace::Create(path);
    auto local = platform::gdb::Workspace::Create(
        WorkspacePath(platform::gdb::WorkspaceKind::PersonalGeodatabase, "l"));
    auto source = local->CreateFeatureClass(
        "Outlets", platform::gdb::Fields(
                       {platform::gdb::Field::MakeShape(
                            platform::geometry::GeometryType::Point, false, false,
                            std::make_shared<platform::geometry::SpatialReference>(
                                platform::geometry::SpatialReference::FromEpsg(26915))),
                        platform::gdb::Field::Make("Flow", platform::gdb::FieldType::Double)}));
    for (int i = 0; i < 3; ++i) {
        auto feature = source->CreateFeature();
        feature->SetShape(platform::geometry::Geometry::MakePoint({double(i), 1}));
        feature->SetValue("Flow", platform::com::Variant(i * 2.0));
        feature->Store();
    }
    auto app = platform::host::Application::Create();
    // Stays empty to let the copy take the alias of the source. Hydro does not exist in the
    // database either, so the copy has to create and register it.
    std::string name;
    QvUtilsGen::WorkspacePtr target = remote;
    EXPECT_EQ(utils.CopyFeatureClassWithData(app.get(), source, "Hydro", name, target, 0), 3);
    EXPECT_EQ(name, "Outlets");
    // The copy started and saved its own session here; one left open would show up in this check.
    EXPECT_FALSE(remote->IsBeingEdited());
    EXPECT_TRUE(remote->IsRegisteredAsVersioned("Hydro"));
    auto copied = platform::gdb::Workspace::Open(path)->OpenFeatureClass("Outlets");
    EXPECT_EQ(copied->FeatureDatasetName(), "Hydro");
    EXPECT_EQ(copied->RowCount(), 3);

    // The flows are 0, 2 and 4, so two rows match and one remains. On this kind of workspace the
    // deletion runs in a session of its own.
    EXPECT_EQ(utils.Try2RemoveRecords(copied, "Flow > 1"), 2);
    // The filter is first used for the count, ahead of any editing, so a failing one must leave
    // the row and the editing state as they were.
    EXPECT_EQ(utils.Try2RemoveRecords(copied, "Nothing = 1"), -1);
    EXPECT_EQ(copied->RowCount(), 1);
    EXPECT_FALSE(copied->GetWorkspace()->IsBeingEdited());
}

} // namespace
} // namespace framework

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace testkit = platform::testkit;

// Every way the library makes a class, into every kind of workspace: the class carries the
// system of what it was made from, as another program reads it.
class ClassReference : public testing_support::UtilsGenTest,
                       public testing::WithParamInterface<gdb::WorkspaceKind>
{
};

TEST_P(ClassReference, EveryWayOfMakingAClassKeepsTheSystemOfItsSource)
{
    // Asked for before anything is created, so that a run without a database ends here.
    const std::string targetPath = WorkspacePath(GetParam(), "target");
    if (targetPath.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    const bool geodatabase = GetParam() != gdb::WorkspaceKind::ShapefileFolder;
    const auto utm = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(32613));
    auto sources =
        gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "src"));
    auto source = sources->CreateFeatureClass(
        "Outlets",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, utm),
                     gdb::Field::Make("Flow", gdb::FieldType::Double)}));
    for (int i = 0; i < 2; ++i) {
        auto feature = source->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePoint({500000.0 + i, 4000000.0}));
        feature->Store();
    }
    auto target = gdb::Workspace::Create(targetPath);
    auto app = platform::host::Application::Create();
    // A new feature dataset of the reference (the default one without) and a class in it.
    const auto inNewDataset = [&](const std::string& dataset, const geometry::SpatialReference* sr,
                                  std::string name) -> std::shared_ptr<gdb::FeatureClass> {
        // Passing a null reference asks for the default one. If the dataset could not be made the
        // result is null, and the assertion in the loop below stops the test.
        const auto made = utils.CreateDataset(dataset, target, sr);
        std::int32_t featureType = 1, geometryType = 1;
        std::optional<gdb::Fields> fields;
        std::string classId;
        return made ? utils.CreateDatasetFeatureClass(&*made, name, featureType, geometryType,
                                                      fields, classId)
                    : nullptr;
    };
    const auto copyInto = [&](const std::shared_ptr<gdb::Workspace>& workspace,
                              const std::string& dataset, std::string name) {
        // The number of copied features is ignored on purpose: the class is opened by name
        // afterwards, and it is the class that the loop examines.
        QvUtilsGen::WorkspacePtr into = workspace;
        utils.CopyFeatureClassWithData(app.get(), source, dataset, name, into, 0);
        return workspace->OpenFeatureClass(name);
    };

    // One way of making a class: make receives the name and returns the class. Each case is also
    // named after its class, so the cases can share one target workspace without meeting each
    // other's classes.
    struct Case {
        std::string name;
        bool geodatabaseOnly;
        std::function<std::shared_ptr<gdb::FeatureClass>(std::string)> make;
        // Defaults to the system of the source, so only a case that expects something else has to
        // state a number.
        int epsg = 32613; // 0: the class has no system
    };
    // The lambdas capture by reference and are called in the loop below, while target, source and
    // utm still exist. Cases that put the class into a feature dataset are marked geodatabaseOnly
    // and are left out for the shapefile folder.
    const std::vector<Case> cases = {
        {"Created", false,
         [&](std::string name) {
             std::int32_t featureType = 1, geometryType = 1;
             std::optional<gdb::Fields> fields;
             std::string classId;
             double grid = 0;
             if (!utils.CreateFeatureClassFields(featureType, geometryType, fields, classId, "OID",
                                                 "Shape", utm, false, false, grid))
                 return std::shared_ptr<gdb::FeatureClass>();
             return utils.CreateWorkspaceFeatureClass(target, name, *fields);
         }},
        {"InNewDataset", true,
         [&](std::string name) { return inNewDataset("Made", utm.get(), name); }},
        {"InDefaultDataset", true,
         [&](std::string name) { return inNewDataset("Plain", nullptr, name); }, 0},
        {"Copied", false, [&](std::string name) { return copyInto(target, "", name); }},
        {"CopiedIntoNewDataset", true,
         [&](std::string name) { return copyInto(target, "Copies", name); }},
        {"SchemaCopy", false,
         [&](std::string name) { return utils.CopyFeatureClass2Workspace(target, *source, name); }},
        {"Temporary", true,
         [&](std::string name) {
             bool existed = false;
             std::string folder = modUtils::ReturnTempPath();
             return copyInto(utils.CreateMDBWorkSpace("QzTemp", existed, folder), "", name);
         }},
    };
    for (const Case& c : cases) {
        if (c.geodatabaseOnly && !geodatabase)
            continue;
        SCOPED_TRACE(c.name);
        const auto made = c.make(c.name);
        ASSERT_TRUE(made);
        // Taken from the class and not from target, because the Temporary case puts its class in a
        // workspace of its own.
        const auto workspace = made->GetWorkspace();
        // Works from the path and the class name alone, so it checks what was written and not what
        // the open class object remembers.
        const testkit::StoredReference stored =
            testkit::ReadStoredReference(workspace->PathName(), c.name);
        EXPECT_EQ(stored.epsg, c.epsg);
        EXPECT_FALSE(stored.geographic);
        if (c.epsg != 0) {
            EXPECT_TRUE(testkit::IsSameSystem(stored.wkt, testkit::EpsgWkt(c.epsg))) << stored.wkt;
        }
        if (geodatabase) {
            // The kind matters only for a class without a system, where the stores differ in what
            // they record; with a system, both give "EPSG:32613".
            const bool gpkg = GetParam() == gdb::WorkspaceKind::PersonalGeodatabase;
            EXPECT_EQ(stored.storeAuthority, c.epsg != 0 ? "EPSG:" + std::to_string(c.epsg)
                                             : gpkg      ? "NONE:-1"
                                                         : "");
        }
        const auto reopened = gdb::Workspace::Open(workspace->PathName())->OpenFeatureClass(c.name);
        EXPECT_EQ(reopened->GetSpatialReference()->Epsg(), c.epsg);
        // Has rows to check only in the cases that copy data, with two points each; classes made
        // from a schema alone pass through without a turn of the loop.
        auto cursor = reopened->Search();
        while (const auto row = cursor->NextRow())
            EXPECT_EQ(row->Shape().GetSpatialReference()->Epsg(), c.epsg);
    }
    // The target names are new and the source has rows, so no case has reason to ask or report
    // anything; a message here would point to an error that was caught and shown.
    EXPECT_TRUE(Messages().empty());
}

// Runs the whole test once per workspace kind and puts the kind's name into the test name, so a
// failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(AllKinds, ClassReference,
                         testing::Values(gdb::WorkspaceKind::ShapefileFolder,
                                         gdb::WorkspaceKind::PersonalGeodatabase,
                                         gdb::WorkspaceKind::MultiUserDatabase),
                         [](const auto& info) { return gdb::FormatName(info.param); });

} // namespace
} // namespace framework
