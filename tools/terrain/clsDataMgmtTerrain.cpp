#include "tools/terrain/clsDataMgmtTerrain.h"

namespace tools::terrain
{

namespace
{

// The same entry once per role of the terrain chain, without blanks.
std::string EveryRole(const char* entry)
{
    std::string list = entry;
    for (int i = 1; i < 26; ++i)
        list += std::string(",") + entry;
    return list;
}

} // namespace

LayerRequest clsDataMgmtTerrain::Request() const
{
    LayerRequest request;
    request.tags = "RawDEM,AgreeStream,AgreeDEM,DEM,ExtWallPoly,IntWallFeature,BreachLine,"
                   "WalledDEM,SinkPoly,NerinDEM,FlowDirGrid,FlowAccGrid,StreamGrid,LinkGrid,"
                   "CatchmentGrid,Catchment,DrainageLine,AdjointCatchment,DrainagePoint,"
                   "LongestFlowPathCat,LongestFlowPathAdjCat,WshSlope,WshSlopeGE30,WshSlopeGE30N,"
                   "WeightGrid,WeightedFac";
    // The kind of every role goes with the request: the configuration the library ships defines
    // none of them, and a grid role left to the default kind would list feature layers only.
    request.layerTypes = "1,0,1,1,0,0,0,1,0,1,1,1,1,1,1,0,0,0,0,0,0,1,1,1,1,1";
    request.shapeTypes = "7,3,7,7,4,7,3,7,4,7,7,7,7,7,7,4,3,4,1,3,3,7,7,7,7,7";
    request.inputs = EveryRole("1");
    request.creation = EveryRole("0");
    request.allowNull = EveryRole("True");
    return request;
}

DriverTexts clsDataMgmtTerrain::Texts() const
{
    // The request's title differs from the caption; a bound request says nothing.
    return {"Data Management", "DataMgmtWp", "", ""};
}

} // namespace tools::terrain
