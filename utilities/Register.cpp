// The classes of Toolgrove9 by ProgID: the utility menu and its commands. The help command, XML
// To File and Create Overview are on no menu; the host lists them under the category.
#include "utilities/Register.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "utilities/AddNewMap.h"
#include "utilities/CreateIdTables.h"
#include "utilities/QvCreateOverview.h"
#include "utilities/QvListMaps.h"
#include "utilities/QvMergeConfigXML.h"
#include "utilities/QvNerinIDSwitch.h"
#include "utilities/QvUtilityTools.h"
#include "utilities/SetTargetLocations.h"
#include "utilities/XML2File.h"
#include "utilities/XMLEdit.h"
#include "utilities/clsAssignNerinID.h"
#include "utilities/clsHelp.h"
#include "utilities/modConst.h"

namespace utilities
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = modConst::kLibraryName;
    platform::host::AddMenu<QvUtilityTools>(registry, library, "QvUtilityTools");
    AddCommand<clsHelp>(registry, library, "clsHelp");
    AddCommand<QvListMaps>(registry, library, "QvListMaps");
    AddCommand<AddNewMap>(registry, library, "AddNewMap");
    AddCommand<QvCreateOverview>(registry, library, "QvCreateOverview");
    AddCommand<QvNerinIDSwitch>(registry, library, "QvNerinIDSwitch");
    AddCommand<SetTargetLocations>(registry, library, "SetTargetLocations");
    AddCommand<XML2File>(registry, library, "XML2File");
    // The menu names it "XmlEdit": ProgIDs are matched without regard to case.
    AddCommand<XMLEdit>(registry, library, "XMLEdit");
    AddCommand<clsAssignNerinID>(registry, library, "clsAssignNerinID");
    // The menu names it "CreateIDTables": ProgIDs are matched without regard to case.
    AddCommand<CreateIdTables>(registry, library, "CreateIdTables");
    // The menu names it "QvMergeConfigXml": ProgIDs are matched without regard to case.
    AddCommand<QvMergeConfigXML>(registry, library, "QvMergeConfigXML");
}

} // namespace utilities

extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    if (registry)
        utilities::RegisterComponents(*registry);
}
