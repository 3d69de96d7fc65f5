/*
 * Lowers an elevation raster along streams and blends the cut into the land around it. Recondition
 * checks the parameters, opens both rasters on one lattice and passes them, with their cell types,
 * to ReconditionCells. That finds the nearest stream cell of each cell, marks the cells beyond the
 * buffer, finds the nearest of those, and interpolates between the two heights. The second search
 * builds on the first, and both need at least one source, so the checks that throw stand before
 * them.
 */
#include "platform/analysis/Recondition.h"

#include "platform/analysis/Distance.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;
using raster::GridGeometry;

constexpr std::int32_t kNone = -1;
constexpr std::uint8_t kNotSource = 255;

bool FitsInt(double value) { return value > -2147483649.0 && value < 2147483648.0; }

// Int of map algebra: truncation towards zero.
std::int32_t Truncated(double value) { return std::int32_t(std::trunc(value)); }

// The squared distance, in cells, between two cells given by their row-major index.
std::int64_t SquaredCells(std::int64_t a, std::int64_t b, std::int64_t cols)
{
    const std::int64_t dr = a / cols - b / cols, dc = a % cols - b % cols;
    return dr * dr + dc * dc;
}

// Returns doubles for a double DEM and floats for other types, wrapped as an AnyGrid so that the
// visit in Recondition has one result type for all pairs of cell types.
template <class T, class S>
AnyGrid ReconditionCells(const Grid<T>& dem, const Grid<S>& streams, const GridGeometry& lattice,
                         const ReconditionParameters& p, const std::string& demName,
                         const std::string& streamName, ReconditionSteps* steps)
{
    const WorkThreadsScope workThreads(lattice.CellCount());
    using Real = std::conditional_t<std::is_same_v<T, double>, double, float>;
    const std::int64_t n = lattice.CellCount(), cols = lattice.cols;
    const bool parallel = n > detail::kParallelCells;
    const double cell = lattice.cellWidth;
    const auto onLattice = AnalysisEnvironment::FromGrid(lattice);

    // The temporary raise of a grid that has no elevation above 0.
    double maximum = -std::numeric_limits<double>::infinity();
#pragma omp parallel for reduction(max : maximum) schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        if (!dem.IsNoData(i))
            maximum = std::max(maximum, double(dem[i]));
    // With a maximum of -5 and drops of 10 and 100, raise is 116: the highest cell stands at 111,
    // and still at 1 after both drops. Without any data maximum stays -infinity and raise becomes
    // infinite, but the check for streams below throws before it is used.
    const bool raised = maximum <= 0.0;
    const double raise = raised ? p.smoothDrop + p.sharpDrop + (std::abs(maximum) + 1.0) : 0.0;
    auto elevation = [&](std::int64_t i) { return double(dem[i]) + raise; };

    // The stream cells with data are the sources of the first distance.
    Grid<std::uint8_t> sources(lattice, kNotSource, kNotSource);
    bool anyStream = false, outOfRange = false;
#pragma omp parallel for reduction(|| : anyStream, outOfRange) schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i) {
        if (dem.IsNoData(i))
            continue;
        const double lowered = elevation(i) - p.smoothDrop;
        // Tested at all cells with data, since any of them may later be truncated as a stream or
        // an outside source, and converting a double beyond the range to int32 is undefined.
        outOfRange = outOfRange || !FitsInt(elevation(i)) || !FitsInt(lowered);
        if (!streams.IsNoData(i)) {
            sources[i] = 1;
            anyStream = true;
        }
    }
    // An exception may not leave a parallel region, so the loop gathers flags and the throw comes
    // after it.
    if (outOfRange)
        throw Error(errors::kInvalidArgument, "Recondition",
                    "The elevations of " + demName +
                        " reach beyond the range of 32-bit integers, which the reconditioning's "
                        "integer steps keep.");
    if (!anyStream)
        throw Error(errors::kInvalidArgument, "Recondition",
                    "The streams of " + streamName + " cross no cell of " + demName +
                        " that has data.");
    const Grid<std::int32_t> nearestStream = NearestSourceIndex(sources, onLattice);

    // Outside the buffer: the cells with data farther than b from every stream cell. Squared
    // distances in cells are compared with b in map units squared, so exactly b is inside.
    const double limit = p.bufferDistance * p.bufferDistance;
    // With cells of 10 and a buffer of 30, a cell 3 columns away gives 900 <= 900 and is inside; 3
    // columns and 1 row away gives 1000, outside. A stream source is at distance 0, so it is
    // inside even with a buffer of 0.
    auto inside = [&](std::int64_t i) {
        return double(SquaredCells(i, nearestStream[i], cols)) * cell * cell <= limit;
    };
    bool anyOutside = false;
#pragma omp parallel for reduction(|| : anyOutside) schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i) {
        const bool outside = !dem.IsNoData(i) && !inside(i);
        // Overwrites every mark of the first search, stream cells included; inside() reads
        // nearestStream and no longer needs them.
        sources[i] = outside ? 1 : kNotSource;
        anyOutside = anyOutside || outside;
    }
    if (!anyOutside)
        throw Error(errors::kInvalidArgument, "Recondition",
                    "The buffer around the streams of " + streamName + " covers every cell of " +
                        demName + " that has data, and leaves none outside to blend into.");
    const Grid<std::int32_t> nearestOutside = NearestSourceIndex(sources, onLattice);
    sources = Grid<std::uint8_t>(); // its memory is the output's

    auto distance = [&](std::int64_t i, std::int64_t source) {
        return std::sqrt(double(SquaredCells(i, source, cols))) * cell;
    };
    // The integer height of the lowered stream: 101.7 less a drop of 10 is 91.7 and becomes 91.
    // The source has data, so it has passed the range check.
    auto smooth = [&](std::int64_t source) {
        return std::int32_t(Truncated(elevation(source) - p.smoothDrop));
    };
    // A straight line from the lowered stream height va to the outside height ba: va = 90, ba =
    // 120, vd = 20 and bd = 40 give 90 + 30 / 60 * 20 = 100. The divisor is never 0, as no cell is
    // both a stream source and outside the buffer.
    auto smoothModified = [&](std::int64_t i) {
        const std::int64_t s = nearestStream[i], o = nearestOutside[i];
        const double vd = distance(i, s), va = smooth(s);
        const double bd = distance(i, o), ba = Truncated(elevation(o));
        return va + (ba - va) / (bd + vd) * vd;
    };

    const Real noData = raster::DefaultNoData<Real>();
    Grid<Real> out(lattice, noData, noData);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i) {
        if (dem.IsNoData(i))
            continue;
        if (!inside(i)) {
            out[i] = Real(dem[i]);
            continue;
        }
        double y = smoothModified(i);
        if (!streams.IsNoData(i))
            y -= p.sharpDrop;
        // Takes the raise back off, so that blended cells match the untouched heights copied
        // outside the buffer.
        out[i] = Real(y - raise);
    }

    // The steps keep the raised heights. Distances, allocations and smoothModified are filled at
    // NoData cells too; the other grids get values just where the DEM has data.
    if (steps) {
        const std::int32_t intNoData = raster::DefaultNoData<std::int32_t>();
        const float floatNoData = raster::DefaultNoData<float>();
        steps->smooth = Grid<std::int32_t>(lattice, intNoData, intNoData);
        steps->vectorDistance = Grid<float>(lattice, floatNoData, floatNoData);
        steps->vectorAllocation = Grid<std::int32_t>(lattice, intNoData, intNoData);
        steps->bufferElevation = Grid<std::int32_t>(lattice, intNoData, intNoData);
        steps->bufferDistance = Grid<float>(lattice, floatNoData, floatNoData);
        steps->bufferAllocation = Grid<std::int32_t>(lattice, intNoData, intNoData);
        Grid<Real> modified(lattice, noData, noData), smoothDem(lattice, noData, noData),
            sharpDem(lattice, noData, noData);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t s = nearestStream[i], o = nearestOutside[i];
            steps->vectorDistance[i] = float(distance(i, s));
            steps->vectorAllocation[i] = smooth(s);
            steps->bufferDistance[i] = float(distance(i, o));
            steps->bufferAllocation[i] = Truncated(elevation(o));
            modified[i] = Real(smoothModified(i));
            if (dem.IsNoData(i))
                continue;
            if (!streams.IsNoData(i))
                steps->smooth[i] = smooth(i);
            if (!inside(i))
                steps->bufferElevation[i] = Truncated(elevation(i));
            // Unlike the output, this holds the blended height outside the buffer as well, where
            // bd = 0 brings it to the truncated elevation.
            smoothDem[i] = modified[i];
            if (!streams.IsNoData(i))
                sharpDem[i] = Real(double(modified[i]) - p.sharpDrop);
        }
        steps->smoothModified = std::move(modified);
        steps->smoothDem = std::move(smoothDem);
        steps->sharpDem = std::move(sharpDem);
    }
    return out;
}

} // namespace

AnyGrid Recondition(const GridRef& dem, const GridRef& streams,
                    const ReconditionParameters& parameters, const AnalysisEnvironment& env,
                    ReconditionSteps* steps)
{
    // The distance is squared later, which would make -30 act as 30. Drops may be negative, and
    // then raise the stream instead.
    if (!std::isfinite(parameters.bufferDistance) || parameters.bufferDistance < 0 ||
        !std::isfinite(parameters.smoothDrop) || !std::isfinite(parameters.sharpDrop))
        throw Error(errors::kInvalidArgument, "Recondition",
                    "The buffer distance must be a finite number of 0 or more, and the drops "
                    "finite numbers.");
    detail::OperatorInputs inputs(env, {dem, streams});
    // Distances are measured in whole cells, which must then be square.
    if (!inputs.Lattice().IsSquare())
        throw Error(errors::kNotSupported, "Recondition",
                    "The cells of " + dem.Name("the elevation raster") +
                        " are not square, and the reconditioning measures distances in square "
                        "cells; set the analysis environment's cell size to read it on square "
                        "ones.");
    AnyGrid out = std::visit(
        [&](auto d, auto s) {
            return ReconditionCells(*d, *s, inputs.Lattice(), parameters,
                                    dem.Name("the elevation raster"),
                                    streams.Name("the stream raster"), steps);
        },
        inputs[0].Get(), inputs[1].Get());
    // Masks the result alone; the grids in steps stay as computed.
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
