/*
 * Drives the real GIS command-line tools and plotvane as child processes to build test data and
 * run commands on it. UserStore turns GeoJSON text into layers of a GeoPackage, a shapefile folder
 * or a PostGIS schema, and its AddArguments gives the source that UserSession::Add expects.
 * UserSession keeps one document, one grid frame and one plugin folder in a temporary folder; Run,
 * Add and NewDocument all go through Plotvane, which supplies the plugins and the environment.
 * UseFrame affects only grids made after it, and UsePlugins only commands started after it.
 */
#include "platform/testkit/acceptance/UserSession.h"

#include "platform/testkit/acceptance/OutsideTools.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iomanip>
#include <map>
#include <sstream>
#include <unistd.h>

namespace platform::testkit::acceptance
{

namespace fs = std::filesystem;

namespace
{

// The keys of libpq "key=value ..." text (values without spaces, as the tests' server gives it).
std::map<std::string, std::string> ConnInfoKeys(const std::string& conninfo)
{
    std::map<std::string, std::string> keys;
    std::istringstream words(conninfo);
    // Splits at white space and then at the first '=', so "options=a=b" gives the key "options"
    // with the value "a=b". A word without '=' is skipped, and a repeated key keeps its last
    // value.
    for (std::string word; words >> word;)
        if (const auto eq = word.find('='); eq != std::string::npos)
            keys[word.substr(0, eq)] = word.substr(eq + 1);
    return keys;
}

void Psql(const std::string& conninfo, const std::string& sql)
{
    // -X keeps a psqlrc of the machine's user from changing the run. A failure is recorded with
    // EXPECT, so the caller goes on after it.
    const std::vector<std::string> command{
        "/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", conninfo, "-c", sql};
    const auto result = RunProgram(command);
    EXPECT_EQ(result.exitCode, 0) << Describe(command, result);
}

std::string Number(double value)
{
    // 17 significant digits are enough to read any double back unchanged. Without std::fixed whole
    // numbers stay short: 30 gives "30", while 0.1 gives "0.10000000000000001".
    std::ostringstream text;
    text << std::setprecision(17) << value;
    return text.str();
}

std::string Coordinates(double x, double y) { return "[" + Number(x) + ", " + Number(y) + "]"; }

} // namespace

std::string BoxGeometry(const GridFrame& frame, double col0, double row0, double col1, double row1)
{
    // On kRoundUtm the box (0, 0) to (2, 1) runs from 500000, 4399100 to 500060, 4399130. The ring
    // repeats its first corner at the end because GeoJSON wants polygon rings closed.
    const double x0 = frame.X(col0), y0 = frame.Y(row0), x1 = frame.X(col1), y1 = frame.Y(row1);
    return R"({"type": "Polygon", "coordinates": [[)" + Coordinates(x0, y0) + ", " +
           Coordinates(x1, y0) + ", " + Coordinates(x1, y1) + ", " + Coordinates(x0, y1) + ", " +
           Coordinates(x0, y0) + "]]}";
}

std::string PointGeometry(const GridFrame& frame, double col, double rowFromBottom)
{
    return R"({"type": "Point", "coordinates": )" +
           Coordinates(frame.X(col), frame.Y(rowFromBottom)) + "}";
}

std::string LineGeometry(const GridFrame& frame, double col0, double row0, double col1, double row1)
{
    return R"({"type": "LineString", "coordinates": [)" +
           Coordinates(frame.X(col0), frame.Y(row0)) + ", " +
           Coordinates(frame.X(col1), frame.Y(row1)) + "]}";
}

// The properties are put between the braces as they stand, so the caller passes JSON members
// without braces; an empty text gives an empty object.
std::string Feature(const std::string& properties, const std::string& geometry)
{
    return R"({"type": "Feature", "properties": {)" + properties + R"(}, "geometry": )" + geometry +
           "}";
}

std::string FeatureCollection(const std::vector<std::string>& features)
{
    std::string text = R"({"type": "FeatureCollection", "features": [)";
    // The separator goes before each feature except the first, so no comma trails and an empty
    // list still gives a valid collection.
    for (std::size_t i = 0; i < features.size(); ++i)
        text += (i ? ",\n " : "\n ") + features[i];
    return text + "]}";
}

GridFrame FrameOfGrid(const fs::path& grid)
{
    const auto found = GdalSummary(grid);
    EXPECT_TRUE(found.exists && found.epsg) << found.text;
    // The origin is the top left corner and cellY is negative in a north-up grid, so adding all
    // rows leads down to the south edge: 4399400 + 10 * -30 = 4399100. The frame has a single cell
    // size, taken from the width, so it fits grids with square cells. Without an EPSG code the
    // frame gets 0.
    return {"", found.originX, found.originY + found.rows * found.cellY, found.cellX,
            found.epsg.value_or(0)};
}

std::string KindName(StoreKind kind)
{
    switch (kind) {
    case StoreKind::GeoPackage:
        return "GeoPackage";
    case StoreKind::ShapefileFolder:
        return "ShapefileFolder";
    default:
        return "PostGIS";
    }
}

UserStore::UserStore(const fs::path& folder, StoreKind kind, const std::string& name)
    : m_folder(folder), m_kind(kind)
{
    switch (kind) {
    case StoreKind::GeoPackage:
        // Only the path is set here. Load looks for the file to tell the first layer from later
        // ones.
        m_workspace = (folder / (name + ".gpkg")).string();
        break;
    case StoreKind::ShapefileFolder:
        m_workspace = (folder / name).string();
        fs::create_directories(m_workspace);
        break;
    case StoreKind::PostGIS: {
        const char* conninfo = std::getenv("QV_TEST_PG");
        // Leaving m_conninfo empty is what makes Available() return false; the workspace and
        // schema names stay empty too.
        if (!conninfo || !*conninfo)
            return;
        m_conninfo = conninfo;
        // The guard exists before the schema is created, so the schema is covered even when a
        // later step fails.
        m_schemaGuard = std::make_unique<TestSchema>();
        m_schema = m_schemaGuard->Name();
        Psql(m_conninfo, "CREATE SCHEMA " + m_schema);
        auto keys = ConnInfoKeys(m_conninfo);
        m_workspace = (folder / (name + ".dembrel")).string();
        // Only these keys are carried over, and one missing from the conninfo is written with an
        // empty value. The temporary stream closes the file at the end of the statement, so it is
        // complete when the constructor returns.
        std::ofstream(m_workspace) << "host=" << keys["host"] << "\nport=" << keys["port"]
                                   << "\ndatabase=" << keys["dbname"] << "\nuser=" << keys["user"]
                                   << "\nschema=" << m_schema << "\n";
        break;
    }
    }
}

UserStore::~UserStore() = default;

std::string UserStore::OgrName() const
{
    // active_schema makes GDAL look up plain layer names in the test's own schema instead of the
    // default one.
    if (m_kind == StoreKind::PostGIS)
        return "PG:" + m_conninfo + " active_schema=" + m_schema;
    return m_workspace;
}

std::vector<std::string> UserStore::AddArguments(const std::string& layer) const
{
    // A shapefile is named by its file alone, so layer "roads" gives the single argument
    // <workspace>/roads.shp; the other kinds need the container and the layer name.
    if (m_kind == StoreKind::ShapefileFolder)
        return {(fs::path(m_workspace) / (layer + ".shp")).string()};
    return {m_workspace, layer};
}

void UserStore::Load(const std::string& layer, const std::string& geojson, int epsg,
                     const std::vector<std::string>& extra)
{
    const fs::path input = m_folder / (".input-" + layer + ".geojson");
    std::ofstream(input) << geojson;
    // -a_srs labels the coordinates without transforming them. GeoJSON is otherwise taken as
    // longitude and latitude, which would be wrong for coordinates in metres.
    std::vector<std::string> command{"ogr2ogr", "-a_srs", "EPSG:" + std::to_string(epsg), "-nln",
                                     layer};
    switch (m_kind) {
    case StoreKind::GeoPackage:
        command.insert(command.end(), {"-f", "GPKG"});
        // -update opens the existing file to add a layer beside those already in it; on the first
        // Load there is no file to open yet.
        if (fs::exists(m_workspace))
            command.push_back("-update");
        break;
    case StoreKind::ShapefileFolder:
        break; // ogr2ogr takes the driver from the .shp name, as a user writes it
    case StoreKind::PostGIS:
        command.insert(command.end(), {"-f", "PostgreSQL", "-lco", "SCHEMA=" + m_schema});
        break;
    }
    command.insert(command.end(), extra.begin(), extra.end());
    // ogr2ogr takes the destination before the source, the reverse of gdal_translate, so the input
    // file has to come last.
    command.push_back(m_kind == StoreKind::ShapefileFolder
                          ? (fs::path(m_workspace) / (layer + ".shp")).string()
                          : OgrName());
    command.push_back(input.string());
    RunGdalTool(command);
    fs::remove(input);
}

UserSession::UserSession(const std::string& name) : m_folder(name)
{
    // The folders must exist before the first child process starts, since the environment below
    // points to them.
    for (const char* sub : {"tmp", "config", "state"})
        fs::create_directories(Folder() / ".user" / sub);
    m_environment = {{"TMPDIR", (Folder() / ".user" / "tmp").string()},
                     {"XDG_CONFIG_HOME", (Folder() / ".user" / "config").string()},
                     {"XDG_STATE_HOME", (Folder() / ".user" / "state").string()},
                     {"QV_HEADLESS", "1"}};
}

ChildResult UserSession::Plotvane(const std::vector<std::string>& arguments) const
{
    // An empty m_plugins means that UsePlugins was not called, and the shipped folder is used. The
    // exit code is returned unchecked, so a test can also expect a failure.
    std::vector<std::string> command{QV_PLOTVANE, "--plugins",
                                     m_plugins.empty() ? std::string(QV_PLUGIN_DIR)
                                                       : m_plugins.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, m_environment);
}

void UserSession::UsePlugins(const std::vector<std::string>& files)
{
    // Setting the member is what switches Plotvane and RunCommand to this folder.
    m_plugins = Folder() / ".user" / "plugins";
    fs::create_directories(m_plugins);
    // the host loads no folder, library or configuration that others may write to
    const auto shared = fs::perms::group_write | fs::perms::others_write;
    fs::permissions(m_plugins, shared, fs::perm_options::remove);
    for (const std::string& file : files) {
        const fs::path copy = m_plugins / file;
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / file, copy, fs::copy_options::overwrite_existing);
        // copy_file carries the permission bits of the source over, so they are cut on each copy:
        // mode 775 becomes 755.
        fs::permissions(copy, shared, fs::perm_options::remove);
    }
}

namespace
{

std::vector<std::string> RunArguments(const fs::path& document, const std::string& progId,
                                      const std::vector<std::string>& answers,
                                      const std::vector<std::string>& options)
{
    // Everything before "run" is an option of the host, so extra options go in ahead of it. One
    // answer "msgbox: OK" gives --document <path> --save --answer "msgbox: OK" --accept-defaults
    // run <progId>. Answers keep the order of the caller's list.
    std::vector<std::string> arguments{"--document", document.string(), "--save"};
    for (const auto& answer : answers)
        arguments.insert(arguments.end(), {"--answer", answer});
    arguments.push_back("--accept-defaults");
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"run", progId});
    return arguments;
}

} // namespace

ChildResult UserSession::Run(const std::string& progId, const std::vector<std::string>& answers,
                             const std::vector<std::string>& options) const
{
    return Plotvane(RunArguments(Document(), progId, answers, options));
}

std::vector<std::string> UserSession::RunCommand(const std::string& progId,
                                                 const std::vector<std::string>& answers,
                                                 const fs::path& document) const
{
    // Repeats the start of the command in Plotvane; the two must change together, or a run started
    // by the test would differ from Run. The environment is not part of the result, so the caller
    // passes Environment() along.
    std::vector<std::string> command{QV_PLOTVANE, "--plugins",
                                     m_plugins.empty() ? std::string(QV_PLUGIN_DIR)
                                                       : m_plugins.string()};
    const auto arguments =
        RunArguments(document.empty() ? Document() : document, progId, answers, {});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void UserSession::NewDocument() const
{
    const auto made = Plotvane({"new", Document().string()});
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
    // fatal failure itself.
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
}

void UserSession::Add(const std::vector<std::string>& source, const std::string& name) const
{
    std::vector<std::string> arguments;
    // --name is an option of the host and stands before "add", while the source arguments follow
    // the document.
    if (!name.empty())
        arguments = {"--name", name};
    arguments.push_back("add");
    arguments.push_back(Document().string());
    arguments.insert(arguments.end(), source.begin(), source.end());
    const auto added = Plotvane(arguments);
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
}

fs::path UserSession::Write(const std::string& name, const std::string& text) const
{
    const fs::path path = Folder() / name;
    // Lets the name contain subfolders. An existing file of that name is replaced.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
}

fs::path UserSession::Grid(const std::string& name, int cols, int rows,
                           const std::function<double(int, int)>& value,
                           const std::string& type) const
{
    std::ostringstream text;
    // every digit of the corner and the cell, so that the grid lies exactly on the frame
    text << "ncols " << cols << "\nnrows " << rows << "\nxllcorner " << Number(m_frame.x0)
         << "\nyllcorner " << Number(m_frame.y0) << "\ncellsize " << Number(m_frame.cell)
         << "\nNODATA_value -9999\n";
    // Cell values get six decimals, so 0.5 is written as 0.500000 and finer differences are lost.
    // A value of -9999 still reads as no data.
    text << std::fixed << std::setprecision(6);
    // An ASCII grid lists its rows from the north, which is why row 0 of the callback is the top
    // one.
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col)
            text << (col ? " " : "") << value(col, row);
        text << "\n";
    }
    const fs::path ascii = Write(".input-" + name + ".asc", text.str());
    const fs::path grid = Folder() / (name + ".tif");
    // The ASCII text carries no coordinate system, so the frame's code is attached here.
    RunGdalTool({"gdal_translate", "-q", "-of", "GTiff", "-ot", type, "-a_srs",
                 "EPSG:" + std::to_string(m_frame.epsg), ascii.string(), grid.string()});
    fs::remove(ascii);
    return grid;
}

fs::path UserSession::RealDem(const std::string& name, int col0, int row0, int cols, int rows,
                              double utmCell) const
{
    static const char* const kSource = "/usr/share/ncarg/data/cdf/trinidad.nc";
    // The function returns a path, so it can't use ASSERT; it records the failure and gives back
    // an empty path.
    if (!fs::exists(kSource)) {
        ADD_FAILURE() << "missing " << kSource << " (Debian's package libncarg-data)";
        return {};
    }
    const fs::path grid = Folder() / (name + ".tif");
    // Without a warp the cut is already the result. Otherwise it goes to an intermediate file,
    // removed once gdalwarp has read it.
    const fs::path cut = utmCell > 0 ? Folder() / (".input-" + name + ".tif") : grid;
    RunGdalTool({"gdal_translate", "-q", "-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326",
                 "-a_nodata", "-999", "-srcwin", std::to_string(col0), std::to_string(row0),
                 std::to_string(cols), std::to_string(rows), kSource, cut.string()});
    if (utmCell > 0) {
        // Bilinear resampling mixes neighbouring cells; -srcnodata keeps the -999 cells from being
        // blended into real heights.
        RunGdalTool({"gdalwarp", "-q", "-of", "GTiff", "-t_srs", "EPSG:32613", "-tr",
                     Number(utmCell), Number(utmCell), "-r", "bilinear", "-srcnodata", "-999",
                     "-dstnodata", "-9999", cut.string(), grid.string()});
        fs::remove(cut);
    }
    return grid;
}

void UserSession::TargetVectorsTo(const UserStore& store) const
{
    TargetVectorsTo(store.Workspace());
}

fs::path UserSession::DatabaseConnections() const
{
    // Lies under the XDG_CONFIG_HOME that the constructor sets. This only names the folder and
    // does not create it.
    return Folder() / ".user" / "config" / "qvtools" / "Database Connections";
}

void UserSession::TargetVectorsTo(const std::string& location) const
{
    // The location is inserted into the XML unchanged, so it must already be valid as element
    // text.
    const fs::path configuration =
        Write("locations.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<NerinConfig><ProgParams><VectorLocation>" +
                                   location + "</VectorLocation></ProgParams></NerinConfig>\n");
    // The first answer gives the file to load, the second closes the message box.
    const auto merged =
        Run("Toolgrove9.QvMergeConfigXML", {"file: " + configuration.string(), "msgbox: OK"});
    ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
    // The message is checked besides the exit code, to show that the configuration node was really
    // merged; its wording must match the command's output.
    ASSERT_NE(merged.out.find("ConfigNode: NerinConfig is merged into the Configuration XML."),
              std::string::npos)
        << merged.out;
}

} // namespace platform::testkit::acceptance
