// Test support of Serialith9: a private library folder for the settings file, and identifier
// tables in the framework's layout (NERINIDTABLE with its "OTHERS" row, LAYERKEYTABLE).
#pragma once

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/outside/IUniqueIdGen.h"
#include "uniqueid/Register.h"
#include "uniqueid/Serialith9Context.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace uniqueid::testing_support
{

namespace gdb = platform::gdb;
using platform::com::Variant;

/// Makes NERINIDTABLE (LAYERKEY, NERINID) with the seeds and LAYERKEYTABLE (LAYERNAME,
/// LAYERKEY) with the pairs in a workspace.
inline void MakeIdTables(gdb::Workspace& workspace,
                         const std::vector<std::pair<std::string, double>>& seeds,
                         const std::vector<std::pair<std::string, std::string>>& pairs = {},
                         const std::string& idTable = "NERINIDTABLE")
{
    auto ids = workspace.CreateTable(
        idTable, gdb::Fields({gdb::Field::Make("LAYERKEY", gdb::FieldType::String, 35),
                              gdb::Field::Make("NERINID", gdb::FieldType::Double, 0, 12, 0)}));
    for (const auto& [key, seed] : seeds) {
        auto row = ids->CreateRow();
        row->SetValue("LAYERKEY", Variant(key));
        row->SetValue("NERINID", Variant(seed));
        row->Store();
    }
    if (workspace.Exists("LAYERKEYTABLE"))
        return;
    auto keys = workspace.CreateTable(
        "LAYERKEYTABLE", gdb::Fields({gdb::Field::Make("LAYERNAME", gdb::FieldType::String, 35),
                                      gdb::Field::Make("LAYERKEY", gdb::FieldType::String, 35)}));
    for (const auto& [name, key] : pairs) {
        auto row = keys->CreateRow();
        row->SetValue("LAYERNAME", Variant(name));
        row->SetValue("LAYERKEY", Variant(key));
        row->Store();
    }
}

/// The counters of an identifier table by key, as another program reads them.
inline std::map<std::string, double> Seeds(const std::string& path,
                                           const std::string& idTable = "NERINIDTABLE")
{
    auto table = gdb::Workspace::Open(path)->OpenTable(idTable);
    std::map<std::string, double> seeds;
    auto cursor = table->Search();
    while (auto row = cursor->NextRow())
        seeds[row->ValueText(table->FindField("LAYERKEY"))] =
            row->Value("NERINID").IsNull() ? -1 : row->Value("NERINID").ToDouble();
    return seeds;
}

/// The generator's library folder is the test's own, with the settings file the test writes.
class GeneratorFolder
{
  public:
    explicit GeneratorFolder(const std::filesystem::path& base = {}) : stores(base)
    {
        Serialith9Context::Instance().Reset();
        Serialith9Context::Instance().sDllPath = Folder().string() + "/";
        RegisterComponents(registry);
    }
    ~GeneratorFolder() { Serialith9Context::Instance().Reset(); }

    const std::filesystem::path& Folder() const { return stores.Folder(); }

    /// Writes "Serialith9.ini" with the lines of section "UniqueIdGen".
    void Settings(const std::vector<std::string>& lines) const
    {
        std::ofstream ini(Folder() / "Serialith9.ini");
        ini << "[UniqueIdGen]\n";
        for (const std::string& line : lines)
            ini << line << "\n";
    }

    /// A generator as the manager makes it: by ProgID.
    std::shared_ptr<platform::outside::IUniqueIdGen> Generator()
    {
        return std::dynamic_pointer_cast<platform::outside::IUniqueIdGen>(
            registry.Create("Serialith9.UniqueIDGen"));
    }

    gdb::testing_support::TestWorkspaces stores;
    platform::com::ComponentRegistry registry;
};

/// A test of each kind of store the generator counts in (GeoPackage, PostgreSQL): `path` names
/// the test's workspace; without a server the PostgreSQL cases are skipped (failed in CI).
class StoreKindTest : public testing::TestWithParam<gdb::WorkspaceKind>
{
  protected:
    explicit StoreKindTest(const std::filesystem::path& base = {}) : folder(base) {}
    void SetUp() override
    {
        path = folder.stores.Path(GetParam(), "hydro");
        if (path.empty()) {
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
    }

    GeneratorFolder folder;
    std::string path;
};

inline auto StoreKinds()
{
    return testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                           gdb::WorkspaceKind::MultiUserDatabase);
}

inline std::string StoreKindName(const testing::TestParamInfo<gdb::WorkspaceKind>& info)
{
    return gdb::testing_support::KindName(info.param);
}

} // namespace uniqueid::testing_support
