#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>

namespace platform::host
{
class GraphicsContainer;
class Layer;
class Map;
} // namespace platform::host

namespace tools::maptools
{

/// "Trace By NextDownID Attribute": the layer to trace in (a top-level feature layer whose class
/// has both identifier fields), the direction, the related layers whose related features are
/// selected too, and whether the traced features are selected. OK hides it and it stays loaded:
/// the trace tool reads its controls at every click. Cancel sets the library's dialog result to
/// -1 and unloads it; unloading removes the tool's "TraceFeature" graphics.
class frmNextDownIDTrace final : public platform::ui::Form
{
  public:
    frmNextDownIDTrace();

    /// The fields a candidate layer's class must have; InitializeForm sets "NerinID" and
    /// "NextDownID".
    std::string IDField;
    std::string NDIDField;
    std::string sHelpFileName;
    std::string sHelpTopic;
    /// The graphics container the unload removes the "TraceFeature" graphics from.
    platform::host::GraphicsContainer* m_pGraphCont = nullptr;

    /// Fills the dialog from the document's focus map, keeping the layer chosen before.
    void InitializeForm();
    /// Fills the layer list with the candidates' base names and chooses defaultLayer when it is
    /// among them, else the first.
    void UpdateLayerList(const std::string& defaultLayer);

    platform::ui::Frame fraSetup{*this, "fraSetup", {120, 120, 4695, 1215}};
    platform::ui::Label lblMap{*this, "lblMap", {240, 360, 855, 255}};
    platform::ui::TextBox txtMap{*this, "txtMap", {1200, 360, 3375, 285}};
    platform::ui::Label lblLayer{*this, "lblLayer", {240, 780, 855, 255}};
    platform::ui::ComboBox cboLayers{*this, "cboLayers", {1200, 780, 3375, 315}};
    platform::ui::Frame fraTraceType{*this, "fraTraceType", {120, 1440, 4695, 735}};
    platform::ui::OptionButton optUpstream{*this, "optUpstream", {240, 1680, 1215, 255}};
    platform::ui::OptionButton optDownstream{*this, "optDownstream", {1560, 1680, 1335, 255}};
    platform::ui::OptionButton optBoth{*this, "optBoth", {3000, 1680, 855, 255}};
    platform::ui::OptionButton optFindConnected{*this, "optFindConnected", {3840, 1680, 855, 255}};
    platform::ui::Frame fraRelated{*this, "fraRelated", {120, 2280, 4695, 1815}};
    platform::ui::Label lblRelLayer{*this, "lblRelLayer", {240, 2520, 1215, 255}};
    platform::ui::ListBox lboRelLayer{*this, "lboRelLayer", {1560, 2520, 3015, 1425}};
    platform::ui::Frame fraShow{*this, "fraShow", {120, 4200, 4695, 735}};
    platform::ui::OptionButton optSelAll{*this, "optSelAll", {240, 4440, 1215, 255}};
    platform::ui::OptionButton optSelRel{*this, "optSelRel", {1560, 4440, 1695, 255}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {240, 5160, 1335, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1800, 5160, 1335, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3360, 5160, 1335, 375}};

  private:
    /// The related-layer list for the layer: the feature layers of the other class of each
    /// relationship its class takes part in, by base name.
    void FillRelatedLayers(const platform::host::Layer* layer);
    void cboLayers_Click();
    void cmdOK_Click();
    void cmdHelp_Click();

    std::shared_ptr<platform::host::Map> m_map;
};

} // namespace tools::maptools
