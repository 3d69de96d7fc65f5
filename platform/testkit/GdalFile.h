#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::testkit
{

/// A single-band grid file as GDAL itself sees it, without our own readers: what another program
/// finds in a file we wrote.
struct GdalFile {
    std::array<double, 6> geoTransform{};
    int cols = 0, rows = 0;
    std::vector<double> cells; ///< in the file's row order
    std::string wkt;
    std::string unitType; ///< the band's unit text
    bool operator==(const GdalFile&) const = default;

    /// Reads the file; an empty description (no cells) when GDAL cannot open it.
    static GdalFile Read(const std::filesystem::path& path);
};

/// The slope in percent rise that GDAL's own DEM processing (gdaldem slope -p -s scale) computes
/// from the elevation file, written to output and read back: an independent reference. Throws
/// std::runtime_error when GDAL cannot make it.
GdalFile GdalSlopePercent(const std::filesystem::path& dem, double scale,
                          const std::filesystem::path& output);

/// Writes a GeoTIFF through GDAL itself, as another program writes one: Int32 cells numbered
/// 100 * (row in the file) + column, with the geotransform and the EPSG reference given.
void WriteNumberedGeoTiff(const std::filesystem::path& path,
                          const std::array<double, 6>& geoTransform, int cols, int rows, int epsg);

} // namespace platform::testkit
