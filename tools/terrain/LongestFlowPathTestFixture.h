// Test support of the longest-flow-path commands: the features of an output class read back, and a
// plain reference of the flow along a D8 grid.
#pragma once

#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/raster/Grid.h"
#include "platform/sys/TemporaryFiles.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tools::terrain::testing_support
{

/// A point's x and y, for comparing points.
inline std::pair<double, double> XY(const platform::geometry::Point& point)
{
    return {point.x, point.y};
}

/// A feature of a path class as a test compares it.
struct PathFeature {
    std::int64_t objectId = 0;
    std::optional<double> drainId;
    std::optional<double> lengthDown;
    platform::geometry::Geometry shape;
};

class LongestFlowPathTest : public TerrainCommandTest
{
  protected:
    /// Runs a command and expects its one closing text; every run leaves the default analysis
    /// environment and the temporary folder as it found them.
    void RunExpecting(const std::string& command, const std::string& message)
    {
        SCOPED_TRACE(command);
        Run(command);
        ASSERT_EQ(Messages(), std::vector<std::string>{message});
        EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
    }

    /// Whether the document's geodatabase holds a dataset of the name: a run that fails before
    /// its first output leaves none behind.
    bool IsStored(const std::string& name)
    {
        return platform::gdb::Workspace::Open((Folder() / "terrain.gpkg").string())->Exists(name);
    }

    std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return platform::gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
};

inline std::optional<double> Number(const platform::com::Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        return std::nullopt;
    return value.ToDouble();
}

/// The features of a class in object-id order; LengthDown only where the class has it.
inline std::vector<PathFeature> Features(platform::gdb::FeatureClass& featureClass)
{
    std::vector<PathFeature> features;
    const int drainId = featureClass.FindField("DrainID");
    const int length = featureClass.FindField("LengthDown");
    auto cursor = featureClass.Search();
    while (const auto row = cursor->NextRow())
        features.push_back({row->OID(), drainId >= 0 ? Number(row->Value(drainId)) : std::nullopt,
                            length >= 0 ? Number(row->Value(length)) : std::nullopt, row->Shape()});
    return features;
}

/// The flow along a D8 grid as a walk from cell to cell, for reference: a walk ends where the
/// next cell is outside the window of rows and columns, NoData or not a direction.
struct D8Walk {
    const platform::raster::Grid<std::uint8_t>& directions;
    std::int64_t firstRow, firstCol, lastRow, lastCol; ///< the window, inclusive

    bool Inside(std::int64_t row, std::int64_t col) const
    {
        return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol &&
               !directions.IsNoData(row, col);
    }
    /// The cells from (row, col) down the flow, the start included.
    std::vector<std::pair<std::int64_t, std::int64_t>> Cells(std::int64_t row,
                                                             std::int64_t col) const
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> cells{{row, col}};
        while (cells.size() <= std::size_t(directions.CellCount())) {
            const auto [r, c] = cells.back();
            const std::uint8_t code = directions(r, c);
            std::int64_t dr = 0, dc = 0;
            switch (code) {
            case 1:
                dc = 1;
                break;
            case 2:
                dr = 1;
                dc = 1;
                break;
            case 4:
                dr = 1;
                break;
            case 8:
                dr = 1;
                dc = -1;
                break;
            case 16:
                dc = -1;
                break;
            case 32:
                dr = -1;
                dc = -1;
                break;
            case 64:
                dr = -1;
                break;
            case 128:
                dr = -1;
                dc = 1;
                break;
            default:
                return cells;
            }
            if (!Inside(r + dr, c + dc))
                return cells;
            cells.push_back({r + dr, c + dc});
        }
        return cells;
    }
    /// The length of that walk: the cell width or height, or the diagonal, for each step.
    double Length(std::int64_t row, std::int64_t col) const
    {
        const auto& g = directions.Geometry();
        const auto cells = Cells(row, col);
        double length = 0;
        for (std::size_t k = 1; k < cells.size(); ++k) {
            const bool across = cells[k].second != cells[k - 1].second;
            const bool down = cells[k].first != cells[k - 1].first;
            length += across && down ? std::hypot(g.cellWidth, g.cellHeight)
                                     : (across ? g.cellWidth : g.cellHeight);
        }
        return length;
    }
};

} // namespace tools::terrain::testing_support
