/*
 * Makes the form and settles its field name before handing it over, so the form is never shown
 * without one.
 */
#include "tools/network/clsGetFlowDir.h"

#include "tools/network/frmGetFlowDir.h"

namespace tools::network
{

std::unique_ptr<NetworkLayerForm> clsGetFlowDir::MakeForm()
{
    auto form = std::make_unique<frmGetFlowDir>();
    form->m_sFlowDirField = FunctionParam("FlowDirField");
    if (form->m_sFlowDirField.empty())
        form->m_sFlowDirField = "FlowDir";
    return form;
}

} // namespace tools::network
