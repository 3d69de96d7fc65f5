// Test support of the QvUtilsGen tests only: a private temporary folder for each test, the
// headless UI, and real workspaces of every kind.
#pragma once

#include "framework/Corelane9Context.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/SysContext.h"
#include "platform/sys/SystemFolders.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <random>
#include <string>
#include <unistd.h>

namespace framework::testing_support
{

namespace fs = std::filesystem;

class UtilsGenTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Corelane9Context::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
        platform::sys::SysContext::Instance().temporaryRoot = m_folder.Path() / "osTemp";
        platform::sys::SysContext::Instance().configHome = m_folder.Path() / "config";
        platform::sys::SysContext::Instance().headless = true;
        fs::create_directories(m_folder.Path() / "osTemp");
        platform::analysis::AnalysisContext::Instance().Reset();
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_driver->SetAcceptDefaults(true);
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override
    {
        platform::ui::SetActiveDriver(m_previous);
        platform::analysis::AnalysisContext::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
        Corelane9Context::Instance().Reset();
    }

    platform::ui::HeadlessDriver& ui() { return *m_driver; }
    /// The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    fs::path Folder() const { return m_folder.Path(); }
    /// The system temporary folder of this test (private, with a trailing "/").
    std::string Temp() const { return platform::sys::TempPath(); }

    /// A workspace path of the kind in this test's folder; for the multi-user database a
    /// connection file to a fresh schema, or "" when no server is configured.
    std::string WorkspacePath(platform::gdb::WorkspaceKind kind, const std::string& name = "ws")
    {
        switch (kind) {
        case platform::gdb::WorkspaceKind::ShapefileFolder:
            return (m_folder.Path() / name).string();
        case platform::gdb::WorkspaceKind::PersonalGeodatabase:
            return (m_folder.Path() / (name + ".mdb")).string();
        default: {
            const char* conninfo = std::getenv("QV_TEST_PG");
            if (!conninfo || !*conninfo)
                return {};
            const std::string& schema = m_schemas.emplace_back().Name();
            const std::string path = (m_folder.Path() / (name + ".dembrel")).string();
            platform::gdb::ConnectionFile::FromConnInfo(conninfo, schema).Write(path);
            return path;
        }
        }
    }

    /// A 3 x 3 integer grid with cells of `cell` map units, its north-west corner at (100, 130).
    static platform::raster::Grid<std::int32_t> SmallGrid(double cell = 10.0)
    {
        auto grid =
            platform::raster::Grid<std::int32_t>::FromRows({{1, 2, 4}, {8, 16, 32}, {64, 128, 1}});
        platform::raster::GridGeometry geometry = grid.Geometry();
        geometry.originX = 100;
        geometry.originY = 100 + 3 * cell;
        geometry.cellWidth = geometry.cellHeight = cell;
        platform::raster::Grid<std::int32_t> placed(geometry, 0);
        for (std::int64_t r = 0; r < 3; ++r)
            for (std::int64_t c = 0; c < 3; ++c)
                placed(r, c) = grid(r, c);
        return placed;
    }

    // Before everything that may hold a connection to them: dropped last.
    std::list<platform::testkit::TestSchema> m_schemas;
    QvUtilsGen utils;

  private:
    platform::testkit::TempFolder m_folder{"qvutilsgen"};
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

} // namespace framework::testing_support
