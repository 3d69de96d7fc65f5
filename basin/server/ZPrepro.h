#pragma once

#include "basin/server/PreproCommand.h"
#include "platform/geometry/Geometry.h"

#include <optional>

namespace platform::raster
{
class RasterDataset;
}
namespace platform::host
{
class Map;
struct Color;
} // namespace platform::host

namespace basin::server
{

/// The shape of the 3D preparation commands: each feature of the input (its selection or all)
/// goes to the cataloging unit (CUPolygon) that its query geometry meets, is draped on that
/// unit's own DEM (RawDEM in the unit's folder of the global data path) and written to the
/// output with the identifier of its source. Problems of single features become entries of
/// one report shown at the end; the run goes on. The outputs are written in one edit, so a
/// failed or cancelled run keeps none of them.
class ZPreproCommand : public PreproCommand
{
  public:
    std::string K_FUNCTIONNAME;

    /// Whether two points lie in the same cell of a grid whose upper-left corner is
    /// (dXMin, dYMax): the truncated |x - dXMin| / cell and |y - dYMax| / cell agree.
    static bool CheckSameCell(double dXMin, double dYMax, const platform::geometry::Point& pPoint1,
                              const platform::geometry::Point& pPoint2, double dCellSize);

  protected:
    struct Roles {
        const char* input;       ///< "Line2D"
        const char* output;      ///< "Line3D"
        const char* outputField; ///< "LINE2DID"
        const char* feature;     ///< "line" in the status texts
        const char* workerTitle; ///< "PreprocessZLineWk"
        const char* reportTitle;
        const char* noUnitFirst; ///< the end of the first "polygon not found" entry
        const char* statusStart; ///< "Generating Z lines."
        const char* statusEnd;   ///< after "Processing line <n> of <count>"
    };
    virtual Roles RoleNames() const = 0;
    /// The geometry the unit is searched with.
    virtual platform::geometry::Geometry
    QueryGeometry(const platform::geometry::Geometry& shape) = 0;
    /// The 3D shape on the DEM; false with its message when there is none.
    virtual bool Drape(const platform::geometry::Geometry& shape,
                       const platform::raster::RasterDataset& dem,
                       platform::geometry::Geometry& draped, std::string& message) = 0;

    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers) override;

    /// A marker of the run on the focus map (size 6, circle, named "pnt", kept with the others).
    void Mark(const platform::geometry::Point& point, const platform::host::Color& colour);
    /// The cell value under a point: nothing outside the DEM, NoData as nothing in value.
    struct Elevation {
        bool inside = false;
        std::optional<double> value;
    };
    static Elevation ElevationAt(const platform::raster::RasterDataset& dem,
                                 const platform::geometry::Point& point);
};

} // namespace basin::server
