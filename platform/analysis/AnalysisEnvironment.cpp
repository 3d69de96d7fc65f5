#include "platform/analysis/AnalysisEnvironment.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <cmath>
#include <sstream>

namespace platform::analysis
{

namespace
{

using raster::Extent;
using raster::Grid;
using raster::GridGeometry;

constexpr const char* kSource = "AnalysisEnvironment";

// Coordinates within this fraction of a cell of a lattice line count as on it, so that extents
// computed in floating point do not gain a sliver column.
constexpr double kSnapTolerance = GridGeometry::kSnapTolerance;

std::string Number(double v)
{
    std::ostringstream text;
    text.precision(15);
    text << v;
    return text.str();
}

std::string InputName(const GridRef& input, std::size_t index)
{
    return input.Name("input raster " + std::to_string(index + 1));
}

bool SameSize(double a, double b) { return std::abs(a - b) <= kSnapTolerance * std::max(a, b); }

bool SameCellSize(const GridGeometry& a, const GridGeometry& b)
{
    return SameSize(a.cellWidth, b.cellWidth) && SameSize(a.cellHeight, b.cellHeight);
}

// "30" for square cells, "30 x 10" for cells 30 wide and 10 high.
std::string CellSizeText(const GridGeometry& g)
{
    return g.IsSquare() ? Number(g.cellWidth) : Number(g.cellWidth) + " x " + Number(g.cellHeight);
}

bool IsEmpty(const Extent& e) { return !(e.xMax > e.xMin && e.yMax > e.yMin); }

bool SameExtent(const Extent& a, const Extent& b, double cellSize)
{
    const double tolerance = kSnapTolerance * cellSize;
    return std::abs(a.xMin - b.xMin) <= tolerance && std::abs(a.xMax - b.xMax) <= tolerance &&
           std::abs(a.yMin - b.yMin) <= tolerance && std::abs(a.yMax - b.yMax) <= tolerance;
}

// The north-up lattice of cells `width` x `height` whose corners include (anchorX, anchorY) and
// which covers `extent`, extended outward to whole cells.
GridGeometry SnapOutward(const Extent& extent, double width, double height, double anchorX,
                         double anchorY)
{
    const double west = std::floor((extent.xMin - anchorX) / width + kSnapTolerance);
    const double east = std::ceil((extent.xMax - anchorX) / width - kSnapTolerance);
    const double north = std::ceil((extent.yMax - anchorY) / height - kSnapTolerance);
    const double south = std::floor((extent.yMin - anchorY) / height + kSnapTolerance);
    return GridGeometry(anchorX + west * width, anchorY + north * height, width, height,
                        std::max<std::int64_t>(1, std::int64_t(east - west)),
                        std::max<std::int64_t>(1, std::int64_t(north - south)));
}

// The lattice as the inputs on its cells have it: the first of them, else the lattice itself,
// stored south-up when one of them is (with its origin, so that the output's geotransform is
// that input's), and on the ellipsoid of the first geographic one. Grids made from the
// environment alone (constants) are north-up and know no ellipsoid: they take the input's.
GridGeometry OnInputCells(GridGeometry lattice, std::span<const GridRef> inputs)
{
    bool first = true;
    for (const GridRef& input : inputs) {
        const GridGeometry& g = input.Geometry();
        if (!g.SameCells(lattice))
            continue;
        if (first)
            lattice = g;
        first = false;
        if (g.southUp && !lattice.southUp) {
            lattice.southUp = true;
            lattice.originY = g.originY;
        }
        if (g.ellipsoid && !lattice.ellipsoid)
            lattice.ellipsoid = g.ellipsoid;
    }
    return lattice;
}

void CheckCellSize(double cellSize)
{
    if (!(cellSize > 0.0) || !std::isfinite(cellSize))
        throw Error(errors::kInvalidArgument, kSource,
                    "The analysis environment's cell size " + Number(cellSize) +
                        " is not a positive number.");
}

} // namespace

Extent ExtentOf(const GridGeometry& geometry)
{
    return {geometry.MinX(), geometry.MinY(), geometry.MaxX(), geometry.MaxY()};
}

AnalysisEnvironment AnalysisEnvironment::FromGrid(const GridGeometry& reference,
                                                  std::string spatialReferenceWkt,
                                                  std::optional<Extent> extent)
{
    CheckCellSize(reference.cellWidth);
    CheckCellSize(reference.cellHeight);
    AnalysisEnvironment env;
    env.SetCellSize(reference.cellWidth, reference.cellHeight);
    env.snapRaster = reference;
    env.outputSpatialReference = std::move(spatialReferenceWkt);
    if (extent) {
        if (IsEmpty(*extent))
            throw Error(errors::kInvalidArgument, kSource,
                        "The extent given for the analysis environment is empty.");
        const GridGeometry snapped = SnapOutward(*extent, reference.cellWidth, reference.cellHeight,
                                                 reference.MinX(), reference.MaxY());
        env.extent = ExtentOf(snapped);
    } else {
        env.extent = ExtentOf(reference);
    }
    return env;
}

GridGeometry AnalysisEnvironment::Lattice(std::span<const GridRef> inputs) const
{
    if (cellSize)
        CheckCellSize(*cellSize);
    if (cellSize && cellHeight)
        CheckCellSize(*cellHeight);
    if (extent && IsEmpty(*extent))
        throw Error(errors::kInvalidArgument, kSource,
                    "The analysis environment's extent is empty.");

    if (inputs.empty() && (!cellSize || !extent))
        throw Error(errors::kInvalidArgument, kSource,
                    "The analysis environment sets no cell size and extent, and no input raster "
                    "gives them.");

    if (!inputs.empty()) {
        const GridGeometry& first = inputs[0].Geometry();
        if (first.cols <= 0 || first.rows <= 0)
            throw Error(errors::kInvalidArgument, kSource,
                        "The raster " + InputName(inputs[0], 0) + " has no cells.");
        for (std::size_t i = 1; i < inputs.size(); ++i) {
            const GridGeometry& g = inputs[i].Geometry();
            if (g.cols <= 0 || g.rows <= 0)
                throw Error(errors::kInvalidArgument, kSource,
                            "The raster " + InputName(inputs[i], i) + " has no cells.");
            if (!cellSize && !SameCellSize(g, first))
                throw Error(errors::kInvalidArgument, kSource,
                            "The raster " + InputName(inputs[i], i) + " has cell size " +
                                CellSizeText(g) + ", which differs from " + CellSizeText(first) +
                                " of " + InputName(inputs[0], 0) +
                                "; set the analysis environment's cell size to combine them.");
            const bool sameCells =
                cellSize ? SameExtent(ExtentOf(g), ExtentOf(first),
                                      std::min(*cellSize, cellHeight.value_or(*cellSize)))
                         : g.SameCells(first);
            if (!extent && !sameCells)
                throw Error(errors::kInvalidArgument, kSource,
                            "The raster " + InputName(inputs[i], i) +
                                " does not cover the same cells as " + InputName(inputs[0], 0) +
                                "; set the analysis environment's extent to combine them.");
        }
    }

    if (!extent && !cellSize)
        return OnInputCells(inputs[0].Geometry(), inputs);
    const double width = cellSize ? *cellSize : inputs[0].Geometry().cellWidth;
    const double height =
        cellSize ? cellHeight.value_or(*cellSize) : inputs[0].Geometry().cellHeight;

    const Extent area = extent ? *extent : ExtentOf(inputs[0].Geometry());
    double anchorX = area.xMin, anchorY = area.yMax;
    if (snapRaster) {
        anchorX = snapRaster->MinX();
        anchorY = snapRaster->MaxY();
    } else if (!extent) {
        anchorX = inputs[0].Geometry().MinX();
        anchorY = inputs[0].Geometry().MaxY();
    }
    GridGeometry lattice = SnapOutward(area, width, height, anchorX, anchorY);
    if (snapRaster && lattice.SameCells(*snapRaster))
        lattice = *snapRaster;
    else if (snapRaster)
        lattice.ellipsoid = snapRaster->ellipsoid;
    if (!inputs.empty() && !lattice.ellipsoid)
        lattice.ellipsoid = inputs[0].Geometry().ellipsoid;
    return OnInputCells(lattice, inputs);
}

AnalysisContext& AnalysisContext::Instance()
{
    static AnalysisContext context;
    return context;
}

void AnalysisContext::Reset()
{
    std::lock_guard lock(m_mutex);
    m_default = AnalysisEnvironment{};
    m_previous.clear();
}

AnalysisEnvironment AnalysisContext::Default() const
{
    std::lock_guard lock(m_mutex);
    return m_default;
}

void AnalysisContext::MakeDefault(AnalysisEnvironment environment)
{
    std::lock_guard lock(m_mutex);
    m_previous.push_back(std::move(m_default));
    m_default = std::move(environment);
}

void AnalysisContext::RestorePreviousDefault()
{
    std::lock_guard lock(m_mutex);
    if (m_previous.empty())
        throw Error(errors::kInvalidArgument, kSource,
                    "There is no previous default analysis environment to restore.");
    m_default = std::move(m_previous.back());
    m_previous.pop_back();
}

CancelScope* AnalysisContext::CurrentCancelScope() const
{
    std::lock_guard lock(m_mutex);
    return m_cancel;
}

CancelScope* AnalysisContext::SwapCancelScope(CancelScope* scope)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_cancel, scope);
    return scope;
}

std::size_t AnalysisContext::DefaultDepth() const
{
    std::lock_guard lock(m_mutex);
    return m_previous.size();
}

AnalysisEnvironment DefaultEnvironment() { return AnalysisContext::Instance().Default(); }

ScopedDefaultEnvironment::ScopedDefaultEnvironment(AnalysisEnvironment environment)
{
    AnalysisContext::Instance().MakeDefault(std::move(environment));
}

ScopedDefaultEnvironment::~ScopedDefaultEnvironment()
{
    try {
        AnalysisContext::Instance().RestorePreviousDefault();
    } catch (const Error&) {
        // A test reset the context inside the scope; there is nothing left to restore.
    }
}

template <class T> Grid<T> ResampleNearest(const Grid<T>& grid, const GridGeometry& target)
{
    const WorkThreadsScope workThreads(target.CellCount());
    const GridGeometry& source = grid.Geometry();
    if (source == target)
        return grid;
    if (source.SameCells(target)) {
        Grid<T> same = grid;
        same.SetGeometry(target);
        return same;
    }

    // Source column and row of each target column and row; -1 outside the source.
    std::vector<std::int64_t> colOf(std::size_t(target.cols)), rowOf(std::size_t(target.rows));
    bool outside = false;
    for (std::int64_t c = 0; c < target.cols; ++c) {
        const double col = source.ColumnAt(target.CellCenterX(c));
        colOf[std::size_t(c)] = (col >= 0 && col < double(source.cols)) ? std::int64_t(col) : -1;
        outside |= colOf[std::size_t(c)] < 0;
    }
    for (std::int64_t r = 0; r < target.rows; ++r) {
        const double row = source.RowAt(target.CellCenterY(r));
        rowOf[std::size_t(r)] = (row >= 0 && row < double(source.rows)) ? std::int64_t(row) : -1;
        outside |= rowOf[std::size_t(r)] < 0;
    }

    std::optional<T> noData = grid.NoData();
    if (!noData && outside)
        noData = raster::DefaultNoData<T>();
    Grid<T> out(target, noData.value_or(T{}), noData);
    detail::CancelPoints cancel("Resampling");
#pragma omp parallel for schedule(static) if (target.CellCount() > detail::kParallelCells)
    for (std::int64_t r = 0; r < target.rows; ++r) {
        if (cancel.Stopped())
            continue;
        const std::int64_t sr = rowOf[std::size_t(r)];
        if (sr < 0)
            continue;
        const T* in = grid.RowData(sr);
        T* o = out.RowData(r);
        for (std::int64_t c = 0; c < target.cols; ++c) {
            const std::int64_t sc = colOf[std::size_t(c)];
            if (sc >= 0)
                o[c] = in[sc];
        }
    }
    cancel.Check();
    return out;
}

template Grid<std::uint8_t> ResampleNearest(const Grid<std::uint8_t>&, const GridGeometry&);
template Grid<std::int16_t> ResampleNearest(const Grid<std::int16_t>&, const GridGeometry&);
template Grid<std::int32_t> ResampleNearest(const Grid<std::int32_t>&, const GridGeometry&);
template Grid<float> ResampleNearest(const Grid<float>&, const GridGeometry&);
template Grid<double> ResampleNearest(const Grid<double>&, const GridGeometry&);

raster::AnyGrid AlignToEnvironment(const GridRef& input, const AnalysisEnvironment& environment)
{
    detail::OperatorInputs inputs(environment, {input});
    return inputs[0].Copy();
}

namespace detail
{

OperatorInputs::OperatorInputs(const AnalysisEnvironment& environment, std::vector<GridRef> inputs)
    : m_lattice(environment.Lattice(inputs))
{
    if (environment.mask) {
        const GridGeometry& lattice = m_lattice;
        m_excluded.assign(std::size_t(lattice.CellCount()), 0);
        std::visit(
            [&](const auto& mask) {
                const auto onLattice = ResampleNearest(mask, lattice);
                for (std::int64_t i = 0; i < lattice.CellCount(); ++i)
                    m_excluded[std::size_t(i)] = onLattice.IsNoData(i) ? 1 : 0;
            },
            *environment.mask);
    }
    m_refs.reserve(inputs.size());
    for (const GridRef& input : inputs) {
        if (input.Geometry().SameCells(m_lattice) && !environment.mask) {
            m_refs.push_back(input);
            continue;
        }
        auto owned = std::make_unique<raster::AnyGrid>(std::visit(
            [&](auto g) {
                auto aligned = ResampleNearest(*g, m_lattice);
                ApplyMask(aligned);
                return raster::AnyGrid(std::move(aligned));
            },
            input.Get()));
        m_refs.emplace_back(*owned, input.HasName() ? input.Name() : std::string{});
        m_owned.push_back(std::move(owned));
    }
}

} // namespace detail

} // namespace platform::analysis
