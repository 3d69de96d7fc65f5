// The terrain-preprocessing commands of Quellith9, by ProgID.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/shell/modConst.h"
#include "tools/terrain/clsAdjointLongestFP.h"
#include "tools/terrain/clsAggregatedWatershed.h"
#include "tools/terrain/clsBuildWalls.h"
#include "tools/terrain/clsCatchmentLongestFp.h"
#include "tools/terrain/clsDEMAgree.h"
#include "tools/terrain/clsDataMgmtTerrain.h"
#include "tools/terrain/clsDrainagePoint.h"
#include "tools/terrain/clsFillSinks.h"
#include "tools/terrain/clsFlowAccumulation.h"
#include "tools/terrain/clsFlowDirection.h"
#include "tools/terrain/clsSlope.h"
#include "tools/terrain/clsSlopeGE30.h"
#include "tools/terrain/clsSlopeGE30N.h"
#include "tools/terrain/clsStreamDefinition.h"
#include "tools/terrain/clsStreamSegmentation.h"
#include "tools/terrain/clsStreamSegmentlinePro.h"
#include "tools/terrain/clsWatershedDelineation.h"
#include "tools/terrain/clsWatershedPolyPro.h"
#include "tools/terrain/clsWeightFac.h"

namespace tools::terrain
{

// Binds each command class of the terrain tools to the text name it is registered under, all in
// the caller's registry and under one library name. The class is a template argument and the name
// a separate string, so the compiler catches a misspelt class but not a string that differs from
// it. A new command needs both its header above and a line here.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    // Taken once, so that no command can end up under a different library name from its
    // neighbours.
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsDataMgmtTerrain>(registry, library, "clsDataMgmtTerrain");
    AddCommand<clsDEMAgree>(registry, library, "clsDEMAgree");
    AddCommand<clsBuildWalls>(registry, library, "clsBuildWalls");
    AddCommand<clsFillSinks>(registry, library, "clsFillSinks");
    AddCommand<clsFlowDirection>(registry, library, "clsFlowDirection");
    AddCommand<clsFlowAccumulation>(registry, library, "clsFlowAccumulation");
    AddCommand<clsWeightFac>(registry, library, "clsWeightFac");
    AddCommand<clsStreamDefinition>(registry, library, "clsStreamDefinition");
    AddCommand<clsStreamSegmentation>(registry, library, "clsStreamSegmentation");
    AddCommand<clsWatershedDelineation>(registry, library, "clsWatershedDelineation");
    AddCommand<clsWatershedPolyPro>(registry, library, "clsWatershedPolyPro");
    AddCommand<clsStreamSegmentlinePro>(registry, library, "clsStreamSegmentlinePro");
    AddCommand<clsAggregatedWatershed>(registry, library, "clsAggregatedWatershed");
    AddCommand<clsDrainagePoint>(registry, library, "clsDrainagePoint");
    // The spelling differs in case from the next entry: Fp here, FP there. Each string repeats its
    // own class exactly.
    AddCommand<clsCatchmentLongestFp>(registry, library, "clsCatchmentLongestFp");
    AddCommand<clsAdjointLongestFP>(registry, library, "clsAdjointLongestFP");
    // Its output WshSlope, in percent, is the input of clsSlopeGE30.
    AddCommand<clsSlope>(registry, library, "clsSlope");
    // Strictly above 30: a cell of 30.0 gives 0, 30.0001 gives 1. A WshSlope grid whose unit is
    // degrees is refused.
    AddCommand<clsSlopeGE30>(registry, library, "clsSlopeGE30");
    // Reads RawDEM for the aspect and WshSlopeGE30 for the steep cells, so it runs after
    // clsSlopeGE30. Aspects are cut to whole degrees: 60.9 still counts as north, 61.3 gives 0.
    AddCommand<clsSlopeGE30N>(registry, library, "clsSlopeGE30N");
}

} // namespace tools::terrain
