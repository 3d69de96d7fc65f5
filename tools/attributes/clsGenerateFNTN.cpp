/*
 * Supplies what the shared request driver needs for this command, namely the request, the texts
 * and the worker. The worker passes on the result code of GenerateFromToNodes, which does the
 * numbering.
 */
#include "tools/attributes/clsGenerateFNTN.h"

#include "platform/host/Application.h"
#include "tools/attributes/LineNodes.h"

namespace tools::attributes
{

shell::LayerRequest clsGenerateFNTN::Request() const
{
    return LineRequest({"Line, FROMNODE, 0, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
                        "Line, TONODE, 0, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE"});
}

shell::DriverTexts clsGenerateFNTN::Texts() const
{
    // The texts are matched by position: title, error source, success, failure. All are strings,
    // so a swapped pair would still compile.
    return {"Generate From/To Node for Lines", "GenerateFNodeTNode",
            "Generating From Node To Node successfully completed!",
            "Error occurred while Generating From Node To Node!"};
}

std::int32_t
clsGenerateFNTN::GenerateFNodeTNodeWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    return GenerateFromToNodes(*Application(), manager, layers, title, true);
}

} // namespace tools::attributes
