#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"

namespace platform::analysis
{

/// The cells around a cell that a focal statistic reads, in cells.
struct Neighbourhood {
    enum class Shape { Rectangle, Circle };
    Shape shape = Shape::Rectangle;
    int width = 3;     ///< rectangle: columns (an even width reaches one more cell east)
    int height = 3;    ///< rectangle: rows (an even height reaches one more cell south)
    double radius = 1; ///< circle: cells whose centre is at most this many cells away

    static Neighbourhood Rectangle(int width, int height)
    {
        return {Shape::Rectangle, width, height, 0};
    }
    static Neighbourhood Circle(double radius) { return {Shape::Circle, 0, 0, radius}; }
};

enum class FocalStatistic { Mean, Maximum, Minimum, Sum, Majority, Range, Std, Variety };

/// Each cell gets a statistic of the values in its neighbourhood.
///
/// With ignoreNoData, NoData cells and cells beyond the edge are left out, and a cell is NoData
/// only when its whole neighbourhood is (a NoData cell with data around it gets a value). Without
/// it, a neighbourhood that holds NoData or reaches beyond the edge gives NoData.
/// Std is the population standard deviation; Majority is the most frequent value, the smallest
/// of equally frequent ones; Variety is the number of distinct values.
/// Cell types: Mean and Std are floating point (Float64 for a Float64 input, else Float32);
/// Variety is Int32; the others keep a floating-point input's type and give Int32 for integer
/// input (a sum beyond the Int32 range is NoData).
/// Throws platform::Error for an empty neighbourhood.
raster::AnyGrid FocalStatistics(const GridRef& input, const Neighbourhood& neighbourhood,
                                FocalStatistic statistic, bool ignoreNoData = true,
                                const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
