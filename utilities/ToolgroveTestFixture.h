// Test support of the Toolgrove9 tests: a host application started with the library, the
// framework (unless a test starts without it), the host's editor and the identifier manager with
// its generator, the headless UI, and a private folder for each test.
#pragma once

#include "framework/Corelane9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/Register.h"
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
#include "uniqueid/Register.h"
#include "utilities/Register.h"
#include "utilities/Toolgrove9Context.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace utilities::testing_support
{

// Rebuilds the process-wide state around each test: the two contexts, the system settings, the
// registry and the categories are singletons, so whatever one test left there would reach the
// next. A derived fixture picks what is registered through WithFramework and WithEditor; one with
// its own SetUp or TearDown must still call these.
class ToolgroveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Toolgrove9Context::Instance().Reset();
        framework::Corelane9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        // Assigned after Reset(), which would otherwise undo them. Temporary files, settings and
        // state then land in this test's own folder.
        sys.temporaryRoot = m_folder.Path() / "osTemp";
        sys.configHome = m_folder.Path() / "config";
        sys.stateHome = m_folder.Path() / "state";
        sys.headless = true;
        std::filesystem::create_directories(m_folder.Path() / "osTemp");
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        // The driver active until now is kept so that TearDown can put it back.
        m_previous = platform::ui::SetActiveDriver(m_driver);
        auto& registry = platform::com::ComponentRegistry::Instance();
        auto& categories = platform::host::ComponentCategories::Instance();
        registry.Clear();
        categories.Clear();
        // All registration comes before the application is created and started, so that the host
        // finds the components when it starts.
        if (WithEditor())
            platform::host::RegisterEditor(registry, categories);
        platform::outside::RegisterComponents(registry, categories);
        uniqueid::RegisterComponents(registry);
        if (WithFramework()) {
            framework::RegisterComponents(registry);
            // Added only if the registration above has not already entered this ProgID, so it is
            // never registered twice.
            if (!registry.Find("Corelane9.QvProgWorkMgr"))
                platform::host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9",
                                                                       "QvProgWorkMgr");
        }
        // The unqualified name finds the library's own registration in the enclosing namespace,
        // utilities.
        RegisterComponents(registry);
        m_app = platform::host::Application::Create();
        m_app->Start();
    }
    void TearDown() override
    {
        // Windows go first, while the application they may refer to is still running. The
        // application is then shut down and released before the registry and the contexts are
        // cleared beneath it.
        Toolgrove9Context::Instance().Forms().UnloadAll();
        m_app->Shutdown();
        m_app.reset();
        Toolgrove9Context::Instance().Reset();
        platform::ui::SetActiveDriver(m_previous);
        platform::com::ComponentRegistry::Instance().Clear();
        platform::host::ComponentCategories::Instance().Clear();
        framework::Corelane9Context::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
    }
    // Called from SetUp and not from a constructor, so the override of a derived fixture takes
    // effect.
    virtual bool WithFramework() const { return true; }
    virtual bool WithEditor() const { return true; }

    platform::host::Application& app() { return *m_app; }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }
    void Click(const std::string& className) { m_app->ExecuteCommand("Toolgrove9." + className); }
    // The texts of the recorded boxes in order, without their titles. The record grows until
    // ClearRecord, so a test with several clicks clears it between them.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    std::filesystem::path Folder() const { return m_folder.Path(); }

  private:
    // Declared first and so destroyed last, after the driver and the application have been
    // released.
    platform::testkit::TempFolder m_folder{"toolgrove"};
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace utilities::testing_support
