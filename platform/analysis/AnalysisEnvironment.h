#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::analysis
{

/// The extent a grid covers (raster::Extent is the extent type of the raster datasets).
raster::Extent ExtentOf(const raster::GridGeometry& geometry);

/// The settings every analysis operator works under: the lattice of its output (cell size, extent
/// and the snap raster whose cell corners the extent is aligned to), a mask (cells where the mask
/// is NoData are NoData in every output), and where and how outputs are written. An unset cell size
/// or extent is taken from the operator's inputs, which must then agree.
class AnalysisEnvironment
{
  public:
    /// The cell size of the outputs: the cells' width, and their height too unless cellHeight is
    /// set.
    std::optional<double> cellSize;
    /// The height of the output cells where they are not square (with cellSize).
    std::optional<double> cellHeight;
    std::optional<raster::Extent> extent;
    /// The raster the extent is snapped to: the output's cell corners lie on a whole number of
    /// output cells from its origin (its north-west corner).
    std::optional<raster::GridGeometry> snapRaster;
    std::shared_ptr<const raster::AnyGrid> mask;
    std::string outputWorkspace;        ///< a folder path
    std::string outputSpatialReference; ///< WKT text, empty when unknown
    std::string rasterPrefix;           ///< prefix of the names of output rasters
    std::string vectorPrefix;           ///< prefix of the names of output feature classes

    /// Sets cellSize to width and cellHeight to height where it differs.
    void SetCellSize(double width, double height)
    {
        cellSize = width;
        cellHeight = height != width ? std::optional<double>(height) : std::nullopt;
    }

    /// An environment made from a reference grid: its cell size, its lattice as snap raster, and
    /// its extent or `extent` snapped outward to its lattice.
    static AnalysisEnvironment FromGrid(const raster::GridGeometry& reference,
                                        std::string spatialReferenceWkt = {},
                                        std::optional<raster::Extent> extent = std::nullopt);

    /// The lattice an operator's output covers, given its raster inputs (may be empty when the
    /// environment fixes cell size and extent). Throws platform::Error naming the raster when the
    /// inputs' cell sizes or extents differ and the environment does not settle them, or when the
    /// environment's own cell size or extent is unusable.
    raster::GridGeometry Lattice(std::span<const GridRef> inputs = {}) const;
};

class CancelScope;

/// The process-wide default environment with its stack of previous defaults, and the innermost
/// CancelScope: the analysis module's only library-wide state.
class AnalysisContext
{
  public:
    static AnalysisContext& Instance();
    /// Back to an empty default with no previous ones; for tests. Cancel scopes stay.
    void Reset();

    /// The innermost cancel scope, or nothing; set and restored by CancelScope.
    CancelScope* CurrentCancelScope() const;
    /// Makes `scope` the innermost and returns the one it replaces.
    CancelScope* SwapCancelScope(CancelScope* scope);

    /// A copy of the current default environment.
    AnalysisEnvironment Default() const;
    /// Makes `environment` the default; the current one becomes the previous default.
    void MakeDefault(AnalysisEnvironment environment);
    /// Makes the previous default current again; throws platform::Error when there is none.
    void RestorePreviousDefault();
    /// How many defaults were made and not yet restored.
    std::size_t DefaultDepth() const;

  private:
    AnalysisContext() = default;
    mutable std::mutex m_mutex;
    AnalysisEnvironment m_default;
    std::vector<AnalysisEnvironment> m_previous;
    CancelScope* m_cancel = nullptr;
};

/// The current default environment (a copy); the default argument of every operator.
AnalysisEnvironment DefaultEnvironment();

/// Makes an environment the default for its lifetime and restores the previous one at the end,
/// also when an error leaves the scope.
class ScopedDefaultEnvironment
{
  public:
    explicit ScopedDefaultEnvironment(AnalysisEnvironment environment);
    ~ScopedDefaultEnvironment();
    ScopedDefaultEnvironment(const ScopedDefaultEnvironment&) = delete;
    ScopedDefaultEnvironment& operator=(const ScopedDefaultEnvironment&) = delete;
};

/// `grid` read onto `target` by nearest neighbour: each target cell takes the source cell that
/// holds its centre; centres outside the source are NoData. The result keeps the source's NoData
/// value, or gets the default NoData of its type when it needs one and the source has none.
template <class T>
raster::Grid<T> ResampleNearest(const raster::Grid<T>& grid, const raster::GridGeometry& target);

/// `input` brought onto the lattice of `environment` (see AnalysisEnvironment::Lattice) by
/// nearest neighbour, with the environment's mask applied.
raster::AnyGrid AlignToEnvironment(const GridRef& input,
                                   const AnalysisEnvironment& environment = DefaultEnvironment());

extern template raster::Grid<std::uint8_t> ResampleNearest(const raster::Grid<std::uint8_t>&,
                                                           const raster::GridGeometry&);
extern template raster::Grid<std::int16_t> ResampleNearest(const raster::Grid<std::int16_t>&,
                                                           const raster::GridGeometry&);
extern template raster::Grid<std::int32_t> ResampleNearest(const raster::Grid<std::int32_t>&,
                                                           const raster::GridGeometry&);
extern template raster::Grid<float> ResampleNearest(const raster::Grid<float>&,
                                                    const raster::GridGeometry&);
extern template raster::Grid<double> ResampleNearest(const raster::Grid<double>&,
                                                     const raster::GridGeometry&);

} // namespace platform::analysis
