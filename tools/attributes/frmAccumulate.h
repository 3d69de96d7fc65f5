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

namespace platform::host
{
class Application;
class Layer;
class Map;
} // namespace platform::host
namespace platform::network
{
class GeometricNetwork;
}

namespace tools::attributes
{

/// "Accumulate Attributes": for every feature of a trace layer (its selection, or all of it) a
/// statistic of a source field over the features upstream of it, written as a double into a
/// target field of the feature itself or of the features related to it. Upstream is what an
/// upstream trace of the current network from the feature reaches (a point from itself, a line
/// from its first vertex), or what the NerinID/NextDownID links of the trace layer lead to (the
/// feature included). All the upstream sets come from one pass over the flow order, so a feature
/// reached two ways counts once; the trace layer's selection ends as it began.
class frmAccumulate final : public platform::ui::Form
{
  public:
    frmAccumulate();

    std::shared_ptr<platform::host::Application> pApp;
    std::shared_ptr<platform::network::GeometricNetwork> pGN;
    std::string sHelpFileName;
    std::string sHelpTopic;
    bool HasNetwork() const { return m_hasNetwork; }
    /// Stores the flag and chooses the trace type it stands for.
    void SetHasNetwork(bool hasNetwork);

    platform::ui::Frame fraTrace{*this, "fraTrace", {120, 60, 5415, 1935}};
    platform::ui::OptionButton optNetworkFC{*this, "optNetworkFC", {240, 300, 2175, 255}};
    platform::ui::ComboBox cboNetworkFC{*this, "cboNetworkFC", {2520, 300, 2895, 315}};
    platform::ui::OptionButton optNextDownID{*this, "optNextDownID", {240, 720, 2175, 255}};
    platform::ui::ComboBox cboNextDownFC{*this, "cboNextDownFC", {2520, 720, 2895, 315}};
    platform::ui::Label lblNextDownField{*this, "lblNextDownField", {480, 1140, 1935, 255}};
    platform::ui::ComboBox cboNextDownField{*this, "cboNextDownField", {2520, 1140, 2895, 315}};
    platform::ui::CheckBox chkSelectedFeatures{
        *this, "chkSelectedFeatures", {240, 1560, 3000, 255}};
    platform::ui::Frame fraSource{*this, "fraSource", {120, 2100, 5415, 1095}};
    platform::ui::Label lblSourceFC{*this, "lblSourceFC", {240, 340, 2175, 255}};
    platform::ui::ComboBox cboSourceFC{*this, "cboSourceFC", {2520, 300, 2895, 315}};
    platform::ui::Label lblSourceField{*this, "lblSourceField", {240, 760, 2175, 255}};
    platform::ui::ComboBox cboSourceField{*this, "cboSourceField", {2520, 720, 2895, 315}};
    platform::ui::Frame fraAccumulation{*this, "fraAccumulation", {120, 3300, 5415, 1815}};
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
    platform::ui::Frame fraTarget{*this, "fraTarget", {120, 5220, 5415, 1095}};
    platform::ui::Label lblTargetFC{*this, "lblTargetFC", {240, 340, 2175, 255}};
    platform::ui::ComboBox cboTargetFC{*this, "cboTargetFC", {2520, 300, 2895, 315}};
    platform::ui::Label lblTargetField{*this, "lblTargetField", {240, 760, 2175, 255}};
    platform::ui::ComboBox cboTargetField{*this, "cboTargetField", {2520, 720, 2895, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1320, 6420, 1095, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2520, 6420, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3720, 6420, 1095, 375}};

  private:
    void Form_Load();
    void ChooseTraceType(bool network);
    void TraceLayerChosen();
    void SourceLayerChosen();
    void TargetLayerChosen();
    void TargetFieldLeft();
    void cmdOK_Click();
    /// The run; throws the library's framework error (source "cmdOK_Click") on a failure.
    void Accumulate();

    std::shared_ptr<platform::host::Layer> LayerNamed(const std::string& name) const;
    /// The chosen statistic code, or UpstreamStatistics::kWeightedAverage.
    std::int32_t StatisticCode() const;
    /// The trace layer's own name, then the map layers of the other classes of its class's
    /// relationship classes.
    void FillRelatedLayers(platform::ui::ComboBox& list, const std::string& layerName);
    void Say(const std::string& text) const;

    std::shared_ptr<platform::host::Map> m_map;
    bool m_hasNetwork = false;
};

} // namespace tools::attributes
