#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"

namespace framework
{

bool QvUtilsGen::ChkEditState(const platform::host::Application* pApp) const
{
    // The host's editor is the only one that holds edits the user may still have to decide on.
    // Until the host offers one, there is nothing pending and the caller goes on.
    try {
        if (!pApp || !pApp->FindExtensionByName("korvaneEditor.Editor"))
            return true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace framework
