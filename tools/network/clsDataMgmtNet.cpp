/*
 * Builds the layer request of a command that has no worker of its own.
 */
#include "tools/network/clsDataMgmtNet.h"

#include "tools/shell/modConst.h"

namespace tools::network
{

shell::LayerRequest clsDataMgmtNet::Request() const
{
    shell::LayerRequest request;
    for (std::string_view tag : shell::modConst::kDataMgmtNetTags) {
        // Tags A and B would give "A,B", "1,1", "0,0" and "True,True": entry n of each list
        // describes tag n.
        const bool first = request.tags.empty();
        request.tags += (first ? "" : ",") + std::string(tag);
        request.inputs += first ? "1" : ",1";
        request.creation += first ? "0" : ",0";
        request.allowNull += first ? "True" : ",True";
    }
    return request;
}

shell::DriverTexts clsDataMgmtNet::Texts() const
{
    return {"Data Management", "DataMgmtWp", "", ""};
}

} // namespace tools::network
