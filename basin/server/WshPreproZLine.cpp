/*
 * Turns plan lines into lines with heights by sampling an elevation grid along them. The curve
 * method walks each part of a line, takes a height at its vertices and about once per cell between
 * them, and multiplies it by the dataset's Z factor. Points without a height get a borrowed one or
 * 0, and are marked in colour and told in the message. The other methods hand the base command the
 * layers, fields, texts and query point it works with.
 */
#include "basin/server/WshPreproZLine.h"

#include "basin/params/ExtractParams.h"
#include "platform/com/Error.h"
#include "platform/host/Color.h"
#include "platform/raster/RasterDataset.h"

namespace basin::server
{

namespace
{

namespace geo = platform::geometry;

// Red marks a point whose height was set to 0, blue an end that borrowed its height, and green the
// place it was borrowed from.
const platform::host::Color kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

} // namespace

std::vector<std::string> WshPreproZLine::LayerLists()
{
    const std::string tags = "Line2D,CUPolygon,Line3D";
    return {tags, "1,1,0", "0,0,2", "0,0,0", "3,4,3", "1,1,1", "", tags, tags, tags};
}

std::vector<std::string> WshPreproZLine::FieldDefinitions()
{
    return {"CUPolygon, NAME, 1,4, 25, 0, 1, Name, Name, Name",
            "Line2D, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
            "Line3D, Line2DID, 0, 1, 8, 0, 1, Line2DID, Line2DID, Line2DID"};
}

ZPreproCommand::Roles WshPreproZLine::RoleNames() const
{
    // The texts are matched to the roles by position alone, so their order must not change.
    return {"Line2D",
            "Line3D",
            "LINE2DID",
            "line",
            "PreprocessZLineWk",
            "Report - Prepro 3D Lines",
            ".",
            "Generating Z lines.",
            "..."};
}

geo::Geometry WshPreproZLine::QueryGeometry(const geo::Geometry& shape)
{
    // Half of the line's length, not the centre of its extent, so the point lies on the line even
    // where it bends. The bare point carries no spatial reference, which is why the line's is set
    // next.
    auto middle = geo::Geometry::MakePoint(shape.PointAlong(0.5, true));
    middle.SetSpatialReference(shape.GetSpatialReference());
    return middle;
}

// On true, zLine holds the new line and the message may still carry a warning, the last one raised
// if there were several. On false, the message holds the error and zLine is left as it was.
bool WshPreproZLine::CreateZCurve4(const geo::Geometry& line,
                                   const platform::raster::RasterDataset& dem, geo::Geometry& zLine,
                                   std::string& message)
{
    message.clear();
    try {
        double factor = 1;
        params::ExtractParams::GetDatasetZFactor(&dem, factor, &message);
        const double xMin = dem.Geometry().EdgeX(0), yMax = dem.Geometry().EdgeY(0);
        // The cell width serves both as the sampling step and in the same-cell test for X and Y,
        // which presumes square cells.
        const double cell = dem.CellSizeX();
        std::vector<geo::Path> paths;
        for (const auto& part : line.Parts()) {
            if (part.size() < 2)
                continue;
            // A line of this part alone, so that distances along it start at the part's own first
            // vertex.
            const geo::Geometry along = geo::Geometry::MakePolyline({part});
            const double partLength = along.Length();
            geo::Path path;
            // Takes the point by value, so the source vertex keeps its own Z and M. The measure is
            // set to NaN so that none is carried over into the new line.
            const auto add = [&](geo::Point p, double z) {
                p.z = z;
                p.m = std::numeric_limits<double>::quiet_NaN();
                path.push_back(p);
            };
            // An end on NoData takes the value half a cell inwards along the part, else 0.
            const auto end = [&](const geo::Point& vertex, double at, const char* borrowed,
                                 const char* zeroed) {
                const geo::Point inward = along.PointAlong(at);
                const Elevation there = ElevationAt(dem, inward);
                // With the inward point off the DEM there is nothing to borrow, and the end is
                // left out without a message.
                if (!there.inside)
                    return;
                if (there.value) {
                    add(vertex, *there.value * factor);
                    message = borrowed;
                    Mark(inward, kGreen);
                    Mark(vertex, kBlue);
                } else {
                    Mark(vertex, kRed);
                    message = zeroed;
                    add(vertex, 0);
                }
            };
            for (std::size_t i = 0; i + 1 < part.size(); ++i) {
                const geo::Point& s = part[i];
                const geo::Point& e = part[i + 1];
                const double length = s.DistanceTo(e);
                // Only the first segment writes its start. Each later start is the end of the
                // segment before, and writing it again would double the vertex.
                if (i == 0) {
                    const Elevation start = ElevationAt(dem, s);
                    if (start.inside && start.value)
                        add(s, *start.value * factor);
                    else if (start.inside)
                        end(s, cell / 2,
                            "Null elevation value found for the From Point (blue). Elevation "
                            "from the next downstream point was used (green).",
                            "Null elevation value found for FromPoint. Elevation was set to 0 at "
                            "corresponding red point.");
                }
                // Samples lie at half a cell and then one cell apart, short of the end: with cells
                // of 10 and a length of 35 they are at 5, 15 and 25. A segment of zero length
                // never enters the loop, so the division by length below is not reached with 0.
                for (double d = cell / 2; d < length; d += cell) {
                    const geo::Point q{s.x + (e.x - s.x) * d / length,
                                       s.y + (e.y - s.y) * d / length};
                    // A sample in the cell of either vertex would only repeat the height that the
                    // vertex itself stands for.
                    if (CheckSameCell(xMin, yMax, s, q, cell) ||
                        CheckSameCell(xMin, yMax, e, q, cell))
                        continue;
                    // Samples off the DEM are dropped without ending the path, so the points on
                    // either side of such a gap are joined by a straight piece.
                    const Elevation sample = ElevationAt(dem, q);
                    if (!sample.inside)
                        continue;
                    if (sample.value) {
                        add(q, *sample.value * factor);
                    } else {
                        Mark(q, kRed);
                        message = "Null elevation value found along the line. Elevation was set "
                                  "to 0 at corresponding red point.";
                        add(q, 0);
                    }
                }
                const Elevation last = ElevationAt(dem, e);
                // Goes on to the next segment without this vertex; a line that returns to the DEM
                // is picked up again there.
                if (!last.inside)
                    continue;
                if (last.value) {
                    add(e, *last.value * factor);
                } else if (i + 2 < part.size()) {
                    // An inner vertex takes 0 at once; only the two ends of a part borrow. With 4
                    // vertices, segments 0 and 1 end at inner ones and segment 2 at the part's
                    // end.
                    Mark(e, kRed);
                    message = "Null elevation value found for ToPoint. Elevation was set to 0 at "
                              "corresponding red point.";
                    add(e, 0);
                } else {
                    // Measured from the part's start: for a length of 120 and cells of 10 the
                    // height is taken at 115.
                    end(e, partLength - cell / 2,
                        "Null elevation value found for the To Point (blue). Elevation from the "
                        "next upstream point was used (green).",
                        "Null elevation value found for ToPoint. Elevation was set to 0 at "
                        "corresponding red point.");
                }
            }
            // A single point makes no line, so a part that touches the DEM with one vertex only is
            // dropped here.
            if (path.size() >= 2)
                paths.push_back(std::move(path));
        }
        // A line that leaves no path on the DEM is not written: an empty shape would pass
        // for a line.
        if (paths.empty())
            throw platform::Error(platform::errors::kNotFound, "CreateZCurve4",
                                  "The line has no two vertices on " + dem.Name() + ".");
        zLine = geo::Geometry::MakePolyline(std::move(paths));
        zLine.SetZAware(true);
        return true;
    } catch (const std::exception& e) {
        message = std::string("CreateZCurve4 error ") + e.what();
        return false;
    }
}

} // namespace basin::server
