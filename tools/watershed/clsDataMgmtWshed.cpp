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
    // The kind of every tag goes with the request: the configuration the library ships defines
    // none of them, and a grid tag left to the default kind would list feature layers only.
    request.layerTypes = "1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    request.shapeTypes = "7,7,7,7,4,3,4,3,3,1,1,4,1,4,4,1,3,3,3,3,3,1";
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
