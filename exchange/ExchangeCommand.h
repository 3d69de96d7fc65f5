#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host
{
class Application;
class Map;
class MapDocument;
} // namespace platform::host

namespace exchange
{

/// What sets one exchange command apart from the others in the common frame.
struct CommandTexts {
    const char* caption;
    const char* message;
    const char* name;
    const char* tooltip;
    std::int32_t helpContextId;
    /// The configuration function whose "HelpTopic" the command reads.
    const char* helpFunction;
    /// The help topic when the configuration has none ("" for the caption).
    const char* defaultHelpTopic;
    /// The word of the error box "From <word>.onclick: ".
    const char* errorWord;
    /// Binds the framework when created and keeps no document (the set-up selection).
    bool bindsAtCreation = false;
    /// Says "Corelane is not loaded." when the framework is missing.
    bool saysNotLoaded = false;
    /// Enters batch mode at its click.
    bool batch = false;
};

/// The frame every exchange command follows: fixed properties, the framework binding at
/// creation or click, the help topic read at the first click, and the error box.
class ExchangeCommand : public platform::host::ICommand
{
  public:
    explicit ExchangeCommand(const CommandTexts& texts) : m_texts(texts) {}

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return m_texts.caption; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return m_texts.helpContextId; }
    std::string HelpFile() override;
    std::string Message() override { return m_texts.message; }
    std::string Name() override { return m_texts.name; }
    std::string Tooltip() override { return m_texts.tooltip; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  protected:
    /// The command's own work, after the frame's steps.
    virtual void Worker() = 0;

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_doc;
    std::shared_ptr<platform::host::Map> m_map;
    std::string m_helpTopic;
    std::int32_t m_step = 0;

  private:
    const CommandTexts& m_texts;
};

} // namespace exchange
