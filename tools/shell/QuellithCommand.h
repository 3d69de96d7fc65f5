#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Application;
}

namespace tools::shell
{

/// What every command of Quellith9 shares: the creation protocol (keep the application, bind
/// the framework once per library, read the help topic from the command's function node of
/// the configuration) and the checks its click makes before it runs. A command derives from it,
/// gives its caption, name and function name, and implements Run().
class QuellithCommand : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    /// The library's help file.
    std::string HelpFile() override;
    std::string Message() override { return Caption(); }
    std::string Tooltip() override { return Caption(); }

    /// The creation protocol; errors show "<number>, <description>" and end the handler.
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    /// Refuses the page-layout view and a missing framework, then runs the command.
    void OnClick() override;

    /// The command's help topic, read at creation.
    const std::string& sHelpTopic() const noexcept { return m_helpTopic; }
    /// The application the command was created with.
    const std::shared_ptr<platform::host::Application>& Application() const noexcept
    {
        return m_app;
    }

  protected:
    /// The name of the command's function node in the configuration.
    virtual std::string FunctionName() { return Name(); }
    /// The help topic when the configuration gives none: the caption unless a command fixes
    /// its own.
    virtual std::string HelpTopicFallback() { return Caption(); }
    /// Whether the creation says "Corelane is not loaded, ..." when the framework is missing.
    virtual bool ReportsMissingFrameworkOnCreate() { return false; }
    /// Further reading of the command's function parameters, once bound.
    virtual void OnCreated() {}
    /// The command's work, called by OnClick once the checks passed.
    virtual void Run() {}

    /// A function parameter of the command's node in the library's configuration ("" when
    /// absent or the framework is not bound).
    std::string FunctionParam(std::string_view paramName);

  private:
    std::shared_ptr<platform::host::Application> m_app;
    std::string m_helpTopic;
};

/// Shows a message box with the library's title when none is given, OK only.
void ShowMessage(std::string_view text, std::string_view title = {}, int style = 0);

/// Whether the document of the application shows its page layout; shows the library's
/// refusal, titled as given, when it does, and the command's run fails with it.
bool RefusedInLayoutView(const platform::host::Application& application,
                         std::string_view title = {});

} // namespace tools::shell
