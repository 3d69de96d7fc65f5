#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}
namespace framework::common
{
class dCollection;
}
namespace platform::host
{
class Application;
class Map;
class MapDocument;
} // namespace platform::host

namespace basin::regression
{

/// The six commands of the regression menu that share the frame below.
enum class QrfCommandKind {
    LayersMgr,
    WatershedRemove,
    GetParameters,
    Interactive,
    LPGageExtr,
    Batch
};

/// The fixed texts of one regression command.
struct QrfCommandTexts {
    std::string_view caption;
    std::string_view message;
    std::string_view name;
    std::string_view tooltip;
    /// The source OnCreate's error box names.
    std::string_view errorSource;
    /// The title of the saved-document request; empty: the command makes no such check.
    std::string_view savedDocumentTitle;
    /// Whether the click takes the map document and its focus map before the framework look-up
    /// (the others read them in their own work).
    bool takesDocument;
};

/// The row of the texts table of a command.
const QrfCommandTexts& TextsOf(QrfCommandKind kind);

/// Why a command that needs the regression control layers stops when the configuration has none.
inline constexpr const char* kControlLayersNotConfigured =
    "The control layers of QRFParams are not configured.";

/// What the regression commands have in common: their constant answers, their creation and the
/// first steps of a click (bind the framework once per library, take the document, look the
/// framework extension up afresh, check that the document was saved). A command derives from
/// it, names its row of the texts table and implements Run(), its own work.
class QrfCommand : public platform::host::ICommand
{
  public:
    /// The configuration function under which the command's layer request reads its help topic.
    std::string K_FUNCTIONNAME = "QRFParam";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return std::string(m_texts.caption); }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return std::string(m_texts.message); }
    std::string Name() override { return std::string(m_texts.name); }
    std::string Tooltip() override { return std::string(m_texts.tooltip); }

    /// Keeps the hook as the host application; a hook that is none shows the error box
    /// "From: <error source>" with the error's number and description.
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    /// The first steps of every regression command, then Run(). An error that escapes the
    /// command's own work is shown as OnCreate shows one and fails the run.
    void OnClick() override;

  protected:
    explicit QrfCommand(QrfCommandKind kind) : m_texts(TextsOf(kind)) {}

    /// The command's own work, once the first steps passed.
    virtual void Run() = 0;

    /// Binds the library to the framework unless that has already succeeded; false when the
    /// binding fails (it has then said what it has to say).
    bool BindFrameworkOnce();
    /// Looks the framework extension up in the host application and keeps it; says "Corelane
    /// is not loaded." and answers false without it.
    bool LookUpFramework();

    /// The function parameter HelpTopic of the function K_FUNCTIONNAME, or the caption when
    /// that is empty; kept as the command's help topic.
    std::string ReadHelpTopic();
    /// The parameters of a layer request in the framework's key names, in the order the dialog
    /// reads them: title, the library's help file (or none), help topic, verify flag, the
    /// focus map's element name and the library's configuration name.
    std::shared_ptr<framework::common::dCollection>
    LayerRequestParameters(std::string_view title, std::string_view helpTopic, std::int16_t verify,
                           bool withHelpFile = true) const;
    /// The library's configuration name.
    static const std::string& ConfigName();

    const QrfCommandTexts& m_texts;
    std::string m_helpTopic = "QRFParam";
    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_document;
    std::shared_ptr<platform::host::Map> m_map;
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
};

} // namespace basin::regression
