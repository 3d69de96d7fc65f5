#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

namespace basin::server
{

/// What the server's data preparation commands (regions, 3D lines, 3D points) share: the
/// framework bound at the first click, the click that runs the driver, the driver's layer request
/// and report, and the worker's first checks.
class PreproCommand : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::string HelpFile() override { return {}; }
    /// Keeps the application.
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    /// Binds the library to the framework once and finds its manager (the help topic defaults
    /// to the caption), then runs the driver, not silent; an error that escapes shows
    /// "<number>, <description>".
    void OnClick() override;

    /// The driver: the layer request, the worker and, unless silent, the report.
    void Driver(bool silent);

  protected:
    /// The request's title (also the title of the driver's messages).
    virtual std::string Title() = 0;
    /// The ten comma lists of the layer request and its field definitions.
    virtual std::vector<std::string> LayerLists() = 0;
    virtual std::vector<std::string> FieldDefinitions() = 0;
    /// The report of a worker result of 0, and of any other (but 20000).
    virtual std::string SuccessText() = 0;
    virtual std::string FailureText() = 0;
    /// 0 when the run went through, 1 when it ended with its own message, 20000 cancelled.
    virtual std::int32_t Worker(framework::QvProgWorkMgr& manager,
                                const std::shared_ptr<framework::QvLayers>& layers) = 0;

    /// The worker's first checks ("Could not find the framework,Operation cancelled!", ...),
    /// each shown without a title; false after one.
    static bool InputsOk(const framework::QvProgWorkMgr* manager,
                         const std::shared_ptr<framework::QvLayers>& layers);

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
    std::string m_helpTopic;
};

} // namespace basin::server
