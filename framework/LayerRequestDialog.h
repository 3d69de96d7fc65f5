#pragma once

#include "framework/ILayerRequestDialog.h"

namespace framework
{
class QvProgWorkMgr;
}

namespace framework
{

/// The user steps of the framework's layer request: the "Select Layers" dialog (frmInputs) or
/// the tool's own layer form (an ILayerForm), driven by a new input processor, and the output
/// managers that create a missing output whose rule allows it without asking.
class LayerRequestDialog final : public ILayerRequestDialog
{
  public:
    bool ShowLayerForm(QvProgWorkMgr& manager, QvLayers& resolved, common::dCollection& dParams,
                       const platform::com::ObjectPtr& userForm, std::string& errorText) override;
    std::int16_t CreateMissingOutput(QvProgWorkMgr& manager, QvLayer& output,
                                     std::shared_ptr<platform::gdb::Workspace>& workspace,
                                     const std::shared_ptr<platform::gdb::Workspace>& schema,
                                     std::string& sMsg) override;
};

/// Plugs the framework's own dialogs into a manager: the "Select Layers" dialog for its layer
/// requests and the "Set Workspace" dialog for its target-location check. Every manager is made
/// with them, so that a real run, headless or in the window, asks the user what it must.
void PlugInFrameworkDialogs(QvProgWorkMgr& manager);

} // namespace framework
