// The TQRS longest flow path through the host: the start cells and stored paths of a plain
// loop-over-cells twin of the chain on a fractal terrain with stream heads; without heads, the
// rim cell of greatest flow length that the plain longest flow path starts from; the threshold
// boxes the dialog opens with on metric and foot data, and the threshold written back.
#include "platform/analysis/Surface.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/WatershedTestFixture.h"
#include "tools/watershed/modTQRS.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

namespace tools::watershed
{
namespace
{

using namespace testing_support;
namespace analysis = platform::analysis;

const std::string kSuccess = "Longest flow path computation successfully completed!";
const std::string kManyAreas = "You have more than one drainage area to process. The process may "
                               "take several minute(s) to complete.\nDo you want to continue?";

/// The chain computed cell by cell with plain loops, on the cells whose centre lies inside the
/// area; each step as its meaning says, with no raster operator.
class Twin
{
  public:
    Twin(const Grid<std::uint8_t>& directions, const Grid<float>& dem,
         const Grid<double>& accumulation, const Grid<std::int32_t>& streams,
         const std::set<std::int64_t>& inside)
        : m_dir(directions), m_dem(dem), m_acc(accumulation), m_streams(streams),
          m_cols(directions.Cols())
    {
        // The area's cells that hold an elevation and a direction.
        for (const std::int64_t cell : inside)
            if (!dem.IsNoData(cell) && d8::IndexOf(directions[cell]) >= 0)
                m_in.insert(cell);
    }

    /// The next cell down the flow inside the area; -1 where the flow leaves it.
    std::int64_t Next(std::int64_t cell) const
    {
        const int k = d8::IndexOf(m_dir[cell]);
        if (k < 0)
            return -1;
        const std::int64_t r = cell / m_cols + d8::kRow[k], c = cell % m_cols + d8::kCol[k];
        if (!m_dir.Contains(r, c) || !m_in.count(r * m_cols + c))
            return -1;
        return r * m_cols + c;
    }
    double Step(std::int64_t a, std::int64_t b) const
    {
        const bool diagonal = a / m_cols != b / m_cols && a % m_cols != b % m_cols;
        return m_dir.Geometry().cellWidth * (diagonal ? std::sqrt(2.0) : 1.0);
    }
    /// The label of the first seed the flow from the cell reaches inside `within`.
    std::optional<std::int64_t> Reaches(std::int64_t cell,
                                        const std::map<std::int64_t, std::int64_t>& seeds,
                                        const std::set<std::int64_t>& within) const
    {
        for (std::int64_t at = cell; at >= 0 && within.count(at); at = Next(at))
            if (const auto seed = seeds.find(at); seed != seeds.end())
                return seed->second;
        return std::nullopt;
    }
    bool OnRim(std::int64_t cell) const
    {
        const std::int64_t r = cell / m_cols, c = cell % m_cols;
        for (int k = 0; k < 8; ++k) {
            const std::int64_t rr = r + d8::kRow[k], cc = c + d8::kCol[k];
            if (!m_dir.Contains(rr, cc) || !m_in.count(rr * m_cols + cc))
                return true;
        }
        return false;
    }

    /// The start cells for the thresholds.
    std::set<std::int64_t> StartCells(double big, double small) const
    {
        // Stream heads: link starts (no stream cell or two or more flowing in) of accumulation
        // at most 2 big; a head is its link's cell of least accumulation.
        std::map<std::int64_t, std::int64_t> heads;
        for (const std::int64_t cell : m_in) {
            if (!IsStream(cell))
                continue;
            int upstream = 0;
            for (const std::int64_t other : m_in)
                upstream += IsStream(other) && Next(other) == cell;
            if (upstream != 1 && m_acc[cell] <= 2 * big)
                heads[cell] = cell;
        }
        std::set<std::int64_t> starts;
        const std::map<std::int64_t, double> length =
            Lengths(m_in, [](std::int64_t, std::int64_t) { return 1.0; });
        if (heads.empty()) {
            double best = -1;
            for (const std::int64_t cell : m_in)
                if (OnRim(cell))
                    best = std::max(best, length.at(cell));
            for (const std::int64_t cell : m_in)
                if (OnRim(cell) && Same(length.at(cell), best))
                    starts.insert(cell);
            return starts;
        }
        // Headwater basins, their farthest cells' paths, and where the accumulation first
        // reaches the small threshold along them: the small basins, labelled as their basin.
        std::map<std::int64_t, std::int64_t> basin;
        for (const std::int64_t cell : m_in)
            if (const auto label = Reaches(cell, heads, m_in))
                basin[cell] = *label;
        std::map<std::int64_t, double> farthest;
        for (const auto& [cell, label] : basin)
            farthest[label] =
                std::max(farthest.count(label) ? farthest[label] : -1.0, length.at(cell));
        std::set<std::int64_t> onPaths;
        for (const auto& [cell, label] : basin)
            if (Same(length.at(cell), farthest[label]))
                for (std::int64_t at = cell; at >= 0; at = Next(at))
                    onPaths.insert(at);
        // label -> least accumulation; every path cell of it is a node (paths may merge).
        std::map<std::int64_t, double> least;
        for (const std::int64_t cell : onPaths)
            if (basin.count(cell) && m_acc[cell] >= small) {
                const std::int64_t label = basin[cell];
                least[label] =
                    least.count(label) ? std::min(least[label], m_acc[cell]) : m_acc[cell];
            }
        std::map<std::int64_t, std::int64_t> nodes;
        for (const std::int64_t cell : onPaths)
            if (basin.count(cell) && least.count(basin[cell]) && m_acc[cell] == least[basin[cell]])
                nodes[cell] = basin[cell];
        std::map<std::int64_t, std::int64_t> smallBasin;
        std::set<std::int64_t> inSmall;
        for (const std::int64_t cell : m_in)
            if (const auto label = Reaches(cell, nodes, m_in)) {
                smallBasin[cell] = *label;
                inSmall.insert(cell);
            }

        // Curvature (Zevenbergen and Thorne) of the elevations inside the small basins (the mask
        // holds for the operators' inputs too; a missing neighbour takes the centre's value),
        // its focal mean over a circle of 2 cells, held within two deviations, 100 slices.
        const double w = m_dir.Geometry().cellWidth;
        std::map<std::int64_t, float> curvature;
        for (const std::int64_t cell : inSmall) {
            const std::int64_t r = cell / m_cols, c = cell % m_cols;
            const auto z = [&](int dr, int dc) {
                const std::int64_t rr = r + dr, cc = c + dc;
                return m_dir.Contains(rr, cc) && inSmall.count(rr * m_cols + cc)
                           ? double(m_dem(rr, cc))
                           : double(m_dem(r, c));
            };
            const double centre = m_dem(r, c);
            const double scale = 1.0 / (w * w);
            const double d = ((z(0, -1) + z(0, 1)) / 2 - centre) * scale;
            const double e = ((z(-1, 0) + z(1, 0)) / 2 - centre) * scale;
            curvature[cell] = float(-200.0 * (d + e));
        }
        std::map<std::int64_t, float> focal;
        double sum = 0, squares = 0;
        for (const std::int64_t cell : inSmall) {
            const std::int64_t r = cell / m_cols, c = cell % m_cols;
            double total = 0;
            int n = 0;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc)
                    if (dr * dr + dc * dc <= 4)
                        if (const auto at = curvature.find((r + dr) * m_cols + c + dc);
                            at != curvature.end() && m_dir.Contains(r + dr, c + dc)) {
                            total += at->second;
                            ++n;
                        }
            focal[cell] = float(total / n);
            sum += focal[cell];
            squares += double(focal[cell]) * focal[cell];
        }
        const double mean = sum / double(focal.size());
        const double deviation =
            std::sqrt(std::max(0.0, squares / double(focal.size()) - mean * mean));
        const float low = float(mean - 2 * deviation), high = float(mean + 2 * deviation);
        std::map<std::int64_t, float> held;
        float lo = 0, hi = 0;
        bool first = true;
        for (const auto& [cell, v] : focal) {
            held[cell] = v <= low ? low : v >= high ? high : v;
            lo = first ? held[cell] : std::min(lo, held[cell]);
            hi = first ? held[cell] : std::max(hi, held[cell]);
            first = false;
        }
        const double width = (double(hi) - lo) / 100;
        std::map<std::int64_t, int> slice;
        for (const auto& [cell, v] : held)
            slice[cell] =
                1 + int(std::min(width > 0 ? std::floor((double(v) - lo) / width) : 0.0, 99.0));

        // The weighted flow length inside the small basins; per small basin, its rim cells of
        // least weighted length.
        const std::map<std::int64_t, double> weighted = Lengths(
            inSmall, [&](std::int64_t a, std::int64_t b) { return (slice[a] + slice[b]) / 2.0; });
        std::map<std::int64_t, double> lowest;
        for (const std::int64_t cell : inSmall)
            if (OnRim(cell)) {
                const std::int64_t label = smallBasin[cell];
                lowest[label] = lowest.count(label) ? std::min(lowest[label], weighted.at(cell))
                                                    : weighted.at(cell);
            }
        for (const std::int64_t cell : inSmall)
            if (OnRim(cell) && Same(weighted.at(cell), lowest[smallBasin[cell]]))
                starts.insert(cell);
        return starts;
    }

    /// The trace of each start down the flow inside the area; the longest wins (the first of
    /// equally long ones), as vertices at the cells' centres.
    std::vector<std::int64_t> LongestTrace(const std::set<std::int64_t>& starts) const
    {
        std::vector<std::int64_t> best;
        double bestLength = -1;
        for (const std::int64_t start : starts) {
            std::vector<std::int64_t> trace{start};
            double l = 0;
            for (std::int64_t next = Next(start); next >= 0; next = Next(trace.back())) {
                l += Step(trace.back(), next);
                trace.push_back(next);
            }
            if (trace.size() > 1 && l > std::nearbyint(bestLength)) {
                best = trace;
                bestLength = l;
            }
        }
        return best;
    }

  private:
    /// Equal lengths, summed in another order than the operators sum them.
    static bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, b); }

    /// The downstream length of each cell of `within` to where the flow leaves it, each step
    /// weighted by weight(from, to).
    template <class Weight>
    std::map<std::int64_t, double> Lengths(const std::set<std::int64_t>& within,
                                           Weight weight) const
    {
        std::map<std::int64_t, double> lengths;
        for (const std::int64_t cell : within) {
            std::vector<std::int64_t> walk{cell};
            while (!lengths.count(walk.back())) {
                const std::int64_t next = Next(walk.back());
                if (next < 0 || !within.count(next)) {
                    lengths[walk.back()] = 0;
                    break;
                }
                walk.push_back(next);
            }
            for (std::size_t i = walk.size() - 1; i-- > 0;)
                lengths[walk[i]] = lengths[walk[i + 1]] +
                                   Step(walk[i], walk[i + 1]) * weight(walk[i], walk[i + 1]);
        }
        return lengths;
    }

    bool IsStream(std::int64_t cell) const
    {
        return !m_streams.IsNoData(cell) && m_streams[cell] != 0;
    }

    const Grid<std::uint8_t>& m_dir;
    const Grid<float>& m_dem;
    const Grid<double>& m_acc;
    const Grid<std::int32_t>& m_streams;
    std::set<std::int64_t> m_in;
    std::int64_t m_cols;
};

class LongestFlowPathTQRS : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        BuildTerrain(60, 50, 23);
        // The raw elevations, before the fill that made NerinDEM (flats would make every
        // curvature 0).
        auto raw = platform::testkit::FractalDem(60, 50, 23);
        raw.SetNoData(platform::testkit::kDemNoData);
        for (std::int64_t r = hole.first; r < hole.first + 4; ++r)
            for (std::int64_t c = hole.second; c < hole.second + 4; ++c)
                raw(r, c) = platform::testkit::kDemNoData;
        AddGrid("RawDEM", raw);
        dem = OutputGrid("RawDEM").ReadAs<float>();
        accumulation = OutputGrid("FlowAccGrid").ReadAs<double>();
        // The drainage areas: the adjoint catchments, whole upstream areas with their heads.
        auto areas = NewClass("DrainageArea", geo::GeometryType::Polygon,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
        auto cursor = ClassOfLayer("AdjointCatchment")->Search();
        while (const auto row = cursor->NextRow()) {
            auto feature = areas->CreateFeature();
            feature->SetShape(row->Shape());
            feature->SetValue("NerinID", row->Value("NERINID"));
            feature->Store();
        }
    }

    std::set<std::int64_t> CellsOf(const geo::Geometry& polygon) const
    {
        std::set<std::int64_t> cells;
        for (std::int64_t r = 0; r < lattice.rows; ++r)
            for (std::int64_t c = 0; c < lattice.cols; ++c)
                if (polygon.Intersects(geo::Geometry::MakePoint(Centre(r, c))))
                    cells.insert(r * lattice.cols + c);
        return cells;
    }

    /// Runs the command with the first two questions answered Yes and the small threshold
    /// typed (and the big one when it can be typed).
    void RunWith(const std::string& smallCells, const std::string& bigCells = {})
    {
        ui().AnswerMessageBox(platform::ui::kYes);
        if (ClassOfLayer("DrainageArea")->RowCount() > 1)
            ui().AnswerMessageBox(platform::ui::kYes, kManyAreas);
        // The small one first: a big one below the small default would be refused.
        auto& script = ui().WhenFormShows("frmFlowPathTQRS").Type("txtCellsSmall", smallCells);
        if (!bigCells.empty())
            script.Type("txtCellsBig", bigCells);
        script.Press("cmdOK");
        Run("clsWshLongestFPTQRS");
    }

    /// The stored paths by DrainID.
    std::map<std::string, std::shared_ptr<gdb::Row>> Paths()
    {
        return ByField(*ClassOfLayer("LongestFlowPath"), "DrainID");
    }

    Grid<float> dem;
    Grid<double> accumulation;
};

TEST_F(LongestFlowPathTQRS, StartCellsAndPathsEqualThePlainTwin)
{
    const double big = std::stod(*TagValue("StreamGrid", "Threshold"));
    const double small = std::floor(big / 3);
    RunWith(std::to_string(std::int64_t(small)));
    ASSERT_EQ(Messages().back(), kSuccess);
    EXPECT_EQ(TagValue("LongestFlowPath", "DrainageArea"), "DrainageArea");
    const auto paths = Paths();
    int withHeads = 0;
    auto cursor = ClassOfLayer("DrainageArea")->Search();
    while (const auto area = cursor->NextRow()) {
        const std::string id = area->Value("NerinID").ToString();
        SCOPED_TRACE("NerinID " + id);
        const auto cells = CellsOf(area->Shape());
        const Twin twin(directions, dem, accumulation, streams, cells);
        const auto starts = twin.StartCells(big, small);

        // The chain's own start cells on grids cut here: the cells whose centre is inside.
        const auto box = area->Shape().GetEnvelope();
        auto environment = analysis::AnalysisEnvironment::FromGrid(
            lattice, reference->Wkt(),
            platform::raster::Extent{box.xMin, box.yMin, box.xMax, box.yMax});
        const auto window = environment.Lattice();
        const auto cutOf = [&](const auto& whole) {
            using T = typename std::decay_t<decltype(whole)>::value_type;
            Grid<T> cut(window.cols, window.rows, T{}, whole.NoData().value_or(T{}));
            cut.SetGeometry(window);
            for (std::int64_t r = 0; r < window.rows; ++r)
                for (std::int64_t c = 0; c < window.cols; ++c) {
                    const auto row = std::int64_t(lattice.RowAt(window.CellCenterY(r)));
                    const auto col = std::int64_t(lattice.ColumnAt(window.CellCenterX(c)));
                    cut(r, c) =
                        cells.count(row * lattice.cols + col) ? whole(row, col) : *whole.NoData();
                }
            return cut;
        };
        modTQRS::CutGrids cut{cutOf(dem), cutOf(directions), cutOf(accumulation), cutOf(streams)};
        const auto found =
            modTQRS::FindStartCells(cut, std::int32_t(big), std::int32_t(small), environment);
        withHeads += found.fromStreamHeads;
        std::set<std::int64_t> chain;
        std::visit(
            [&](const auto& g) {
                for (std::int64_t r = 0; r < g.Rows(); ++r)
                    for (std::int64_t c = 0; c < g.Cols(); ++c)
                        if (!g.IsNoData(r, c))
                            chain.insert(std::int64_t(lattice.RowAt(window.CellCenterY(r))) *
                                             lattice.cols +
                                         std::int64_t(lattice.ColumnAt(window.CellCenterX(c))));
            },
            found.cells);
        EXPECT_EQ(chain, starts);

        // The stored path: the longest trace of the twin's starts.
        const auto trace = twin.LongestTrace(starts);
        ASSERT_TRUE(paths.count(id));
        const auto stored = paths.at(id)->Shape().Points();
        ASSERT_EQ(stored.size(), trace.size());
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const auto centre = Centre(trace[i] / lattice.cols, trace[i] % lattice.cols);
            EXPECT_NEAR(stored[i].x, centre.x, 1e-6) << i;
            EXPECT_NEAR(stored[i].y, centre.y, 1e-6) << i;
        }
    }
    EXPECT_GT(withHeads, 0);
    // The fixed threshold is written back as it was.
    EXPECT_EQ(TagValue("StreamGrid", "Threshold"),
              platform::com::FormatDouble(platform::com::RoundHalfEven(big)));
}

TEST_F(LongestFlowPathTQRS, WithoutStreamHeadsThePathStartsWhereThePlainLongestFlowPathDoes)
{
    // A big threshold below every link's accumulation leaves no head: the big boxes can be
    // typed once the stream grid holds no numeric threshold.
    SetTagValue("StreamGrid", "Threshold", "");
    RunWith("1", "2");
    ASSERT_EQ(Messages().back(), kSuccess) << ::testing::PrintToString(Messages());
    EXPECT_EQ(TagValue("StreamGrid", "Threshold"), "2");
    const auto tqrs = Paths();
    // The same output, made from the same drainage areas: no question, each path replaced.
    Run("clsWshLongestFP");
    ASSERT_EQ(Messages().back(), "Longest flow path computation successfully completed!")
        << ::testing::PrintToString(Messages());
    const auto plain = Paths();
    ASSERT_EQ(tqrs.size(), plain.size());
    for (const auto& [id, path] : plain) {
        SCOPED_TRACE("DrainID " + id);
        const auto cells =
            CellsOf(ByField(*ClassOfLayer("DrainageArea"), "NerinID").at(id)->Shape());
        const Twin twin(directions, dem, accumulation, streams, cells);
        const auto starts = twin.StartCells(2, 1);
        const geo::Point from = tqrs.at(id)->Shape().FirstPoint();
        const auto row = std::int64_t(lattice.RowAt(from.y)),
                   col = std::int64_t(lattice.ColumnAt(from.x));
        EXPECT_TRUE(starts.count(row * lattice.cols + col));
        if (starts.size() == 1) {
            EXPECT_NEAR(from.x, path->Shape().FirstPoint().x, 1e-6);
            EXPECT_NEAR(from.y, path->Shape().FirstPoint().y, 1e-6);
        }
    }
}

// An area with no start cell, over the hole of NoData in the raw heights, is skipped: the areas
// beside it get their paths, and the closing text names the one skipped.
TEST_F(LongestFlowPathTQRS, AnAreaWithoutAStartCellIsSkippedAndNamed)
{
    const double halfX = lattice.cellWidth / 2, halfY = lattice.cellHeight / 2;
    const geo::Point topLeft = Centre(hole.first, hole.second);
    const geo::Point bottomRight = Centre(hole.first + 3, hole.second + 3);
    const auto areas = ClassOfLayer("DrainageArea");
    const auto others = areas->RowCount();
    auto overTheHole = areas->CreateFeature();
    overTheHole->SetShape(geo::Geometry::MakePolygon(geo::Envelope{
        topLeft.x - halfX, bottomRight.y - halfY, bottomRight.x + halfX, topLeft.y + halfY}));
    overTheHole->SetValue("NerinID", platform::com::Variant(std::int32_t{9999}));
    overTheHole->Store();

    RunWith("1");
    ASSERT_FALSE(Messages().empty());
    ASSERT_EQ(Messages().back(), kSuccess +
                                     "\nNo start cell of a flow path was found in the drainage "
                                     "area with NerinID 9999: it was skipped.");
    const auto paths = Paths();
    EXPECT_EQ(std::int64_t(paths.size()), others);
    EXPECT_EQ(paths.count("9999"), 0u);
    EXPECT_EQ(TagValue("LongestFlowPath", "DrainageArea"), "DrainageArea");
}

class TQRSDialog : public WatershedTest
{
  protected:
    /// The four grids, 4 x 4 cells of that size in that system, and one drainage area of 2 x 2
    /// cells inside them.
    void Place(const std::string& system, double cell, const std::string& store)
    {
        Grid<std::uint8_t> flat(4, 4, 1, 255);
        auto geometry = flat.Geometry();
        geometry.originX = 3000000.0;
        geometry.originY = 1200000.0;
        geometry.cellWidth = geometry.cellHeight = cell;
        flat.SetGeometry(geometry);
        const std::string wkt = geo::SpatialReference::FromWkt(system).Wkt();
        auto* map = app().Document()->FocusMap().get();
        map->ClearLayers();
        for (const char* name : {"RawDEM", "FlowDirGrid", "FlowAccGrid", "StreamGrid"}) {
            const auto file = Folder() / "input" / (std::string(name) + ".tif");
            std::filesystem::remove(file);
            platform::raster::RasterDataset::Create(file, flat, wkt);
            map->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Raster, name,
                platform::host::DataSource{(Folder() / "input").string(), name, "GeoTIFF"}));
        }
        reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromWkt(wkt));
        SelectLayersByName();
        auto areas = NewClass("DrainageArea", geo::GeometryType::Polygon,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer)},
                              (Folder() / store).string());
        auto feature = areas->CreateFeature();
        const double x = 3000000.0 + cell, y = 1200000.0 - 3 * cell;
        geo::Geometry square = geo::Geometry::MakePolygon(
            {{{x, y}, {x + 2 * cell, y}, {x + 2 * cell, y + 2 * cell}, {x, y + 2 * cell}}});
        feature->SetShape(square);
        feature->SetValue("NerinID", Variant(1));
        feature->Store();
    }
};

TEST_F(TQRSDialog, OpensWithTheThresholdsOfTheCellSizeAndUnit)
{
    struct Case {
        const char* system;
        double cell;
        std::string threshold; ///< the stream grid's "Threshold"
        std::string bigCells, bigArea, smallCells, tip;
        bool bigEnabled;
    };
    // 30 m cells: 0.0009 km2 a cell; 10 ft cells: 0.000009290304 km2. A numeric threshold
    // fixes the big pair; the tooltip gives its area itself.
    const std::string tip = "Total drainage area is 4.5 square kilometer";
    const Case cases[] = {{"EPSG:32613", 30.0, "", "5000", "4.5", "500", tip, true},
                          {"EPSG:2222", 10.0, "", "484376", "4.5", "48438", tip, true},
                          {"EPSG:32613", 30.0, "2000", "2000", "1.8", "500",
                           "Total drainage area is 1.8 square kilometer", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.threshold);
        Place(c.system, c.cell, "areas" + std::to_string(++n) + ".gpkg");
        SetTagValue("StreamGrid", "Threshold", c.threshold);
        std::map<std::string, std::string> boxes;
        bool enabled = false;
        ui().AnswerMessageBox(platform::ui::kYes);
        ui().WhenFormShows("frmFlowPathTQRS")
            .Run("read the boxes",
                 [&](platform::ui::Form& form) {
                     for (const char* box :
                          {"txtCellsBig", "txtAreaBig", "txtCellsSmall", "txtAreaSmall"})
                         boxes[box] = form.GetControl(box).Text();
                     boxes["tip"] = form.GetControl("txtAreaBig").ToolTipText();
                     enabled = form.GetControl("txtCellsBig").Enabled();
                 })
            .Press("cmdCancel");
        Run("clsWshLongestFPTQRS");
        EXPECT_EQ(boxes["txtCellsBig"], c.bigCells);
        EXPECT_EQ(boxes["txtAreaBig"], c.bigArea);
        EXPECT_EQ(boxes["txtCellsSmall"], c.smallCells);
        EXPECT_EQ(boxes["txtAreaSmall"], "0.45");
        EXPECT_EQ(boxes["tip"], c.tip);
        EXPECT_EQ(enabled, c.bigEnabled);
        // A cancelled dialog ends the run without a word and writes nothing back.
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_EQ(TagValue("StreamGrid", "Threshold").value_or(""), c.threshold);
    }
}

TEST_F(TQRSDialog, AGeographicGridIsRefusedBeforeTheDialog)
{
    Place("EPSG:4326", 0.001, "areas.gpkg");
    ui().AnswerMessageBox(platform::ui::kYes);
    Run("clsWshLongestFPTQRS");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "'DrainageArea' tag is not assigned for LongestFlowPath\nDo you want to use "
                  "DrainageArea for LongestFlowPath?\n(Yes- Clear all the records(if any), No- Do "
                  "not clear, Cancel- Cancel the operation)",
                  "LongestFlowpathWk:20003:Please specify a spatial reference for the Map or "
                  "Datasets using a projected coordinate system and try again!",
                  "Error occurred while Longest flow path computation!"}));
    EXPECT_TRUE(ui().FormsShown().empty());
}

} // namespace
} // namespace tools::watershed
