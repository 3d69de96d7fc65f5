#pragma once

#include "platform/host/Extent.h"
#include "platform/host/Renderer.h"

#include <QImage>
#include <QRectF>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace platform::ui::qt
{

/// A raster drawn at the display's resolution.
struct RasterImage {
    QImage image;  ///< the cells shown, coloured; NoData transparent
    QRectF target; ///< where the image goes on the display, in device pixels
};

/// A grid a raster layer shows, read through GDAL at the resolution of the display: a window of
/// the cells in view, decimated to at most one cell per device pixel (GDAL takes an overview
/// when the dataset has one), never the whole grid. Coloured by the layer's renderer: a stretch
/// from the grid's lowest to its highest value along a ramp, unique values or class breaks.
/// A grid stored south-up is shown the right way up. Safe to use from one thread at a time
/// (Render locks).
class RasterSource
{
  public:
    /// Throws platform::Error naming the file when it does not open as a raster or is rotated.
    explicit RasterSource(const std::filesystem::path& path);
    ~RasterSource();
    RasterSource(const RasterSource&) = delete;
    RasterSource& operator=(const RasterSource&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    host::Extent Bounds() const;
    std::int64_t Cols() const { return m_cols; }
    std::int64_t Rows() const { return m_rows; }

    /// The part of the grid inside the visible extent at unitsPerPixel map units a pixel; an
    /// empty image when the grid lies outside it.
    RasterImage Render(const host::Extent& visible, double unitsPerPixel,
                       const host::Renderer* renderer);
    /// The cells read so far (buffer cells, after decimation).
    std::int64_t CellsRead() const { return m_cellsRead; }

  private:
    void Colour(const std::vector<double>& values, QImage& image, const host::Renderer* renderer);

    std::filesystem::path m_path;
    void* m_dataset = nullptr; // GDALDatasetH
    std::int64_t m_cols = 0;
    std::int64_t m_rows = 0;
    double m_transform[6] = {};
    bool m_southUp = false;
    bool m_hasNoData = false;
    double m_noData = 0;
    bool m_haveRange = false;
    double m_min = 0;
    double m_max = 0;
    std::atomic<std::int64_t> m_cellsRead{0};
    std::mutex m_mutex;
};

} // namespace platform::ui::qt
