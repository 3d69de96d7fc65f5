#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/xml/XmlNode.h"

#include <map>
#include <string>
#include <vector>

namespace exchange
{

/// "Select Shuttleway Configuration": lists the prepared exchange set-ups of the function
/// "Shuttleway" and, on confirmation, makes the chosen one active: its functions replace those
/// of the same names (all of them or none), and the workspaces of export, import and
/// cross-reference are aligned.
class frmShuttlewayR final : public platform::ui::Form
{
  public:
    frmShuttlewayR();

    /// Builds the list from the function's "QvDatasets"; false when that fails.
    bool init(const std::string& sFunctionName);

    platform::ui::Label Label1{*this, "Label1", {120, 120, 4300, 255}};
    platform::ui::ComboBox cboQvDatasets{*this, "cboQvDatasets", {120, 450, 4300, 315}};
    platform::ui::Frame Frame1{*this, "Frame1", {600, 840, 3255, 615}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {120, 180, 915, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1170, 180, 915, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2220, 180, 915, 375}};

  private:
    /// True when the dialog may close.
    bool UpdateXMLNode();

    std::map<std::string, std::string> m_tips;
    platform::xml::XmlNode m_currentNode;
    std::vector<platform::xml::XmlNode> m_datasetNodes;
    bool m_haveDatasets = false;
    int m_step = 0;
};

} // namespace exchange
