/*
 * Fills a component registry with the framework's classes, each under the library name plus a
 * class name, so a host can create them by text. The exported C function takes the registry as a
 * pointer and hands it to RegisterComponents, which adds the framework's own classes and then
 * passes the same registry to RegisterManagerComponents.
 */
#include "framework/Register.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsSup.h"
#include "framework/QvXmlMgr.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"

namespace framework
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    // The quoted name is what callers look up, as in "Corelane9.QvError", so changing it breaks
    // them even if the class stays.
    registry.Add<common::QvError>(kLibraryName, "QvError");
    registry.Add<common::dCollection>(kLibraryName, "dCollection");
    registry.Add<QvFields>(kLibraryName, "QvFields");
    registry.Add<QvField>(kLibraryName, "QvField");
    registry.Add<QvLayers>(kLibraryName, "QvLayers");
    registry.Add<QvXmlMgr>(kLibraryName, "QvXmlMgr");
    registry.Add<TrnField>(kLibraryName, "TrnField");
    registry.Add<TrnFields>(kLibraryName, "TrnFields");
    registry.Add<QvLayer>(kLibraryName, "QvLayer");
    registry.Add<QvUtilsSup>(kLibraryName, "QvUtilsSup");
    RegisterManagerComponents(registry);
}

} // namespace framework

extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    // A null registry makes the call do nothing.
    if (registry)
        framework::RegisterComponents(*registry);
}
