/*
 * Binds the framework to the host once and returns its extension.
 */
#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"

namespace basin::server
{

std::shared_ptr<framework::QvProgWorkMgr> ServerFramework(platform::host::Application& app,
                                                          bool& bindingFailed)
{
    namespace modConst = params::modConst;
    auto& context = params::Basinkit9Context::Instance();
    // Separates two null results: true means the binding failed, false that the extension was not
    // found or is of another type.
    bindingFailed = false;
    // The flag is set only after success, so a failed binding is tried again on the next call.
    if (!context.bFrameworkBound) {
        if (!modConst::BindFramework(app, modConst::kConfigurationFile)) {
            bindingFailed = true;
            return nullptr;
        }
        context.bFrameworkBound = true;
    }
    return std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
        app.FindExtensionByCLSID(platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
}

} // namespace basin::server
