// Test support of the attribute tools: the Quellith9 host of the shell's tests on a saved map
// document in the test's own folder, whose focus map shows 1 map unit per pixel (a search
// tolerance of 3), the framework's own "Select Layers" dialog answered by scripts, and helpers
// that write line classes into GeoPackages and read fields back through SQLite itself.
#pragma once

#include "framework/ProgWorkMgr.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/ShellTestFixture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tools::attributes::testing_support
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

/// One line to write: its paths (none: a line without a shape) and the values of named fields
/// (Null when absent).
struct LineSpec {
    std::vector<geo::Path> paths;
    std::map<std::string, std::optional<std::int64_t>> values = {};
};

/// A value of a row as SQLite reads it: nothing for Null.
using Cell = std::optional<std::int64_t>;

class AttributeCommandTest : public tools::shell::testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        app().SaveDocument(Folder() / "attributes.qmd");
        // Binding happens when the first command is created.
        app().GetCommand("Quellith9.clsDataMgmtAttrib");
        ASSERT_TRUE(Manager());
        SetSearchTolerance(3.0);
    }

    /// The focus map shows tolerance / 3 map units per pixel, so that the document's search
    /// tolerance (3 pixels) is tolerance map units.
    void SetSearchTolerance(double tolerance)
    {
        auto map = app().Document()->FocusMap();
        map->Display().SetDeviceFrame(800, 600);
        map->SetExtent({0, 0, 800 * tolerance / 3, 600 * tolerance / 3});
        ASSERT_DOUBLE_EQ(app().Document()->SearchTolerance(), tolerance);
    }

    void Run(const std::string& className)
    {
        ui().ClearRecord();
        app().ExecuteCommand("Quellith9." + className);
    }

    /// A GeoPackage of the test's folder (created when missing).
    std::shared_ptr<gdb::Workspace> Geopackage(const std::string& name = "hydro.gpkg")
    {
        return gdb::Workspace::Create((Folder() / name).string());
    }

    /// A line class with the long-integer fields named, written line by line (object ids, in
    /// OBJECTID, 1, 2, ...), and a layer of that name on it in the focus map.
    std::shared_ptr<gdb::FeatureClass> AddLines(const std::shared_ptr<gdb::Workspace>& workspace,
                                                const std::string& name,
                                                const std::vector<std::string>& fields,
                                                const std::vector<LineSpec>& lines)
    {
        gdb::Fields definition(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, Utm())});
        for (const auto& field : fields)
            definition.Add(gdb::Field::Make(field, gdb::FieldType::Integer));
        auto featureClass = workspace->CreateFeatureClass(name, definition);
        gdb::EditSession session(workspace); // one commit for all rows
        for (const auto& line : lines) {
            auto row = featureClass->CreateFeature();
            if (!line.paths.empty())
                row->SetShape(geo::Geometry::MakePolyline(line.paths));
            for (const auto& [field, value] : line.values)
                row->SetValue(field, value
                                         ? platform::com::Variant(static_cast<std::int32_t>(*value))
                                         : platform::com::Variant::Null());
            row->Store();
        }
        session.Save();
        AddLayer(name, workspace->PathName(), name, FormatOf(*workspace));
        return featureClass;
    }

    std::shared_ptr<platform::host::Layer> AddLayer(const std::string& layerName,
                                                    const std::string& workspacePath,
                                                    const std::string& dataset,
                                                    const std::string& format = "GeoPackage")
    {
        auto layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, layerName,
            platform::host::DataSource{workspacePath, dataset, format});
        app().Document()->FocusMap()->AddLayer(layer);
        return layer;
    }

    /// The "Select Layers" dialog of the next request: the layer chosen for each input, OK.
    void ChooseLayers(const std::vector<std::pair<int, std::string>>& choices)
    {
        auto& script = ui().WhenFormShows("frmInputs");
        for (const auto& [row, layer] : choices)
            script.Choose("CboInputs(" + std::to_string(row) + ")", layer);
        script.Press("cmdOK");
    }

  public:
    /// A column of every row of a GeoPackage table, by object id (its primary key), as SQLite
    /// itself reads it.
    static std::map<std::int64_t, Cell> Column(const fs::path& geopackage, const std::string& table,
                                               const std::string& column)
    {
        std::map<std::int64_t, Cell> values;
        std::string key;
        Query(geopackage, "PRAGMA table_info(\"" + table + "\")", [&](sqlite3_stmt* row) {
            if (sqlite3_column_int(row, 5) == 1)
                key = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        });
        Query(geopackage, "SELECT \"" + key + "\", [" + column + "] FROM \"" + table + "\"",
              [&](sqlite3_stmt* row) {
                  values[sqlite3_column_int64(row, 0)] = sqlite3_column_type(row, 1) == SQLITE_NULL
                                                             ? Cell{}
                                                             : Cell{sqlite3_column_int64(row, 1)};
              });
        return values;
    }

    /// The names of a GeoPackage table's columns, in their order.
    static std::vector<std::string> ColumnNames(const fs::path& geopackage,
                                                const std::string& table)
    {
        std::vector<std::string> names;
        Query(geopackage, "PRAGMA table_info(\"" + table + "\")", [&](sqlite3_stmt* row) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)));
        });
        return names;
    }

    /// Runs a query and hands each row to the callback.
    template <class Each>
    static void Query(const fs::path& database, const std::string& sql, Each&& each)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW)
            each(statement);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    /// The data-source format a layer on the workspace names.
    static std::string FormatOf(const gdb::Workspace& workspace)
    {
        switch (workspace.Kind()) {
        case gdb::WorkspaceKind::ShapefileFolder:
            return "Shapefile";
        case gdb::WorkspaceKind::MultiUserDatabase:
            return "PostgreSQL";
        default:
            return "GeoPackage";
        }
    }

  protected:
    static std::shared_ptr<const geo::SpatialReference> Utm()
    {
        static const auto utm =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        return utm;
    }
};

} // namespace tools::attributes::testing_support
