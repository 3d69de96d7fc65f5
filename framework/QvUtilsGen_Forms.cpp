/*
 * Answers questions about layers and loaded forms, shows help documents and lets the user pick
 * from a list. Failures come back as false or an empty string, so callers need no error handling
 * for help that cannot be shown.
 */
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/host/Application.h"
#include "platform/host/HelpService.h"
#include "platform/host/Layer.h"
#include "platform/ui/Form.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListDialog.h"

namespace framework
{

std::int16_t QvUtilsGen::GetLayerType(const platform::host::Layer& pLayer) const
{
    return QvLayer::GetLayerTypeOf(pLayer);
}

bool QvUtilsGen::OpenHelpFile(std::intptr_t, std::string_view HelpFileFullName,
                              std::string_view HelpTopic) const
{
    try {
        // The name is upper-cased first, so ".hlp" in any case is refused, and this happens before
        // the running application is looked up.
        const std::string file(HelpFileFullName);
        // The old help engine's files have no viewer here; they are never handed to the shell.
        if (modUtils::UCase(file).find(".HLP") != std::string::npos)
            return false;
        auto application = platform::host::Application::Running();
        if (!application)
            return false;
        application->Help().Show(file, std::string(HelpTopic));
        return true;
    } catch (const std::exception&) {
        // help that cannot be shown is passed over
        return false;
    }
}

// Compares addresses, so a second instance of the same form class does not count as loaded.
bool QvUtilsGen::IsFormLoaded(const platform::ui::Form* TheFormToFind,
                              const platform::ui::Forms& Forms) const
{
    if (!TheFormToFind)
        return false;
    for (const auto& form : Forms.Loaded())
        if (form.get() == TheFormToFind)
            return true;
    return false;
}

bool QvUtilsGen::IsFormLoadedByName(std::string_view FormName,
                                    const platform::ui::Forms& Forms) const
{
    return Forms.IsLoaded(FormName);
}

std::string QvUtilsGen::GetInputList(const std::vector<std::string>& strArray,
                                     const platform::host::Application* pApp) const
{
    if (strArray.empty())
        return {};
    const auto chosen =
        platform::ui::ShowListDialog("The list:", strArray, -1, pApp ? pApp->hWnd() : 0);
    // A dialog closed without a choice and an index outside the array both give the empty string,
    // so a caller cannot tell them from a picked entry that is itself empty.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(strArray.size()))
        return {};
    return strArray[static_cast<std::size_t>(*chosen)];
}

} // namespace framework
