#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class ILayerForm;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace platform::host
{
class Application;
class Editor;
class Map;
class MapDocument;
} // namespace platform::host

namespace morphology
{

/// What tells the four morphology commands apart in their shell.
struct CommandFace {
    const char* name;
    const char* caption;
    const char* message;
    const char* tooltip;
    std::int32_t helpContextId;
    /// The function entry of the configuration that holds the command's help topic.
    const char* helpFunction;
    /// The click binds the framework when unbound; without it the click stops, no box of its own
    /// shown, and its run fails.
    bool bindsOnClick;
    /// What a failure of the click does: shown as "<number>, <description>", or not caught.
    enum class OnFailure { Ignore, Show, Propagate } clickFailure;
};

/// The shell of a morphology command: the host application and its document, focus map and
/// editor, the binding to the framework and the help topic, the save-edits question of a click,
/// and the call of the command's wrapper. The commands run in any view.
class MorphologyCommand : public platform::host::ICommand
{
  public:
    explicit MorphologyCommand(const CommandFace& face) : m_face(face) {}
    ~MorphologyCommand() override;

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return m_face.caption; }
    std::string Category() override { return "Terrain Morphology"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return m_face.helpContextId; }
    std::string HelpFile() override;
    std::string Message() override { return m_face.message; }
    std::string Name() override { return m_face.name; }
    std::string Tooltip() override { return m_face.tooltip; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    const std::string& HelpTopic() const { return m_helpTopic; }

  protected:
    /// The command's run: the layer request, the worker and the closing message. silent 1
    /// shows no closing message.
    virtual std::int32_t Wrapper(std::int16_t silent,
                                 const std::shared_ptr<platform::host::Application>& app) = 0;

    /// Takes the application and refreshes document, focus map and editor from it.
    void AttachApplication(const std::shared_ptr<platform::host::Application>& app);

    /// The wrapper of a characterisation: its settings read, its layer request with its dialog
    /// (TIN or grid lists by the terrain setting), the worker, and the closing message under the
    /// title unless silent; the cancel and failure reported to the host.
    struct Characterisation {
        const char* title;
        const char* function;
        std::vector<std::string> (*lists)(bool tin);
        const std::vector<std::string>& fields;
        std::shared_ptr<framework::ILayerForm> form;
        /// Whether the dialog was cancelled (the boundary dialog says so itself); may be empty.
        std::function<bool()> cancelled;
        std::function<std::int32_t(framework::QvProgWorkMgr&,
                                   const std::shared_ptr<framework::QvLayers>&)>
            worker;
        std::function<std::string()> completion;
        std::function<std::string()> failure;
    };
    std::int32_t RunCharacterisation(std::int16_t isilent,
                                     const std::shared_ptr<platform::host::Application>& app,
                                     const Characterisation& run);

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_document;
    std::shared_ptr<platform::host::Map> m_map;
    std::shared_ptr<platform::host::Editor> m_editor;
    std::string m_helpTopic;

  private:
    void Bind();
    void Click();

    const CommandFace& m_face;
};

} // namespace morphology
