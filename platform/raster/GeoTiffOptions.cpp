#include "platform/raster/GeoTiffOptions.h"

#include "platform/raster/WorkThreads.h"

#include <algorithm>
#include <cpl_conv.h>
#include <cpl_multiproc.h>
#include <cpl_string.h>
#include <cstdlib>
#include <utility>

namespace platform::raster
{

// The codecs were chosen by bench/terrain's grid_codecs, which writes the grids of the terrain
// chain (a quantised fractal DEM, filled, and what the chain makes of it) with every candidate,
// compressed and decoded on 15 cores, and by the filled real DEM of the demo (2.4 M cells of
// float32 metres that are not whole numbers). File size, write and read time at 16 M cells (the
// best of three; at 100 M cells the order was the same):
//
//   grid                    codec             size      write     read
//   filled DEM, float32     LZW (before)      10.5 MB   0.113 s   0.026 s
//                           ZSTD 1             6.3 MB   0.055 s   0.016 s
//                           ZSTD 1, pred. 2    5.6 MB   0.060 s   0.020 s   <- chosen
//                           ZSTD 1, pred. 3    5.8 MB   0.074 s   0.037 s
//                           DEFLATE 1, pred. 2 5.3 MB   0.069 s   0.017 s
//                           ZSTD 9, pred. 2    4.3 MB   0.240 s   0.017 s
//                           LERC, lossless    56.2 MB   0.097 s   0.020 s
//   flow directions, uint8  LZW (before)       4.2 MB   0.039 s   0.010 s
//                           ZSTD 1             4.4 MB   0.024 s   0.007 s   <- chosen
//                           ZSTD 1, pred. 2    5.4 MB   0.029 s   0.011 s
//   flow accumulation,      LZW (before)      15.7 MB   0.146 s   0.027 s
//   int32                   ZSTD 1            15.8 MB   0.069 s   0.021 s   <- chosen
//                           ZSTD 1, pred. 2   17.7 MB   0.066 s   0.017 s
//                           LERC_ZSTD         11.8 MB   0.126 s   0.018 s
//   catchments, int32       LZW (before)       1.3 MB   0.066 s   0.019 s
//                           ZSTD 1             0.4 MB   0.026 s   0.008 s   <- chosen
//                           ZSTD 1, pred. 2    0.4 MB   0.033 s   0.011 s
//
// ZSTD at level 1 writes fastest for every cell type and reads as fast as any codec; higher
// levels and DEFLATE 6 save an eighth to a third of the size at 3 to 5 times the write time. Floats
// take the horizontal-differencing predictor: on the real DEM 5.3 MB against 6.1 without it (the
// floating-point predictor, 3: 4.5 MB, but it reads at half the speed). Integer grids take none:
// codes (directions, streams, links, catchments) are runs of equal values, and for the
// accumulation it cost a tenth more size for no time. LERC keeps lossless floats almost
// uncompressed. ZSTD in GeoTIFF is read by every GDAL from 2.3 on built with it (Debian's is).
//
// Reading: GDAL decodes the tiles of one request on several cores (the NUM_THREADS open option),
// straight into the caller's buffer rather than through its block cache. On one thread it goes
// through the cache, which RasterDataset's reads then pass by (see ReadCells there).
std::vector<std::string> GeoTiffCreationOptions(CellType type, std::int64_t cells)
{
    std::vector<std::string> options = {"TILED=YES", "COMPRESS=ZSTD", "ZSTD_LEVEL=1",
                                        "BIGTIFF=IF_SAFER"};
    if (!IsIntegerType(type))
        options.push_back("PREDICTOR=2");
    for (std::string& threads : GeoTiffThreads(cells))
        options.push_back(std::move(threads));
    return options;
}

std::vector<std::string> GeoTiffOpenOptions(std::int64_t cells) { return GeoTiffThreads(cells); }

std::vector<std::string> GeoTiffThreads(std::int64_t cells)
{
    if (CPLGetConfigOption("GDAL_NUM_THREADS", nullptr))
        return {};
    return {"NUM_THREADS=" + std::to_string(ThreadsForCells(cells, CPLGetNumCPUs()))};
}

int GeoTiffReadThreads(std::int64_t cells)
{
    const char* chosen = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr);
    if (!chosen)
        return ThreadsForCells(cells, CPLGetNumCPUs());
    if (EQUAL(chosen, "ALL_CPUS"))
        return CPLGetNumCPUs();
    return std::max(1, std::atoi(chosen));
}

} // namespace platform::raster
