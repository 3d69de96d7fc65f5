/*
 * Opens the framework's configuration in the library's XML Manager window. The click loads the
 * window if needed, empties its tree and passes init the XML manager, the help topic and three
 * callbacks for help, messages and changes. These callbacks are the window's way back to the
 * framework and the host document.
 */
#include "utilities/XMLEdit.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "utilities/LibraryWindows.h"
#include "utilities/Toolgrove9Context.h"
#include "utilities/modConst.h"
#include "utilities/modToolgrove.h"
#include "viewer/modUtils.h"

#include <ctime>

namespace utilities
{

void XMLEdit::OnClick()
{
    try {
        const auto framework = FindFramework();
        // A missing framework has already been announced by FindFramework; a missing XML manager
        // ends the click without a message.
        if (!framework || !framework->pXMLMgr())
            return;
        const std::string caption = Caption();
        const std::string topic = caption.substr(0, caption.find('.'));
        const auto window = Toolgrove9Context::Instance().Forms().Default<frmXmlManager>();
        // The default window is shared between clicks and may still be open, so it is loaded only
        // when it is not. Naming the base class calls its Load directly, past any override.
        if (!window->IsLoaded())
            window->platform::ui::Form::Load();
        window->TreeView1.ClearNodes();
        // The callbacks stay with the window and can run after this click has ended. A weak
        // pointer keeps them from holding the framework alive; once it is gone, they do nothing.
        const std::weak_ptr<framework::QvProgWorkMgr> weak = framework;
        window->init(
            *framework->pXMLMgr(), topic,
            [weak](const std::string& helpTopic) {
                if (const auto bound = weak.lock())
                    modToolgrove::ShowConfigHelp(bound.get(), helpTopic,
                                                 bound->pApp() ? bound->pApp()->hWnd() : 0);
            },
            [weak](const std::string& text, const std::string& title) {
                if (const auto bound = weak.lock())
                    bound->ShowMsgBox(text, title, 1);
            },
            [weak] {
                // The configuration travels in the host's document: it has changed too.
                if (const auto bound = weak.lock(); bound && bound->pApp())
                    bound->pApp()->Document()->SetDirty();
            });
        leafscope::modUtils::ShowModelessOrModal(*window);
    } catch (const std::exception& error) {
        // The box title carries today's date in the form of the current locale, after the
        // library's title.
        const std::time_t now = std::time(nullptr);
        char date[32] = {};
        std::strftime(date, sizeof date, "%x", std::localtime(&now));
        const auto* known = dynamic_cast<const platform::Error*>(&error);
        const std::string text = "From XMLEdit: " + std::to_string(known ? known->Number() : 0) +
                                 ", " + (known ? known->Description() : std::string(error.what()));
        ShowMessage(text, 0, std::string(modConst::kTitle) + " " + date);
        platform::host::Application::ReportFailure(text);
    }
}

} // namespace utilities
