#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
class RelationshipClass;
} // namespace platform::gdb
namespace platform::host
{
class Application;
class Layer;
class Map;
} // namespace platform::host

namespace tools::attributes
{

/// "Consolidate Attributes": for every feature of a target layer (its selection, or all of it) a
/// statistic of a source field over the features related to it through one relationship class of
/// the target's class, written as a double into a target field. Each source entry keeps its
/// relationship class, whose other class gives the source fields. Nothing is traced and no
/// selection changes.
class frmConsolidate final : public platform::ui::Form
{
  public:
    frmConsolidate();

    std::shared_ptr<platform::host::Application> pApp;
    std::string sHelpFileName;
    std::string sHelpTopic;

    platform::ui::Frame fraTarget{*this, "fraTarget", {120, 60, 5415, 1515}};
    platform::ui::Label lblTargetLayer{*this, "lblTargetLayer", {240, 340, 2175, 255}};
    platform::ui::ComboBox cboTargetLayer{*this, "cboTargetLayer", {2520, 300, 2895, 315}};
    platform::ui::Label lblTargetField{*this, "lblTargetField", {240, 760, 2175, 255}};
    platform::ui::ComboBox cboTargetField{*this, "cboTargetField", {2520, 720, 2895, 315}};
    platform::ui::CheckBox chkSelectedFeatures{
        *this, "chkSelectedFeatures", {240, 1140, 3000, 255}};
    platform::ui::Frame fraSource{*this, "fraSource", {120, 1680, 5415, 1095}};
    platform::ui::Label lblSourceFC{*this, "lblSourceFC", {240, 340, 2175, 255}};
    platform::ui::ComboBox cboSourceFC{*this, "cboSourceFC", {2520, 300, 2895, 315}};
    platform::ui::Label lblSourceField{*this, "lblSourceField", {240, 760, 2175, 255}};
    platform::ui::ComboBox cboSourceField{*this, "cboSourceField", {2520, 720, 2895, 315}};
    platform::ui::Frame fraConsolidation{*this, "fraConsolidation", {120, 2880, 5415, 1815}};
    platform::ui::OptionButton optSum{*this, "optSum", {240, 300, 1215, 255}};
    platform::ui::OptionButton optAverage{*this, "optAverage", {1560, 300, 1215, 255}};
    platform::ui::OptionButton optMin{*this, "optMin", {2880, 300, 1215, 255}};
    platform::ui::OptionButton optMax{*this, "optMax", {4200, 300, 1095, 255}};
    platform::ui::OptionButton optCount{*this, "optCount", {240, 660, 1215, 255}};
    platform::ui::OptionButton optMedian{*this, "optMedian", {1560, 660, 1215, 255}};
    platform::ui::OptionButton optMode{*this, "optMode", {2880, 660, 1215, 255}};
    platform::ui::OptionButton optStandardDeviation{
        *this, "optStandardDeviation", {240, 1020, 2175, 255}};
    platform::ui::OptionButton optWeightedAverage{
        *this, "optWeightedAverage", {240, 1380, 2175, 255}};
    platform::ui::ComboBox cboWeightedAvgField{
        *this, "cboWeightedAvgField", {2520, 1340, 2895, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1320, 4800, 1095, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2520, 4800, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3720, 4800, 1095, 375}};

  private:
    void Form_Load();
    void TargetLayerChosen();
    void SourceChosen();
    void TargetFieldLeft();
    void cmdOK_Click();
    /// The run; throws the library's framework error (source "cmdOK_Click") on a failure.
    void Consolidate();
    std::int32_t StatisticCode() const;

    std::shared_ptr<platform::host::Map> m_map;
    std::shared_ptr<platform::host::Layer> m_targetLayer;
    std::shared_ptr<platform::gdb::FeatureClass> m_targetClass;
    /// The relationship class of each entry of cboSourceFC.
    std::vector<std::shared_ptr<platform::gdb::RelationshipClass>> m_relations;
};

} // namespace tools::attributes
