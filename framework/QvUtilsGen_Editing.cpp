#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"

namespace framework
{

bool QvUtilsGen::ChkEditState(const platform::host::Application* pApp) const
{
    try {
        if (!pApp || !pApp->FindExtensionByName("korvaneEditor.Editor"))
            return true;
        // The host's editor holds no state that can be read yet, so whether the user has edits
        // to settle cannot be told; going on could change a schema under them or lose them.
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace framework
