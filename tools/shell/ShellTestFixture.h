// Test support of the Quellith9 tests: a host application started with the deliverable, the
// framework, the host's editor and the outside identifier manager with its generator registered,
// the headless UI, and a private temporary folder for each test.
#pragma once

#include "framework/Corelane9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/Register.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/HostRegistration.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/Register.h"
#include "tools/shell/modConst.h"
#include "uniqueid/Register.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tools::shell::testing_support
{

class QuellithHostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Quellith9Context::Instance().Reset();
        framework::Corelane9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = m_folder.Path() / "osTemp";
        sys.configHome = m_folder.Path() / "config";
        sys.stateHome = m_folder.Path() / "state";
        sys.headless = true;
        std::filesystem::create_directories(m_folder.Path() / "osTemp");
        platform::analysis::AnalysisContext::Instance().Reset();
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_driver->SetAcceptDefaults(true);
        m_previous = platform::ui::SetActiveDriver(m_driver);
        auto& registry = platform::com::ComponentRegistry::Instance();
        registry.Clear();
        platform::host::ComponentCategories::Instance().Clear();
        // The editor before the identifier manager, as the host registers them: the manager
        // follows the editor's sessions to number new features on first store.
        platform::host::RegisterEditor(registry, platform::host::ComponentCategories::Instance());
        if (WithIdentifierManager())
            platform::outside::RegisterComponents(registry,
                                                  platform::host::ComponentCategories::Instance());
        // The generator the identifier manager creates at start.
        uniqueid::RegisterComponents(registry);
        if (WithFramework()) {
            framework::RegisterComponents(registry);
            if (!registry.Find("Corelane9.QvProgWorkMgr"))
                platform::host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9",
                                                                       "QvProgWorkMgr");
        }
        tools::RegisterQuellith9(registry);
        RegisterMore(registry);
        m_app = platform::host::Application::Create();
        // As the host sets them: help comes from the deliverables' own folder.
        m_app->Help().SetHelpFolders({modConst::LibraryFolder()});
        m_app->Start();
    }
    void TearDown() override
    {
        m_app->Shutdown();
        m_app.reset();
        platform::ui::SetActiveDriver(m_previous);
        platform::com::ComponentRegistry::Instance().Clear();
        platform::host::ComponentCategories::Instance().Clear();
        platform::analysis::AnalysisContext::Instance().Reset();
        Quellith9Context::Instance().Reset();
        framework::Corelane9Context::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
    }

    /// Whether the host runs the framework extension (a fixture may start without it).
    virtual bool WithFramework() const { return true; }
    /// Whether the host runs the outside identifier manager (a fixture may start without it, as
    /// a host whose user did not load the extension).
    virtual bool WithIdentifierManager() const { return true; }
    /// Further classes a test needs, registered before the host starts.
    virtual void RegisterMore(platform::com::ComponentRegistry&) {}

    /// Binds the library to the framework unless a command created at start did already.
    void BindLibrary()
    {
        auto& context = Quellith9Context::Instance();
        if (!context.bFrameworkBound)
            context.bFrameworkBound = modConst::BindFramework(m_app, modConst::kConfigFileName);
        ASSERT_TRUE(context.bFrameworkBound);
    }
    /// Forgets the binding, as a library just loaded (the host's toolbars create commands at
    /// start, which bind it).
    void UnbindLibrary() { Quellith9Context::Instance().Reset(); }

    platform::host::Application& app() { return *m_app; }
    const std::shared_ptr<platform::host::Application>& appPtr() { return m_app; }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }
    std::shared_ptr<framework::QvProgWorkMgr> Manager() const
    {
        return std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            m_app->FindExtensionByName("Corelane9.QvProgWorkMgr"));
    }
    /// The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    std::filesystem::path Folder() const { return m_folder.Path(); }

  private:
    platform::testkit::TempFolder m_folder{"quellith"};
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace tools::shell::testing_support
