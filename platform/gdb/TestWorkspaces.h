// Test support: workspace paths of each kind in a private temporary folder, with a fresh
// PostgreSQL schema (testkit::TestSchema, dropped afterwards) for the multi-user database when
// the tests run under scripts/with-test-database.sh. A test executable using it links GDAL.
#pragma once

#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"

#include <cstdlib>
#include <gdal_priv.h>
#include <string>

namespace platform::gdb::testing_support
{

class TestWorkspaces
{
  public:
    /// In the system's temporary folder, or in a fresh folder under `base` (a test that would
    /// otherwise wait for the disk picks memory, "/dev/shm").
    explicit TestWorkspaces(const std::filesystem::path& base = {})
    {
        std::error_code error;
        if (base.empty() || !std::filesystem::is_directory(base, error))
            return;
        std::string pattern = (base / "qvws-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_own = pattern;
    }
    TestWorkspaces(const TestWorkspaces&) = delete;
    TestWorkspaces& operator=(const TestWorkspaces&) = delete;
    ~TestWorkspaces()
    {
        std::error_code error;
        if (!m_own.empty())
            std::filesystem::remove_all(m_own, error);
    }

    /// The libpq connection text of the test server; "" when none is configured.
    static std::string ConnInfo() { return testkit::TestSchema::ConnInfo(); }

    /// The workspace opened by GDAL itself, as another program reads it (read only): the
    /// file or folder, or the test server with the workspace's schema active.
    static GDALDatasetUniquePtr OpenAsAnotherProgram(WorkspaceKind kind, const std::string& path,
                                                     const std::string& schema)
    {
        const std::string name = kind == WorkspaceKind::MultiUserDatabase
                                     ? "PG:" + ConnInfo() + " active_schema=" + schema
                                     : path;
        return GDALDatasetUniquePtr(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR));
    }

    /// A path of the kind ("" for a multi-user database when no server is configured): a
    /// folder, a GeoPackage, or a connection file naming the fixture's own schema.
    std::string Path(WorkspaceKind kind, const std::string& name = "ws")
    {
        switch (kind) {
        case WorkspaceKind::ShapefileFolder:
            return (Folder() / name).string();
        case WorkspaceKind::PersonalGeodatabase:
            return (Folder() / (name + ".gpkg")).string();
        default:
            if (!m_schema.Available())
                return {};
            const std::string path = (Folder() / (name + ".dembrel")).string();
            ConnectionFile::FromConnInfo(ConnInfo(), m_schema.Name()).Write(path);
            return path;
        }
    }

    const std::filesystem::path& Folder() const { return m_own.empty() ? m_folder.Path() : m_own; }

  private:
    // Dropped after the folders go, with its connection files.
    testkit::TestSchema m_schema;
    testkit::TempFolder m_folder{"qvws"};
    std::filesystem::path m_own;
};

inline std::string KindName(WorkspaceKind kind)
{
    switch (kind) {
    case WorkspaceKind::ShapefileFolder:
        return "ShapefileFolder";
    case WorkspaceKind::PersonalGeodatabase:
        return "GeoPackage";
    default:
        return "PostgreSQL";
    }
}

/// Every kind of workspace, for a suite that runs in each: testing::ValuesIn(kEveryKind).
inline constexpr WorkspaceKind kEveryKind[] = {WorkspaceKind::ShapefileFolder,
                                               WorkspaceKind::PersonalGeodatabase,
                                               WorkspaceKind::MultiUserDatabase};

/// Names a parameterised test by its kind of workspace.
struct NameOfKind {
    template <typename ParamInfo> std::string operator()(const ParamInfo& info) const
    {
        return KindName(info.param);
    }
};

} // namespace platform::gdb::testing_support
