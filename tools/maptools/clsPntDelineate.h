#pragma once

#include "tools/maptools/MapTool.h"
#include "tools/maptools/frmPntDelineation.h"
#include "tools/maptools/frmSnapPoint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::geometry
{
class Geometry;
}
namespace platform::host
{
struct GraphicElement;
}

namespace tools::maptools
{

/// Point Delineation: a left click on the map delineates the watershed that drains to the point
/// (snapped to the stream grid when the user wishes), confined to the point's catchment and
/// joined with its adjoint catchment, and stores it in Watershed with its outlet in
/// WatershedPoint, in one edit session.
class clsPntDelineate final : public MapTool
{
  public:
    std::string Caption() override { return "Point Delineation"; }
    std::string Message() override
    {
        return "Watershed delineation for an interactively defined point";
    }
    std::string Name() override { return "PointDelineation"; }
    std::string Tooltip() override { return "Point Delineation"; }
    std::int32_t HelpContextID() override { return 30; }

    /// Activation: refuses the page layout, reminds of an unsaved document.
    void OnClick() override;
    void OnMouseMove(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;

    /// A polygon element: a simple line outline (style, width, colour) around a simple fill
    /// (style, colour); nothing after "Failed in calling CreatePolygonElement:<description>".
    std::shared_ptr<platform::host::GraphicElement>
    CreatePolygonElement(const platform::geometry::Geometry& ppolygon, std::int32_t lOutLineStyle,
                         double lOutLineWidth, std::int32_t pColorOutLine, std::int32_t lFillStyle,
                         std::int32_t pColorFill);

  protected:
    std::string FunctionName() override { return "PointDelineation"; }
    void OnCreated() override;

  private:
    /// The configured snap tolerance in cells (5 when empty or not a number).
    double ConfiguredSnapCells();
    void PointDelineationWp();
    std::int32_t PointDelineationWk(framework::QvProgWorkMgr& manager,
                                    const std::shared_ptr<framework::QvLayers>& layers,
                                    const std::string& title);

    std::shared_ptr<framework::QvLayers> m_layers;
    bool m_unresolved = true;
    double m_snapCells = 5;
    bool m_snap = false;
    std::int16_t m_onStream = 0;
    platform::geometry::Point m_point;
    frmSnapPoint m_snapForm;
    frmPntDelineation m_nameForm;
};

} // namespace tools::maptools
