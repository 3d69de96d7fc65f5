// Construct 3D Line and Smooth 3D Line through the host: one sample per cell a line crosses with
// Z in metres on metric and foot Z units, multipart lines as one path, NoData bridged from the
// nearest valid cell with its markers and notes, the replacement of a line's earlier copy, Esc,
// and smoothed profiles that never rise and keep the input's vertices.
#include "platform/host/GraphicElement.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <gtest/gtest.h>
#include <random>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

constexpr double kCell = 30.0;
constexpr double kX0 = 500000.0, kY0 = 4000000.0;
constexpr std::int64_t kCols = 12, kRows = 8;
constexpr double kNoData = -9999.0;
const std::string kConstructed = "Constructing 3D Line successfully completed!";
const std::string kSmoothed = "Smoothing 3D Line successfully completed!";

class Line3D : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        store = (Folder() / "lines.gpkg").string();
        SelectLayersByName();
    }

    /// The elevation of a cell in grid units: distinct in every cell.
    static double Value(std::int64_t r, std::int64_t c) { return 1000.0 - 10.0 * double(c) - r; }

    /// A grid of 30 m cells in the system given (a text OGR reads), NoData in the cells given.
    void AddDem(const std::string& system,
                const std::vector<std::pair<std::int64_t, std::int64_t>>& holes = {})
    {
        Grid<double> dem(kCols, kRows, 0.0, kNoData);
        for (std::int64_t r = 0; r < kRows; ++r)
            for (std::int64_t c = 0; c < kCols; ++c)
                dem(r, c) = Value(r, c);
        for (const auto& [r, c] : holes)
            dem(r, c) = kNoData;
        auto geometry = dem.Geometry();
        geometry.originX = kX0;
        geometry.originY = kY0;
        geometry.cellWidth = geometry.cellHeight = kCell;
        dem.SetGeometry(geometry);
        const auto path = Folder() / "input" / "RawDEM.tif";
        std::filesystem::remove(path);
        platform::raster::RasterDataset::Create(path, dem,
                                                geo::SpatialReference::FromWkt(system).Wkt());
        if (!MapLayer("RawDEM"))
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Raster, "RawDEM",
                platform::host::DataSource{(Folder() / "input").string(), "RawDEM", "GeoTIFF"}));
    }

    /// A line class of the store (replacing one of that name) with NerinID and Name, shown as a
    /// map layer of its name.
    void AddLines(const std::string& name, bool hasZ,
                  const std::vector<std::pair<std::vector<geo::Path>, Variant>>& lines)
    {
        auto workspace = gdb::Workspace::Create(store);
        if (workspace->Exists(name))
            workspace->DeleteDataset(name);
        auto features = workspace->CreateFeatureClass(
            name,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polyline, hasZ, false, reference),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer),
                         gdb::Field::Make("Name", gdb::FieldType::String, 20)}));
        int n = 0;
        for (const auto& [parts, id] : lines) {
            auto feature = features->CreateFeature();
            geo::Geometry line = geo::Geometry::MakePolyline(parts);
            line.SetZAware(hasZ);
            line.SetSpatialReference(reference);
            feature->SetShape(line);
            feature->SetValue("NerinID", id);
            feature->SetValue("Name", Variant("line " + std::to_string(++n)));
            feature->Store();
        }
        if (!MapLayer(name))
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{workspace->PathName(), name,
                                           gdb::FormatName(workspace->Kind())}));
    }

    geo::Point Centre(std::int64_t r, std::int64_t c) const
    {
        return {kX0 + (double(c) + 0.5) * kCell, kY0 - (double(r) + 0.5) * kCell};
    }
    std::pair<std::int64_t, std::int64_t> CellOf(const geo::Point& p) const
    {
        return {std::int64_t(std::floor((kY0 - p.y) / kCell)),
                std::int64_t(std::floor((p.x - kX0) / kCell))};
    }

    /// The features of an output by the text of its link field.
    std::map<std::string, std::vector<std::shared_ptr<gdb::Row>>> Outputs(const std::string& layer,
                                                                          const std::string& link)
    {
        std::map<std::string, std::vector<std::shared_ptr<gdb::Row>>> found;
        auto cursor = ClassOfLayer(layer)->Search();
        while (auto row = cursor->NextRow())
            found[row->Value(link).IsNull() ? "" : row->Value(link).ToString()].push_back(row);
        return found;
    }

    /// The red, green and blue markers on the map, in order.
    std::vector<std::pair<std::string, geo::Point>> Markers()
    {
        std::vector<std::pair<std::string, geo::Point>> found;
        for (const auto& element : app().Document()->FocusMap()->Graphics().Elements()) {
            if (element->name != "pnt")
                continue;
            const auto& c = element->symbol->color;
            const std::string colour = c.red == 255 ? "red" : c.green == 255 ? "green" : "blue";
            found.emplace_back(colour, geo::Point{element->points[0].x, element->points[0].y});
        }
        return found;
    }

    std::string store;
};

TEST_F(Line3D, OneSamplePerCellCrossedWithZInMetres)
{
    struct Case {
        const char* system;
        double zMetres;
        std::string note; ///< of every line
    };
    const Case cases[] = {
        {"EPSG:32613+5703", 1.0, ""},
        {"EPSG:32613+6360", 0.3048006096012192, ""},
        {"EPSG:32613", 1.0, "Z-unit is not set: XY coordinate is used as Z-unit "},
    };
    // Across row 2 from the centre of column 1 to that of column 9; down column 4 from row 1
    // to row 6; and in two parts, the second starting where the first ends.
    const std::vector<std::pair<std::vector<geo::Path>, Variant>> lines = {
        {{{Centre(2, 1), Centre(2, 9)}}, Variant(11)},
        {{{Centre(1, 4), Centre(6, 4)}}, Variant(12)},
        {{{Centre(5, 1), Centre(5, 4)}, {Centre(5, 4), Centre(5, 8)}}, Variant(13)}};
    const std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> cells = {
        {"11", {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}}},
        {"12", {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}},
        // the second part's from-point is not added again: each cell once
        {"13", {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        AddDem(c.system);
        AddLines("Line2D", false, lines);
        Run("clsConstruct3DLine");
        std::vector<std::string> expected{kConstructed};
        if (!c.note.empty())
            expected.insert(expected.begin(), "NerinID 11 " + c.note + "\r\nNerinID 12 " + c.note +
                                                  "\r\nNerinID 13 " + c.note);
        ASSERT_EQ(Messages(), expected);
        const auto made = Outputs("Line3D", "Line2DID");
        ASSERT_EQ(made.size(), 3u);
        for (const auto& [id, want] : cells) {
            SCOPED_TRACE("Line2DID " + id);
            ASSERT_EQ(made.at(id).size(), 1u);
            const auto& row = made.at(id).front();
            const geo::Geometry shape = row->Shape();
            EXPECT_TRUE(shape.HasZ());
            ASSERT_EQ(shape.PartCount(), 1u);
            const auto vertices = shape.Points();
            ASSERT_EQ(vertices.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(CellOf(vertices[i]), want[i]) << i;
                EXPECT_NEAR(vertices[i].z, Value(want[i].first, want[i].second) * c.zMetres, 1e-9)
                    << i;
            }
            EXPECT_EQ(row->Value("Name").ToString(), "line " + id.substr(1));
        }
    }
}

TEST_F(Line3D, NoDataIsBridgedFromTheNearestValidCellMarkedAndNoted)
{
    // The from-cell of line 21, an inner cell of line 22 and the outlet cell of line 23 hold
    // NoData; line 24 lies wholly on NoData and gets no 3D line.
    AddDem("EPSG:32613+5703", {{1, 1}, {3, 5}, {5, 8}, {7, 2}, {7, 3}});
    AddLines("Line2D", false,
             {{{{Centre(1, 1), Centre(1, 6)}}, Variant(21)},
              {{{Centre(3, 2), Centre(3, 8)}}, Variant(22)},
              {{{Centre(5, 3), Centre(5, 8)}}, Variant(23)},
              {{{Centre(7, 2), Centre(7, 3)}}, Variant(24)}});
    Run("clsConstruct3DLine");
    ASSERT_EQ(Messages(),
              (std::vector<std::string>{
                  "NerinID 21 Null elevation value found for the From Point (blue). Elevation "
                  "from the next downstream point was used (green).\r\n"
                  "NerinID 22 Null elevation value found along the line. Elevation from the "
                  "nearest valid point along the line was used at the corresponding red point.\r\n"
                  "NerinID 23 Null elevation value found for the To Point (blue). Elevation from "
                  "the next upstream point was used (green).\r\n"
                  "NerinID 24 No valid elevation was found along the line.",
                  kConstructed}));
    const auto made = Outputs("Line3D", "Line2DID");
    EXPECT_EQ(made.count("24"), 0u);
    const auto z = [&](const std::string& id, std::size_t i) {
        return made.at(id).front()->Shape().Points().at(i).z;
    };
    // Half a cell downstream of the from-point lies the next cell; half a cell upstream of the
    // outlet the cell before it; the inner cell takes a neighbour half a cell away.
    EXPECT_DOUBLE_EQ(z("21", 0), Value(1, 2));
    EXPECT_DOUBLE_EQ(z("23", 5), Value(5, 7));
    const double inner = z("22", 3);
    EXPECT_TRUE(inner == Value(3, 4) || inner == Value(3, 6)) << inner;
    const auto markers = Markers();
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers[0].first, "green");
    EXPECT_EQ(CellOf(markers[0].second), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    EXPECT_EQ(markers[1].first, "blue");
    EXPECT_EQ(CellOf(markers[1].second), (std::pair<std::int64_t, std::int64_t>{1, 1}));
    EXPECT_EQ(markers[2].first, "red");
    EXPECT_EQ(CellOf(markers[2].second), (std::pair<std::int64_t, std::int64_t>{3, 5}));
    EXPECT_EQ(markers[3].first, "green");
    EXPECT_EQ(CellOf(markers[3].second), (std::pair<std::int64_t, std::int64_t>{5, 7}));
    EXPECT_EQ(markers[4].first, "blue");
    EXPECT_EQ(CellOf(markers[4].second), (std::pair<std::int64_t, std::int64_t>{5, 8}));
}

TEST_F(Line3D, RerunsReplaceTheirLinesNullIdentifiersAppendAndEscKeepsEverything)
{
    AddDem("EPSG:32613+5703");
    AddLines("Line2D", false,
             {{{{Centre(2, 1), Centre(2, 9)}}, Variant(11)},
              {{{Centre(4, 1), Centre(4, 9)}}, Variant::Null()},
              {{{Centre(6, 1), Centre(6, 9)}}, Variant(13)}});
    MapLayer("Line2D")->SetSelection({1, 2});
    for (int run = 0; run < 2; ++run) {
        Run("clsConstruct3DLine");
        ASSERT_EQ(Messages(), std::vector<std::string>{kConstructed});
    }
    EXPECT_EQ(MapLayer("Line2D")->Selection(), (std::vector<std::int64_t>{1, 2}));
    auto made = Outputs("Line3D", "Line2DID");
    EXPECT_EQ(made.at("11").size(), 1u);
    EXPECT_EQ(made.at("").size(), 2u);
    EXPECT_EQ(made.count("13"), 0u);

    // Esc at the second line: the first line's replacement is undone with the rest.
    MapLayer("Line2D")->SetSelection({});
    const auto before = ClassOfLayer("Line3D")->RowCount();
    app().GetCancelTracker().ScheduleEscape(1);
    Run("clsConstruct3DLine");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(ClassOfLayer("Line3D")->RowCount(), before);
    EXPECT_EQ(Outputs("Line3D", "Line2DID").at("11").front()->OID(), made.at("11").front()->OID());
}

TEST_F(Line3D, SmoothedProfilesNeverRiseAndKeepTheInputsVertices)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> step(-8.0, 6.0), jump(5.0, 40.0);
    std::vector<std::pair<std::vector<geo::Path>, Variant>> lines;
    for (int i = 0; i < 25; ++i) {
        geo::Path path;
        double z = 500.0, x = kX0;
        for (int k = 0; k < 40; ++k) {
            path.push_back({x, kY0 - 100.0 - 10.0 * i, z});
            x += jump(random);
            z += step(random);
        }
        lines.push_back({{path}, Variant(100 + i)});
    }
    // A line whose last vertices rise above every earlier level ends flat at the level before
    // the rise; a line that never rises is copied unchanged.
    lines.push_back(
        {{{{kX0, kY0, 50}, {kX0 + 10, kY0, 40}, {kX0 + 20, kY0, 60}, {kX0 + 30, kY0, 70}}},
         Variant(200)});
    lines.push_back({{{{kX0, kY0, 50}, {kX0 + 10, kY0, 40}, {kX0 + 20, kY0, 40}}}, Variant(201)});
    AddLines("Line3D", true, lines);
    Run("clsSmooth3DLine");
    ASSERT_EQ(Messages(), std::vector<std::string>{kSmoothed});
    const auto made = Outputs("SmoothLine3D", "Line3DID");
    ASSERT_EQ(made.size(), lines.size());
    for (const auto& [parts, id] : lines) {
        SCOPED_TRACE("Line3DID " + id.ToString());
        const auto& rows = made.at(id.ToString());
        ASSERT_EQ(rows.size(), 1u);
        const auto out = rows.front()->Shape().Points();
        const auto& in = parts.front();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front().z, in.front().z);
        std::size_t at = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (k > 0) {
                EXPECT_LE(out[k].z, out[k - 1].z + 1e-9) << k;
            }
            while (at < in.size() && !(in[at].x == out[k].x && in[at].y == out[k].y))
                ++at;
            ASSERT_LT(at, in.size()) << "vertex " << k << " is not a later input vertex";
            ++at;
        }
    }
    const auto zOf = [&](const std::string& id) {
        std::vector<double> z;
        for (const auto& p : made.at(id).front()->Shape().Points())
            z.push_back(p.z);
        return z;
    };
    EXPECT_EQ(zOf("200"), (std::vector<double>{50, 40, 40, 40}));
    EXPECT_EQ(zOf("201"), (std::vector<double>{50, 40, 40}));
}

} // namespace
} // namespace tools::watershed
