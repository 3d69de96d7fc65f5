/*
 * Uses GDAL's C interface to make and read raster files, as a second opinion on grids. Reading
 * copies one band and its description into a plain value and closes the dataset, so nothing in the
 * result depends on GDAL afterwards. The slope function writes its output file first and then goes
 * through the same reader. Each entry point registers the drivers itself, so the functions can be
 * called in any order.
 */
#include "platform/testkit/GdalFile.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>
#include <stdexcept>

namespace platform::testkit
{

GdalFile GdalFile::Read(const std::filesystem::path& path)
{
    GDALAllRegister();
    GdalFile file;
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds)
        return file;
    GDALGetGeoTransform(ds, file.geoTransform.data());
    file.cols = GDALGetRasterXSize(ds);
    file.rows = GDALGetRasterYSize(ds);
    if (const char* wkt = GDALGetProjectionRef(ds))
        file.wkt = wkt;
    if (const char* unit = GDALGetRasterUnitType(GDALGetRasterBand(ds, 1)))
        file.unitType = unit;
    // Sized before the read, since GDALRasterIO writes straight into this buffer; GDT_Float64
    // matches its double elements whatever type the band stores.
    file.cells.resize(std::size_t(file.cols) * std::size_t(file.rows));
    // A failed read leaves no cells, yet cols, rows and the texts stay filled, unlike a failed
    // open.
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, file.cols, file.rows,
                     file.cells.data(), file.cols, file.rows, GDT_Float64, 0, 0) != CE_None)
        file.cells.clear();
    GDALClose(ds);
    return file;
}

GdalFile GdalSlopePercent(const std::filesystem::path& dem, double scale,
                          const std::filesystem::path& output)
{
    GDALAllRegister();
    GDALDatasetH source = GDALOpen(dem.c_str(), GA_ReadOnly);
    if (!source)
        throw std::runtime_error("GDAL cannot open " + dem.string());
    // Copied into a string because CPLSPrintf hands out a shared buffer that later calls reuse; 17
    // significant digits carry a double exactly.
    const std::string scaleText = CPLSPrintf("%.17g", scale);
    const char* arguments[] = {"-p", "-s", scaleText.c_str(), "-of", "GTiff", nullptr};
    GDALDEMProcessingOptions* options =
        GDALDEMProcessingOptionsNew(const_cast<char**>(arguments), nullptr);
    int failed = 0;
    GDALDatasetH slope =
        GDALDEMProcessing(output.c_str(), source, "slope", nullptr, options, &failed);
    GDALDEMProcessingOptionsFree(options);
    GDALClose(source);
    // Checked only after the options and the source are released, so the throw leaks neither.
    if (!slope || failed)
        throw std::runtime_error("GDAL cannot compute the slope of " + dem.string());
    // Closing flushes the raster to disk; Read would otherwise open an incomplete file.
    GDALClose(slope);
    return GdalFile::Read(output);
}

void WriteNumberedGeoTiff(const std::filesystem::path& path,
                          const std::array<double, 6>& geoTransform, int cols, int rows, int epsg)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), cols, rows, 1, GDT_Int32, nullptr);
    if (!ds)
        throw std::runtime_error("GDAL cannot create " + path.string());
    // The copy provides writable doubles, which the const parameter cannot.
    std::array<double, 6> transform = geoTransform;
    GDALSetGeoTransform(ds, transform.data());
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    GDALSetSpatialRef(ds, srs);
    // The dataset keeps its own copy of the reference, so this one can go.
    OSRDestroySpatialReference(srs);
    std::vector<std::int32_t> cells(std::size_t(cols) * std::size_t(rows));
    // Row 2, column 3 holds 203. Numbers are unique only up to 100 columns: row 0, column 100 and
    // row 1, column 0 both hold 100.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells[std::size_t(r * cols + c)] = 100 * r + c;
    const CPLErr written = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, cols, rows,
                                        cells.data(), cols, rows, GDT_Int32, 0, 0);
    GDALClose(ds);
    if (written != CE_None)
        throw std::runtime_error("GDAL cannot write " + path.string());
}

} // namespace platform::testkit
