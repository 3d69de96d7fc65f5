#include "tools/network/clsDataMgmtNet.h"

#include "tools/shell/modConst.h"

namespace tools::network
{

terrain::LayerRequest clsDataMgmtNet::Request() const
{
    terrain::LayerRequest request;
    for (std::string_view tag : shell::modConst::kDataMgmtNetTags) {
        const bool first = request.tags.empty();
        request.tags += (first ? "" : ",") + std::string(tag);
        request.inputs += first ? "1" : ",1";
        request.creation += first ? "0" : ",0";
        request.allowNull += first ? "True" : ",True";
    }
    return request;
}

terrain::DriverTexts clsDataMgmtNet::Texts() const
{
    return {"Data Management", "DataMgmtWp", "", ""};
}

} // namespace tools::network
