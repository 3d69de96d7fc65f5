#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"
#include "platform/xml/XmlNode.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace leafscope
{

/// The XML Creator: builds QvLayer definitions with their QvFields and writes them into the
/// document, new ones under a QvLayers element (add mode) or one layer rewritten in place (edit
/// mode). Records hold the attribute texts as the XML stores them (codes as decimal text); a
/// coded value the lists do not know, or an absent one, stays as it was read.
class frmXmlCreator final : public platform::ui::Form
{
  public:
    using XmlNode = platform::xml::XmlNode;
    using Text = std::optional<std::string>; ///< empty: the attribute is absent

    static constexpr int kMaxLayers = 25;
    static constexpr int kMaxFields = 25;

    struct FieldRecord {
        std::string Name, TagName, Alias, Desc, FieldWidth, Decimals, DomainName;
        Text Type, AllowNull;
        XmlNode source; ///< the QvField it was read from (its other attributes and children stay)
    };
    struct LayerRecord {
        std::string Name, TagName, Alias, Desc, CanCreate, TargetLocation, TargetDatasets,
            SubtypeName;
        Text LayerType, FeatureType, ShapeType, HasZ, HasM;
        std::vector<FieldRecord> fields;
    };

    frmXmlCreator();

    void AddLayers(const XmlNode& XmlLayersNode);
    void EditLayer(const XmlNode& XmlLayerNode);
    bool bOK = false;
    std::function<void(bool bCompleted)> OperationCompleted;

    const std::vector<LayerRecord>& Layers() const { return m_layers; }

    platform::ui::Frame fraLayers{*this, "fraLayers", {120, 120, 4200, 4600}};
    platform::ui::Label lblLayer{*this, "lblLayer", {120, 300, 1200, 255}};
    platform::ui::ComboBox cboLayers{*this, "cboLayers", {1400, 300, 2600, 315}};
    platform::ui::CommandButton cmdAddLayer{*this, "cmdAddLayer", {1400, 700, 1000, 375}};
    platform::ui::CommandButton cmdRemoveLayer{*this, "cmdRemoveLayer", {2600, 700, 1000, 375}};
    platform::ui::TextBox txtLayerTagName{*this, "txtLayerTagName", {1400, 1200, 2600, 315}};
    platform::ui::TextBox txtLayerName{*this, "txtLayerName", {1400, 1600, 2600, 315}};
    platform::ui::TextBox txtLayerDesc{*this, "txtLayerDesc", {1400, 2000, 2600, 315}};
    platform::ui::ComboBox cboLayerType{*this, "cboLayerType", {1400, 2400, 2600, 315}};
    platform::ui::ComboBox cboFeatureType{*this, "cboFeatureType", {1400, 2800, 2600, 315}};
    platform::ui::ComboBox cboShapeType{*this, "cboShapeType", {1400, 3200, 2600, 315}};
    platform::ui::TextBox txtSubtypeName{*this, "txtSubtypeName", {1400, 3600, 2600, 315}};
    platform::ui::ComboBox cboHasZ{*this, "cboHasZ", {1400, 4000, 1000, 315}};
    platform::ui::ComboBox cboHasM{*this, "cboHasM", {3000, 4000, 1000, 315}};
    platform::ui::Frame fraFields{*this, "fraFields", {4440, 120, 4200, 4600}};
    platform::ui::ComboBox cboFields{*this, "cboFields", {1400, 300, 2600, 315}};
    platform::ui::CommandButton cmdAddField{*this, "cmdAddField", {1400, 700, 1000, 375}};
    platform::ui::CommandButton cmdRemoveField{*this, "cmdRemoveField", {2600, 700, 1000, 375}};
    platform::ui::TextBox txtFieldTagName{*this, "txtFieldTagName", {1400, 1200, 2600, 315}};
    platform::ui::TextBox txtFieldName{*this, "txtFieldName", {1400, 1600, 2600, 315}};
    platform::ui::TextBox txtFieldDesc{*this, "txtFieldDesc", {1400, 2000, 2600, 315}};
    platform::ui::ComboBox cboFieldType{*this, "cboFieldType", {1400, 2400, 2600, 315}};
    platform::ui::TextBox txtFieldWidth{*this, "txtFieldWidth", {1400, 2800, 1000, 315}};
    platform::ui::TextBox txtDecimals{*this, "txtDecimals", {1400, 3200, 1000, 315}};
    platform::ui::ComboBox cboNull{*this, "cboNull", {1400, 3600, 1000, 315}};
    platform::ui::TextBox txtDomainName{*this, "txtDomainName", {1400, 4000, 2600, 315}};
    platform::ui::CommandButton cmdWrite{*this, "cmdWrite", {3000, 4860, 1200, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {4440, 4860, 1200, 375}};
    /// The captions beside the layer's and the field's boxes and lists.
    platform::ui::ControlArray<platform::ui::Label> lblLayerItem{*this, "lblLayerItem"};
    platform::ui::ControlArray<platform::ui::Label> lblFieldItem{*this, "lblFieldItem"};

  private:
    void Form_Load();
    void SetLayerControlsEnabled(bool enabled);
    void DisableLayerControls();
    void ClearFieldControls();
    void EnableFieldControls();
    void StoreLayerControls();
    void StoreFieldControls();
    void ShowLayerRecord();
    void ShowFieldRecord();
    LayerRecord ReadLayerNode(const XmlNode& layer) const;
    XmlNode WriteLayerNode(const LayerRecord& record, XmlNode element) const;
    void cmdAddLayer_Click();
    void cmdRemoveLayer_Click();
    void cmdAddField_Click();
    void cmdRemoveField_Click();
    void cmdWrite_Click();
    void Finish(bool completed);
    bool CheckNumber(platform::ui::TextBox& box, const std::string& what, bool integer);
    /// Gives the box the focus with its whole text selected.
    void SelectForTyping(platform::ui::TextBox& box);

    XmlNode m_node;
    int m_mode = 0; ///< 0 add, 1 edit
    std::vector<LayerRecord> m_layers;
    int m_currentLayer = -1;
    int m_currentField = -1;
    int m_layerCounter = 0;
    int m_fieldCounter = 0;
    bool m_showing = false; ///< the window is putting a record into its controls
};

} // namespace leafscope
