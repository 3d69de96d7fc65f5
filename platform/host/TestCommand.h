#pragma once

#include "platform/host/Application.h"
#include "platform/host/ICommand.h"

#include <memory>
#include <string>

namespace platform::host::test
{

/// A command of a test: its name, caption and click are its own, the rest is what a plain
/// enabled command shows. It keeps the host it was created in without holding it (the host
/// holds its commands).
class TestCommand : public virtual ICommand
{
  public:
    TestCommand(std::string name, std::string caption)
        : m_name(std::move(name)), m_caption(std::move(caption))
    {
    }

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return m_caption; }
    std::string Category() override { return "Test"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return {}; }
    std::string Name() override { return m_name; }
    std::string Tooltip() override { return {}; }
    void OnCreate(const com::ObjectPtr& hook) override
    {
        m_app = std::dynamic_pointer_cast<Application>(hook);
    }

  protected:
    std::shared_ptr<Application> App() const { return m_app.lock(); }

  private:
    std::string m_name;
    std::string m_caption;
    std::weak_ptr<Application> m_app;
};

} // namespace platform::host::test
