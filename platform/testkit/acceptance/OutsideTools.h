#pragma once

#include "platform/testkit/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::testkit::acceptance
{

/// The time any one program of a case may take; far above what a small case needs on a loaded
/// machine or in the sanitized build, so that only a program that hangs meets it.
inline constexpr std::chrono::seconds kProgramTimeLimit{300};

/// Runs a program to its end, or kills it at the time limit (the result says so). Extra
/// environment entries come first.
ChildResult RunProgram(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment = {});

/// What a run printed and how it ended, for a failure's message.
std::string Describe(const std::vector<std::string>& arguments, const ChildResult& result);

/// Runs a tool of the system's GDAL (gdal_translate, ogr2ogr, ...) and fails the test, naming
/// the command and what it said, unless it exits 0. GDAL writes no side files (.aux.xml) beside
/// what it reads.
ChildResult RunGdalTool(const std::vector<std::string>& arguments);

/// A vector layer as ogrinfo (another process) reads it.
struct LayerSummary {
    bool exists = false;
    std::string geometry; ///< OGR's text: "Point", "3D Line String", "Multi Polygon", "None"
    long long features = -1;
    std::optional<int> epsg;         ///< the EPSG code of the layer's coordinate system
    std::vector<std::string> fields; ///< "Name: Type" as ogrinfo prints them ("DrainID: Integer64")
    std::string text;                ///< what ogrinfo printed

    bool HasZ() const { return geometry.rfind("3D ", 0) == 0; }
    /// The type ogrinfo gives the field ("" when the layer has none of that name, case ignored).
    std::string FieldType(const std::string& name) const;
};
LayerSummary OgrSummary(const std::string& dataSource, const std::string& layer);

/// The rows of an SQL query (SQLite dialect) on a data source, read by ogr2ogr into CSV: each
/// row's values by column name in lower case (stores differ in the case of names; the geometry
/// is the column "wkt"), as text.
std::vector<std::map<std::string, std::string>> OgrRows(const std::string& dataSource,
                                                        const std::string& sql);
/// The one number a query gives (its first column of its first row); none when it gives none.
std::optional<double> OgrNumber(const std::string& dataSource, const std::string& sql);

/// A grid file as gdalinfo (another process) reads it, with the statistics GDAL computes.
struct GridSummary {
    bool exists = false;
    int cols = 0, rows = 0;
    double originX = 0, originY = 0, cellX = 0, cellY = 0;
    std::optional<int> epsg;
    std::string type; ///< the band's data type ("Float32", "Int32", ...)
    std::optional<double> minimum, maximum, mean;
    std::string text;

    /// The same cells on the ground: size, origin and cell size.
    bool SameGeometryAs(const GridSummary& other) const;
};
GridSummary GdalSummary(const std::filesystem::path& grid);

/// The value of one cell (column, row from the top left), read by gdallocationinfo; none for a
/// cell holding no data or outside the grid.
std::optional<double> GdalCell(const std::filesystem::path& grid, int col, int row);

} // namespace platform::testkit::acceptance
