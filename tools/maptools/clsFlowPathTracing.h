#pragma once

#include "tools/maptools/MapTool.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::raster
{
class RasterDataset;
}

namespace tools::maptools
{

/// Flow Path Tracing: a left press on the map marks a point; on release the path the flow takes
/// downstream from the point's cell over the flow-direction grid is drawn as a red line with a
/// small black circle at its start. Nothing is stored: the two graphics stay in the map until
/// the user removes them.
class clsFlowPathtracing final : public MapTool
{
  public:
    clsFlowPathtracing();
    ~clsFlowPathtracing() override;

    std::string Caption() override { return "Flow Path Tracing"; }
    std::string Message() override
    {
        return "Downstream flow path tracing from user specified point";
    }
    std::string Name() override { return "FlowpathTracing"; }
    std::string Tooltip() override { return "Flow Path Tracing"; }
    std::int32_t HelpContextID() override { return 71; }

    /// Activation: refuses the page layout, else sends the layer request.
    void OnClick() override;
    void OnMouseMove(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    void OnMouseUp(std::int32_t button, std::int32_t shift, std::int32_t x,
                   std::int32_t y) override;

  protected:
    std::string FunctionName() override { return "FlowpathTracing"; }
    void OnCreated() override { m_unresolved = true; }

  private:
    void FlowPathTracingWp();
    std::int32_t FlowPathTracingWk(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title);
    /// Traces from the pressed point and draws the path and its start.
    void TraceAndDraw();

    bool m_unresolved = true;
    std::optional<platform::geometry::Point> m_point;
    std::unique_ptr<platform::raster::RasterDataset> m_flowDir;
};

} // namespace tools::maptools
