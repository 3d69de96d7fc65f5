#pragma once

#include "platform/com/Object.h"
#include "platform/host/ICommand.h"
#include "platform/host/IMenuDef.h"
#include "platform/host/IToolBarDef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
class MapDocument;
class StatusBar;
} // namespace platform::host

namespace timeseries
{

inline constexpr std::string_view kLibraryName = "Chronel9";
inline constexpr const char* kConfigurationFile = "QuellithTools.xml";
inline constexpr const char* kFrameworkProgId = "Corelane9.QvProgWorkMgr";
inline constexpr const char* kNotLoaded = "Corelane is not loaded.";

/// The library's one binding: finds the framework extension, loads "QuellithTools.xml" from the
/// library's folder (whatever name the caller gives) and derives the help file. True when a
/// configuration name came back; false, without a message, when the extension is missing, the
/// library is already bound or anything fails.
bool ConnectFramework(const platform::host::Application& pApp, std::string_view sXmlName);

/// The framework extension of the host, looked up afresh; none when the host has none.
std::shared_ptr<framework::QvProgWorkMgr> FindFramework(const platform::host::Application& pApp);

/// "Time Series Processing": the display command, then the two transfers, then the outside
/// export command, each group after a separator.
class TSMenu final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Time Series Processing"; }
    std::string Name() override { return "TSMenu"; }
    /// The defined items only (the host shows no empty positions).
    std::int32_t ItemCount() override { return 4; }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override;
};

/// "TimeSeriesTools": the toolbar that carries the menu.
class TSTools final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "TimeSeriesTools"; }
    std::string Name() override { return "TimeSeriesTools"; }
    std::int32_t ItemCount() override { return 1; }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override;
};

/// The frame the library's commands share: the category, the help file of the library, always
/// enabled and never checked; at creation it keeps the application and its document and binds
/// the library while it is unbound.
class TSCommand : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override { return std::string(kLibraryName); }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override;
    std::string Message() override { return {}; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    /// The text in the first pane of the kept status bar (made visible); nothing without one.
    void ShowMsg(const std::string& strMsg);

  protected:
    /// Whether the command keeps the application's status bar at creation.
    virtual bool KeepsStatusBar() const { return true; }
    /// The command's worker, after the framework was found.
    virtual void Run(framework::QvProgWorkMgr& progMgr) = 0;

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_document;
    platform::host::StatusBar* m_statusBar = nullptr;
};

} // namespace timeseries
