/*
 * Supplies the form that the flow direction command asks for.
 */
#include "tools/network/clsSetFlowDir.h"

#include "tools/network/frmSetFlowDir.h"

namespace tools::network
{

std::unique_ptr<NetworkLayerForm> clsSetFlowDir::MakeForm()
{
    return std::make_unique<frmSetFlowDir>();
}

} // namespace tools::network
