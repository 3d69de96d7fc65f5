#pragma once

#include "tools/attributes/AttributeCommand.h"

#include <memory>
#include <string>

namespace framework
{
class QvFields;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Editor;
}

namespace tools::attributes
{

/// "Compute Global Parameters": computes the chosen watershed parameters of the watersheds of
/// the layer GlobalWatershed over their local watersheds from the data of the cataloging unit
/// that holds them, and aggregates them with the upstream units into the global watersheds.
class clsGlobalParameter final : public AttributeCommand
{
  public:
    clsGlobalParameter() : AttributeCommand(kInfo) {}

    /// The shell's creation, then the host editor held and the layer set marked unresolved.
    void OnCreate(const platform::com::ObjectPtr& hook) override;

  protected:
    bool BeforeGate() override { return DocumentSaved("Compute Global Parameters"); }
    void Run() override;
    /// "CommandClick:" and the description, without a title of its own.
    void ReportClickError(const framework::common::QvError& error) override;

  private:
    void GlobalParameterWp();
    std::int32_t GlobalParameterWk(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title);

    static constexpr CommandInfo kInfo = {"Compute Global Parameters",
                                          "ComputeGlobalParameter",
                                          "Compute Global Parameters",
                                          "Compute Global Parameters",
                                          113,
                                          "Compute Global Parameters",
                                          "Compute Global Parameters"};

    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<framework::QvLayers> m_layers;
    bool m_layersResolved = false;
    std::string m_dataPath;
    std::shared_ptr<framework::QvFields> m_chosen;
    std::string m_unitName;
};

} // namespace tools::attributes
