#include "tools/watershed/clsDataMgmtWshed.h"

#include <string>

namespace tools::watershed
{

namespace
{

constexpr const char* kTags =
    "RawDEM,FlowDirGrid,FlowAccGrid,StreamGrid,Catchment,DrainageLine,AdjointCatchment,"
    "LongestFlowPathCat,LongestFlowPathAdjCat,BatchPoint,WatershedPoint,Watershed,"
    "SubwatershedPoint,Subwatershed,DrainageArea,Centroid,LongestFlowPath,Line2D,Line3D,"
    "SmoothLine3D,LongestFlowPath3D,Slp1085Point";
constexpr int kTagCount = 22;

// The same entry once per tag.
std::string Each(const std::string& entry)
{
    std::string list;
    for (int i = 0; i < kTagCount; ++i)
        list += (i ? "," : "") + entry;
    return list;
}

} // namespace

shell::LayerRequest clsDataMgmtWshed::Request() const
{
    shell::LayerRequest request;
    request.tags = kTags;
    request.inputs = Each("1");
    request.creation = Each("0");
    request.allowNull = Each("True");
    return request;
}

shell::DriverTexts clsDataMgmtWshed::Texts() const
{
    return {"Data Management", "WshedDataMWp", "", ""};
}

} // namespace tools::watershed
