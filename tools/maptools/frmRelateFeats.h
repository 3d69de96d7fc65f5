#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace platform::host
{
class Layer;
}

namespace tools::maptools
{

/// "Assign Related Identifier": the target layer and field (right, "Target") and the source
/// layer and field (left, "Source") of the related identifier tool. OK checks that all four are
/// given and exist, warns when the source's type may not fit the target's, hides the dialog and
/// sets the library's dialog result to 0; it is -1 from the load on, and Cancel unloads.
class frmRelateFeats final : public platform::ui::Form
{
  public:
    frmRelateFeats();

    const std::string& LayerName1() const noexcept { return m_layerName1; }
    const std::string& FieldName1() const noexcept { return m_fieldName1; }
    const std::string& LayerName2() const noexcept { return m_layerName2; }
    const std::string& FieldName2() const noexcept { return m_fieldName2; }
    std::string sHelpFileName;
    std::string sHelpTopic;

    platform::ui::Frame fraSource{*this, "fraSource", {120, 120, 2895, 1815}};
    platform::ui::Label lblLyr2{*this, "lblLyr2", {240, 360, 1215, 255}};
    platform::ui::ComboBox cboLyr2{*this, "cboLyr2", {240, 600, 2535, 315}};
    platform::ui::Label lblFld2{*this, "lblFld2", {240, 1080, 1215, 255}};
    platform::ui::ComboBox cboFld2{*this, "cboFld2", {240, 1320, 2535, 315}};
    platform::ui::Frame fraTarget{*this, "fraTarget", {3120, 120, 2895, 1815}};
    platform::ui::Label lblLyr1{*this, "lblLyr1", {3240, 360, 1215, 255}};
    platform::ui::ComboBox cboLyr1{*this, "cboLyr1", {3240, 600, 2535, 315}};
    platform::ui::Label lblFld1{*this, "lblFld1", {3240, 1080, 1215, 255}};
    platform::ui::ComboBox cboFld1{*this, "cboFld1", {3240, 1320, 2535, 315}};
    platform::ui::Frame fraButtons{*this, "fraButtons", {120, 2040, 5895, 735}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {480, 2280, 1335, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2400, 2280, 1335, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {4320, 2280, 1335, 375}};

  private:
    void FillFields(platform::ui::ComboBox& layers, platform::ui::ComboBox& fields, bool target);
    void cmdOK_Click();
    void cmdHelp_Click();

    std::string m_layerName1, m_fieldName1, m_layerName2, m_fieldName2;
};

/// The first top-level feature layer of the focus map of the library's host application whose
/// name is exactly name, or nothing.
std::shared_ptr<platform::host::Layer> TopLevelFeatureLayer(const std::string& name);

} // namespace tools::maptools
