/*
 * Reads test outputs by running GDAL's command line programs in child processes and parsing what
 * they print, so results are judged outside the test's own process. RunProgram starts them under a
 * common time limit; OgrSummary and GdalSummary scan the printed text for known headings, while
 * OgrRows goes through a CSV file, and OgrNumber builds on it. The two summaries report a failed
 * run as exists being false, with the printed text kept, whereas RunGdalTool fails the test.
 */
#include "platform/testkit/acceptance/OutsideTools.h"

#include "platform/testkit/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace platform::testkit::acceptance
{

namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The EPSG code of the coordinate system of a WKT2 text as GDAL prints it: the last top-level
// ID of the text before the axis mapping (the IDs inside name its parts).
std::optional<int> EpsgOf(const std::string& text, std::size_t from, std::size_t to)
{
    // Exactly four spaces after the newline pick the IDs directly under the outermost object;
    // those of nested parts, such as a datum or a unit, are indented further and do not match.
    static const std::regex id(R"(\n    ID\["EPSG",(\d+)\]\])");
    std::optional<int> epsg;
    const std::string part = text.substr(from, to == std::string::npos ? to : to - from);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), id); it != std::sregex_iterator();
         ++it)
        epsg = std::stoi((*it)[1]);
    return epsg;
}

// Reads a leading number and ignores what follows it, so "12.5" with a line end gives 12.5. Text
// that starts with no number, or with one out of range for a double, makes stod throw and gives
// none.
std::optional<double> Number(const std::string& text)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used > 0 ? std::optional<double>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The fields of one CSV line as GDAL's CSV driver writes them (quotes around text that needs
// them, a doubled quote inside).
std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The doubled quote is tested first, since the next branch would take its first mark for
        // the closing one: a,"b ""c""" gives the two fields a and b "c".
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

ChildResult RunProgram(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment)
{
    ChildOptions options;
    options.environment = environment;
    options.timeLimit = kProgramTimeLimit;
    return ChildProcess::Run(arguments, options);
}

std::string Describe(const std::vector<std::string>& arguments, const ChildResult& result)
{
    std::string text;
    for (const auto& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    text += result.timedOut
                ? "\n-> killed after the time limit"
                : "\n-> exit " + std::to_string(result.exitCode) +
                      (result.signal ? " (signal " + std::to_string(result.signal) + ")" : "");
    return text + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

ChildResult RunGdalTool(const std::vector<std::string>& arguments)
{
    // A bare name such as ogr2ogr becomes /usr/bin/ogr2ogr, so PATH has no say in which GDAL runs;
    // a name with a slash is run as given.
    std::vector<std::string> command = arguments;
    if (!command.empty() && command[0].find('/') == std::string::npos)
        command[0] = "/usr/bin/" + command[0];
    const auto result = RunProgram(command, {{"GDAL_PAM_ENABLED", "NO"}});
    EXPECT_EQ(result.exitCode, 0) << Describe(command, result);
    return result;
}

std::string LayerSummary::FieldType(const std::string& name) const
{
    // Each entry is split at its first ": ", so for the entry "DrainID: Integer64" the name
    // drainid gives "Integer64".
    for (const auto& field : fields) {
        const auto colon = field.find(": ");
        if (colon != std::string::npos && Lower(field.substr(0, colon)) == Lower(name))
            return field.substr(colon + 2);
    }
    return {};
}

LayerSummary OgrSummary(const std::string& dataSource, const std::string& layer)
{
    LayerSummary summary;
    const auto result = RunProgram({"/usr/bin/ogrinfo", "-ro", "-so", dataSource, layer},
                                   {{"GDAL_PAM_ENABLED", "NO"}});
    summary.text = result.out + result.err;
    // A failed run and one that prints no layer both leave exists false. The text is set before
    // this return, so a caller's message can show what ogrinfo said.
    if (result.exitCode != 0 || result.out.find("Layer name: ") == std::string::npos)
        return summary;
    summary.exists = true;
    std::istringstream lines(result.out);
    bool inFields = false;
    for (std::string line; std::getline(lines, line);) {
        // Field lines are taken only once a column or axis mapping heading has been seen; before
        // that, other lines with ": " in them, such as the extent, would pass for fields.
        if (line.rfind("Geometry: ", 0) == 0)
            summary.geometry = line.substr(10);
        else if (line.rfind("Feature Count: ", 0) == 0)
            summary.features = std::stoll(line.substr(15));
        else if (line.rfind("FID Column", 0) == 0 || line.rfind("Geometry Column", 0) == 0 ||
                 line.rfind("Data axis to CRS axis mapping", 0) == 0) // a shapefile has neither
            inFields = true;
        else if (inFields && line.find(": ") != std::string::npos) {
            // "Name: Type (width.precision)"
            const auto open = line.rfind(" (");
            // Only the last bracket is cut off: "DrainID: Integer64 (10.0)" is kept as "DrainID:
            // Integer64".
            summary.fields.push_back(open == std::string::npos ? line : line.substr(0, open));
        }
    }
    if (summary.geometry.empty())
        summary.geometry = "None";
    const auto srs = result.out.find("Layer SRS WKT:");
    if (srs != std::string::npos)
        summary.epsg = EpsgOf(result.out, srs, result.out.find("Data axis", srs));
    return summary;
}

std::vector<std::map<std::string, std::string>> OgrRows(const std::string& dataSource,
                                                        const std::string& sql)
{
    TempFolder folder("qv-ogrrows");
    const std::string csv = (folder.Path() / "rows.csv").string();
    // AS_WKT writes the geometry as a column named WKT, which Lower turns into the key "wkt"
    // below.
    RunGdalTool({"ogr2ogr", "-f", "CSV", csv, dataSource, "-lco", "GEOMETRY=AS_WKT", "-dialect",
                 "OGRSQL", "-sql", sql});
    std::ifstream in(csv);
    std::string line;
    std::vector<std::map<std::string, std::string>> rows;
    // A missing or empty file gives no rows. When the cause is a failed ogr2ogr, RunGdalTool has
    // already failed the test without stopping it.
    if (!std::getline(in, line))
        return rows;
    const auto names = CsvFields(line);
    while (std::getline(in, line)) {
        const auto values = CsvFields(line);
        auto& row = rows.emplace_back();
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
            row[Lower(names[i])] = values[i];
    }
    return rows;
}

std::optional<double> OgrNumber(const std::string& dataSource, const std::string& sql)
{
    // No row, or a value that is empty or not a number, gives none and not 0.
    const auto rows = OgrRows(dataSource, sql);
    if (rows.empty())
        return std::nullopt;
    // The first column that is not the (empty) geometry.
    for (const auto& [name, value] : rows.front())
        if (name != "wkt")
            return Number(value);
    return std::nullopt;
}

bool GridSummary::SameGeometryAs(const GridSummary& other) const
{
    // Exact comparison of the doubles works because both sides are parsed from text that gdalinfo
    // prints in the same format. A grid that could not be read matches nothing, not even another
    // unreadable one.
    return exists && other.exists && cols == other.cols && rows == other.rows &&
           originX == other.originX && originY == other.originY && cellX == other.cellX &&
           cellY == other.cellY;
}

GridSummary GdalSummary(const std::filesystem::path& grid)
{
    GridSummary summary;
    const auto result =
        RunProgram({"/usr/bin/gdalinfo", "-stats", grid.string()}, {{"GDAL_PAM_ENABLED", "NO"}});
    summary.text = result.out + result.err;
    if (result.exitCode != 0)
        return summary;
    summary.exists = true;
    std::smatch match;
    const std::string& out = result.out;
    if (std::regex_search(out, match, std::regex(R"(Size is (\d+), (\d+))"))) {
        summary.cols = std::stoi(match[1]);
        summary.rows = std::stoi(match[2]);
    }
    // One capture for each number, with sign and exponent allowed. A heading that is not found
    // leaves its members at their defaults, so absent statistics stay empty and are not mistaken
    // for 0.
    const std::string number = R"((-?[0-9.eE+-]+))";
    if (std::regex_search(out, match, std::regex(R"(Origin = \()" + number + "," + number)))
        summary.originX = std::stod(match[1]), summary.originY = std::stod(match[2]);
    if (std::regex_search(out, match, std::regex(R"(Pixel Size = \()" + number + "," + number)))
        summary.cellX = std::stod(match[1]), summary.cellY = std::stod(match[2]);
    if (std::regex_search(out, match, std::regex(R"(Type=(\w+))")))
        summary.type = match[1];
    if (std::regex_search(
            out, match,
            std::regex("Minimum=" + number + ", Maximum=" + number + ", Mean=" + number))) {
        summary.minimum = Number(match[1]);
        summary.maximum = Number(match[2]);
        summary.mean = Number(match[3]);
    }
    const auto wkt = out.find("Coordinate System is:");
    if (wkt != std::string::npos)
        summary.epsg = EpsgOf(out, wkt, out.find("Data axis", wkt));
    return summary;
}

std::optional<double> GdalCell(const std::filesystem::path& grid, int col, int row)
{
    const auto result = RunProgram({"/usr/bin/gdallocationinfo", "-valonly", grid.string(),
                                    std::to_string(col), std::to_string(row)},
                                   {{"GDAL_PAM_ENABLED", "NO"}});
    if (result.exitCode != 0)
        return std::nullopt;
    // A cell holding no data prints the no-data value: the summary tells it from a value.
    const auto value = Number(result.out);
    const auto summary =
        RunProgram({"/usr/bin/gdalinfo", grid.string()}, {{"GDAL_PAM_ENABLED", "NO"}});
    std::smatch match;
    // Both texts go through Number, so one value written in two ways, -9999 and -9999.0, still
    // compares equal. A grid that declares no no-data value returns the number as read.
    if (value && std::regex_search(summary.out, match, std::regex(R"(NoData Value=(\S+))")) &&
        Number(match[1]) == value)
        return std::nullopt;
    return value;
}

} // namespace platform::testkit::acceptance
