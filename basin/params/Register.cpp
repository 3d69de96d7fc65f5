/*
 * Fills a component registry with the parameter engine's classes, all under the one library name
 * from modConst, then passes the same registry on for the operations and commands.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/UnitConvertor.h"
#include "basin/params/WshParam.h"
#include "basin/params/modConst.h"
#include "basin/params/operations/QRFLFSlopeOP.h"
#include "platform/com/ComponentRegistry.h"

namespace basin::params
{

// Declared here rather than through a header, so a changed signature shows up only when linking.
void RegisterOperations(platform::com::ComponentRegistry& registry);
void RegisterCommands(platform::com::ComponentRegistry& registry);

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    const auto library = modConst::kLibraryName;
    registry.Add<WshParam>(library, "WshParam");
    registry.Add<clsIWshParamOp>(library, "IWshParamOp");
    registry.Add<ExtractParams>(library, "ExtractParams");
    registry.Add<UnitConvertor>(library, "UnitConvertor");
    registry.Add<QRFLFSlopeOP>(library, "QRFLFSlopeOP");
    RegisterOperations(registry);
    RegisterCommands(registry);
}

} // namespace basin::params
