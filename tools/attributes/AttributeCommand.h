#pragma once

#include "tools/shell/QuellithCommand.h"

#include <cstdint>
#include <string>

namespace framework::common
{
class QvError;
}

namespace tools::attributes
{

/// The fixed properties of an attribute command: its row of the command table.
struct CommandInfo {
    const char* caption;
    const char* name;
    const char* message;
    const char* tooltip;
    std::int32_t helpContextId;
    /// The function node of the configuration that holds the command's parameters.
    const char* functionName;
    /// The help topic when the configuration gives none.
    const char* helpTopicFallback;
    /// Whether the creation keeps the application as the library-wide host application.
    bool keepsHostApplication = false;
};

/// The frame of the attribute commands: the properties of their table row, the shell's creation
/// protocol, and a click that first makes the checks the command makes before the gate, then
/// refuses the page layout (titled with the caption), then says "Corelane is not loaded, ..."
/// when the framework is missing, and only then runs the command. An error that leaves the
/// click is shown by ReportClickError and ends the command's run (failed, or cancelled); so do
/// the refusals.
class AttributeCommand : public shell::QuellithCommand
{
  public:
    explicit AttributeCommand(const CommandInfo& info) : m_info(info) {}

    std::string Caption() override { return m_info.caption; }
    std::string Name() override { return m_info.name; }
    std::string Message() override { return m_info.message; }
    std::string Tooltip() override { return m_info.tooltip; }
    std::int32_t HelpContextID() override { return m_info.helpContextId; }

    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  protected:
    std::string FunctionName() override { return m_info.functionName; }
    std::string HelpTopicFallback() override { return m_info.helpTopicFallback; }

    /// The checks made before the gate; false ends the click.
    virtual bool BeforeGate() { return true; }
    /// Shows an error that left the click: "<number>, <description>" without a title of its own.
    virtual void ReportClickError(const framework::common::QvError& error);

    /// The document-saved check of a click, made with the command's own application: false
    /// after the framework's message (or "Corelane is not loaded, ..." without the framework),
    /// which ends the run as refused (or failed).
    bool DocumentSaved(const std::string& title);

  private:
    const CommandInfo& m_info;
};

} // namespace tools::attributes
