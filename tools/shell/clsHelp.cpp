#include "tools/shell/clsHelp.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/sys/DocumentOpener.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/QuellithCommand.h"
#include "tools/shell/modConst.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tools::shell
{

namespace
{

bool IsHelpDocumentName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".htm" || extension == ".html" || extension == ".pdf" ||
           extension == ".txt";
}

} // namespace

std::string CheckedHelpFile(const std::string& helpFile)
{
    std::string text = helpFile;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path path(text);
    if (path.is_relative())
        path = std::filesystem::path(modConst::LibraryFolder()) / path;
    if (!IsHelpDocumentName(path))
        throw platform::Error(platform::errors::kInvalidArgument, "OpenLibraryHelpFile",
                              "The help file " + path.string() +
                                  " is not an HTML, PDF or text document.");
    // A configuration travels in map documents: only the library's own help is shown, from its
    // folder or the installation's help folder beside it.
    const auto library = std::filesystem::weakly_canonical(modConst::LibraryFolder());
    const auto file = std::filesystem::weakly_canonical(path);
    auto inside = [&file](const std::filesystem::path& folder) {
        const auto relative = file.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    };
    if (!inside(library) && !inside(library.parent_path() / "help"))
        throw platform::Error(platform::errors::kInvalidArgument, "OpenLibraryHelpFile",
                              "The help file " + path.string() +
                                  " lies outside the help folders of the library.");
    if (!std::filesystem::is_regular_file(file))
        throw platform::Error(platform::errors::kNotFound, "OpenLibraryHelpFile",
                              "The help file " + path.string() + " does not exist.");
    return file.string();
}

void OpenLibraryHelpFile(const std::string& helpFile, const std::string& topic)
{
    // The platform's opener checks again that the file is a plain document and runs nothing.
    platform::sys::OpenHelpFile(CheckedHelpFile(helpFile), topic);
}

std::string clsHelp::Category() { return std::string(modConst::kCategory); }

void clsHelp::OnCreate(const platform::com::ObjectPtr& hook)
{
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    m_doc = m_app ? m_app->Document() : nullptr;
}

void clsHelp::OnClick()
{
    if (!m_app)
        return;
    m_doc = m_app->Document();
    if (m_doc && m_doc->IsPageLayoutActive()) {
        ShowMessage(modConst::kMsgLayoutView, "Help");
        return;
    }
    try {
        // A fresh look-up: the help works even before any command bound the library.
        const auto manager =
            std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
                platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
        if (!manager) {
            const std::string text = std::string(modConst::kFrameworkProgId) + " is not loaded.";
            ShowMessage(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        auto& context = Quellith9Context::Instance();
        if (context.sConfigName.empty())
            context.sConfigName = "DefaultConfig";
        const std::string helpFile = manager->GetHelpFileName(context.sConfigName);
        if (m_app->Help().Viewer) {
            // A host with a help viewer of its own shows the document (the command line prints
            // it); the library's checks come first all the same.
            const std::string path = CheckedHelpFile(helpFile);
            context.Utils().OpenHelpFile(m_app->hWnd(), path, "");
        } else {
            OpenLibraryHelpFile(helpFile, "");
        }
    } catch (const std::exception&) {
        // The click ends quietly, as the host's help did when it could not show the file.
    }
}

} // namespace tools::shell
