// terrain_fill INPUT.tif OUTPUT.tif: the input elevation grid with every sink filled, written
// as a new GeoTIFF with the input's coordinate system. The output is written beside its name and
// replaces an existing file only once it is complete and checked, so a failed run leaves that
// file as it was. Exit status: 0 on success, 1 on an error (printed), 2 on a wrong command line.
#include "platform/analysis/Fill.h"
#include "platform/raster/RasterDataset.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <utility>

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails with "File too large" and the run says so, instead of
    // the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 3) {
        std::cerr << "usage: terrain_fill INPUT.tif OUTPUT.tif\n";
        return 2;
    }
    try {
        const auto input = platform::raster::RasterDataset::Open(argv[1]);
        auto dem = input.ReadAs<float>();
        platform::analysis::Fill(dem);
        const auto cols = dem.Cols(), rows = dem.Rows();
        // Written from the filled grid itself: a grid passed as it is would be copied first.
        platform::raster::RasterDataset::Create(argv[2], platform::raster::AnyGrid(std::move(dem)),
                                                input.GetSpatialReference().wkt);
        std::cout << "filled: " << std::filesystem::path(argv[2]).string() << " (" << cols << " x "
                  << rows << " cells)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "terrain_fill: " << e.what() << "\n";
        return 1;
    }
}
