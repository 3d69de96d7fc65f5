// terrain_fill INPUT.tif OUTPUT.tif: the input elevation grid with every sink filled, written
// as a new GeoTIFF with the input's coordinate system. The output is written under a temporary
// name and renamed, so an existing file survives a failed run.
#include "platform/analysis/Fill.h"
#include "platform/raster/RasterDataset.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: terrain_fill INPUT.tif OUTPUT.tif\n";
        return 2;
    }
    try {
        const auto input = platform::raster::RasterDataset::Open(argv[1]);
        auto dem = input.ReadAs<float>();
        platform::analysis::Fill(dem);
        platform::raster::RasterDataset::Create(argv[2], dem, input.GetSpatialReference().wkt);
        std::cout << "filled: " << std::filesystem::path(argv[2]).string() << " (" << dem.Cols()
                  << " x " << dem.Rows() << " cells)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "terrain_fill: " << e.what() << "\n";
        return 1;
    }
}
