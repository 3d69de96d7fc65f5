/*
 * Gives access to the host application's document, status bar and message windows. The document's
 * full name is taken from the application's template list, and both the folder lookup and the
 * saved check build on that name. The status bar is looked up on first use and remembered in the
 * object, while the last framework error is read from a shared context.
 */
#include "framework/Corelane9Context.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsSup.h"
#include "framework/frmMessage.h"
#include "framework/modUtils.h"
#include "platform/host/Application.h"
#include "platform/host/StatusBar.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

QvUtilsGen::QvUtilsGen() : m_utilsSup(std::make_shared<QvUtilsSup>()) {}

QvUtilsGen::~QvUtilsGen() = default;

std::shared_ptr<common::QvError> QvUtilsGen::GetQvError() const
{
    return Corelane9Context::Instance().lastFrameworkError;
}

// The last entry of the template list is taken as the document. An empty list gives an empty name,
// which the callers below treat as no folder and not saved.
std::string QvUtilsGen::GetQmdFullName(const platform::host::Application& pApp) const
{
    const std::vector<std::string> templates = pApp.Templates();
    return templates.empty() ? std::string() : templates.back();
}

std::string QvUtilsGen::GetQmdName(const platform::host::Application& pApp) const
{
    auto document = pApp.Document();
    return document ? document->Title() : std::string();
}

std::string QvUtilsGen::GetQmdPath(const platform::host::Application& pApp) const
{
    const std::string full = GetQmdFullName(pApp);
    const std::string folder = modUtils::ReturnPath(full);
    // An empty folder can mean a bare file name or a file directly under the root. The search for
    // a separator tells them apart, so only the bare name yields an empty path.
    if (folder.empty() && full.find_first_of("\\/") == std::string::npos)
        return {};
    return modUtils::GetPathNameWithBackSlash(folder);
}

bool QvUtilsGen::IsDocumentSaved(const platform::host::Application* pApp, std::string_view sMsg,
                                 std::string_view sTitle, bool bSilent) const
{
    // Declared outside the try block so that an answer already found survives a message box that
    // throws. If reading the name throws, it is still false.
    bool saved = false;
    try {
        if (pApp) {
            // Upper-casing makes the extension test ignore case, and the length test keeps size()
            // - 4 from wrapping on short names. "C:\maps\a.qmd" counts as saved, "Normal.qmt" does
            // not because it has no separator.
            const std::string upper = modUtils::UCase(GetQmdFullName(*pApp));
            // A never-saved document is reported as the host's normal template, a bare file
            // name without a folder: that is no saved document.
            saved = upper.find_first_of("\\/") != std::string::npos && upper.size() >= 4 &&
                    (upper.compare(upper.size() - 4, 4, ".QMD") == 0 ||
                     upper.compare(upper.size() - 4, 4, ".QMT") == 0);
        }
        if (!saved && !bSilent) {
            const std::string text = sMsg.empty()
                                         ? "Please save the Plotvane document before continuing."
                                         : std::string(sMsg);
            // The command stops here: the refusal is its run's end, whatever it makes of it.
            platform::host::Application::ReportRefusal(text);
            platform::ui::MsgBox(text, platform::ui::kOkOnly,
                                 sTitle.empty() ? "Corelane9" : std::string(sTitle));
        }
    } catch (const std::exception&) {
        // a failing message box does not change what the document is
    }
    return saved;
}

void QvUtilsGen::SetMsg(std::string_view sMsg)
{
    // The pointer is not owned and is kept after the first success. While no application is
    // running the message is dropped, and the next call looks again.
    if (!m_statusBar)
        if (auto running = platform::host::Application::Running())
            m_statusBar = &running->GetStatusBar();
    if (!m_statusBar)
        return;
    if (!m_statusBar->Visible())
        m_statusBar->SetVisible(true);
    m_statusBar->SetMessage(0, std::string(sMsg));
}

void QvUtilsGen::ShowMsgBox(std::string_view sMsg, std::string_view sTitle,
                            std::int32_t ShowModal) const
{
    // Only the value 1 opens the window modally; any other number is modeless.
    frmMessage::Present(sMsg, sTitle,
                        ShowModal == 1 ? platform::ui::kModal : platform::ui::kModeless);
}

} // namespace framework
