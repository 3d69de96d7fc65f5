#pragma once

#include "tools/maptools/MapTool.h"
#include "tools/maptools/frmBatchPointGeneration.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace tools::maptools
{

/// Batch Point Generation: each left click on the map stores the point, with the name, the
/// description and the BatchDone and SnapOn switches the user gives, as a new feature of the
/// BatchPoint class, which the batch delineations read later.
class clsBatchPointGeneration final : public MapTool
{
  public:
    std::string Caption() override { return "Batch Point Generation"; }
    std::string Message() override { return "Store a point in a batch point feature class"; }
    std::string Name() override { return "BatchPointGeneration"; }
    std::string Tooltip() override { return "Batch Point Generation"; }
    std::int32_t HelpContextID() override { return 29; }

    /// Activation: refuses the page layout, reminds of an unsaved document.
    void OnClick() override;
    void OnMouseMove(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;

  protected:
    std::string FunctionName() override { return "BatchPointGeneration"; }
    void OnCreated() override { m_unresolved = true; }

  private:
    void BatchPointGenerationWp();
    std::int32_t BatchPointGenerationWk(framework::QvProgWorkMgr& manager,
                                        const std::shared_ptr<framework::QvLayers>& layers,
                                        const std::string& title);

    std::shared_ptr<framework::QvLayers> m_layers;
    bool m_unresolved = true;
    platform::geometry::Point m_point;
    frmBatchPointGeneration m_form;
};

} // namespace tools::maptools
