#pragma once

#include "platform/com/Object.h"
#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvField;
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

namespace basin::params
{

/// "Compute Local Parameters": the user chooses watershed parameters of the configuration, the
/// framework resolves the watershed layer and the parameters' rasters, and every chosen
/// parameter is computed for each selected watershed (all of them when none is selected) and
/// written into its fields; "logfile.log" of the temporary folder records the run.
class WSHGetParams final : public platform::host::ICommand
{
  public:
    /// The configuration function of the parameter definitions.
    std::string K_FUNCTIONNAME = "WshParams";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Compute Local Parameters"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 112; }
    std::string HelpFile() override { return "Basinkit.hlp"; }
    std::string Message() override { return "Compute Local Parameters"; }
    std::string Name() override { return "ComputeLocalParameters"; }
    std::string Tooltip() override { return "Extract Nerin-Params"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    /// An object of a class registered under the ProgID, or nothing: only the component
    /// registry's own classes are made, never a library a configuration names.
    platform::com::ObjectPtr TryToCreateObject(const std::string& sOpName) const;
    /// The resolved layer whose TagName, else whose Name, equals the definition's key
    /// ("QVLAYER" when empty); nothing otherwise.
    static std::shared_ptr<framework::QvLayer> GetParameterLayer(framework::QvField* pQvField,
                                                                 const framework::QvLayers& cLayers,
                                                                 std::string sKey = {});

  private:
    void GetWSHParams();

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;
    std::string m_helpTopic;
};

} // namespace basin::params
