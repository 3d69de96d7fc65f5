#include "platform/raster/GeoTiffOptions.h"

namespace platform::raster
{

// The codecs were chosen by bench/terrain's grid_codecs on the grids of the terrain chain at
// 100 M cells (a quantised fractal DEM, filled), written and read on 15 cores, with the filled
// real DEM of the demo (2.4 M cells of float32 metres) as a check for floats that are not whole
// numbers. ZSTD at level 1 was the fastest codec to write for every cell type and reads as fast as
// any; higher levels and DEFLATE 6 save 10 to 25 % of the size at 2 to 5 times the write time,
// LZW (the codec before) writes 2 to 3 times slower than ZSTD 1 and reads 1.5 to 2 times slower.
// LERC, lossless, keeps floats almost unpacked (333 of 419 MB).
//
// Floats take the horizontal-differencing predictor (2): on the real DEM 5.3 MB against 6.1
// without it (3, the floating-point predictor: 4.5 MB, but it reads at half the speed); on the
// fractal DEM the sizes are within 6 %. Integer grids take none: codes (directions, streams,
// links, catchments) are runs of equal values, which differencing turns into runs of zeros broken
// by jumps, and for flow accumulation it cost 10 % of size for no time.
//
// Reading: GDAL decodes the tiles of one request on all cores (NUM_THREADS open option) straight
// into the caller's buffer, without the block cache.
std::vector<std::string> GeoTiffCreationOptions(CellType type)
{
    std::vector<std::string> options = {"TILED=YES", "COMPRESS=ZSTD", "ZSTD_LEVEL=1",
                                        "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"};
    if (!IsIntegerType(type))
        options.push_back("PREDICTOR=2");
    return options;
}

std::vector<std::string> GeoTiffOpenOptions() { return {"NUM_THREADS=ALL_CPUS"}; }

} // namespace platform::raster
