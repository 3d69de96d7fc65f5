#pragma once

#include "platform/geometry/Point.h"
#include "tools/maptools/MapTool.h"
#include "tools/maptools/frmRelateFeats.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gdb
{
class Row;
}
namespace platform::host
{
class Layer;
}

namespace tools::maptools
{

/// Assign Related Identifier: the user sets up a target layer and field and a source layer and
/// field, then a left click picks the target feature (the target layer's selection) and a right
/// click picks the source feature and offers "Assign Attribute" (clsRelateAssignAttribute) on
/// the shortcut menu "RelateTool", which copies the source's value into the target's field. The
/// picks live in the library's relate state (MapToolsContext).
class clsRelateTool final : public MapTool
{
  public:
    std::string Caption() override { return "Assign Related Identifier"; }
    std::string Message() override
    {
        return "Left click to select target feature, right click to select source feature and "
               "relate";
    }
    std::string Name() override { return "Assign Related Identifier"; }
    std::string Tooltip() override { return "Assign Related Identifier"; }
    std::int32_t HelpContextID() override { return 56; }

    /// Keeps the application, also as the library's host application.
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    /// Activation: refuses the page layout, then the setup.
    void OnClick() override;
    /// The relate state is emptied and the target selection cleared; the layers stay chosen.
    bool Deactivate() override;
    void OnKeyUp(std::int32_t keyCode, std::int32_t shift) override;
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;
    bool OnContextMenu(std::int32_t x, std::int32_t y) override;

  protected:
    std::string FunctionName() override { return "AssignRelatedIdentifier"; }

  private:
    void Reset();
    void Setup();
    /// Empties the relate state and clears the target layer's selection.
    void ClearPicks();
    void ClearTargetSelection();
    void Deactivated();
    /// The feature of the layer a click at the mouse position picks, within the document's
    /// search tolerance; nothing when none lies within it.
    std::shared_ptr<platform::gdb::Row> Picked(const platform::host::Layer& layer,
                                               const platform::geometry::Point& point) const;

    std::shared_ptr<platform::host::Layer> m_targetLayer;
    std::shared_ptr<platform::host::Layer> m_sourceLayer;
    std::unique_ptr<frmRelateFeats> m_form;
};

} // namespace tools::maptools
