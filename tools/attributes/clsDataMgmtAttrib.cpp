#include "tools/attributes/clsDataMgmtAttrib.h"

#include "tools/shell/Quellith9Context.h"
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
        AttributeRequest request;
        request.lists = {
            "Line,NerinJunction,Area,DrainagePoint,TSDISPLAY,TSTABLE,DrainageArea,CUPolygon,"
            "GlobalWatershed",
            "1,1,1,1,1,1,1,1,1",
            "0,0,0,0,0,0,0,0,0",
            "",
            "",
            "",
            "True,True,True,True,True,True,True,True,True",
            "",
            "",
            ""};
        request.title = kTitle;
        request.errorSource = "DataMgmtWp";
        // The bindings are stored by the request; the layers are not used further.
        RequestLayers(*this, request);
    } catch (...) {
        ReportDriverError(std::current_exception(), kTitle);
    }
}

} // namespace tools::attributes
