#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/testkit/TempFolder.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace platform::outside
{
namespace
{

using gdb::Field;
using gdb::FieldType;
using gdb::WorkspaceKind;

std::string UniqueSchema()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    return "qvout_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(random() % 100000);
}

class UniqueIdGenTest : public testing::TestWithParam<WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        std::string path;
        switch (GetParam()) {
        case WorkspaceKind::ShapefileFolder:
            path = (m_folder / "shp").string();
            break;
        case WorkspaceKind::PersonalGeodatabase:
            path = (m_folder / "ids.mdb").string();
            break;
        default: {
            const char* conninfo = std::getenv("QV_TEST_PG");
            if (!conninfo || !*conninfo) {
                if (std::getenv("CI"))
                    FAIL() << "QV_TEST_PG is not set";
                GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
            }
            path = (m_folder / "ids.dembrel").string();
            gdb::ConnectionFile::FromConnInfo(conninfo, UniqueSchema()).Write(path);
        }
        }
        m_ws = gdb::Workspace::Create(path);
        m_target =
            m_ws->CreateTable("Catch", gdb::Fields({Field::Make("NerinID", FieldType::Integer)}));
    }

    void MakeIdTables(bool withKeys)
    {
        auto ids = m_ws->CreateTable(
            "NERINIDTABLE", gdb::Fields({Field::Make("LAYERKEY", FieldType::String, 35),
                                         Field::Make("NERINID", FieldType::Double, 12, 12, 0)}));
        auto row = ids->CreateRow();
        row->SetValue("LAYERKEY", com::Variant("OTHERS"));
        row->SetValue("NERINID", com::Variant(0));
        row->Store();
        auto keys = m_ws->CreateTable(
            "LAYERKEYTABLE", gdb::Fields({Field::Make("LAYERNAME", FieldType::String, 35),
                                          Field::Make("LAYERKEY", FieldType::String, 35)}));
        if (withKeys) {
            auto key = keys->CreateRow();
            key->SetValue("LAYERNAME", com::Variant("Catchment"));
            key->SetValue("LAYERKEY", com::Variant("CAT"));
            key->Store();
            auto seed = ids->CreateRow();
            seed->SetValue("LAYERKEY", com::Variant("CAT"));
            seed->SetValue("NERINID", com::Variant(1000));
            seed->Store();
        }
    }

    double Seed(const std::string& key)
    {
        auto ids = m_ws->OpenTable("NERINIDTABLE");
        auto cursor = ids->Search();
        while (auto row = cursor->NextRow())
            if (row->ValueText(ids->FindField("LAYERKEY")) == key)
                return row->Value(ids->FindField("NERINID")).ToDouble();
        return -1;
    }

    testkit::TempFolder m_tempFolder{"qvoutside"};
    std::filesystem::path m_folder = m_tempFolder.Path();
    std::shared_ptr<gdb::Workspace> m_ws;
    std::shared_ptr<gdb::Table> m_target;
};

TEST_P(UniqueIdGenTest, WithoutTheSeedTableNothingIsReservedAndTheCallFails)
{
    TableUniqueIdGen generator;
    std::vector<double> ids{7.0};
    EXPECT_THROW(generator.GetUniqueIds("Catchment", m_target, 3, ids), platform::Error);
    EXPECT_TRUE(ids.empty());
}

TEST_P(UniqueIdGenTest, BlocksAreConsecutiveAndFollowEachOtherPerKey)
{
    MakeIdTables(true);
    TableUniqueIdGen generator;
    std::vector<double> ids;
    EXPECT_EQ(generator.GetUniqueIds("catchment ", m_target, 3, ids), 1003);
    EXPECT_EQ(ids, (std::vector<double>{1001, 1002, 1003}));
    EXPECT_EQ(generator.GetUniqueIds("Catchment", m_target, 2, ids), 1005);
    EXPECT_EQ(ids, (std::vector<double>{1004, 1005}));
    // A layer without a key of its own draws from "OTHERS".
    EXPECT_EQ(generator.GetUniqueId("DrainageLine", m_target), 1);
    EXPECT_EQ(Seed("CAT"), 1005);
    EXPECT_EQ(Seed("OTHERS"), 1);
    EXPECT_EQ(generator.GetUniqueIds("Catchment", m_target, 0, ids), 0);
    EXPECT_TRUE(ids.empty());
}

TEST_P(UniqueIdGenTest, AReservationInsideAnEditSessionGoesWithTheSession)
{
    MakeIdTables(false);
    TableUniqueIdGen generator;
    std::vector<double> ids;
    m_ws->StartEditing();
    EXPECT_EQ(generator.GetUniqueIds("Any", m_target, 4, ids), 4);
    EXPECT_TRUE(m_ws->IsBeingEdited());
    EXPECT_FALSE(m_ws->IsInEditOperation());
    m_ws->StopEditing(true);
    EXPECT_EQ(Seed("OTHERS"), 4);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UniqueIdGenTest,
                         testing::Values(WorkspaceKind::ShapefileFolder,
                                         WorkspaceKind::PersonalGeodatabase,
                                         WorkspaceKind::MultiUserDatabase),
                         [](const auto& info) {
                             switch (info.param) {
                             case WorkspaceKind::ShapefileFolder:
                                 return std::string("ShapefileFolder");
                             case WorkspaceKind::PersonalGeodatabase:
                                 return std::string("PersonalGeodatabase");
                             default:
                                 return std::string("MultiUserDatabase");
                             }
                         });

TEST(UniqueIdMgr, TheHostStartsItAndCallersFindItUnderEitherProgId)
{
    com::ComponentRegistry registry;
    host::ComponentCategories categories;
    RegisterComponents(registry, categories);
    EXPECT_TRUE(std::dynamic_pointer_cast<UniqueIdMgr>(registry.Create("Tallyhold.UniqueIdMgr")));

    auto app = host::Application::Create(registry, categories);
    EXPECT_EQ(FindUniqueIdMgr(*app), nullptr);
    app->Start();
    auto manager = FindUniqueIdMgr(*app, "Tallyhold.UniqueIdMgr");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(FindUniqueIdMgr(*app, "Tallyhold9.UniqueIdMgr"), manager);
    EXPECT_FALSE(manager->Disabled());
    manager->SetDisabled(true);
    EXPECT_TRUE(FindUniqueIdMgr(*app)->Disabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<TableUniqueIdGen>(manager->UniqueIdServer()));
    EXPECT_THROW(manager->SetUniqueIdServer(nullptr), platform::Error);
    app->Shutdown();
}

} // namespace
} // namespace platform::outside
