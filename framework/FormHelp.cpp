/*
 * Passes a form's help request to the running host's help and turns a missing host or a caught
 * exception into a message box, so a form can call it from an event without a handler.
 */
#include "framework/FormHelp.h"

#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

#include <exception>
#include <string>

namespace framework
{

void ShowFormHelp(std::string_view helpFile, std::string_view topic)
{
    try {
        const auto application = platform::host::Application::Running();
        if (!application) {
            platform::ui::MsgBox("The help file \"" + std::string(helpFile) +
                                     "\" is not opened: no host is running.",
                                 platform::ui::kOkOnly, "Help");
            return;
        }
        application->Help().Show(std::string(helpFile), std::string(topic));
    } catch (const std::exception& e) {
        // Showing the message can throw as well; without this inner handler that exception would
        // leave the function and reach the calling form.
        try {
            platform::ui::MsgBox(e.what(), platform::ui::kOkOnly, "Help");
        } catch (const std::exception&) {
            // no way left to tell the user; the form stays as it is
        }
    }
}

} // namespace framework
