#pragma once

#include "tools/maptools/MapTool.h"
#include "tools/maptools/frmPntDelineation.h"
#include "tools/maptools/frmSnapPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvFields;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::geometry
{
class Geometry;
class SpatialReference;
} // namespace platform::geometry

namespace tools::maptools
{

/// Global Point Delineation: a left click on the map delineates the watershed of the point
/// inside its cataloguing unit, from the unit's own grids and catchments, joins it with the
/// polygons of the units upstream of it on the unit network, and stores the result in
/// GlobalWatershed (the local part too when units were joined) with its outlet in
/// GlobalWatershedPoint, in one edit session.
class clsGlobalDelineation final : public MapTool
{
  public:
    std::string Caption() override { return "Global Point Delineation"; }
    std::string Message() override
    {
        return "Global watershed delineation for an interactively defined point";
    }
    std::string Name() override { return "GlobalPointDelineation"; }
    std::string Tooltip() override { return "Global Point Delineation"; }
    std::int32_t HelpContextID() override { return 77; }

    /// Activation: the save reminder, the page layout refused, the configuration read and the
    /// watershed parameters chosen.
    void OnClick() override;
    void OnMouseMove(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;

    /// Keeps, of a polygon of several rings, only those whose rounded perimeter is the largest
    /// (platform::geometry::KeepLongestRings); the polygon is changed in place and returned.
    platform::geometry::Geometry& polygonCleanUp(platform::geometry::Geometry& polygon);

    /// The global watershed of a local part and the polygons of its upstream units: their
    /// union simplified on a grid 250 times coarser than the reference's resolution, cleaned
    /// by polygonCleanUp and simplified again.
    static platform::geometry::Geometry
    JoinedWatershed(const std::vector<platform::geometry::Geometry>& parts,
                    const platform::geometry::SpatialReference* reference);

  protected:
    std::string FunctionName() override { return "GlobalPointDelineation"; }
    void OnCreated() override;

  private:
    struct Run;

    void ReadConfiguration();
    void GlobalPointDelineationWp();
    std::int32_t GlobalPointDelineationWk(framework::QvProgWorkMgr& manager,
                                          const std::shared_ptr<framework::QvLayers>& layers,
                                          const std::string& title);
    /// The data path, the unit of the point, its data, the snap decision and the local
    /// watershed; false when the point lies outside the unit's grid (told, nothing to do).
    bool DelineateLocal(Run& run);
    /// The edit operation: the local part, the upstream units, the global feature and its
    /// outlet, named by the user.
    void StoreFeatures(Run& run);
    void ComputeParameters(Run& run);

    std::shared_ptr<framework::QvLayers> m_layers;
    std::shared_ptr<framework::QvFields> m_chosen;
    bool m_unresolved = true;
    bool m_dataPathSuspect = false;
    double m_snapCells = 6;
    double m_searchCells = 0.5;
    std::string m_dataPath;
    std::string m_flowDirGrid, m_streamGrid, m_catchment, m_adjointCatchment, m_networkName,
        m_relationshipName;
    bool m_snap = false;
    std::int16_t m_onStream = 0;
    std::string m_unitName;
    platform::geometry::Point m_point;
    frmSnapPoint m_snapForm;
    frmPntDelineation m_nameForm;
};

} // namespace tools::maptools
