#pragma once

#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::testkit::acceptance
{

/// Where a user keeps vector data: a GeoPackage file, a folder of shapefiles, or a schema of a
/// PostgreSQL/PostGIS database (the tests' private server, QV_TEST_PG).
enum class StoreKind { GeoPackage, ShapefileFolder, PostGIS };
std::string KindName(StoreKind kind);

/// One store, made empty by the tools a user has: a GeoPackage ogr2ogr creates with the first
/// layer, a folder, or a schema created with psql and dropped at the end (TestSchema; with a
/// connection file
/// ".dembrel" naming it, as the user writes one).
class UserStore
{
  public:
    UserStore(const std::filesystem::path& folder, StoreKind kind, const std::string& name);
    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    StoreKind Kind() const { return m_kind; }
    /// False for a PostGIS store when the tests have no database server.
    bool Available() const { return m_kind != StoreKind::PostGIS || !m_conninfo.empty(); }
    /// The workspace as our system names it: the .gpkg, the folder, the .dembrel file.
    std::string Workspace() const { return m_workspace; }
    /// The data source as GDAL's tools open it.
    std::string OgrName() const;
    /// The arguments of `plotvane add` for one of its layers (the source, and the layer name
    /// for a GeoPackage or a database).
    std::vector<std::string> AddArguments(const std::string& layer) const;

    /// Writes a layer with ogr2ogr from GeoJSON text, its coordinates in the EPSG system given.
    /// extra: more ogr2ogr options (field types, say).
    void Load(const std::string& layer, const std::string& geojson, int epsg,
              const std::vector<std::string>& extra = {});

  private:
    std::filesystem::path m_folder;
    StoreKind m_kind;
    std::string m_workspace;
    std::string m_conninfo;
    std::unique_ptr<TestSchema> m_schemaGuard; // drops the schema, however the case ended
    std::string m_schema;
};

/// A user's folder and sessions of the real host on it: `plotvane` from the build with the
/// plugin folder and its configuration as shipped, its temporary, configuration and state
/// folders inside the user's folder (nothing of the machine's user is read or changed), no
/// display, every dialog answered by answer lines.
class UserSession
{
  public:
    explicit UserSession(const std::string& name = "qv-accept");

    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return Folder() / name; }
    /// The document of the session (made by `plotvane new` on the first Add).
    std::filesystem::path Document() const { return Folder() / "map.qmd"; }

    /// Runs plotvane with the arguments as given.
    ChildResult Plotvane(const std::vector<std::string>& arguments) const;
    /// Runs a command on the document, answered by the lines given (every dialog they leave
    /// unanswered takes its default), the document saved afterwards.
    ChildResult Run(const std::string& progId, const std::vector<std::string>& answers,
                    const std::vector<std::string>& options = {}) const;

    /// `plotvane new` and `plotvane add`; fails the test when either fails.
    void NewDocument() const;
    void Add(const std::vector<std::string>& source, const std::string& name = {}) const;

    /// Writes a text file of the user's folder; returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

    /// A single-band grid made by gdal_translate from an ASCII grid (Float32 unless another
    /// GDAL type is named), in UTM zone 13 N (EPSG:32613), its lower left corner at
    /// (500000, 4399100) with 30 m cells; value(col, row) with row 0 at the top.
    std::filesystem::path Grid(const std::string& name, int cols, int rows,
                               const std::function<double(int, int)>& value,
                               const std::string& type = "Float32") const;
    static constexpr double kX0 = 500000, kY0 = 4399100, kCell = 30;
    static constexpr int kEpsg = 32613;

    /// The map coordinates of a cell's centre.
    static double CellX(int col) { return kX0 + (col + 0.5) * kCell; }
    double CellY(int row, int rows) const { return kY0 + (rows - row - 0.5) * kCell; }

    /// Makes the store the configuration's vector target location as a user does without the
    /// window: a configuration naming it written to a file and loaded with Load/Merge Config
    /// XML, the document saved.
    void TargetVectorsTo(const UserStore& store) const;

  private:
    TempFolder m_folder;
    std::vector<std::pair<std::string, std::string>> m_environment;
};

} // namespace platform::testkit::acceptance
