#pragma once

#include "platform/host/ICommand.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Application;
class MapDocument;
} // namespace platform::host
namespace platform::ui
{
class Form;
}
namespace framework
{
class QvProgWorkMgr;
namespace common
{
class dCollection;
}
} // namespace framework

namespace utilities
{

/// What every command of the library shares: the fixed properties, the application (and its
/// document) kept at creation, and the look-up of the framework on each click. The framework is
/// never kept from one click to the next.
class ToolgroveCommand : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }

    void OnCreate(const platform::com::ObjectPtr& hook) override;

  protected:
    const std::shared_ptr<platform::host::Application>& App() const { return m_app; }
    /// The document read at creation (commands that work on the map document).
    const std::shared_ptr<platform::host::MapDocument>& Document() const { return m_doc; }
    /// The framework extension of the kept application; when it is missing, says so ("<ProgID>
    /// is not loaded.") and returns nothing (the command's run has failed).
    std::shared_ptr<framework::QvProgWorkMgr> FindFramework() const;
    /// The request bag a command hands its window: "HelpTopic" = the caption up to its first ".".
    framework::common::dCollection HelpRequest(framework::QvProgWorkMgr& framework);

  private:
    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_doc;
};

/// A message box with the library's title unless one is given.
int ShowMessage(std::string_view text, int style = 0, std::string_view title = {});
/// Unloads every loaded window of the library but keep (none: every one).
void UnloadLibraryWindows(const platform::ui::Form* keep = nullptr);
/// The box "From <source>: <number>, <description>" for an error a click trapped; the command's
/// run fails with it.
void ShowClickError(std::string_view source, const std::exception& error);
/// Ends the command's run after an error a click passes over in silence: a file dialog left by
/// Cancel (its CancelError) cancels the run, any other error fails it with its description.
void EndClickQuietly(const std::exception& error);

} // namespace utilities
