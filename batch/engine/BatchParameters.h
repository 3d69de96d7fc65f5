#pragma once

#include <cstdint>

namespace batch::engine
{

/// The run parameters of the batch options as the last OK of a batch dialog left them, and the
/// outer-wall flag of the run: one set for every option of the library. A dialog's OK writes only
/// the members its own chain uses; the others keep what an earlier run left. The members are
/// named after the configuration parameters they mirror.
struct BatchParameters {
    double WallHeight = 0;                     ///< DEM z-units
    std::int16_t WallBufferNumCells = 0;       ///< cells
    std::int16_t BreachLineBufferNumCells = 0; ///< cells
    std::int16_t StreamBufferNumCells = 0;     ///< cells
    double SmoothDropRaise = 0;                ///< DEM z-units
    double SharpDropRaise = 0;                 ///< DEM z-units
    bool FillAll = false;
    double FillThreshold = 0;               ///< DEM z-units, written only without Fill All
    std::int32_t ThresholdNumCells = 0;     ///< cells
    std::int32_t ThresholdPercentCells = 0; ///< percent of the largest accumulation
    bool ThresholdDefinedByNumCells = false;
    double Azimuth = 0;  ///< degrees clockwise from north
    double Altitude = 0; ///< degrees above the horizon
    /// Set by the wall step when it builds an outer wall; cleared by every click of a command
    /// whose chain builds walls.
    bool OuterWallBuilt = false;
};

} // namespace batch::engine
