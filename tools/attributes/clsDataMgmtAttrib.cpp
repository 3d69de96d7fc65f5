/*
 * One click sends a single request for nine layer roles, with no worker to follow, and a caught
 * exception goes to the shell's error report under the same title.
 */
#include "tools/attributes/clsDataMgmtAttrib.h"

#include "tools/shell/Quellith9Context.h"
#include "tools/shell/RequestCommand.h"
#include "tools/shell/modConst.h"

namespace tools::attributes
{

void clsDataMgmtAttrib::DataMgmtWp(std::int16_t)
{
    constexpr const char* kTitle = "Data Management";
    try {
        if (!shell::Quellith9Context::Instance().pProgWorkMgr) {
            shell::ShowMessage(shell::modConst::kMsgFrameworkNotLoaded);
            return;
        }
        shell::LayerRequest request;
        // The four lists are parallel: the same position in each describes one role, so adding or
        // removing a role means editing all four.
        request.tags = "Line,NerinJunction,Area,DrainagePoint,TSDISPLAY,TSTABLE,DrainageArea,"
                       "CUPolygon,GlobalWatershed";
        request.inputs = "1,1,1,1,1,1,1,1,1";
        request.creation = "0,0,0,0,0,0,0,0,0";
        request.allowNull = "True,True,True,True,True,True,True,True,True";
        // The bindings are stored by the request; the layers are not used further.
        shell::DriverTexts texts;
        texts.title = kTitle;
        texts.errorSource = "DataMgmtWp";
        shell::RequestLayers(*this, request, texts);
    } catch (...) {
        shell::ReportDriverError(std::current_exception(), kTitle);
    }
}

} // namespace tools::attributes
