#pragma once

#include "platform/host/ICommand.h"

#include <memory>

namespace platform::host
{
class Application;
class MapDocument;
} // namespace platform::host

namespace tools::shell
{

/// The toolbar's help command: opens the help file of the library's configuration, through the
/// host's help viewer when the host has one, else with the desktop opener. Only the library's
/// help documents (HTML, PDF, text) are opened; nothing else is opened, let alone run.
class clsHelp final : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Help"; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 93; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Quellith Help"; }
    std::string Name() override { return "QuellithHelp"; }
    std::string Tooltip() override { return "Quellith Help"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_doc;
};

/// Opens a help file at a topic through the desktop opener: a relative name is taken from the
/// library's folder; only ".htm", ".html", ".pdf" and ".txt" files inside the library's folder
/// or the installation's "help" folder beside it are opened. Throws platform::Error naming the
/// file when it is not such a document, lies elsewhere or does not exist.
void OpenLibraryHelpFile(const std::string& helpFile, const std::string& topic);

/// The full path of a help file that passes the checks of OpenLibraryHelpFile; throws as it.
std::string CheckedHelpFile(const std::string& helpFile);

} // namespace tools::shell
