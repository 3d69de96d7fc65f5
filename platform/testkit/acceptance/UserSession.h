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

/// Where a session's grids lie on the ground: the lower left corner, the cell size and the
/// coordinate system of the grids it writes and of the features a row places on them.
struct GridFrame {
    const char* name = "";
    double x0 = 0, y0 = 0, cell = 0;
    int epsg = 0;

    /// The map coordinates of a cell corner: column edge `col` (0 the west edge of the grid),
    /// row edge `rowFromBottom` (0 its south edge).
    double X(double col) const { return x0 + col * cell; }
    double Y(double rowFromBottom) const { return y0 + rowFromBottom * cell; }
    /// A cell's centre, row 0 at the top of a grid of `rows` rows.
    double CellX(int col) const { return X(col + 0.5); }
    double CellY(int row, int rows) const { return Y(rows - row - 0.5); }
};

/// UTM zone 13 N at a round corner with 30 m cells.
inline constexpr GridFrame kRoundUtm{"RoundUtm", 500000, 4399100, 30, 32613};
/// The same zone and cells at the demo DEM's corner, which no short decimal writes: there a
/// grid's far edges are sums that no cell boundary reached by another sum equals exactly.
inline constexpr GridFrame kDemoUtm{"DemoUtm", 491985.114858932, 4147833.3857440045, 30, 32613};
/// Geographic coordinates with the real DEM's 3 arc-second cells, its corner on no round
/// number.
inline constexpr GridFrame kGeographic{"Geographic", -105.70041666667171, 37.30041669089114,
                                       0.000833333343423, 4326};

/// GeoJSON placed on a frame in cell units (coordinates written so that they read back as the
/// same doubles): a rectangle from corner (col0, row0) to (col1, row1), rows counted from the
/// bottom; a point; a line from corner to corner; a feature of properties (a JSON object's members)
/// and a geometry; a feature collection.
std::string BoxGeometry(const GridFrame& frame, double col0, double row0, double col1, double row1);
std::string PointGeometry(const GridFrame& frame, double col, double rowFromBottom);
std::string LineGeometry(const GridFrame& frame, double col0, double row0, double col1,
                         double row1);
std::string Feature(const std::string& properties, const std::string& geometry);
std::string FeatureCollection(const std::vector<std::string>& features);

/// The frame of a grid file as gdalinfo reads it (its lower left corner, its cell width, its
/// EPSG code).
GridFrame FrameOfGrid(const std::filesystem::path& grid);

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

    /// From now on plotvane loads a plugin folder of the session's own that holds copies of
    /// these files of the shipped one only (a library left out, say): the libraries they need
    /// are found where the build put them, as the loader finds them on a machine that has them
    /// elsewhere.
    void UsePlugins(const std::vector<std::string>& files);
    /// Runs a command on the document, answered by the lines given (every dialog they leave
    /// unanswered takes its default), the document saved afterwards.
    ChildResult Run(const std::string& progId, const std::vector<std::string>& answers,
                    const std::vector<std::string>& options = {}) const;

    /// The whole command line of Run (on another document when one is named) and the
    /// environment it runs in, for a test that starts the run itself: to act while it runs, to
    /// run two at once or under another program.
    std::vector<std::string> RunCommand(const std::string& progId,
                                        const std::vector<std::string>& answers,
                                        const std::filesystem::path& document = {}) const;
    const std::vector<std::pair<std::string, std::string>>& Environment() const
    {
        return m_environment;
    }

    /// `plotvane new` and `plotvane add`; fails the test when either fails.
    void NewDocument() const;
    void Add(const std::vector<std::string>& source, const std::string& name = {}) const;

    /// Writes a text file of the user's folder; returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

    /// The frame of the session's grids (kRoundUtm unless the row chose another).
    const GridFrame& Frame() const { return m_frame; }
    void UseFrame(const GridFrame& frame) { m_frame = frame; }

    /// A single-band grid made by gdal_translate from an ASCII grid (Float32 unless another
    /// GDAL type is named), on the session's frame; value(col, row) with row 0 at the top.
    std::filesystem::path Grid(const std::string& name, int cols, int rows,
                               const std::function<double(int, int)>& value,
                               const std::string& type = "Float32") const;
    /// The round frame's figures, for the rows written on it.
    static constexpr double kX0 = kRoundUtm.x0, kY0 = kRoundUtm.y0, kCell = kRoundUtm.cell;
    static constexpr int kEpsg = kRoundUtm.epsg;

    /// A cut of the real DEM that Debian's libncarg-data ships (the Trinidad DEM: geographic,
    /// 3 arc-seconds, heights in feet, its corner on no round number): `cols` x `rows` cells
    /// from column `col0`, row `row0` of its top left, cut by gdal_translate. With `utmCell`
    /// the cut is warped by gdalwarp to UTM zone 13 N at cells of that size, as a user
    /// reprojects a DEM. Heights are Float32; no data is -999, as in the source, or -9999 when
    /// warped.
    std::filesystem::path RealDem(const std::string& name, int col0, int row0, int cols, int rows,
                                  double utmCell = 0) const;

    /// The map coordinates of a cell's centre on the round frame.
    static double CellX(int col) { return kX0 + (col + 0.5) * kCell; }
    double CellY(int row, int rows) const { return kY0 + (rows - row - 0.5) * kCell; }

    /// Makes the store the configuration's vector target location as a user does without the
    /// window: a configuration naming it written to a file and loaded with Load/Merge Config
    /// XML, the document saved.
    void TargetVectorsTo(const UserStore& store) const;
    /// The same with the location as the user writes it ("Database Connections/<file>", say).
    void TargetVectorsTo(const std::string& location) const;
    /// The folder behind the catalogue name "Database Connections" of this session's user.
    std::filesystem::path DatabaseConnections() const;

  private:
    TempFolder m_folder;
    std::vector<std::pair<std::string, std::string>> m_environment;
    GridFrame m_frame = kRoundUtm;
    std::filesystem::path m_plugins;
};

} // namespace platform::testkit::acceptance
